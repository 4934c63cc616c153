/*
 * Checks on a pseudo-terminal that TerminalModesGuard restores, when its scope ends, the modes it
 * found, and that on a descriptor that is no terminal it stays inactive.
 */
#include "platform/process/terminal_modes.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tova {
namespace {

TEST(TerminalModesGuard, PutsBackWhatAProgramChanged) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  // cfmakeraw clears ECHO, so it must be set at first for the comparison at the end to show a
  // restore.
  ASSERT_TRUE(before.c_lflag & ECHO);
  {
    const TerminalModesGuard guard(slave);
    EXPECT_TRUE(guard.active());
    termios raw = before;
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(master);
  close(slave);

  // No terminal: nothing to keep, nothing done.
  const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null_fd, 0);
  EXPECT_FALSE(TerminalModesGuard(null_fd).active());
  close(null_fd);
}

}  // namespace
}  // namespace tova
