#include "dos/dosbox_plan.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/dos_view/batch_line.h"
#include "platform/dos_view/dos_name.h"
#include "platform/host/host_file.h"
#include "platform/host/string_helpers.h"

namespace tova {
namespace {

constexpr char kFirstSpareLetter = 'Y';  // Z: is DOSBox's own drive
constexpr int kDosboxOwnDrive = 'Z' - 'A';
constexpr std::string_view kExitCodeVariable = "TOVARC";

std::string DoublePercents(std::string_view text) {
  std::string doubled;
  for (char c : text) {
    doubled += c;
    if (c == '%') {
      doubled += '%';
    }
  }
  return doubled;
}

// The DOS form of the host directory `directory` (canonical) on the drive that holds it:
// "C:\PROGS". Empty with `error` set when no drive holds it or a name on the way is not 8.3.
std::string DosDirectoryForm(const DriveTable& drives,
                             const std::string& directory,
                             std::string& error) {
  const int drive = drives.DriveContaining(directory);
  if (drive < 0) {
    return std::string();
  }
  if (drive == kDosboxOwnDrive) {
    error = "DOSBox keeps drive Z: for itself, and " + directory + " lies on it";
    return std::string();
  }
  const std::string& root = drives.RootOf(drive);
  std::string form = std::string(1, static_cast<char>('A' + drive)) + ":";
  std::string_view rest = std::string_view(directory).substr(root == "/" ? 0 : root.size());
  // "/" on a drive mapped to "/" is that drive's root, not a name.
  if (rest == "/") {
    rest = {};
  }
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the "/"
    const std::string_view name = rest.substr(0, rest.find('/'));
    rest.remove_prefix(name.size());
    if (!IsValidDosName(name)) {
      error =
          "DOS cannot reach " + directory + ": \"" + std::string(name) + "\" is not an 8.3 name";
      return std::string();
    }
    form += "\\" + DosUpper(name);
  }
  return form.size() == 2 ? form + "\\" : form;
}

std::string JoinDos(const std::string& directory, const std::string& name) {
  return directory.ends_with('\\') ? directory + name : directory + "\\" + name;
}

}  // namespace

std::span<const std::string_view> DosboxOwnPrograms() {
  static constexpr std::string_view kPrograms[] = {
      "AUTOEXEC.BAT", "BOOT.COM",    "COMMAND.COM", "CONFIG.COM", "IMGMOUNT.COM", "INTRO.COM",
      "KEYB.COM",     "LOADFIX.COM", "MEM.COM",     "MIXER.COM",  "MOUNT.COM",    "RESCAN.COM"};
  return kPrograms;
}

std::string DosProgramName(const DosProgram& program) {
  if (!program.dos_path.empty()) {
    const std::size_t split = program.dos_path.find_last_of("\\:");
    return DosUpper(program.dos_path.substr(split == std::string::npos ? 0 : split + 1));
  }
  return DosUpper(BaseNameOf(program.path));
}

std::string CannotRunSentence(std::string_view dos_name, std::string_view why) {
  return "Cannot run " + std::string(dos_name) + ": " + std::string(why);
}

std::string DosRunEndSentence(const DosRunEnd& end, std::string_view dos_name) {
  const std::string name(dos_name);
  std::string what;
  if (!end.problem.empty()) {
    what = end.problem;
  } else if (!end.stop_key.empty()) {
    what = "DOSBox was stopped with " + end.stop_key;
  } else if (end.killed_by != 0) {
    // Its log tells nothing of what killed it.
    what = "DOSBox was killed by signal " + std::to_string(end.killed_by);
  } else if (!end.program_started) {
    what = "DOSBox failed to start" + end.log_note;
  } else if (end.in_terminal) {
    return "DOSBox ended before " + name + " did" + end.log_note;
  } else {
    return "the DOSBox window was closed before " + name + " ended";
  }
  return end.program_started ? name + " ended: " + what : CannotRunSentence(name, what);
}

std::string MountProblem(std::string_view directory) {
  // The directory goes into a batch line in double quotes, which it cannot hold itself; a line
  // end would split the line.
  if (directory.find_first_of("\"\r\n") == std::string_view::npos) {
    return std::string();
  }
  return "DOSBox cannot mount " + std::string(directory) +
         ": its path holds a double quote or a line end";
}

namespace {

// The command tail as DOS passes it: not too long, and nothing DOSBox's shell would take as a
// redirection or a pipe.
bool PlanTail(const DosProgram& program, DosRunPlan& plan, std::string& error) {
  // DOS puts a blank before a tail that starts with a switch ("QB/RUN").
  const std::size_t tail_length =
      program.tail.size() + (!program.tail.empty() && !IsBlank(program.tail.front()) ? 1 : 0);
  if (tail_length > static_cast<std::size_t>(kMaxDosTailLength)) {
    error = "its command tail is " + std::to_string(tail_length) +
            " characters long, and DOS passes at most " + std::to_string(kMaxDosTailLength);
    return false;
  }
  // DOSBox's shell would take these as a redirection or a pipe, whatever the program expects;
  // the host road passes them as text, so neither road may treat them otherwise.
  error = RedirectionProblem("its command tail", program.tail);
  if (!error.empty()) {
    return false;
  }
  plan.tail = program.tail;
  return true;
}

// The drives to mount, and in `spare` the letters left over, the scratch folder's first.
bool PlanMounts(const DriveTable& drives,
                DosRunPlan& plan,
                std::vector<char>& spare,
                std::string& error) {
  bool used[DriveTable::kDriveCount] = {};
  used[kDosboxOwnDrive] = true;
  for (int drive = 0; drive < DriveTable::kDriveCount; ++drive) {
    if (!drives.IsMapped(drive)) {
      continue;
    }
    used[drive] = true;
    const std::string& root = drives.RootOf(drive);
    // A drive that is not ready has nothing to mount; DOSBox keeps Z: for itself.
    if (drive == kDosboxOwnDrive || KindOf(root) != FileKind::kDirectory) {
      continue;
    }
    error = MountProblem(root);
    if (!error.empty()) {
      return false;
    }
    plan.mounts.push_back({static_cast<char>('A' + drive), root});
  }
  for (char letter = kFirstSpareLetter; letter >= 'C'; --letter) {
    if (!used[letter - 'A']) {
      spare.push_back(letter);
    }
  }
  if (spare.empty()) {
    error = "every drive letter is mapped, and DOSBox needs a spare one for its own files";
    return false;
  }
  plan.scratch_letter = spare[0];
  return true;
}

// The interpreter's current directory in DOS form.
bool PlanDirectory(const DriveTable& drives,
                   const DosProgram& program,
                   DosRunPlan& plan,
                   std::string& error) {
  const std::optional<std::string> current = CanonicalPath(program.current_directory);
  if (!current) {
    error = "cannot read the current directory " + program.current_directory + ": " +
            std::strerror(errno);
    return false;
  }
  plan.directory = DosDirectoryForm(drives, *current, error);
  if (plan.directory.empty()) {
    if (error.empty()) {
      error = "the current directory " + *current + " is on no drive";
    }
    return false;
  }
  return true;
}

// The program in DOS form; one outside every mapped drive is reached through the second spare
// letter.
bool PlanProgram(const DriveTable& drives,
                 const DosProgram& program,
                 const std::vector<char>& spare,
                 DosRunPlan& plan,
                 std::string& error) {
  const std::string name = BaseNameOf(program.path);
  const std::string host_directory = DirectoryOf(program.path);
  if (!IsValidDosName(name)) {
    error = "DOS cannot run " + program.path + ": \"" + name + "\" is not an 8.3 name";
    return false;
  }
  const std::string upper_name = DosUpper(name);
  plan.batch = upper_name.ends_with(".BAT");
  if (!upper_name.ends_with(".EXE") && !upper_name.ends_with(".COM") && !plan.batch) {
    error = "DOS runs only .EXE, .COM and .BAT files by name, and \"" + name + "\" is none of them";
    return false;
  }
  const std::optional<std::string> program_directory = CanonicalPath(host_directory);
  if (!program_directory) {
    error = "cannot read the directory " + host_directory + ": " + std::strerror(errno);
    return false;
  }
  std::string dos_directory = DosDirectoryForm(drives, *program_directory, error);
  if (dos_directory.empty()) {
    if (!error.empty()) {
      return false;
    }
    if (spare.size() < 2) {
      error = "DOSBox needs a spare drive letter for " + *program_directory +
              ", and every letter is mapped";
      return false;
    }
    error = MountProblem(*program_directory);
    if (!error.empty()) {
      return false;
    }
    plan.mounts.push_back({spare[1], *program_directory});
    dos_directory = std::string(1, spare[1]) + ":\\";
  }
  plan.program = JoinDos(dos_directory, upper_name);
  return true;
}

bool PathsFitDos(const DosRunPlan& plan, std::string& error) {
  for (const std::string* path : {&plan.directory, &plan.program}) {
    if (path->size() > static_cast<std::size_t>(kMaxDosPathLength)) {
      error = "the DOS path " + *path + " is longer than the " + std::to_string(kMaxDosPathLength) +
              " characters DOS allows";
      return false;
    }
  }
  return true;
}

}  // namespace

bool PlanDosRun(const DriveTable& drives,
                const DosProgram& program,
                DosRunPlan& plan,
                std::string& error) {
  plan = DosRunPlan();
  std::vector<char> spare;
  if (!PlanTail(program, plan, error) || !PlanMounts(drives, plan, spare, error) ||
      !PlanDirectory(drives, program, plan, error)) {
    return false;
  }
  plan.echo_on = program.echo_on;
  if (!program.dos_path.empty()) {
    // One of DOSBox's own, on the drive it keeps for itself.
    plan.program = DosUpper(program.dos_path);
    plan.batch = plan.program.ends_with(".BAT");
    return true;
  }
  return PlanProgram(drives, program, spare, plan, error) && PathsFitDos(plan, error);
}

bool PlanDosVariables(const DosWorld& world, DosRunPlan& plan, std::string& error) {
  for (const DosVariable& variable : world.variables) {
    const std::string what =
        variable.name == "PATH" && world.path_from_tova_dos_path
            ? std::string("TOVA_DOS_PATH")
            : "the DOS variable " + variable.name +
                  (world.config_path.empty() ? std::string() : " of " + world.config_path);
    for (const std::string* text : {&variable.name, &variable.value}) {
      error = RedirectionProblem(what, *text);
      if (!error.empty()) {
        return false;
      }
    }
  }
  plan.variables = world.variables;
  return true;
}

std::string DosboxConfigText(const DosRunPlan& plan, const std::string& scratch_directory) {
  const std::string scratch(1, plan.scratch_letter);
  // An error must not wait for a key in a window the user may not look at: the run would never
  // end. Everything else is the user's (or DOSBox's own default).
  return "[sdl]\n"
         "waitonerror=false\n"
         "\n"
         "[autoexec]\n"
         "@echo off\n"
         "mount " +
         scratch + " \"" + DoublePercents(scratch_directory) +
         "\" >NUL\n"
         "call " +
         scratch + ":\\" + std::string(kDosboxBatchName) +
         "\n"
         "exit\n";
}

std::string DosRunBatchText(const DosRunPlan& plan) {
  constexpr std::string_view kEnd = "\r\n";
  std::string text = "@echo off\r\n";
  for (const DosRunPlan::Mount& mount : plan.mounts) {
    text += "mount " + std::string(1, mount.letter) + " \"" + DoublePercents(mount.directory) +
            "\" >NUL";
    text += kEnd;
  }
  for (const DosVariable& variable : plan.variables) {
    text += "set " + DoublePercents(variable.name) + "=" +
            DoublePercents(DoublePercents(variable.value));
    text += kEnd;
  }
  text += plan.directory.substr(0, 2);
  text += kEnd;
  text += "cd " + DoublePercents(plan.directory.substr(2));
  text += kEnd;
  // The batch has run this far: what ends DOSBox now ends the program.
  text +=
      "echo go>" + std::string(1, plan.scratch_letter) + ":\\" + std::string(kDosboxStartedName);
  text += kEnd;
  // The program starts on a clear screen, without DOSBox's banner.
  text += "cls";
  text += kEnd;
  if (plan.batch) {
    // CALLed, so that this batch goes on when it ends; with the echo state it is given.
    if (plan.echo_on) {
      text += "@echo on";
      text += kEnd;
    }
    text += "@call ";
  }
  text += DoublePercents(plan.program) + DoublePercents(plan.tail);
  text += kEnd;
  if (plan.batch && plan.echo_on) {
    text += "@echo off";
    text += kEnd;
  }
  // Each line that holds sets the variable higher, so it ends at the program's exit code. A
  // redirection on every line would not do: DOS applies it whether the condition holds or not.
  const std::string variable(kExitCodeVariable);
  text += "set " + variable + "=0";
  text += kEnd;
  for (int code = 1; code <= 255; ++code) {
    const std::string number = std::to_string(code);
    text += "if errorlevel " + number + " set " + variable + "=" + number;
    text += kEnd;
  }
  text += "echo %" + variable + "%>" + std::string(1, plan.scratch_letter) + ":\\" +
          std::string(kDosboxExitCodeName);
  text += kEnd;
  return text;
}

}  // namespace tova
