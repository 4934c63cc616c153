// The DOS side of a DOSBox run, worked out before anything starts: what to mount on which letter,
// the DOS forms of the current directory and the program, and the texts of the configuration and
// the batch file that run it. DOSBox fails silently on what DOS cannot take, so all of that is
// checked on the host here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dosbox_config.h"
#include "platform/dos_view/drive_table.h"

namespace tova {

// The longest command tail DOS passes to a program, its leading blank included.
inline constexpr int kMaxDosTailLength = 126;

inline constexpr std::string_view kDosboxConfigName = "RUN.CONF";
inline constexpr std::string_view kDosboxBatchName = "RUN.BAT";
inline constexpr std::string_view kDosboxExitCodeName = "RC.TXT";
inline constexpr std::string_view kDosboxStartedName = "GO.TXT";
inline constexpr std::string_view kDosboxUserConfigName = "USER.CONF";

// The user's DOS world, as the DOSBox configuration in use (or TOVA_DOS_PATH) has it.
struct DosWorld {
  // The variables set inside the run, PATH among them: those of the [autoexec]'s SET and PATH
  // lines, PATH replaced by TOVA_DOS_PATH when that is set.
  std::vector<DosVariable> variables;
  // The DOS search path the interpreter searches before the host PATH: "C:\QB45;Z:\".
  std::string search_path;
  // The user's DOSBox configuration without its [autoexec], given to DOSBox before the launch's
  // own; empty when the user has none.
  std::string user_settings;
  // The configuration in use, for messages; empty when there is none.
  std::string config_path;
  // Whether PATH is TOVA_DOS_PATH's, for messages.
  bool path_from_tova_dos_path = false;
  // Whether the world has been read: finding the configuration starts DOSBox, which is left
  // until a DOS program is looked for when the drive table does not need it.
  bool known = false;
};

// One DOS program (or batch file) to run: the host file, the command tail as the interpreter has
// it (its leading blank included), and the interpreter's current directory on the host.
struct DosProgram {
  std::string path;
  std::string tail;
  std::string current_directory;
  // One of DOSBox's own programs on Z: ("Z:\MEM.COM"), which has no host file: `path` is empty.
  std::string dos_path{};
  // A batch file starts with the interpreter's echo state, as a batch called from another does.
  bool echo_on = false;
};

// DOSBox's own programs on its drive Z: (those of DOSBox 0.74), by their DOS names.
std::span<const std::string_view> DosboxOwnPrograms();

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
  // A batch file, run with CALL so that the run's own batch goes on after it.
  bool batch = false;
  bool echo_on = false;
  std::string tail;
  std::vector<DosVariable> variables;  // set before the program runs (the world's)
};

// The program's DOS name, as the user's messages name it: "QB.EXE".
std::string DosProgramName(const DosProgram& program);

// What became of a run that did not give the program's exit code.
struct DosRunEnd {
  bool program_started = false;  // the batch reached the program's line
  std::string problem;           // the screen could not be shown, DOSBox could not be started
  std::string stop_key;          // the key that stopped DOSBox, or empty
  int killed_by = 0;             // the signal that killed DOSBox, or 0
  bool in_terminal = false;      // else in DOSBox's window
  std::string log_note;          // " (its output is in LOG)", or empty
};

// The sentence the user reads for such a run, by the program's DOS name: "QB.EXE ended: DOSBox
// was stopped with Ctrl-]", "the DOSBox window was closed before QB.EXE ended"; "Cannot run
// QB.EXE: ..." only when the program did not start.
std::string DosRunEndSentence(const DosRunEnd& end, std::string_view dos_name);
// "Cannot run QB.EXE: `why`".
std::string CannotRunSentence(std::string_view dos_name, std::string_view why);

// Why DOSBox cannot mount the host directory, or empty.
std::string MountProblem(std::string_view directory);

// Checks on the host everything DOSBox would fail on silently: the tail's length, a "<", ">" or
// "|" in it (a redirection or a pipe to DOSBox, never text), names on the way that are not 8.3,
// DOS paths longer than 64 characters, a program DOS cannot run by its name (.COM, .EXE and
// .BAT run), directories DOSBox cannot mount, no spare drive letter. False with `error` saying
// why.
[[nodiscard]] bool PlanDosRun(const DriveTable& drives,
                              const DosProgram& program,
                              DosRunPlan& plan,
                              std::string& error);

// The world's variables as the plan's, each through the batch-line rule (batch_line.h): a value
// holding "<", ">" or "|" is refused, naming TOVA_DOS_PATH or the variable and its
// configuration. False with `error` saying why.
[[nodiscard]] bool PlanDosVariables(const DosWorld& world, DosRunPlan& plan, std::string& error);

// RUN.CONF for a scratch folder at `scratch_directory`: the settings the launch must fix, given
// to DOSBox after the user's own, and the [autoexec] that mounts the scratch folder and calls
// RUN.BAT.
std::string DosboxConfigText(const DosRunPlan& plan, const std::string& scratch_directory);
// RUN.BAT, CR LF line ends: mounts, the user's variables, drive and directory, a mark that the
// batch ran (GO.TXT), a clear screen, the program line with every "%" doubled (DOSBox expands
// batch variables once more; SET's values twice more, so theirs are doubled twice), and the
// ERRORLEVEL ladder that writes the exit code to RC.TXT on
// the scratch drive.
std::string DosRunBatchText(const DosRunPlan& plan);

}  // namespace tova
