// How a child that leads a process group of its own is ended, the one way the DOS runs and the
// private X server end theirs: SIGTERM to the group, and SIGKILL to the group once it has not
// ended within the grace.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace tova {

// How long a group has to end on SIGTERM before it is killed.
inline constexpr std::chrono::milliseconds kStopGrace{2000};

// The stop of one group, for a caller that waits in a loop of its own: Ask starts it, Tick
// kills the group once the grace has passed. The caller reaps the child.
class GroupStop {
 public:
  using Clock = std::chrono::steady_clock;

  explicit GroupStop(pid_t group, std::chrono::milliseconds grace = kStopGrace)
      : group_(group), grace_(grace) {}

  // SIGTERM to the group, the first time; the grace runs from then.
  void Ask(Clock::time_point now = Clock::now());
  // SIGKILL to the group, now.
  void Kill();
  // Asks the first time, kills the next: a second Ctrl-C does not wait out the grace.
  void Escalate(Clock::time_point now = Clock::now());
  // Kills the group once the grace has passed since it was asked.
  void Tick(Clock::time_point now = Clock::now());

  bool Asked() const { return asked_; }
  // Whether it was killed by this stop (after the grace, or at once).
  bool Killed() const { return killed_; }
  // When the grace runs out, while it runs: a waiting caller wakes by then.
  std::optional<Clock::time_point> KillAt() const;

 private:
  pid_t group_;
  std::chrono::milliseconds grace_;
  bool asked_ = false;
  bool killed_ = false;
  Clock::time_point kill_at_{};
};

// Stops the group that `child` leads and reaps `child`: its status as WaitForChild gives it.
int StopChild(pid_t child, std::chrono::milliseconds grace = kStopGrace);

}  // namespace tova
