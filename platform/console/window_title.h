// The title of the terminal's window, in xterm and the terminals that take its controls (told by
// TERM). A title is shown on top of xterm's title stack, so that the user's own comes back when it
// is taken off.
#pragma once

#include <string>
#include <string_view>

namespace tova {

// Whether the terminal named `term` takes xterm's own controls (the title stack, the window-size
// request, the mode in which Alt sends Esc first).
bool TakesXtermControls(std::string_view term);

// The bytes that keep the title shown now and show `title` (its characters outside printable
// ASCII as '?'), and those that bring the kept one back.
std::string PushWindowTitle(std::string_view title);
std::string PopWindowTitle();

// Shows `title` on the terminal of standard output while it lives, where TERM's terminal takes
// it and standard output is that terminal; the title before comes back when it goes.
class WindowTitle {
 public:
  explicit WindowTitle(std::string_view title);
  ~WindowTitle();

  WindowTitle(const WindowTitle&) = delete;
  WindowTitle& operator=(const WindowTitle&) = delete;

 private:
  bool shown_ = false;
};

}  // namespace tova
