// What the terminal backend takes from the environment it is started in, read once by the
// program's start and handed in, so that nothing below reads the environment itself.
#pragma once

#include <string>

#include "platform/terminal/terminfo_database.h"

namespace tova {

struct TerminalEnvironment {
  std::string term;       // TERM; empty means unset
  std::string colorterm;  // COLORTERM: what the terminal says of its colours
  // TERMINFO, HOME and TERMINFO_DIRS: where the terminal's description is looked for.
  TerminfoEnvironment terminfo;
  // TMUX or STY set (even empty): inside tmux or screen, which take a request to change the
  // window's size without changing it.
  bool in_multiplexer = false;

  // The process's own environment.
  static TerminalEnvironment FromProcess();
};

}  // namespace tova
