// The signals a parent takes itself while it waits for a child, for as long as this lives.
#pragma once

#include <signal.h>

#include <initializer_list>

namespace tova {

// Blocks `signals` from construction on, so that none is lost between a child's start and the
// wait for it, for the waiter to take with sigtimedwait; SIGCHLD (when among them) has its
// default action meanwhile, so that no handler of the launcher's runs. On destruction those still
// pending are dropped, as they have been answered, and the mask and SIGCHLD's action put back.
class WaitedSignals {
 public:
  explicit WaitedSignals(std::initializer_list<int> signals);
  ~WaitedSignals();
  WaitedSignals(const WaitedSignals&) = delete;
  WaitedSignals& operator=(const WaitedSignals&) = delete;

  const sigset_t& Set() const { return set_; }

 private:
  sigset_t set_{};
  sigset_t saved_mask_{};
  struct sigaction saved_child_ {};
};

}  // namespace tova
