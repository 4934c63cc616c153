// What a terminal can do, worked out from its description alone: the strings and flags of its
// terminfo entry and whether the locale's character set is UTF-8. Pure: reading the description
// from the machine's database is terminfo_database's.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_translation.h"
#include "platform/terminal/screen_writer.h"

namespace tova {

// A terminal's terminfo entry, as the database holds it (padding and parameters included).
struct TerminalDescription {
  std::string name;
  std::map<std::string, std::string, std::less<>> strings;
  std::set<std::string, std::less<>> flags;
  std::map<std::string, int, std::less<>> numbers;

  // "" when the entry has no such string.
  std::string_view String(std::string_view cap) const;
  bool Flag(std::string_view cap) const { return flags.find(cap) != flags.end(); }
  // -1 when the entry has no such number.
  int Number(std::string_view cap) const;
};

// The capability names worked out below: what a description is read for.
const std::vector<std::string>& DescriptionStrings();
const std::vector<std::string>& DescriptionFlags();
const std::vector<std::string>& DescriptionNumbers();

struct TerminalCapabilities {
  // What the screen writer works with.
  TerminalCaps screen;
  // The cursor can be put on any cell: without it no full-screen program can run.
  bool cursor_addressing = false;
  bool linux_console = false;
  // The terminal reports the mouse.
  bool mouse = false;
  // xterm's own controls: the title stack, the window-size request and the mode in which Alt
  // sends Esc before the key.
  bool xterm_controls = false;
  // Strings of the description, padding removed; "" where it has none.
  std::string keypad_on;
  std::string keypad_off;
  std::string alternate_on;
  std::string alternate_off;
  std::string charset_on;
  std::string reset_rendition;
  std::string insert_off;
  std::string auto_margins_on;
  std::string meta_on;
  std::string clear;
  // The scroll region's parameterised string.
  std::string scroll_region;
  std::string mouse_on;
  std::string mouse_off;
  // What each key's bytes mean: the description's own first, then what common terminals send
  // whatever their description says.
  std::vector<KeySequence> keys;
};

// `colour_term` is what the terminal says of its colours beyond its description ($COLORTERM:
// "truecolor" or "24bit" for direct colour).
TerminalCapabilities WorkOutCapabilities(const TerminalDescription& description,
                                         bool utf8,
                                         std::string_view colour_term = {});

// What puts a terminal of `rows` rows into the program's modes and clears it, as the terminal
// library did on taking it: its character sets, its own screen, a scroll region over all of it,
// the plain rendition, insert mode off, automatic margins on, the keypad's application mode and
// eight-bit input, then the erase.
std::string TakeOverBytes(const TerminalCapabilities& caps, int rows);

// A terminfo string with its padding ("$<5>", a delay written out as time, not text) removed.
std::string WithoutPadding(std::string_view text);
// A parameterised terminfo string with its parameters put in; "" when it uses an operation this
// small evaluator lacks.
std::string ExpandParameters(std::string_view text, const std::vector<int>& params);

}  // namespace tova
