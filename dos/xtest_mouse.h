// The terminal's mouse as DOSBox's own mouse, through the X server's pointer (XTEST) over
// DOSBox's window on the private X server. DOSBox 0.74 with its mouse not locked (autolock off)
// places the DOS mouse absolutely, from the pointer's place as a fraction of its window: x times
// the text mode's width in dots (720 in 80 columns: nine-dot cells) or the driver's width (640)
// in graphics, y times 200 in text (the mode's rows of 8 units) or the driver's height. So the
// pointer goes to the pixel that DOSBox takes for the middle of the cell under the terminal's
// pointer, in the driver's units: 8 a column (16 in 40 columns) and 8 a row in text, the reduced
// picture's cells over the mode's pixels in graphics. Rows past 25 of a 43- or 50-line text
// mode and columns past 22 of a 40-column one lie beyond what DOSBox's absolute placing reaches:
// they go to the last it does. The left and right buttons are passed on; the middle one is not,
// as DOSBox 0.74 takes it for locking its mouse to its window.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "dos/dos_screen.h"
#include "dos/x_client.h"
#include "platform/console/terminal_input_tokenizer.h"

namespace tova {

struct WindowPixel {
  int x = 0;
  int y = 0;
  bool operator==(const WindowPixel&) const = default;
};

// The pixel of DOSBox's window (width x height) where DOSBox's mouse driver places its pointer
// in cell (col, row) of what the terminal shows of `state` (0-based; the text screen, or the
// reduced picture's 80 x 25 cells); nothing for a mode without a mouse mapping.
std::optional<WindowPixel> WindowPixelOfCell(int col,
                                             int row,
                                             const DosVideoState& state,
                                             int width,
                                             int height);

class XTestMouse {
 public:
  // A press or a release is held at least this long, so that a program that asks the driver for
  // the buttons now and then sees a click the terminal reported in one piece.
  static constexpr int kHoldMs = 30;

  explicit XTestMouse(XPointer& x) : x_(x) {}

  // A report of the terminal's mouse over the DOS screen `state`, shown with its top left at
  // the terminal's cell (origin_col, origin_row), 0-based. The wheel does nothing (DOSBox 0.74
  // has none).
  void Report(const TerminalMouseReport& report,
              const DosVideoState& state,
              int origin_row,
              int origin_col,
              std::int64_t now_ms);
  // Sends what is due.
  void Tick(std::int64_t now_ms);
  // Lets go of every button held, now.
  void ReleaseAll();

 private:
  struct Event {
    std::int64_t due = 0;
    unsigned button = 0;  // 0 for a move
    bool press = false;
    WindowPixel to;
  };
  void Queue(Event event, std::int64_t now_ms);
  void QueueButton(unsigned button, bool press, WindowPixel to, std::int64_t now_ms);

  XPointer& x_;
  std::deque<Event> events_;
  std::optional<WindowPixel> queued_to_;  // where the last move queued goes
  std::int64_t last_button_due_ = 0;
  unsigned held_ = 0;  // X buttons held (bit n for button n), as queued
};

}  // namespace tova
