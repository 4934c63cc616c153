/*
 * Stops real process groups, each a shell script with a background sleep, and checks both the
 * status of the shell and the fate of the sleep. Start returns once the script has published the
 * pid of its background process in READY, and BelowGone looks that pid up in /proc. The tests then
 * drive the stop in one call through StopChild, or step by step through GroupStop with Ask,
 * Escalate and Tick.
 */
#include "platform/process/child_stop.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process/child_process.h"
#include "tests/support/temp_tree.h"

namespace tova {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr milliseconds kShortGrace{300};

class ChildStopTest : public testing::Test {
 protected:
  // Starts a shell script leading a group of its own, and waits until it has written READY
  // (its traps are set by then).
  pid_t Start(const std::string& body) {
    const fs::path script = base_ / "child";
    // The pid goes to a second name and is moved into place, so a READY that exists is complete
    // and never read while still empty. The closing wait keeps the shell alive to be signalled.
    std::ofstream(script) << "#!/bin/sh\n"
                          << body << "\necho $! >" << (base_ / "READY").string() << ".new && mv "
                          << (base_ / "READY").string() << ".new " << (base_ / "READY").string()
                          << "\nwait\n";
    fs::permissions(script, fs::perms(0755));
    ChildStart start;
    start.path = script.string();
    start.argv = {start.path};
    start.own_process_group = true;
    std::string error;
    const pid_t child = StartChild(start, error);
    EXPECT_GT(child, 0) << error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(base_ / "READY") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(5));
    }
    std::ifstream(base_ / "READY") >> below_;
    return child;
  }
  // Whether the process the script started in the background is gone (or a zombie).
  bool BelowGone() const {
    std::ifstream stat("/proc/" + std::to_string(below_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold blanks or ')', so the last ')' is
    // sought. The state letter is two places on, as in "41 (sleep) Z".
    const std::size_t close = text.rfind(')');
    return text.empty() || (close != std::string::npos && text.compare(close + 2, 1, "Z") == 0);
  }
  // The background process is not a child of the test, so it can't be waited for; its end is
  // polled, for ten seconds at most.
  bool BelowGoneSoon() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!BelowGone() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(5));
    }
    return BelowGone();
  }

  testing_support::TempTree tree_{"tova_childstop"};
  fs::path base_ = tree_.Root();
  pid_t below_ = 0;
};

// A group that ends on SIGTERM ends without waiting out the grace; one that ignores it is
// killed, with what it started, once the grace has passed.
TEST_F(ChildStopTest, TheGroupIsAskedThenKilledAfterTheGrace) {
  // An ignored signal stays ignored in the programs a shell starts, so in the second case the
  // sleep outlives SIGTERM as well and SIGKILL has to reach the whole group.
  struct Case {
    const char* body;
    int status;
    bool waits_out_the_grace;
  } cases[] = {
      {"sleep 600 &", 128 + SIGTERM, false},
      {"trap '' TERM\nsleep 600 &", 128 + SIGKILL, true},
  };
  for (const Case& c : cases) {
    // A READY left by the previous case would end the wait in Start at once and give the old pid.
    fs::remove(base_ / "READY");
    const pid_t child = Start(c.body);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(StopChild(child, kShortGrace), c.status) << c.body;
    const auto took = std::chrono::steady_clock::now() - before;
    if (c.waits_out_the_grace) {
      EXPECT_GE(took, kShortGrace) << c.body;
    } else {
      EXPECT_LT(took, kShortGrace) << c.body;
    }
    EXPECT_TRUE(BelowGoneSoon()) << c.body;
  }
}

TEST_F(ChildStopTest, EscalatingAsksFirstAndKillsTheSecondTime) {
  const pid_t child = Start("trap '' TERM\nsleep 600 &");
  // With a grace of an hour no tick can kill during the test, so the kill must come from the
  // second Escalate.
  GroupStop stop(child, std::chrono::hours(1));
  EXPECT_FALSE(stop.KillAt());
  stop.Escalate();
  EXPECT_TRUE(stop.Asked());
  EXPECT_FALSE(stop.Killed());
  ASSERT_TRUE(stop.KillAt());
  // Within the grace, a tick leaves the group alone.
  stop.Tick();
  std::this_thread::sleep_for(milliseconds(100));
  int wait_status = 0;
  EXPECT_FALSE(ChildGone(child, wait_status));
  stop.Escalate();
  EXPECT_TRUE(stop.Killed());
  EXPECT_FALSE(stop.KillAt());
  EXPECT_EQ(WaitForChild(child), 128 + SIGKILL);
  EXPECT_TRUE(BelowGoneSoon());
}

TEST_F(ChildStopTest, ATickAfterTheGraceKills) {
  const pid_t child = Start("trap '' TERM\nsleep 600 &");
  GroupStop stop(child, milliseconds(50));
  const auto asked = GroupStop::Clock::now();
  stop.Ask(asked);
  // The times are passed in, so the limit is tested exactly and without sleeping: 49 ms is still
  // within the grace, 50 ms is the end of it.
  stop.Tick(asked + milliseconds(49));
  EXPECT_FALSE(stop.Killed());
  stop.Tick(asked + milliseconds(50));
  EXPECT_TRUE(stop.Killed());
  EXPECT_EQ(WaitForChild(child), 128 + SIGKILL);
}

}  // namespace
}  // namespace tova
