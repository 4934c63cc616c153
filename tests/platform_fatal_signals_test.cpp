/*
 * Checks that a handler installed by FatalSignalGuard runs for a deadly signal and that the
 * process still ends by that signal. Since this kills the process, each case runs in a forked
 * child, which sends the signal number through a pipe; the parent reads it and then compares the
 * wait status. The other tests stay in one process and check that the guard restores earlier
 * actions and which signals the list holds.
 */
#include "platform/host/fatal_signals.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace tova {
namespace {

// A global because a signal handler receives nothing but the signal number. The child sets it
// before the guard installs the handler.
int g_report_fd = -1;

// Runs in signal context, so it uses plain write, which is async-signal-safe.
void ReportAndDie(int signal_number) {
  const char byte = static_cast<char>(signal_number);
  (void)!write(g_report_fd, &byte, 1);
  DieOfSignal(signal_number);
}

// Deeper without end, as far as the compiler can tell: a limit no stack reaches.
volatile long g_depth_limit = 1L << 40;

// The volatile pad is read again after the inner call returns, which keeps the call from becoming
// a loop, so each level really uses stack.
[[gnu::noinline]] long Recurse(long depth) {
  volatile char pad[256];
  pad[0] = static_cast<char>(depth);
  if (depth >= g_depth_limit) {
    return pad[0];
  }
  return Recurse(depth + 1) + pad[0];
}

enum class Raise { kKill, kAbort, kNullWrite, kStackOverflow };

struct Case {
  const char* what;
  int signal_number;
  Raise how;
};

// The child catches the signal, reports it, and still ends by that same signal.
TEST(FatalSignalsTest, HandlerRunsThenTheProcessEndsByTheSameSignal) {
  const Case cases[] = {
    {"SIGTERM from outside", SIGTERM, Raise::kKill},
    {"SIGUSR1 from outside", SIGUSR1, Raise::kKill},
    {"SIGPIPE", SIGPIPE, Raise::kKill},
    {"a real-time signal", SIGRTMIN + 1, Raise::kKill},
    {"abort", SIGABRT, Raise::kAbort},
#if !defined(__SANITIZE_ADDRESS__)
    {"a write through a null pointer", SIGSEGV, Raise::kNullWrite},
    {"a stack overflow", SIGSEGV, Raise::kStackOverflow},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(report[0]);
      g_report_fd = report[1];
      const FatalSignalGuard guard(ReportAndDie);
      switch (c.how) {
        case Raise::kKill:
          kill(getpid(), c.signal_number);
          break;
        case Raise::kAbort:
          std::abort();
        case Raise::kNullWrite:
          *static_cast<volatile int*>(nullptr) = 1;
          break;
        // The handler can report this one only if it runs on another stack, as the normal one is
        // used up.
        case Raise::kStackOverflow:
          (void)Recurse(0);
          break;
      }
      // Reached only if the signal did not end the child. It skips the test framework's exit work,
      // and the parent then fails on WIFSIGNALED.
      _exit(0);
    }
    // The parent must drop its own write end first: otherwise read would wait forever, not return
    // 0, when a child dies without reporting.
    close(report[1]);
    char got = 0;
    const ssize_t n = read(report[0], &got, 1);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(n, 1) << "the handler did not run";
    EXPECT_EQ(got, static_cast<char>(c.signal_number));
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal_number);
  }
}

TEST(FatalSignalsTest, GuardGivesBackTheActionsItFound) {
  // SIG_IGN is neither the default nor the guard's handler, so finding it again later proves a
  // real restore.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR2, &ignore, &before), 0);
  {
    const FatalSignalGuard guard(ReportAndDie);
    struct sigaction during {};
    sigaction(SIGUSR2, nullptr, &during);
    EXPECT_EQ(during.sa_handler, &ReportAndDie);
  }
  struct sigaction after {};
  sigaction(SIGUSR2, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  sigaction(SIGUSR2, &before, nullptr);
}

TEST(FatalSignalsTest, ListHasEverySignalThatEndsAProcessAndNoOther) {
  const std::vector<int>& list = FatalSignals();
  for (int sig : {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,  SIGBUS,
                  SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM,  SIGTERM,
                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGRTMIN, SIGRTMAX}) {
    EXPECT_NE(std::find(list.begin(), list.end(), sig), list.end()) << "signal " << sig;
  }
  for (int sig :
       {SIGKILL, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGCHLD, SIGWINCH, SIGURG}) {
    EXPECT_EQ(std::find(list.begin(), list.end(), sig), list.end()) << "signal " << sig;
  }
}

}  // namespace
}  // namespace tova
