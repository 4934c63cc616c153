#include "platform/host/fatal_signals.h"

#include <unistd.h>

#include <cstdlib>

namespace tova {
namespace {

// Big enough for the handlers, which only write and set terminal modes.
constexpr std::size_t kSignalStackSize = 64 * 1024;
alignas(16) char g_signal_stack[kSignalStackSize];

void EnsureSignalStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
    return;  // one is set up already (by a sanitizer, say)
  }
  stack_t ours{};
  ours.ss_sp = g_signal_stack;
  ours.ss_size = sizeof g_signal_stack;
  sigaltstack(&ours, nullptr);
}

}  // namespace

const std::vector<int>& FatalSignals() {
  static const std::vector<int> signals = [] {
    std::vector<int> list = {
        SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
        SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
        SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
#ifdef SIGIO
        SIGIO,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
#ifdef SIGEMT
        SIGEMT,
#endif
#ifdef SIGLOST
        SIGLOST,
#endif
    };
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
      list.push_back(sig);
    }
#endif
    return list;
  }();
  return signals;
}

FatalSignalGuard::FatalSignalGuard(void (*handler)(int)) {
  EnsureSignalStack();
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // One restore at a time: a second fatal signal waits until the first has ended the process.
  for (int sig : FatalSignals()) {
    sigaddset(&action.sa_mask, sig);
  }
  action.sa_flags = SA_ONSTACK;
  for (int sig : FatalSignals()) {
    struct sigaction old {};
    if (sigaction(sig, &action, &old) == 0) {
      saved_.emplace_back(sig, old);
    }
  }
}

FatalSignalGuard::~FatalSignalGuard() {
  for (const auto& [sig, old] : saved_) {
    sigaction(sig, &old, nullptr);
  }
}

void DieOfSignal(int signal_number) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  raise(signal_number);
  // Blocked while its handler runs: let it through now.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  // A signal whose default is to end the process has done so by now.
  _exit(128 + signal_number);
}

}  // namespace tova
