/*
 * Switches the signal state on construction and undoes it in reverse order on destruction.
 */
#include "platform/process/waited_signals.h"

#include <time.h>

namespace tova {

WaitedSignals::WaitedSignals(std::initializer_list<int> signals) {
  sigemptyset(&set_);
  for (const int s : signals) {
    sigaddset(&set_, s);
  }
  sigprocmask(SIG_BLOCK, &set_, &saved_mask_);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(SIGCHLD, &default_action, &saved_child_);
}

WaitedSignals::~WaitedSignals() {
  const timespec now{0, 0};
  // The zero timeout polls, taking one pending signal a turn. This comes before the mask goes
  // back, or those signals could be delivered then.
  while (sigtimedwait(&set_, nullptr, &now) > 0) {
  }
  sigaction(SIGCHLD, &saved_child_, nullptr);
  sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
}

}  // namespace tova
