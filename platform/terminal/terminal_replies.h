// What a terminal answers to the questions asked of it at the start of a DOS program's run: its
// primary device attributes (whether it shows sixel images), its secondary ones (which terminal
// it is), the size of its cells and of its text area in pixels, and how many colour registers
// its images have. Pure: the bytes come from the backend.
#pragma once

#include <string>
#include <vector>

namespace tova {

struct TerminalReplies {
  // Primary device attributes (CSI ? Pp ; ... c): how many came, and the last one's parameters.
  int primary = 0;
  std::vector<int> primary_attributes;
  // Secondary device attributes (CSI > Pp ; Pv ; Pc c): the terminal's kind, -1 unanswered.
  int secondary_kind = -1;
  // CSI 6 ; height ; width t and CSI 4 ; height ; width t, 0 unanswered.
  int cell_width = 0;
  int cell_height = 0;
  int text_width = 0;
  int text_height = 0;
  // CSI ? 1 ; 0 ; registers S, 0 unanswered.
  int colour_registers = 0;
  // The terminal's name and version (DCS > | text ST), "" unanswered.
  std::string version;

  // A terminal of level 2 or above that names sixel graphics (4) among its attributes.
  bool Sixel() const;
  // xterm by its name: double-width lines (DECDWL) as a VT100 has them.
  bool DoubleWidthLines() const;
};

// Takes the terminal's answers out of `buffer` into `replies` and returns every other byte (what
// was typed meanwhile), in order. The start of an answer cut short at the end stays in `buffer`
// for more bytes to finish it.
std::string TakeReplies(std::string& buffer, TerminalReplies& replies);

// xterm's kind in the secondary attributes.
inline constexpr int kXtermKind = 41;

}  // namespace tova
