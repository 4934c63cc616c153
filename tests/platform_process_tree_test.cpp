#include "platform/process/process_tree.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process/child_process.h"
#include "platform/process/child_stop.h"
#include "tests/support/temp_tree.h"

namespace tova {
namespace {

namespace fs = std::filesystem;

// A shell that starts a shell that starts a sleep: both are below it, the nearer first, and
// nothing is below the sleep. The middle shell writes the two numbers with a builtin: a helper
// such as mv would itself be below it until it has ended and been reaped.
TEST(ProcessTree, DescendantsAreFoundNearestFirst) {
  const testing_support::TempTree tree("tova_proctree");
  const fs::path pids = fs::path(tree.Root()) / "pids";
  ChildStart start;
  start.path = "/bin/sh";
  start.argv = {"sh", "-c",
                "sh -c 'sleep 600 & echo $$ $! >\"$0\"; wait' '" + pids.string() + "' & wait"};
  start.own_process_group = true;
  std::string error;
  const pid_t child = StartChild(start, error);
  ASSERT_GT(child, 0) << error;
  // The file is made empty before the line is written: the line is there once it ends.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string line;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(pids);
    line.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (line.ends_with('\n')) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_t middle = 0, sleep = 0;
  std::istringstream(line) >> middle >> sleep;
  const std::vector<pid_t> below = Descendants(child);
  StopChild(child);
  ASSERT_EQ(below.size(), 2U);
  EXPECT_EQ(below[0], middle);
  EXPECT_EQ(below[1], sleep);
  EXPECT_TRUE(Descendants(sleep).empty());
}

}  // namespace
}  // namespace tova
