// One table of the bytes a terminal sends, with what the launcher's keyboard and the DOS road's
// each make of them: both read the same units of the one tokenizer, so that where they differ
// the row says so on purpose. The launcher's tests run it through its key decoder, the DOS
// road's through theirs, each with the same terminal keys.
#pragma once

#include <string>
#include <vector>

#include "platform/console/terminal_keys.h"

namespace tova::input_cases {

// The launcher's key codes, with these for what is no key.
inline constexpr int kMouse = 5000;
inline constexpr int kWindowSize = 5001;

struct InputCase {
  const char* name;
  std::string bytes;  // all at once; then every delay is over
  std::vector<int> launcher;
  // The DOS road's keys, "ss cc ff" (scan code, character, shift flags), or "stop".
  std::vector<std::string> dos;
};

// A terminal's keys as its backend gives them: an xterm's description with rxvt's Shift-Home
// ("\E[7$", no final byte) and the keypad's corners and centre, and what common terminals send.
inline const std::vector<KeySequence>& TableKeys() {
  static const std::vector<KeySequence> keys = {
      {"\x1bOP", TermKey::kF1},          {"\x1bOQ", TermKey::kF2},     {"\x1b[21~", TermKey::kF10},
      {"\x1b[A", TermKey::kUp},          {"\x1bOA", TermKey::kUp},     {"\x1b[D", TermKey::kLeft},
      {"\x1b[1;2D", TermKey::kLeft},     {"\x1b[H", TermKey::kHome},   {"\x1b[1~", TermKey::kHome},
      {"\x1b[Z", TermKey::kBackTab},     {"\x1bOM", TermKey::kEnter},  {"\x1b[[A", TermKey::kF1},
      {"\x1b[1;5A", TermKey::kCtrlUp},   {"\x1b[7$", TermKey::kHome},  {"\x1bOw", TermKey::kHome},
      {"\x1bOy", TermKey::kPgUp},        {"\x1bOE", TermKey::kCentre}, {"\x1b[G", TermKey::kCentre},
      {"\x1b[5;5~", TermKey::kCtrlPgUp}, {"\x1b[31~", TermKey::kF1},
  };
  return keys;
}

inline const std::vector<InputCase>& InputCases() {
  static const std::vector<InputCase> cases = {
      // Overlong and surrogate forms are no characters (the DOS road took C0 80 as Ctrl-@).
      {"overlong NUL", "\xc0\x80", {}, {}},
      {"overlong slash", "\xe0\x80\xaf", {}, {}},
      {"surrogate", "\xed\xa0\x80", {}, {}},
      {"NUL typed (Ctrl-@): no launcher key", std::string(1, '\0'), {}, {"03 00 04"}},
      // The keypad in application mode: its characters in the launcher, the PC keypad's keys
      // with Num Lock on in DOS ("/" grey), where the launcher had nothing and DOS the main
      // block's keys. Shift with a keypad key sends the plain digit: the main block's.
      {"keypad /", "\x1bOo", {'/'}, {"E0 2F 00"}},
      {"keypad 2", "\x1bOr", {'2'}, {"50 32 00"}},
      {"shifted keypad 2, as the terminal sends it", "2", {'2'}, {"03 32 00"}},
      {"keypad *, -, +, .",
       "\x1bOj\x1bOm\x1bOk\x1bOn",
       {'*', '-', '+', '.'},
       {"37 2A 00", "4A 2D 00", "4E 2B 00", "53 2E 00"}},
      // The description's keypad corner is its key in the launcher (Home); DOS's keypad has
      // Num Lock on.
      {"keypad 7, the description's upper left", "\x1bOw", {-71}, {"47 37 00"}},
      {"keypad Enter", "\x1bOM", {13}, {"E0 0D 00"}},
      {"keypad centre without Num Lock: no PC key", "\x1bOE", {-76}, {}},
      // Esc alone, twice, and before a sequence.
      {"Esc", "\x1b", {27}, {"01 1B 00"}},
      {"Esc twice", "\x1b\x1b", {27, 27}, {"01 00 08"}},
      {"Esc before Up", "\x1b\x1b[A", {27, -72}, {"01 1B 00", "48 E0 00"}},
      {"Alt-f",
       "\x1b"
       "f",
       {-33},
       {"21 00 08"}},
      {"Esc then the stop key", "\x1b\x1d", {}, {"stop"}},
      // Control sequences: xterm's modifiers, the Linux console's F1, rxvt's key without a
      // final byte, and the description's keys for what the form does not say.
      {"Ctrl-Up", "\x1b[1;5A", {-141}, {"8D E0 04"}},
      {"Shift-Left: Left in the launcher", "\x1b[1;2D", {-75}, {"4B E0 02"}},
      {"Linux console F1", "\x1b[[A", {-59}, {"3B 00 00"}},
      {"rxvt Shift-Home and a letter", "\x1b[7$x", {-71, 'x'}, {"47 E0 00", "2D 78 00"}},
      {"a key only the description names", "\x1b[31~", {-59}, {"3B 00 00"}},
      {"old xterm Shift-F1: no launcher key", "\x1bO2P", {}, {"54 00 02"}},
      {"unknown sequence between letters", "a\x1b[99~e", {'a', 'e'}, {"1E 61 00", "12 65 00"}},
      {"not a sequence: a control byte inside", "\x1b[1\x01", {1}, {"1E 01 04"}},
      // Mouse reports, a size answer and a paste's markers are no DOS keys.
      {"SGR mouse report", "\x1b[<0;5;9Mz", {kMouse, 'z'}, {"2C 7A 00"}},
      {"X10 mouse report", "\x1b[M !!c", {kMouse, 'c'}, {"2E 63 00"}},
      {"size answer", "\x1b[8;25;80t", {kWindowSize}, {}},
      {"bracketed paste", "\x1b[200~ab\x1b[201~", {'a', 'b'}, {"1E 61 00", "30 62 00"}},
      // Characters: the launcher reads a Latin-1 letter as eight-bit Alt where it is one, DOS
      // as the accented letter typed.
      {"pound sign", "\xc2\xa3", {156}, {"00 9C 00"}},
      {"e acute: eight-bit Alt-i in the launcher", "\xc3\xa9", {-23}, {"00 82 00"}},
      {"DEL", "\x7f", {8}, {"0E 08 00"}},
  };
  return cases;
}

}  // namespace tova::input_cases
