#include "dos/dosbox_memory.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>

namespace tova {
namespace {

// A DOSBox that ends at once can be gone before its memory is first opened: that is its end,
// which the run's wait reports, and not a system that refuses the read.
TEST(DosboxMemoryTest, AProcessThatHasEndedOpensWithNothingToRead) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    _exit(0);
  }
  // Ended but not reaped, as a DOSBox is until the wait looks.
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);

  DosboxMemory memory;
  std::string error;
  EXPECT_TRUE(memory.Open(child, error)) << error;
  EXPECT_EQ(error, "");
  std::array<std::uint8_t, 2> bytes{};
  EXPECT_FALSE(memory.FindConventionalMemory());
  EXPECT_FALSE(memory.ReadLinear(0x449, bytes));
  EXPECT_FALSE(memory.ReadVideo(0, bytes));

  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
}

TEST(DosboxMemoryTest, AFileThatCannotBeOpenedIsNamedWithTheReason) {
  DosboxMemory memory;
  std::string error;
  EXPECT_FALSE(memory.Open(INT_MAX, error));
  EXPECT_EQ(error, "cannot read DOSBox's screen from /proc/" + std::to_string(INT_MAX) +
                       "/mem: No such file or directory");
}

}  // namespace
}  // namespace tova
