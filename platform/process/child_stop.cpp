/*
 * Ends a process group in two steps, with two flags that let each signal go out at most once and
 * nothing follow the kill. No timer runs here, so a waiting loop has to keep calling Tick for the
 * grace to have an effect; StopChild is such a loop.
 */
#include "platform/process/child_stop.h"

#include <signal.h>
#include <time.h>

#include "platform/process/child_process.h"

namespace tova {

void GroupStop::Ask(Clock::time_point now) {
  if (asked_ || killed_) {
    return;
  }
  asked_ = true;
  // A negative pid addresses the whole group, so processes the child started get it too.
  kill(-group_, SIGTERM);
  kill_at_ = now + grace_;
}

void GroupStop::Kill() {
  if (killed_) {
    return;
  }
  killed_ = true;
  kill(-group_, SIGKILL);
}

void GroupStop::Escalate(Clock::time_point now) {
  if (asked_) {
    Kill();
  } else {
    Ask(now);
  }
}

void GroupStop::Tick(Clock::time_point now) {
  if (asked_ && !killed_ && now >= kill_at_) {
    Kill();
  }
}

std::optional<GroupStop::Clock::time_point> GroupStop::KillAt() const {
  if (!asked_ || killed_) {
    return std::nullopt;
  }
  return kill_at_;
}

int StopChild(pid_t child, std::chrono::milliseconds grace) {
  GroupStop stop(child, grace);
  stop.Ask();
  int wait_status = 0;
  // Most programs end at once on SIGTERM: looked at often, so that their stop costs no more.
  while (!ChildGone(child, wait_status)) {
    stop.Tick();
    const timespec tick{0, 10'000'000};
    nanosleep(&tick, nullptr);
  }
  return ExitStatusOf(wait_status);
}

}  // namespace tova
