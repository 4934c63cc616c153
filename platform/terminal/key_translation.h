// Terminal keys to the key codes of the console: the character code of an ordinary key, or minus
// the scan code of an extended key, decoded from the bytes the terminal sends. Knows nothing of
// the terminal library: the keys' sequences come from the terminal's description.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tova {

enum class TermKey {
  kNone,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kCentre,
  kBackTab,
  kBackspace,
  kEnter,
  kCtrlLeft,
  kCtrlRight,
  kCtrlUp,
  kCtrlDown,
  kCtrlHome,
  kCtrlEnd,
  kCtrlPgUp,
  kCtrlPgDn,
};

// What a key's bytes stand for, as a terminal sends them.
struct KeySequence {
  std::string bytes;
  TermKey key = TermKey::kNone;
};

// The key code of a named key; 0 for kNone.
int KeyCode(TermKey key);
// The key code of a typed character: control characters and ASCII as they are (DEL, which the
// Backspace key sends, is 8), other characters as their CP437 code; 0 when CP437 lacks it or
// gives it a code below 32 or 127, which only the control keys have.
int CharKeyCode(char32_t c);
// The key code of Alt with a character (Alt-R -19, Alt-C -46, Alt-1 -120); 0 when DOS has none.
int AltKeyCode(char32_t c);

// Turns the bytes a terminal sends into keys and mouse reports. Esc alone and Alt+key (Esc and
// the key at once) are told apart by time: an Esc with nothing behind it counts once kEscDelayMs
// have passed since it arrived, on the clock the caller passes in. The keys' sequences come from
// the terminal's description; other escape sequences are dropped whole. Each mouse report comes
// out as it came, so that a burst of them loses nothing. In UTF-8 a character is decoded whole;
// otherwise each byte is the Latin-1 character of its value. An Alt+key that the terminal sends as
// one eight-bit character (the key with the high bit set: Alt-c as U+00E3, "ã") is Alt+key too.
class KeyDecoder {
 public:
  static constexpr int kEscDelayMs = 25;

  // A mouse report as the terminal sent it (X10: ESC [ M b x y; SGR: ESC [ < b ; x ; y M or m).
  struct MouseReport {
    // The button byte: bits 0-1 the button (0 left, 1 middle, 2 right, 3 released in X10),
    // +32 motion, +64 wheel, +4/+8/+16 Shift/Meta/Ctrl.
    int code = 0;
    int col = 0;  // 1-based terminal cell
    int row = 0;
    bool release = false;  // SGR's final 'm'
  };

  struct Result {
    enum class Kind { kNothing, kKey, kMouse, kWindowSize };
    Kind kind = Kind::kNothing;
    int key = 0;  // kKey
    MouseReport mouse{};
    // kWindowSize: the terminal's answer to a question for its size, in characters.
    int rows = 0;
    int cols = 0;
  };

  KeyDecoder() = default;
  KeyDecoder(std::vector<KeySequence> keys, bool utf8);

  // Takes bytes that arrived at `now_ms`.
  void Feed(std::string_view bytes, std::int64_t now_ms);
  // The next key or mouse report that the bytes so far make at `now_ms`, or nothing (none waits,
  // or what waits may still become a longer sequence).
  Result Next(std::int64_t now_ms);
  // Milliseconds from `now_ms` until what is held back counts as it stands; -1 when nothing is.
  int MsUntilDue(std::int64_t now_ms) const;
  // Forgets every byte held (type-ahead is being dropped).
  void Clear();

 private:
  // Bytes at the front that form one unit, or 0 while it is incomplete.
  std::size_t SequenceLength() const;
  Result Decode(std::string_view sequence) const;
  bool Due(std::int64_t now_ms) const;
  void Drop(std::size_t n);

  std::vector<KeySequence> keys_;
  bool utf8_ = true;
  std::string held_;
  // When the first held byte arrived.
  std::int64_t held_since_ms_ = 0;
  // Arrival times of later chunks: (offset into held_, time).
  std::deque<std::pair<std::size_t, std::int64_t>> arrivals_;
};

// The buttons down (bit 0 left, bit 1 right, bit 2 middle) after a mouse report, from those
// down before it: a press adds its button, an SGR release takes its own away, an X10 release
// (which does not say which) or motion with none down leaves none, and motion with a button down
// changes nothing. A wheel report is no button.
int MouseButtonsAfter(int buttons_down, const KeyDecoder::MouseReport& report);
bool IsWheelReport(const KeyDecoder::MouseReport& report);

}  // namespace tova
