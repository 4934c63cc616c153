// A child process group that must not outlive us: while the guard lives, a fatal signal to this
// process kills the group first and then takes its course as before (through whatever handler
// was installed, the terminal's restore say). With the child's own parent-death signal
// (ChildStart::parent_death_signal) for SIGKILL, which no handler sees, the child goes however
// we end; what it started goes with the group on every signal that can be caught.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace tova {

class ChildGroupOnDeath {
 public:
  // Made before the child is started: the fatal signals wait until Watch names its group, so
  // that none ends us while the child runs unwatched. One guard at a time.
  ChildGroupOnDeath();
  ~ChildGroupOnDeath();

  ChildGroupOnDeath(const ChildGroupOnDeath&) = delete;
  ChildGroupOnDeath& operator=(const ChildGroupOnDeath&) = delete;

  // `group` is the child's process group (its pid, for one started in a group of its own); 0
  // or less when no child was started. The signals that waited arrive now.
  void Watch(pid_t group);

 private:
  sigset_t saved_mask_;
  bool blocked_ = false;
};

}  // namespace tova
