// A child process group that must not outlive us: while the guard lives, a fatal signal to this
// process kills the group first and then takes its course as before (through whatever handler
// was installed, the terminal's restore say). With the child's own parent-death signal
// (ChildStart::parent_death_signal) for SIGKILL, which no handler sees, the child goes however
// we end; what it started goes with the group on every signal that can be caught.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <vector>

namespace tova {

class ChildGroupOnDeath {
 public:
  // `group` is the child's process group (its pid, for one started in a group of its own). One
  // guard at a time.
  explicit ChildGroupOnDeath(pid_t group);
  ~ChildGroupOnDeath();

  ChildGroupOnDeath(const ChildGroupOnDeath&) = delete;
  ChildGroupOnDeath& operator=(const ChildGroupOnDeath&) = delete;
};

}  // namespace tova
