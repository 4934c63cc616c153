#include "dos/xtest_mouse.h"

#include <algorithm>
#include <cmath>

namespace tova {
namespace {

// The height the driver gives a graphics mode (its maximum y plus one), 0 for a mode it has
// none for.
int DriverHeight(int mode) {
  switch (mode) {
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case 0x0E:
    case 0x13:
      return 200;
    case 0x0F:
    case 0x10:
      return 350;
    case 0x11:
    case 0x12:
      return 480;
    default:
      return 0;
  }
}

// The pixel of a window `size` pixels long that DOSBox takes for `unit` of `span` (a fraction
// of size - 1 times span).
int PixelOf(int unit, int span, int size) {
  const double pixel = std::round(static_cast<double>(unit) * (size - 1) / span);
  return std::clamp(static_cast<int>(pixel), 0, size - 1);
}

}  // namespace

std::optional<WindowPixel> WindowPixelOfCell(int col,
                                             int row,
                                             const DosVideoState& state,
                                             int width,
                                             int height) {
  if (width < 2 || height < 2) {
    return std::nullopt;
  }
  int unit_x = 0, unit_y = 0, span_x = 0, span_y = 0;
  if (state.Text()) {
    const int cols = std::max(1, state.cols);
    const int per_col = 640 / cols;
    unit_x = std::clamp(col, 0, cols - 1) * per_col + per_col / 2;
    unit_y = std::clamp(row, 0, std::max(1, state.rows) - 1) * 8 + 4;
    span_x = 9 * cols;  // DOSBox's text modes are nine dots a character wide
    span_y = 200;       // its text modes' 400 lines over their 16-line characters, 8 units each
  } else {
    const int driver_height = DriverHeight(state.mode);
    if (driver_height == 0) {
      return std::nullopt;
    }
    // The reduced picture's 80 x 25 cells over the driver's 640 x height.
    unit_x = std::clamp(col, 0, 79) * 8 + 4;
    unit_y = (std::clamp(row, 0, 24) * 2 + 1) * driver_height / 50;
    span_x = 639;
    span_y = driver_height - 1;
  }
  unit_x = std::min(unit_x, span_x - 1);
  unit_y = std::min(unit_y, span_y - 1);
  return WindowPixel{PixelOf(unit_x, span_x, width), PixelOf(unit_y, span_y, height)};
}

void XTestMouse::Queue(Event event, std::int64_t now_ms) {
  event.due = std::max(now_ms, events_.empty() ? now_ms : events_.back().due);
  if (event.button != 0) {
    event.due = std::max(event.due, last_button_due_ + kHoldMs);
    last_button_due_ = event.due;
  } else if (queued_to_ && *queued_to_ == event.to) {
    return;  // the pointer is there already
  }
  queued_to_ = event.to;
  events_.push_back(event);
}

void XTestMouse::QueueButton(unsigned button, bool press, WindowPixel to, std::int64_t now_ms) {
  // The pointer goes where the button acts when the button does: a press is held where it was.
  const std::int64_t due =
      std::max({now_ms, events_.empty() ? now_ms : events_.back().due, last_button_due_ + kHoldMs});
  Queue(Event{0, 0, false, to}, due);
  Queue(Event{0, button, press, to}, due);
}

void XTestMouse::Report(const TerminalMouseReport& report,
                        const DosVideoState& state,
                        int origin_row,
                        int origin_col,
                        std::int64_t now_ms) {
  if (report.Wheel()) {
    return;
  }
  int x = 0, y = 0, width = 0, height = 0;
  if (!x_.ShownWindow(x, y, width, height)) {
    return;
  }
  const std::optional<WindowPixel> pixel = WindowPixelOfCell(
      report.col - 1 - origin_col, report.row - 1 - origin_row, state, width, height);
  if (!pixel) {
    return;
  }
  const WindowPixel to{x + pixel->x, y + pixel->y};
  if (report.Released()) {
    // SGR names the button let go; X10 names none: all of them.
    const unsigned named = report.sgr ? 1u << (report.Button() + 1) : held_;
    bool released = false;
    for (unsigned button = 1; button <= 3; button += 2) {
      if ((named & held_ & (1u << button)) != 0) {
        QueueButton(button, false, to, now_ms);
        held_ &= ~(1u << button);
        released = true;
      }
    }
    if (!released) {
      Queue(Event{0, 0, false, to}, now_ms);
    }
    return Tick(now_ms);
  }
  // X's buttons: 1 left, 3 right, as the terminal's 0 and 2. DOSBox 0.74 takes the middle one
  // (X's 2) for locking its mouse to its window, once the program has reset the driver: never
  // sent, and its press is a move.
  const auto button = static_cast<unsigned>(report.Button() + 1);
  if (report.Pressed() && (button == 1 || button == 3) && (held_ & (1u << button)) == 0) {
    QueueButton(button, true, to, now_ms);
    held_ |= 1u << button;
  } else {
    Queue(Event{0, 0, false, to}, now_ms);
  }
  Tick(now_ms);
}

void XTestMouse::Tick(std::int64_t now_ms) {
  bool sent = false;
  std::optional<WindowPixel> at;
  while (!events_.empty() && events_.front().due <= now_ms) {
    const Event& event = events_.front();
    if (event.button == 0) {
      at = event.to;
    } else {
      if (at) {
        x_.Motion(at->x, at->y);
        at.reset();
      }
      x_.Button(event.button, event.press);
    }
    events_.pop_front();
    sent = true;
  }
  if (at) {
    // Of moves in a row, only the last matters.
    x_.Motion(at->x, at->y);
  }
  if (sent) {
    x_.Flush();
  }
}

void XTestMouse::ReleaseAll() {
  events_.clear();
  queued_to_.reset();
  for (unsigned button = 1; button <= 3; button += 2) {
    if ((held_ & (1u << button)) != 0) {
      x_.Button(button, false);
    }
  }
  held_ = 0;
  x_.Flush();
}

}  // namespace tova
