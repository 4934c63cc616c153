// The terminal's modes kept while something else (a program, a key wait) may change them.
#pragma once

#include <termios.h>

namespace tova {

// Notes the modes of the terminal on `fd` and puts them back when it goes out of scope: a
// program that ended (or was killed) in a mode of its own must not leave it to what comes next.
// Does nothing when `fd` is no terminal.
class TerminalModesGuard {
 public:
  explicit TerminalModesGuard(int fd);
  TerminalModesGuard(const TerminalModesGuard&) = delete;
  TerminalModesGuard& operator=(const TerminalModesGuard&) = delete;
  ~TerminalModesGuard() { Restore(); }

  // Puts the modes back now (again at the end of the scope).
  void Restore() const;

  // Whether `fd` is a terminal whose modes were read.
  bool active() const { return active_; }
  const termios& modes() const { return modes_; }

 private:
  int fd_;
  bool active_ = false;
  termios modes_{};
};

}  // namespace tova
