#include "dos/window_resize_wait.h"

namespace tova {

void WindowResizeWait::Look(const DosVideoState& state,
                            std::uint32_t timer_ticks,
                            std::int64_t now_ms) {
  const bool changed =
      state.mode != seen_.mode || state.rows != seen_.rows || state.cols != seen_.cols;
  seen_ = state;
  ticks_ = timer_ticks;
  if (changed) {
    changed_at_ = now_ms;
    ticks_at_change_ = timer_ticks;
    resized_at_.reset();
    size_at_change_ = WindowSize();
  }
}

bool WindowResizeWait::Waiting(std::int64_t now_ms) {
  if (!changed_at_) {
    return false;
  }
  if (!resized_at_ && WindowSize() != size_at_change_) {
    resized_at_ = now_ms;
  }
  // The count passes midnight's reset (and any program's own setting) as a difference that is
  // not small: taken as time gone by.
  const bool dosbox_past_it = ticks_ - ticks_at_change_ >= kTicksToResize;
  const bool sdl_done = resized_at_ && now_ms - *resized_at_ >= kAfterResizeMs;
  if (now_ms - *changed_at_ < kLongestWaitMs && !dosbox_past_it && !sdl_done) {
    return true;
  }
  changed_at_.reset();
  return false;
}

std::optional<WindowResizeWait::Size> WindowResizeWait::WindowSize() {
  int x = 0, y = 0;
  Size size;
  if (!window_.ShownWindow(x, y, size.width, size.height)) {
    return std::nullopt;
  }
  return size;
}

}  // namespace tova
