/*
 * Gathers the environment variables the terminal backend depends on into one value, and parses the
 * window size an earlier run may have left there.
 */
#include "platform/terminal/terminal_environment.h"

#include <charconv>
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
  // Asked of getenv directly, because ValueOf gives the same empty string for a variable set to
  // nothing and one not set.
  environment.in_multiplexer = std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr;
  environment.TakeGrownFrom(ValueOf(kGrownFromVariable));
  return environment;
}

void TerminalEnvironment::TakeGrownFrom(std::string_view value) {
  grown_from_rows = 0;
  grown_from_cols = 0;
  const std::size_t separator = value.find(';');
  if (separator == std::string_view::npos) {
    return;
  }
  // The whole text must be a number from 1 to 9999; 0 stands for failure. "25;80" gives 25 and 80,
  // while "25;80x" or "25;80;1" leaves both sizes 0.
  const auto number = [](std::string_view text) {
    int n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    return error == std::errc{} && end == text.data() + text.size() && n > 0 && n < 10000 ? n : 0;
  };
  const int rows = number(value.substr(0, separator));
  const int cols = number(value.substr(separator + 1));
  if (rows > 0 && cols > 0) {
    grown_from_rows = rows;
    grown_from_cols = cols;
  }
}

}  // namespace tova
