/*
 * Reads the terminal's modes once, at construction; if that fails, Restore does nothing.
 */
#include "platform/process/terminal_modes.h"

#include <unistd.h>

namespace tova {

TerminalModesGuard::TerminalModesGuard(int fd) : fd_(fd) {
  active_ = isatty(fd_) && tcgetattr(fd_, &modes_) == 0;
}

void TerminalModesGuard::Restore() const {
  if (active_) {
    tcsetattr(fd_, TCSANOW, &modes_);
  }
}

}  // namespace tova
