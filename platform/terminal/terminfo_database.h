// The machine's terminfo database: a terminal's entry, read from its compiled file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_capabilities.h"

namespace tova {

// The variables that say where entries are; empty means unset.
struct TerminfoEnvironment {
  std::string terminfo;       // TERMINFO
  std::string home;           // HOME
  std::string terminfo_dirs;  // TERMINFO_DIRS
};

// The directories searched for entries, in order: TERMINFO, ~/.terminfo, each of TERMINFO_DIRS
// (an empty one standing for the system's), then the system's own.
std::vector<std::string> TerminfoDirectories(const TerminfoEnvironment& environment);

// Reads the entry of `term` for the capabilities TerminalCapabilities is worked out from, from
// the directories `environment` gives. False, with `error` saying why, when no directory holds it
// or its file is damaged.
[[nodiscard]] bool ReadTerminalDescription(const std::string& term,
                                           const TerminfoEnvironment& environment,
                                           TerminalDescription& description,
                                           std::string& error);

// A compiled terminfo entry (the legacy and the 32-bit format, with the extended capabilities)
// taken apart into the capabilities that are worked out from. False when it is no such entry.
bool ParseTerminfo(std::string_view file, TerminalDescription& description);

}  // namespace tova
