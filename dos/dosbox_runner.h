// Running a DOS program in DOSBox for the command interpreter, as one run (dos_run.h) taken
// through its steps: prepare the way, write the run's files, start, wait, describe the outcome.
// Each run gets a scratch folder of its own, mounted on a spare drive letter, holding the
// configuration and the batch file of its plan (dosbox_plan.h); DOSBox starts on them with its
// output going to a log, and the program's exit code comes back through a file the batch writes.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "dos/dos_run.h"
#include "dos/dosbox_environment.h"
#include "dos/dosbox_plan.h"
#include "platform/dos_view/drive_table.h"
#include "platform/process/child_stop.h"

namespace tova {

// How long DOSBox has to end on SIGTERM before it and its process group are killed.
inline constexpr std::chrono::milliseconds kDosboxStopGrace = kStopGrace;

// Runs `program` in DOSBox, in the user's DOS `world`, and waits for it, with DOSBox's output
// going to the log. With `open_terminal` (and no TOVA_DOS_WINDOW) it runs in the terminal, which
// the stop key, Ctrl-], ends at once; otherwise in DOSBox's window, with `print` showing the user
// one plain line while DOSBox runs (handed over without its line end, which is the caller's to
// write), and Ctrl-C stops DOSBox. SIGTERM or SIGHUP stops it and then ends the interpreter of
// that signal, once the scratch folder is removed. Returns the program's exit code, or -1 with
// `error` the sentence for the user, naming the program by its DOS name: why it could not run
// ("Cannot run QB.EXE: ..."), or how the run ended before it did (DosRunEndSentence). The host
// paths go to the log.
int RunInDosbox(const DriveTable& drives,
                const DosProgram& program,
                const DosboxEnvironment& environment,
                const std::function<void(std::string_view)>& print,
                std::string& error,
                const DosWorld& world = DosWorld(),
                const CellTerminalOpener& open_terminal = {});

}  // namespace tova
