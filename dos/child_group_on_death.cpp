#include "dos/child_group_on_death.h"

#include <signal.h>

#include "platform/host/fatal_signals.h"

namespace tova {
namespace {

volatile sig_atomic_t g_group = 0;
// The actions found, by signal number, given back by the handler and the destructor.
struct sigaction g_previous[NSIG];
bool g_saved[NSIG];

void KillGroupThenGoOn(int sig) {
  if (g_group > 0) {
    kill(-static_cast<pid_t>(g_group), SIGKILL);
  }
  // The signal again, to what was there before: it arrives once this handler has returned.
  sigaction(sig, &g_previous[sig], nullptr);
  raise(sig);
}

}  // namespace

ChildGroupOnDeath::ChildGroupOnDeath() {
  g_group = 0;
  sigset_t fatal;
  sigemptyset(&fatal);
  for (int sig : FatalSignals()) {
    sigaddset(&fatal, sig);
  }
  blocked_ = sigprocmask(SIG_BLOCK, &fatal, &saved_mask_) == 0;
  struct sigaction action {};
  action.sa_handler = KillGroupThenGoOn;
  action.sa_mask = fatal;
  for (int sig : FatalSignals()) {
    if (sig < NSIG) {
      g_saved[sig] = sigaction(sig, &action, &g_previous[sig]) == 0;
      // An ignored signal ends nothing, so it takes nothing along either.
      if (g_saved[sig] && g_previous[sig].sa_handler == SIG_IGN) {
        sigaction(sig, &g_previous[sig], nullptr);
        g_saved[sig] = false;
      }
    }
  }
}

void ChildGroupOnDeath::Watch(pid_t group) {
  g_group = group > 0 ? group : 0;
  if (blocked_) {
    sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
    blocked_ = false;
  }
}

ChildGroupOnDeath::~ChildGroupOnDeath() {
  Watch(0);
  for (int sig : FatalSignals()) {
    if (sig < NSIG && g_saved[sig]) {
      sigaction(sig, &g_previous[sig], nullptr);
      g_saved[sig] = false;
    }
  }
}

}  // namespace tova
