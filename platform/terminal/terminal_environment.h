// What the terminal backend takes from the environment it is started in, read once by the
// program's start and handed in, so that nothing below reads the environment itself.
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal/terminfo_database.h"

namespace tova {

// Where a hand-over leaves the size to give back, for the TOVA started after it.
inline constexpr const char* kGrownFromVariable = "TOVA_GROWN_FROM";

struct TerminalEnvironment {
  std::string term;       // TERM; empty means unset
  std::string colorterm;  // COLORTERM: what the terminal says of its colours
  // TERMINFO, HOME and TERMINFO_DIRS: where the terminal's description is looked for.
  TerminfoEnvironment terminfo;
  // TMUX or STY set (even empty): inside tmux or screen, which take a request to change the
  // window's size without changing it.
  bool in_multiplexer = false;
  // TOVA_GROWN_FROM ("ROWS;COLS"): the size the window had before an earlier TOVA in this
  // terminal made it larger and then handed the terminal over (F7) with the window left so. This
  // one gives it back on the way out. 0 when unset or not two sizes.
  int grown_from_rows = 0;
  int grown_from_cols = 0;

  // The process's own environment.
  static TerminalEnvironment FromProcess();
  // Takes TOVA_GROWN_FROM's value; leaves both sizes 0 unless it holds two positive numbers.
  void TakeGrownFrom(std::string_view value);
};

}  // namespace tova
