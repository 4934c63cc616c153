// Running a DOS program in DOSBox for the command interpreter. Each run gets a scratch folder of
// its own, mounted on a spare drive letter, holding the configuration and the batch file of its
// plan (dosbox_plan.h); DOSBox starts on them with its output going to a log, and the program's
// exit code comes back through a file the batch writes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dosbox_config_in_use.h"
#include "dos/dosbox_environment.h"
#include "dos/dosbox_plan.h"
#include "dos/xtest_keyboard.h"
#include "platform/console/cell_terminal.h"
#include "platform/dos_view/drive_table.h"
#include "platform/process/child_stop.h"

namespace tova {

// Takes the terminal over for a DOS program's screen; nullptr with `error` saying why.
using CellTerminalOpener = std::function<std::unique_ptr<CellTerminal>(std::string& error)>;

// How long DOSBox has to end on SIGTERM before it and its process group are killed.
inline constexpr std::chrono::milliseconds kDosboxStopGrace = kStopGrace;

// How DOSBox is started for a prepared run.
struct DosboxLaunch {
  std::string dosbox;                    // the program
  std::vector<std::string> arguments;    // after the program's name
  std::vector<std::string> environment;  // its whole environment
  int log_fd = -1;                       // its standard output and error
  // Where the program's screen is shown, when it runs in the terminal (see terminal_run.h),
  // and the program, for the line shown while DOSBox starts.
  CellTerminal* terminal = nullptr;
  XTestKeyboard* x_keys = nullptr;  // keys through DOSBox's keyboard, on a private X server
  std::string program;
  std::string marked_file;  // what the screen's marker creates once it shows
  // DOSBox 0.74 in the terminal: its start-up logo is cut short (dosbox_logo.h), and what
  // became of that goes to the log.
  bool cut_logo = false;
};

// What became of a DOSBox process.
struct DosboxOutcome {
  bool started = false;
  bool stopped = false;  // by Ctrl-C (or Ctrl-\), or the stop key in the terminal
  bool killed = false;   // by us, when it did not end on SIGTERM within the grace
  int exit_signal = 0;   // SIGTERM or SIGHUP that reached the interpreter meanwhile
  int wait_status = 0;   // as waitpid gave it
  std::string error;     // why it could not be started, or its screen not shown
};

// The process part of a run: starts DOSBox in a process group of its own and waits for it. The
// interpreter stays in the terminal's foreground group; DOSBox ignores SIGINT, so Ctrl-C (or
// Ctrl-\) is taken here and answered with SIGTERM to DOSBox's group, which DOSBox ends on
// cleanly; so are SIGTERM and SIGHUP sent to the interpreter. A group still there after the
// grace, or at a second Ctrl-C, is killed.
DosboxOutcome StartAndWaitForDosbox(const DosboxLaunch& launch);

// Runs `program` in DOSBox, in the user's DOS `world`, and waits for it, with DOSBox's output
// going to the log. With `open_terminal` (and no TOVA_DOS_WINDOW) it runs in the terminal, which
// the stop key, Ctrl-], ends at once; otherwise in DOSBox's window, with `print` showing the user
// one plain line while DOSBox runs (handed over without its line end, which is the caller's to
// write), and Ctrl-C stops DOSBox. SIGTERM or SIGHUP stops it and then ends the interpreter of
// that signal, once the scratch folder is removed. Returns the program's exit code, or -1 with
// `error` saying why it did not run or did not finish.
int RunInDosbox(const DriveTable& drives,
                const DosProgram& program,
                const DosboxEnvironment& environment,
                const std::function<void(std::string_view)>& print,
                std::string& error,
                const DosWorld& world = DosWorld(),
                const CellTerminalOpener& open_terminal = {});

}  // namespace tova
