// Terminal keys to the key codes of the console: the character code of an ordinary key, or minus
// the scan code of an extended key. Knows nothing of ncurses: the backend names each key it
// decodes (a TermKey) and hands over characters as they come.
#pragma once

#include <deque>
#include <functional>
#include <optional>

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

// One unit of terminal input as the backend reads it.
struct TermInput {
  enum class Kind { kChar, kKey, kOther };
  Kind kind = Kind::kChar;
  char32_t ch = 0;               // kChar
  TermKey key = TermKey::kNone;  // kKey
  int other = 0;                 // kOther: the backend's own event (a mouse report, a resize)

  static TermInput Char(char32_t c) { return {Kind::kChar, c, TermKey::kNone, 0}; }
  static TermInput Key(TermKey k) { return {Kind::kKey, 0, k, 0}; }
  static TermInput Other(int code) { return {Kind::kOther, 0, TermKey::kNone, code}; }
};

// The key code of a named key; 0 for kNone.
int KeyCode(TermKey key);
// The key code of a typed character: control characters and ASCII as they are (DEL, which the
// Backspace key sends, is 8), other characters as their CP437 code; 0 when CP437 lacks it.
int CharKeyCode(char32_t c);
// The key code of Alt with a character (Alt-R -19, Alt-C -46, Alt-1 -120); 0 when DOS has none.
int AltKeyCode(char32_t c);

// Tells Esc alone from Alt+key, decodes mouse reports (each one as it came, so that a burst of
// them loses nothing) and drops escape sequences the terminal description did not name. The reader
// gives the next unit within timeout_ms (0 = only what already waits), or nothing; the terminal
// library has already waited the Esc delay before it hands out a lone Esc, so a character that
// waits right behind an Esc was typed with it.
class KeyDecoder {
 public:
  using Reader = std::function<std::optional<TermInput>(int timeout_ms)>;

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
    enum class Kind { kNothing, kKey, kOther, kMouse };
    Kind kind = Kind::kNothing;
    int key = 0;    // kKey
    int other = 0;  // kOther
    MouseReport mouse{};
  };

  // Reads until one key or other event results, or until the first read finds nothing.
  Result Read(const Reader& read, int timeout_ms);
  // Forgets a unit read ahead (type-ahead is being dropped).
  void Clear() { pending_.clear(); }

 private:
  std::optional<TermInput> Next(const Reader& read, int timeout_ms);
  // After Esc and the introducer ([ or O) of a sequence: reads its remaining bytes.
  void SkipSequence(const Reader& read, char32_t introducer);
  // After ESC [: a mouse report, or the rest of some other sequence skipped.
  Result ReadControlSequence(const Reader& read);
  Result ReadX10Mouse(const Reader& read);
  Result ReadSgrMouse(const Reader& read);

  std::deque<TermInput> pending_;
};

// The buttons down (bit 0 left, bit 1 right, bit 2 middle) after a mouse report, from those
// down before it: a press adds its button, an SGR release takes its own away, an X10 release
// (which does not say which) or motion with none down leaves none, and motion with a button down
// changes nothing. A wheel report is no button.
int MouseButtonsAfter(int buttons_down, const KeyDecoder::MouseReport& report);
bool IsWheelReport(const KeyDecoder::MouseReport& report);

}  // namespace tova
