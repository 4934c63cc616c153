#include "platform/process/waited_signals.h"

#include <signal.h>
#include <time.h>

#include <gtest/gtest.h>

namespace tova {
namespace {

bool Blocked(int signal_number) {
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, signal_number) == 1;
}

bool Pending(int signal_number) {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, signal_number) == 1;
}

// A signal that came while the wait ran has been answered: it is taken, not delivered, and
// neither it nor the block outlives the wait.
TEST(WaitedSignals, BlockedWhileTheyLiveAndThosePendingDroppedAfter) {
  ASSERT_FALSE(Blocked(SIGUSR1));
  {
    const WaitedSignals waited({SIGUSR1, SIGUSR2});
    EXPECT_TRUE(Blocked(SIGUSR1));
    EXPECT_TRUE(Blocked(SIGUSR2));
    EXPECT_TRUE(sigismember(&waited.Set(), SIGUSR1));
    EXPECT_FALSE(sigismember(&waited.Set(), SIGTERM));
    raise(SIGUSR1);
    raise(SIGUSR2);
    EXPECT_TRUE(Pending(SIGUSR1));
    const timespec now{0, 0};
    EXPECT_EQ(sigtimedwait(&waited.Set(), nullptr, &now), SIGUSR1);
  }
  // SIGUSR2 would have ended the test had it been delivered.
  EXPECT_FALSE(Pending(SIGUSR2));
  EXPECT_FALSE(Blocked(SIGUSR1));
  EXPECT_FALSE(Blocked(SIGUSR2));
}

}  // namespace
}  // namespace tova
