/*
 * Builds the escape strings that save, set and restore a window title, and ties them to an
 * object's lifetime.
 */
#include "platform/console/window_title.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/host/host_file.h"

namespace tova {
namespace {

// Longer titles are cut: a window has no room for more.
constexpr std::size_t kLongestTitle = 80;

bool TitleTerminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && TakesXtermControls(term) && isatty(STDOUT_FILENO) != 0;
}

}  // namespace

bool TakesXtermControls(std::string_view term) {
  return term.starts_with("xterm");
}

std::string PushWindowTitle(std::string_view title) {
  std::string out = "\x1b[22;0t\x1b]0;";
  for (const char c : title.substr(0, kLongestTitle)) {
    out += c >= ' ' && c <= '~' ? c : '?';
  }
  out += '\a';
  return out;
}

std::string PopWindowTitle() {
  return "\x1b[23;0t";
}

WindowTitle::WindowTitle(std::string_view title) : shown_(TitleTerminal()) {
  if (shown_) {
    WriteAll(STDOUT_FILENO, PushWindowTitle(title));
  }
}

WindowTitle::~WindowTitle() {
  // Uses the constructor's stored answer, so a pop goes out only where a push was attempted.
  if (shown_) {
    WriteAll(STDOUT_FILENO, PopWindowTitle());
  }
}

}  // namespace tova
