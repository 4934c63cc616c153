// The signals whose default action ends the process, caught for as long as something must be put
// right before the process goes (the terminal's modes and screen), and the way to then end it as
// the signal would have.
#pragma once

#include <csignal>
#include <utility>
#include <vector>

namespace tova {

// Every signal whose default action ends the process, with or without a core dump: SIGHUP,
// SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGUSR1, SIGPIPE, the real-time signals and the rest. Not
// SIGKILL, which cannot be caught.
const std::vector<int>& FatalSignals();

// While it lives, each fatal signal runs `handler`, on a stack of its own so that a stack
// overflow reaches it too. The handler must use only async-signal-safe calls and end with
// DieOfSignal. Gives back the actions it found when destroyed.
class FatalSignalGuard {
 public:
  explicit FatalSignalGuard(void (*handler)(int));
  ~FatalSignalGuard();

  FatalSignalGuard(const FatalSignalGuard&) = delete;
  FatalSignalGuard& operator=(const FatalSignalGuard&) = delete;

 private:
  std::vector<std::pair<int, struct sigaction>> saved_;
};

// Ends the process by `signal_number` with the signal's default action, so that the exit status
// and any core dump are what they would have been without the handler. Async-signal-safe.
[[noreturn]] void DieOfSignal(int signal_number);

}  // namespace tova
