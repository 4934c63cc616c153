// Keys for DOSBox's window held while it takes a new video mode. DOSBox sets its window's size
// anew some 50 ms after a program changes the mode, and a key its window took in the same moment
// never reaches the program. So from a change of mode, rows or columns the keys wait until the
// window's size has changed and SDL is done with it, or, for a change that keeps the size, a
// while.
#pragma once

#include <cstdint>
#include <optional>

#include "dos/dos_screen.h"
#include "dos/x_client.h"

namespace tova {

class WindowResizeWait {
 public:
  // Long enough for DOSBox's own delay before the new size, on a loaded machine too.
  static constexpr std::int64_t kLongestWaitMs = 150;
  // The window's size is set before SDL is done with the new mode; keys wait on a little.
  static constexpr std::int64_t kAfterResizeMs = 25;

  explicit WindowResizeWait(XPointer& window) : window_(window) {}

  // The video state that a look at the BIOS data area found.
  void Look(const DosVideoState& state, std::int64_t now_ms);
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
  std::optional<std::int64_t> changed_at_;
  std::optional<std::int64_t> resized_at_;
  std::optional<Size> size_at_change_;
};

}  // namespace tova
