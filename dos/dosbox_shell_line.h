// How DOSBox 0.74's shell reads a line of a batch file (its [autoexec] runs as one), step by
// step: the batch file's expansion of "%" forms, the redirections taken out, and SET's own second
// expansion of its value. Each step stops where DOSBox's buffer ends (kDosboxLineLimit), so that
// no line grows without bound, however often a variable doubles itself.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tova {

// The value of a DOS variable by its name in capitals; empty when it is not set.
using DosVariableLookup = std::function<std::string(std::string_view name)>;

// A batch line as the shell runs it: control characters but tab, Esc and backspace gone, "%%" as
// "%", %0 as `batch_name`, %1 to %9 as nothing (no arguments), %NAME% as the variable's value; a
// lone "%" goes. A value that would not fit in the buffer whole is left out, and what follows
// still goes in while there is room, as in DOSBox.
std::string ExpandBatchLine(std::string_view line,
                            const DosVariableLookup& lookup,
                            std::string_view batch_name);

// The line once the shell took out its redirections: ">", ">>" and "<" with the file name after
// them (up to a blank, "<", ">" or "|"); the line ends at "|". Within double quotes nothing is
// taken out, and the quotes stay.
std::string WithoutRedirections(std::string_view line);

// The value of "SET NAME=VALUE" as SET stores it: it expands "%%" and %NAME% once more (a lone
// "%" goes), up to the buffer's end.
std::string ExpandSetValue(std::string_view value, const DosVariableLookup& lookup);

}  // namespace tova
