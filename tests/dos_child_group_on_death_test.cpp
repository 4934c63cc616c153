#include "dos/child_group_on_death.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dosbox_config_in_use.h"
#include "tests/support/temp_tree.h"

namespace tova {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

// Whether `pid` has ended (a zombie that nobody reaped yet counts as ended).
bool Gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

// Whether `pid` is still the fake DOSBox or its sleep, not a process that took its number.
bool IsOurs(pid_t pid, const fs::path& root) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  const std::string command((std::istreambuf_iterator<char>(in)), {});
  return command.find(root.string()) != std::string::npos ||
         command == std::string("sleep\0600\0", 10);
}

std::vector<pid_t> WaitForPids(const fs::path& file) {
  const auto deadline = steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(file) && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::ifstream in(file);
  std::vector<pid_t> pids;
  for (pid_t pid = 0; in >> pid;) {
    pids.push_back(pid);
  }
  return pids;
}

// A DOSBox that never answers -printconf outlived a launcher killed while it waited. The
// wrapper's own child goes with the group on a signal that can be caught; on SIGKILL the DOSBox
// started directly goes by its parent-death signal.
TEST(ChildGroupOnDeathTest, ADosboxThatDoesNotAnswerEndsWithTheLauncher) {
  struct Case {
    int signal_number;
    const char* script;
  } cases[] = {
      {SIGTERM, "sleep 600 &\necho $$ $! >\"$0.new\" && mv \"$0.new\" \"$0.pids\"\nwait\n"},
      {SIGHUP, "sleep 600 &\necho $$ $! >\"$0.new\" && mv \"$0.new\" \"$0.pids\"\nwait\n"},
      {SIGINT, "sleep 600 &\necho $$ $! >\"$0.new\" && mv \"$0.new\" \"$0.pids\"\nwait\n"},
      {SIGKILL, "echo $$ >\"$0.new\" && mv \"$0.new\" \"$0.pids\"\nexec sleep 600\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal_number);
    testing_support::TempTree tree("tova_printconf");
    const fs::path root = tree.Root();
    const fs::path dosbox = root / "dosbox";
    std::ofstream(dosbox) << "#!/bin/sh\n" << c.script;
    fs::permissions(dosbox, fs::perms(0755));
    DosboxEnvironment environment;
    environment.home = (root / "home").string();
    environment.cache_home = (root / "cache").string();
    // The launcher gives up on the answer after a second and ends the question itself; on a
    // loaded machine that may come first, and the case is tried again.
    bool killed_while_asking = false;
    for (int attempt = 0; attempt < 5 && !killed_while_asking; ++attempt) {
      fs::remove(root / "dosbox.pids");
      const pid_t launcher = fork();
      ASSERT_GE(launcher, 0);
      if (launcher == 0) {
        (void)DosboxConfigInUse(dosbox.string(), environment);
        _exit(0);
      }
      const std::vector<pid_t> pids = WaitForPids(root / "dosbox.pids");
      kill(launcher, c.signal_number);
      int status = 0;
      ASSERT_EQ(waitpid(launcher, &status, 0), launcher);
      killed_while_asking = WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number;
      const auto deadline = steady_clock::now() + std::chrono::seconds(10);
      for (const pid_t pid : pids) {
        while (!Gone(pid) && steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(Gone(pid)) << pid;
        if (!Gone(pid) && IsOurs(pid, root)) {
          kill(pid, SIGKILL);  // not left behind by a failing case
        }
      }
    }
    EXPECT_TRUE(killed_while_asking);
  }
}

// The guard gives back the actions and the signal mask it found, and leaves an ignored signal
// ignored.
TEST(ChildGroupOnDeathTest, TheGuardGivesBackTheActionsItFound) {
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  signal(SIGHUP, SIG_IGN);
  {
    ChildGroupOnDeath guard;
    guard.Watch(0);
    struct sigaction ignored {};
    sigaction(SIGHUP, nullptr, &ignored);
    EXPECT_EQ(ignored.sa_handler, SIG_IGN) << "an ignored signal stays ignored";
  }
  signal(SIGHUP, SIG_DFL);
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  // Nothing is left blocked, with or without a child watched.
  { const ChildGroupOnDeath unwatched; }
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGTERM));
}

}  // namespace
}  // namespace tova
