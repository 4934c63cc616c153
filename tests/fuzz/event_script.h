// Turns fuzz input into numbers within ranges and into a script of keys, mouse events and
// pauses for the headless backend: the keys the toolkit acts on, any ordinary character, and
// the pointer anywhere on the screen with any buttons, at any pace.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "platform/console/headless_backend.h"

namespace tova::fuzz {

// Reads from the front of the input; once it is used up every read gives the lowest value.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return Empty() ? 0 : data_[at_++]; }
  bool Bool() { return (Byte() & 1) != 0; }
  // A value in [low, high].
  int Int(int low, int high) {
    if (high <= low) {
      return low;
    }
    const auto span = static_cast<std::uint32_t>(high - low) + 1;
    std::uint32_t value = Byte();
    if (span > 256) {
      value = value << 8 | Byte();
    }
    return low + static_cast<int>(value % span);
  }
  std::string Text(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      text += static_cast<char>(Byte());
    }
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

inline constexpr int kActingKeys[] = {key::kEnter,
                                      key::kEsc,
                                      key::kSpace,
                                      key::kTab,
                                      key::kBackspace,
                                      key::kUp,
                                      key::kDown,
                                      key::kLeft,
                                      key::kRight,
                                      key::kHome,
                                      key::kEnd,
                                      key::kPgUp,
                                      key::kPgDn,
                                      key::kIns,
                                      key::kDel,
                                      key::kShiftTab,
                                      key::kAltR,
                                      key::kAltC,
                                      key::kCtrlLeft,
                                      key::kCtrlRight,
                                      key::kCtrlEnd,
                                      key::kF1,
                                      key::kF10,
                                      'a',
                                      'B',
                                      '5',
                                      '-',
                                      ' '};

// Scripts up to `events` events read from `in`, then `last` (Esc, so that a modal component
// ends when the script does). The events are spaced so that repeats and double clicks happen.
inline void ScriptEvents(InputReader& in, HeadlessBackend& backend, int events, int last) {
  for (int i = 0; i < events && !in.Empty(); ++i) {
    const std::uint8_t kind = in.Byte();
    // Mostly no pause; one in eight up to past the double-click and repeat times (every
    // millisecond of a pause is a poll).
    const std::int64_t after_ms = (kind & 0xE0) == 0xE0 ? in.Int(0, 700) : 0;
    switch (kind % 8) {
      case 0:
      case 1:
      case 2:
        backend.Key(kActingKeys[in.Int(0, std::size(kActingKeys) - 1)], after_ms);
        break;
      case 3:
        // Any ordinary character; 0 stands for no key at all.
        backend.Key(std::max<int>(1, in.Byte()), after_ms);
        break;
      case 4:
      case 5:
      case 6:
        backend.Mouse(in.Int(1, kScreenRows), in.Int(1, kScreenCols), in.Int(0, 3), after_ms);
        break;
      default:
        backend.Resize(after_ms);
        break;
    }
  }
  backend.Key(last);
}

// A different character and attribute in every cell, so that any stray or missing write shows.
inline void FillSentinel(Console& console) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      console.WriteTextAt(std::string(1, static_cast<char>('A' + (row * 7 + col) % 26)), row, col,
                          0x10 + (row + col) % 0x60);
    }
  }
}

// The first cell outside `inside` (rows and columns inclusive) where the screens differ, as
// "row R, column C", or "" when there is none.
inline std::string DifferenceOutside(const VideoMemory& a,
                                     const VideoMemory& b,
                                     const Corners& inside) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const bool in =
          row >= inside.top && row <= inside.bottom && col >= inside.left && col <= inside.right;
      if (!in && a.At(row, col) != b.At(row, col)) {
        return "row " + std::to_string(row) + ", column " + std::to_string(col);
      }
    }
  }
  return "";
}

}  // namespace tova::fuzz
