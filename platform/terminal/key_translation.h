// Terminal keys to the key codes of the console: the character code of an ordinary key, or minus
// the scan code of an extended key, decoded from the bytes the terminal sends. Knows nothing of
// the terminal library: the keys' sequences come from the terminal's description.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/console/terminal_input_tokenizer.h"
#include "platform/console/terminal_keys.h"

namespace tova {

// The key code of a named key; 0 for kNone.
int KeyCode(TermKey key);
// The key code of a typed character: control characters and ASCII as they are (DEL, which the
// Backspace key sends, is 8), other characters as their CP437 code; 0 when CP437 lacks it or
// gives it a code below 32 or 127, which only the control keys have.
int CharKeyCode(char32_t c);
// The key code of Alt with a character (Alt-R -19, Alt-C -46, Alt-1 -120); 0 when DOS has none.
int AltKeyCode(char32_t c);

// Turns the bytes a terminal sends into keys and mouse reports, from the units the tokenizer cuts
// them into: Esc alone counts once kEscDelayMs have passed, on the clock the caller passes in.
// The keys' sequences come from the terminal's description; other escape sequences are dropped
// whole. Each mouse report comes out as it came, so that a burst of them loses nothing. An
// Alt+key that the terminal sends as one eight-bit character (the key with the high bit set:
// Alt-c as U+00E3, "ã") is Alt+key too.
class KeyDecoder {
 public:
  static constexpr int kEscDelayMs = TerminalInputTokenizer::kEscDelayMs;

  using MouseReport = TerminalMouseReport;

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
  // What one unit means here; Esc twice is two Esc keys, the second kept in ready_.
  Result Decode(const InputToken& token);

  std::vector<KeySequence> keys_;
  TerminalInputTokenizer tokenizer_;
  std::deque<Result> ready_;
};

// The buttons down (bit 0 left, bit 1 right, bit 2 middle) after a mouse report, from those
// down before it: a press adds its button, an SGR release takes its own away, an X10 release
// (which does not say which) or motion with none down leaves none, and motion with a button down
// changes nothing. A wheel report is no button.
int MouseButtonsAfter(int buttons_down, const KeyDecoder::MouseReport& report);
bool IsWheelReport(const KeyDecoder::MouseReport& report);

}  // namespace tova
