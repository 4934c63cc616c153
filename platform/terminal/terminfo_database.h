// The machine's terminfo database: a terminal's entry, read through the terminal-description
// library (nothing of its screen layer).
#pragma once

#include <string>

#include "platform/terminal/terminal_capabilities.h"

namespace tova {

// Reads the entry of `term` for the capabilities TerminalCapabilities is worked out from. False,
// with `error` saying why, when the database cannot be found or holds no such terminal.
bool ReadTerminalDescription(const std::string& term,
                             TerminalDescription& description,
                             std::string& error);

}  // namespace tova
