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

ChildGroupOnDeath::ChildGroupOnDeath(pid_t group) {
  g_group = group;
  struct sigaction action {};
  action.sa_handler = KillGroupThenGoOn;
  sigemptyset(&action.sa_mask);
  for (int sig : FatalSignals()) {
    sigaddset(&action.sa_mask, sig);
  }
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

ChildGroupOnDeath::~ChildGroupOnDeath() {
  for (int sig : FatalSignals()) {
    if (sig < NSIG && g_saved[sig]) {
      sigaction(sig, &g_previous[sig], nullptr);
      g_saved[sig] = false;
    }
  }
  g_group = 0;
}

}  // namespace tova
