// Running a DOS program in DOSBox for the command interpreter. Each run gets a scratch folder of
// its own, mounted on a spare drive letter, holding a DOSBox configuration that fixes the settings
// (so neither the user's own configuration nor a dosbox.conf in the current directory plays a
// part) and a batch file that mounts the drive table, changes to the DOS form of the current
// directory, runs the program and writes its exit code to a file. DOSBox fails silently on what
// DOS cannot take, so all of that is checked on the host before DOSBox starts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cell_terminal.h"
#include "platform/drive_table.h"

namespace tova {

// The longest command tail DOS passes to a program, its leading blank included.
inline constexpr int kMaxDosTailLength = 126;

inline constexpr std::string_view kDosboxConfigName = "RUN.CONF";
inline constexpr std::string_view kDosboxBatchName = "RUN.BAT";
inline constexpr std::string_view kDosboxExitCodeName = "RC.TXT";

// What the run reads from the environment; empty means unset.
struct DosboxEnvironment {
  std::string path;                 // PATH
  std::string tova_dosbox;          // TOVA_DOSBOX: another DOSBox build taking -conf
  std::string display;              // DISPLAY
  std::string sdl_videodriver;      // SDL_VIDEODRIVER, as the user chose it
  std::string home;                 // HOME
  std::string state_home;           // XDG_STATE_HOME
  std::string temporary_directory;  // TMPDIR
  std::string dos_window;           // TOVA_DOS_WINDOW: DOS programs in the DOSBox window

  static DosboxEnvironment FromProcess();
};

// The DOSBox program to start: the one TOVA_DOSBOX names (a name without "/" is looked up in
// PATH), else `dosbox` in PATH. Empty with `error` set when there is none.
std::string FindDosbox(const DosboxEnvironment& environment, std::string& error);

// Why DOSBox could not open a window, or empty. Without DISPLAY and without a video driver of the
// user's choosing, DOSBox would take the terminal over with unreadable text art.
std::string DisplayProblem(const DosboxEnvironment& environment);

// Where DOSBox's own output goes: XDG_STATE_HOME (or HOME/.local/state) /tova/dosbox.log; empty
// when there is neither.
std::string DosboxLogPath(const DosboxEnvironment& environment);

// One DOS program to run: the host file, the command tail as the interpreter has it (its leading
// blank included), and the interpreter's current directory on the host.
struct DosProgram {
  std::string path;
  std::string tail;
  std::string current_directory;
};

// The DOS side of a run, worked out from the drive table.
struct DosRunPlan {
  struct Mount {
    char letter = 0;
    std::string directory;
  };
  // The drive table's drives whose directories exist, then the program's own directory when it
  // lies outside every mapped drive.
  std::vector<Mount> mounts;
  // The spare letter of the scratch folder.
  char scratch_letter = 0;
  std::string directory;  // the current directory in DOS form, "C:\PROGS"
  std::string program;    // the program in DOS form, "D:\QB45\QB.EXE"
  std::string tail;
};

// Checks on the host everything DOSBox would fail on silently: the tail's length, names on the
// way that are not 8.3, DOS paths longer than 64 characters, a program DOS cannot run by its
// name, directories DOSBox cannot mount, no spare drive letter. False with `error` saying why.
bool PlanDosRun(const DriveTable& drives,
                const DosProgram& program,
                DosRunPlan& plan,
                std::string& error);

// RUN.CONF for a scratch folder at `scratch_directory`.
std::string DosboxConfigText(const DosRunPlan& plan, const std::string& scratch_directory);
// RUN.BAT, CR LF line ends: mounts, drive and directory, the program line with every "%"
// doubled (DOSBox expands batch variables once more), and the ERRORLEVEL ladder that writes the
// exit code to RC.TXT on the scratch drive.
std::string DosRunBatchText(const DosRunPlan& plan);

// Whether DOS programs run in the DOSBox window: TOVA_DOS_WINDOW set to anything but "0".
bool WantsDosboxWindow(const DosboxEnvironment& environment);

// Takes the terminal over for a DOS program's screen; nullptr with `error` saying why.
using CellTerminalOpener = std::function<std::unique_ptr<CellTerminal>(std::string& error)>;

// Runs `program` in DOSBox and waits for it, with DOSBox's output going to the log. With
// `open_terminal` (and no TOVA_DOS_WINDOW) the program runs in the terminal (see
// terminal_run.h), which the stop key, Ctrl-], ends at once; otherwise in DOSBox's window, with
// `print` showing the user one plain line while DOSBox runs (handed over without its line end,
// which is the caller's to write), and Ctrl-C stops DOSBox. Returns the program's exit code, or
// -1 with `error` saying why it did not run or did not finish.
int RunInDosbox(const DriveTable& drives,
                const DosProgram& program,
                const DosboxEnvironment& environment,
                const std::function<void(std::string_view)>& print,
                std::string& error,
                const CellTerminalOpener& open_terminal = {});

}  // namespace tova
