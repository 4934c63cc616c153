// The bytes a terminal sends, cut into the units they form: a character, Esc alone, Esc with a
// character (Alt on a terminal that sends Alt as an Esc before the key), a control sequence (CSI
// or SS3, with its parameters), the Linux console's F1-F5, a mouse report, the answer to a
// question for the window's size and the markers around a paste. What a unit means as a key is
// its reader's: the launcher's keyboard and the DOS road's read the same units.
//
// Esc alone and Esc as the start of a sequence are told apart by time: bytes that may still
// become a longer unit count as they stand once kEscDelayMs have passed since the first of them
// arrived, on the clock the caller passes in. In UTF-8 a character is decoded whole, and an
// overlong form, a surrogate or a stray byte is no character; otherwise each byte is the Latin-1
// character of its value.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console/terminal_keys.h"

namespace tova {

// A mouse report as the terminal sent it (X10: ESC [ M b x y; SGR: ESC [ < b ; x ; y M or m).
struct TerminalMouseReport {
  // The button byte: bits 0-1 the button (0 left, 1 middle, 2 right, 3 released in X10), +4
  // Shift, +8 Meta, +16 Ctrl, +32 motion, +64 wheel (button 0 up, 1 down).
  int code = 0;
  int col = 0;  // 1-based terminal cell
  int row = 0;
  bool release = false;  // SGR's final 'm'
  bool sgr = false;

  int Button() const { return code & 3; }
  bool Shift() const { return (code & 4) != 0; }
  bool Meta() const { return (code & 8) != 0; }
  bool Ctrl() const { return (code & 16) != 0; }
  bool Motion() const { return (code & 32) != 0; }
  bool Wheel() const { return (code & 64) != 0; }
  // A button let go: SGR's 'm' (which names it), or X10's button 3 (which names none).
  bool Released() const { return release || (!sgr && !Motion() && !Wheel() && Button() == 3); }
  // A button pressed (not motion, not a wheel step, not a release).
  bool Pressed() const { return !Motion() && !Wheel() && !Released(); }
};

struct InputToken {
  enum class Kind {
    kCharacter,         // `character`
    kEsc,               // Esc alone: nothing came in time, or another Esc followed at once
    kEscEsc,            // Esc twice with nothing after it in time (Alt with Esc)
    kAltCharacter,      // Esc and `character` at once
    kControlSequence,   // ESC [ parameters intermediates final
    kSs3,               // ESC O parameters final
    kLinuxFunctionKey,  // ESC [ [ final: the Linux console's F1-F5
    kMouse,             // `mouse`
    kWindowSize,        // ESC [ 8 ; rows ; cols t: `rows`, `cols`
    kPasteStart,        // ESC [ 200 ~
    kPasteEnd,          // ESC [ 201 ~
    kDropped,           // bytes that form nothing: cut short, malformed, or a stray byte
  };
  Kind kind = Kind::kDropped;
  std::string bytes;  // as they came
  char32_t character = 0;
  // A control sequence's parts: the parameter bytes (0x30-0x3F, "1;5", "<0;3;4"), the
  // intermediate bytes after them (0x20-0x2F) and the final byte; 0 for a sequence the terminal's
  // description names that ends without one (rxvt's ESC [ 7 $).
  std::string parameters;
  std::string intermediates;
  char final_byte = 0;
  TerminalMouseReport mouse{};
  int rows = 0;
  int cols = 0;

  // The parameters as numbers: "1;5" gives {1, 5}, an empty one `empty_as`; other bytes (the
  // '<' of a mouse report, a '?') are passed over; each is at most 9999.
  std::vector<int> Numbers(int empty_as = 1) const;
  bool IsEscapeSequence() const {
    return kind == Kind::kControlSequence || kind == Kind::kSs3 || kind == Kind::kLinuxFunctionKey;
  }
};

class TerminalInputTokenizer {
 public:
  static constexpr int kEscDelayMs = 25;
  // A sequence longer than this is not one a terminal sends: it is dropped as it stands.
  static constexpr std::size_t kLongestSequence = 64;

  TerminalInputTokenizer() = default;
  // `keys`: the terminal's own sequences, for those among them that end without a final byte.
  TerminalInputTokenizer(const std::vector<KeySequence>& keys, bool utf8);

  bool Utf8() const { return utf8_; }
  // Takes bytes that arrived at `now_ms`.
  void Feed(std::string_view bytes, std::int64_t now_ms);
  // The next unit the bytes so far make at `now_ms`, or nothing (none waits, or what waits may
  // still become a longer unit).
  std::optional<InputToken> Next(std::int64_t now_ms);
  // Milliseconds from `now_ms` until what is held back counts as it stands; -1 when nothing is.
  int MsUntilDue(std::int64_t now_ms) const;
  bool Holding() const { return !held_.empty(); }
  // Forgets every byte held (type-ahead is being dropped).
  void Clear();

 private:
  // Bytes at the front that form one unit, or 0 while it may still grow.
  std::size_t UnitLength() const;
  std::size_t ControlSequenceLength() const;
  InputToken Frame(std::string_view unit, bool cut_short) const;
  // A CSI or SS3 sequence's parts, or nothing when its bytes are no such sequence.
  void FrameSequence(std::string_view unit, InputToken& t) const;
  void Drop(std::size_t n);

  std::vector<std::string> unfinished_keys_;
  bool utf8_ = true;
  std::string held_;
  // When the first held byte arrived, and the arrival times of later chunks: (offset, time).
  std::int64_t held_since_ms_ = 0;
  std::deque<std::pair<std::size_t, std::int64_t>> arrivals_;
};

// The character of a keypad key in application mode, by its SS3 final byte (ESC O r is the
// keypad's 2, ESC O o its "/"); 0 for a final byte that is no keypad character.
char KeypadCharacter(char final_byte);

// The character at the front of `bytes` (not empty): its length, 0 while it is incomplete, and
// its value, -1 when it is malformed (with length 1, so that the byte is passed over).
std::pair<std::size_t, long> FirstCharacter(std::string_view bytes, bool utf8);

}  // namespace tova
