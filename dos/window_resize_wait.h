// Keys for DOSBox's window held while it takes a new video mode. DOSBox sets its window's size
// anew some 50 ms of its own time after a program changes the mode, and a key its window takes
// in that moment never reaches the program. So from a change of mode, rows or columns the keys
// wait until the window's size has changed and SDL is done with it, or, for a change that keeps
// the size, until DOSBox's own time (the BIOS timer's count) is well past the moment: a DOSBox
// short of processor time is late by its own clock too.
#pragma once

#include <cstdint>
#include <optional>

#include "dos/dos_screen.h"
#include "dos/x_client.h"

namespace tova {

class WindowResizeWait {
 public:
  // The window's size is set before SDL is done with the new mode; keys wait on a little.
  static constexpr std::int64_t kAfterResizeMs = 25;
  // Timer ticks (55 ms each) after the change by which DOSBox has set its window: its delay is
  // 50 ms, and the tick seen first may be about to end.
  static constexpr std::uint32_t kTicksToResize = 3;
  // However DOSBox's time goes, keys never wait longer.
  static constexpr std::int64_t kLongestWaitMs = 1000;

  explicit WindowResizeWait(XPointer& window) : window_(window) {}

  // The video state and the BIOS timer's count (0040:006C) that a look at the BIOS data area
  // found.
  void Look(const DosVideoState& state, std::uint32_t timer_ticks, std::int64_t now_ms);
  // Whether keys wait now. The window is asked only while a change is on its way.
  [[nodiscard]] bool Waiting(std::int64_t now_ms);

 private:
  struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
  };
  std::optional<Size> WindowSize();

  XPointer& window_;
  DosVideoState seen_;  // the screen marker's mode at first, which DOSBox's window has
  std::uint32_t ticks_ = 0;
  std::optional<std::int64_t> changed_at_;
  std::uint32_t ticks_at_change_ = 0;
  std::optional<std::int64_t> resized_at_;
  std::optional<Size> size_at_change_;
};

}  // namespace tova
