#include "platform/terminal/terminal_environment.h"

#include <cstdlib>

namespace tova {
namespace {

std::string ValueOf(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

TerminalEnvironment TerminalEnvironment::FromProcess() {
  TerminalEnvironment environment;
  environment.term = ValueOf("TERM");
  environment.colorterm = ValueOf("COLORTERM");
  environment.terminfo.terminfo = ValueOf("TERMINFO");
  environment.terminfo.home = ValueOf("HOME");
  environment.terminfo.terminfo_dirs = ValueOf("TERMINFO_DIRS");
  environment.in_multiplexer = std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr;
  return environment;
}

}  // namespace tova
