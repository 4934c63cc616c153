// The one rule for every text that goes into a line of a batch file (the settings on the launch
// script's command line, a DOS program's tail, the DOS search path and the variables set before
// the program): DOS's shell takes "<", ">" and "|" on a line for a redirection or a pipe, and
// would write or read a file nobody named, so no such text may hold one. DOSBox's shell stops a
// line where its buffer ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tova {

// The characters of a line that DOSBox 0.74's shell keeps: its buffer is CMD_MAXLINE (4096)
// long, and it adds a character only while the line and the end still leave one free.
inline constexpr std::size_t kDosboxLineLimit = 4094;

// Where the first "<", ">" or "|" of `text` stands, or npos.
[[nodiscard]] std::size_t RedirectionAt(std::string_view text);

// Why `text`, which `what` names ("its command tail", "TOVA_DOS_PATH"), may not go into a batch
// line: `what` holds "X", which DOSBox would take as a redirection or a pipe. Empty when it may.
std::string RedirectionProblem(std::string_view what, std::string_view text);

}  // namespace tova
