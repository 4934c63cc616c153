/*
 * Runs small shell scripts as real children through StartChild and WaitForChild and compares what
 * comes back with what the scripts did. The fixture writes them into a temporary tree; a test
 * fills a ChildStart with path and argv, starts it and waits. Output files are read after the
 * wait, when the script has finished writing.
 */
#include "platform/process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/file_text.h"
#include "tests/support/temp_tree.h"

namespace tova {
namespace {

namespace fs = std::filesystem;

class ChildProcessTest : public testing::Test {
 protected:
  std::string Script(const std::string& name, const std::string& text) {
    const fs::path path = base_ / name;
    // The stream is a temporary, closed by the end of this statement; Linux refuses to execute a
    // file still open for writing.
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms(0755));
    return path.string();
  }
  std::string Read(const std::string& name) { return testing_support::ReadText(base_ / name); }

  // Declared before base_, which is initialised from it.
  testing_support::TempTree tree_{"tova_child"};
  fs::path base_ = tree_.Root();
};

TEST_F(ChildProcessTest, ExitStatusesAndSignalsComeBack) {
  // A death by signal comes back as 128 plus its number: SIGTERM is 15 on Linux, so 143.
  struct Case {
    const char* body;
    int status;
  } cases[] = {{"exit 0", 0}, {"exit 7", 7}, {"kill -TERM $$", 128 + SIGTERM}};
  for (const Case& c : cases) {
    ChildStart start;
    start.path = Script("child", std::string("#!/bin/sh\n") + c.body + "\n");
    start.argv = {start.path};
    std::string error;
    const pid_t child = StartChild(start, error);
    ASSERT_GT(child, 0) << error;
    EXPECT_EQ(WaitForChild(child), c.status) << c.body;
  }
}

TEST_F(ChildProcessTest, AFailedStartIsReportedWithItsReasonAndLeavesNoChild) {
  ChildStart start;
  start.path = (base_ / "absent").string();
  start.argv = {start.path};
  std::string error;
  EXPECT_EQ(StartChild(start, error), -1);
  EXPECT_EQ(error, std::strerror(ENOENT));
  // A file without "#!" is no program, unless the shell is asked to run it.
  start.path = Script("plain", "echo ran >\"" + (base_ / "ran").string() + "\"\n");
  start.argv = {start.path};
  EXPECT_EQ(StartChild(start, error), -1);
  EXPECT_EQ(error, std::strerror(ENOEXEC));
  start.scripts_through_shell = true;
  const pid_t child = StartChild(start, error);
  ASSERT_GT(child, 0) << error;
  EXPECT_EQ(WaitForChild(child), 0);
  EXPECT_EQ(Read("ran"), "ran\n");
  // waitpid sets errno only on failure, so it is cleared first. ECHILD then means no child is
  // left, running or zombie, from the failed starts either.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "a child was left unreaped";
}

TEST_F(ChildProcessTest, OutputEnvironmentAndProcessGroupAreTheStartsOwn) {
  const std::string out = (base_ / "out").string();
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ChildStart start;
  // $$ is the shell's own pid and ps gives its group. The line on stderr shows that output_fd
  // takes both streams.
  start.path = Script("child", "#!/bin/sh\necho \"$ONLY $(ps -o pgid= -p $$) $$\"\necho err >&2\n");
  start.argv = {start.path};
  start.environment = std::vector<std::string>{"ONLY=this", "PATH=/usr/bin:/bin"};
  start.output_fd = fd;
  start.own_process_group = true;
  std::string error;
  const pid_t child = StartChild(start, error);
  close(fd);
  ASSERT_GT(child, 0) << error;
  EXPECT_EQ(WaitForChild(child), 0);
  const std::string pid = std::to_string(child);
  std::string text = Read("out");
  // ps pads the group id with blanks.
  std::string squeezed;
  // Keeps a blank only after a character that is not one, which drops leading and repeated blanks.
  for (char c : text) {
    if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) {
      squeezed += c;
    }
  }
  EXPECT_EQ(squeezed, "this " + pid + " " + pid + "\nerr\n");
}

}  // namespace
}  // namespace tova
