#include "dos/dosbox_runner.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "dos/terminal_run.h"
#include "platform/child_process.h"
#include "platform/dos_name.h"
#include "platform/host_file.h"
#include "platform/string_list.h"

extern char** environ;

namespace tova {
namespace {

constexpr char kFirstSpareLetter = 'Y';  // Z: is DOSBox's own drive
constexpr int kDosboxOwnDrive = 'Z' - 'A';
constexpr std::string_view kExitCodeVariable = "TOVARC";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> Canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) {
    return std::nullopt;
  }
  return std::string(resolved.get());
}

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

// A host directory goes into a batch line in double quotes, which it cannot hold itself; a line
// end would split the line.
bool CanMount(std::string_view directory) {
  return directory.find_first_of("\"\r\n") == std::string_view::npos;
}

std::string NoMountReason(std::string_view directory) {
  return "DOSBox cannot mount " + std::string(directory) +
         ": its path holds a double quote or a line end";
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

bool WriteNewFile(const std::string& path, std::string_view text, std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!WriteAll(fd, text.data(), text.size())) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  if (close(fd) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The exit code in RC.TXT, or nullopt when the file is missing or holds no code.
std::optional<int> ReadExitCode(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) {
    return std::nullopt;
  }
  int code = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && code <= 255) {
    code = code * 10 + (text[i] - '0');
    ++i;
  }
  if (i == 0 || code > 255) {
    return std::nullopt;
  }
  return code;
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  remove(path);
  return 0;
}

void RemoveTree(const std::string& directory) {
  nftw(directory.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Makes the directories of `path` up to its last "/" that are missing.
void MakeParentDirectories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
  }
}

// The process environment for DOSBox: the user's, with the X11 driver chosen when the user chose
// none, so that an unreachable display fails inside DOSBox (and shows in its log) instead of
// falling back to text art in the terminal.
std::vector<std::string> DosboxProcessEnvironment(const DosboxEnvironment& environment) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("SDL_VIDEODRIVER=")) {
      entries.emplace_back(text);
    }
  }
  entries.push_back("SDL_VIDEODRIVER=" + (environment.sdl_videodriver.empty()
                                              ? std::string("x11")
                                              : environment.sdl_videodriver));
  return entries;
}

struct DosboxOutcome {
  bool started = false;
  bool stopped = false;  // by Ctrl-C, or the stop key in the terminal
  int exit_signal = 0;   // SIGTERM or SIGHUP that reached the interpreter meanwhile
  std::string error;
};

// Starts DOSBox with its output going to `log_fd` and waits for it. The interpreter stays in the
// terminal's foreground group with DOSBox; DOSBox ignores SIGINT, so Ctrl-C (or Ctrl-\) is taken
// here and answered with SIGTERM, which DOSBox ends on cleanly; a second one kills it.
// With `terminal`, DOSBox runs without a window and the wait shows its screen there (a second
// configuration file, which DOSBox reads after the first, holds what that way needs).
DosboxOutcome StartAndWait(const std::string& dosbox,
                           const std::string& config_path,
                           const DosboxEnvironment& environment,
                           int log_fd,
                           CellTerminal* terminal,
                           const std::string& terminal_config_path,
                           const std::string& program) {
  DosboxOutcome outcome;
  std::vector<std::string> argv_strings = {dosbox, "-conf", config_path};
  std::vector<std::string> env_strings = DosboxProcessEnvironment(environment);
  if (terminal != nullptr) {
    argv_strings.push_back("-conf");
    argv_strings.push_back(terminal_config_path);
    std::erase_if(env_strings,
                  [](const std::string& entry) { return entry.starts_with("SDL_VIDEODRIVER="); });
    env_strings.push_back("SDL_VIDEODRIVER=dummy");
  }
  std::vector<char*> argv = ArgVector(argv_strings);
  std::vector<char*> envp = ArgVector(env_strings);

  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) {
    outcome.error = "cannot start " + dosbox + ": " + std::strerror(errno);
    return outcome;
  }
  sigset_t waited_for;
  sigemptyset(&waited_for);
  for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
    sigaddset(&waited_for, s);
  }
  sigset_t saved_mask;
  sigprocmask(SIG_BLOCK, &waited_for, &saved_mask);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  struct sigaction saved_child {};
  sigaction(SIGCHLD, &default_action, &saved_child);

  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    // A killed interpreter takes DOSBox with it: without a window nobody could close it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
      _exit(127);
    }
    PrepareForExec();
    dup2(log_fd, STDOUT_FILENO);
    dup2(log_fd, STDERR_FILENO);
    execve(dosbox.c_str(), argv.data(), envp.data());
    const int failure = errno;
    (void)!write(report[1], &failure, sizeof failure);
    _exit(127);
  }
  close(report[1]);
  if (child < 0) {
    outcome.error = "cannot start " + dosbox + ": " + std::strerror(errno);
  } else {
    int failure = 0;
    ssize_t got = 0;
    do {
      got = read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof failure)) {
      outcome.error = "cannot start " + dosbox + ": " + std::strerror(failure);
    } else {
      outcome.started = true;
    }
    int stop_requests = 0;
    if (terminal != nullptr) {
      const TerminalWait wait = WaitInTerminal(child, *terminal, waited_for, program);
      outcome.stopped = wait.stopped;
      outcome.exit_signal = wait.exit_signal;
      if (!wait.error.empty() && outcome.error.empty()) {
        outcome.error = wait.error;
      }
    }
    while (terminal == nullptr) {
      int status = 0;
      const pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child || (done < 0 && errno != EINTR)) {
        break;
      }
      // The timeout only guards against a lost SIGCHLD.
      const timespec tick{1, 0};
      siginfo_t info{};
      const int got_signal = sigtimedwait(&waited_for, &info, &tick);
      if (got_signal == SIGINT || got_signal == SIGQUIT) {
        kill(child, stop_requests++ == 0 ? SIGTERM : SIGKILL);
        outcome.stopped = true;
      } else if (got_signal == SIGTERM || got_signal == SIGHUP) {
        kill(child, SIGTERM);
        outcome.exit_signal = got_signal;
      }
    }
  }
  close(report[0]);
  // Signals that came in meanwhile have been answered; they must not act again once unblocked.
  const timespec now{0, 0};
  while (sigtimedwait(&waited_for, nullptr, &now) > 0) {
  }
  sigaction(SIGCHLD, &saved_child, nullptr);
  sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
  return outcome;
}

}  // namespace

DosboxEnvironment DosboxEnvironment::FromProcess() {
  DosboxEnvironment environment;
  environment.path = Environment("PATH");
  environment.tova_dosbox = Environment("TOVA_DOSBOX");
  environment.display = Environment("DISPLAY");
  environment.sdl_videodriver = Environment("SDL_VIDEODRIVER");
  environment.home = Environment("HOME");
  environment.state_home = Environment("XDG_STATE_HOME");
  environment.temporary_directory = Environment("TMPDIR");
  environment.dos_window = Environment("TOVA_DOS_WINDOW");
  return environment;
}

std::string FindDosbox(const DosboxEnvironment& environment, std::string& error) {
  const std::string& wanted =
      environment.tova_dosbox.empty() ? std::string("dosbox") : environment.tova_dosbox;
  if (wanted.find('/') != std::string::npos) {
    if (IsExecutableFile(wanted)) {
      return wanted;
    }
  } else {
    std::size_t start = 0;
    while (start <= environment.path.size()) {
      std::size_t end = environment.path.find(':', start);
      if (end == std::string::npos) {
        end = environment.path.size();
      }
      if (end > start) {
        const std::string candidate = environment.path.substr(start, end - start) + "/" + wanted;
        if (IsExecutableFile(candidate)) {
          return candidate;
        }
      }
      start = end + 1;
    }
  }
  error = environment.tova_dosbox.empty()
              ? "DOS programs need a DOS emulator: install the dosbox package"
              : "TOVA_DOSBOX names " + environment.tova_dosbox + ", which is no program here";
  return std::string();
}

bool WantsDosboxWindow(const DosboxEnvironment& environment) {
  return !environment.dos_window.empty() && environment.dos_window != "0";
}

std::string DisplayProblem(const DosboxEnvironment& environment) {
  if (!environment.display.empty() || !environment.sdl_videodriver.empty()) {
    return std::string();
  }
  return "DOSBox needs a display, and DISPLAY is not set: run TOVA in a desktop session or "
         "through ssh -X";
}

std::string DosboxLogPath(const DosboxEnvironment& environment) {
  std::string base;
  if (!environment.state_home.empty() && environment.state_home.front() == '/') {
    base = environment.state_home;
  } else if (!environment.home.empty() && environment.home.front() == '/') {
    base = environment.home + (environment.home.ends_with('/') ? "" : "/") + ".local/state";
  } else {
    return std::string();
  }
  return base + (base.ends_with('/') ? "" : "/") + "tova/dosbox.log";
}

bool PlanDosRun(const DriveTable& drives,
                const DosProgram& program,
                DosRunPlan& plan,
                std::string& error) {
  plan = DosRunPlan();
  // DOS puts a blank before a tail that starts with a switch ("QB/RUN").
  const std::size_t tail_length =
      program.tail.size() + (!program.tail.empty() && !IsBlank(program.tail.front()) ? 1 : 0);
  if (tail_length > static_cast<std::size_t>(kMaxDosTailLength)) {
    error = "its command tail is " + std::to_string(tail_length) +
            " characters long, and DOS passes at most " + std::to_string(kMaxDosTailLength);
    return false;
  }
  plan.tail = program.tail;

  bool used[DriveTable::kDriveCount] = {};
  used[kDosboxOwnDrive] = true;
  for (int drive = 0; drive < DriveTable::kDriveCount; ++drive) {
    if (!drives.IsMapped(drive)) {
      continue;
    }
    used[drive] = true;
    const std::string& root = drives.RootOf(drive);
    // A drive that is not ready has nothing to mount; DOSBox keeps Z: for itself.
    if (drive == kDosboxOwnDrive || !IsDirectory(root)) {
      continue;
    }
    if (!CanMount(root)) {
      error = NoMountReason(root);
      return false;
    }
    plan.mounts.push_back({static_cast<char>('A' + drive), root});
  }
  std::vector<char> spare;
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

  const std::optional<std::string> current = Canonical(program.current_directory);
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

  const std::size_t slash = program.path.rfind('/');
  const std::string name =
      slash == std::string::npos ? program.path : program.path.substr(slash + 1);
  const std::string host_directory =
      slash == std::string::npos ? std::string(".")
                                 : (slash == 0 ? std::string("/") : program.path.substr(0, slash));
  if (!IsValidDosName(name)) {
    error = "DOS cannot run " + program.path + ": \"" + name + "\" is not an 8.3 name";
    return false;
  }
  const std::string upper_name = DosUpper(name);
  if (!upper_name.ends_with(".EXE") && !upper_name.ends_with(".COM")) {
    error = "DOS runs only .EXE and .COM files by name, and \"" + name + "\" is neither";
    return false;
  }
  const std::optional<std::string> program_directory = Canonical(host_directory);
  if (!program_directory) {
    error = "cannot read the directory " + host_directory + ": " + std::strerror(errno);
    return false;
  }
  std::string dos_directory = DosDirectoryForm(drives, *program_directory, error);
  if (dos_directory.empty()) {
    if (!error.empty()) {
      return false;
    }
    // Outside every mapped drive: one more spare letter reaches it.
    if (spare.size() < 2) {
      error = "DOSBox needs a spare drive letter for " + *program_directory +
              ", and every letter is mapped";
      return false;
    }
    if (!CanMount(*program_directory)) {
      error = NoMountReason(*program_directory);
      return false;
    }
    plan.mounts.push_back({spare[1], *program_directory});
    dos_directory = std::string(1, spare[1]) + ":\\";
  }
  plan.program = JoinDos(dos_directory, upper_name);

  for (const std::string* path : {&plan.directory, &plan.program}) {
    if (path->size() > static_cast<std::size_t>(kMaxDosPathLength)) {
      error = "the DOS path " + *path + " is longer than the " + std::to_string(kMaxDosPathLength) +
              " characters DOS allows";
      return false;
    }
  }
  return true;
}

std::string DosboxConfigText(const DosRunPlan& plan, const std::string& scratch_directory) {
  const std::string scratch(1, plan.scratch_letter);
  return "[sdl]\n"
         "fullscreen=false\n"
         "output=surface\n"
         "autolock=false\n"
         "waitonerror=false\n"
         "\n"
         "[cpu]\n"
         "cycles=max\n"
         "\n"
         "[midi]\n"
         "mpu401=none\n"
         "mididevice=none\n"
         "\n"
         "[dos]\n"
         "keyboardlayout=none\n"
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
  text += plan.directory.substr(0, 2);
  text += kEnd;
  text += "cd " + DoublePercents(plan.directory.substr(2));
  text += kEnd;
  text += DoublePercents(plan.program) + DoublePercents(plan.tail);
  text += kEnd;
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

int RunInDosbox(const DriveTable& drives,
                const DosProgram& program,
                const DosboxEnvironment& environment,
                const std::function<void(std::string_view)>& print,
                std::string& error,
                const CellTerminalOpener& open_terminal) {
  const std::string dosbox = FindDosbox(environment, error);
  if (dosbox.empty()) {
    return -1;
  }
  const bool in_terminal = open_terminal && !WantsDosboxWindow(environment);
  if (!in_terminal) {
    error = DisplayProblem(environment);
    if (!error.empty()) {
      return -1;
    }
  }
  DosRunPlan plan;
  if (!PlanDosRun(drives, program, plan, error)) {
    return -1;
  }

  std::string base = environment.temporary_directory;
  if (base.empty() || base.front() != '/') {
    base = "/tmp";
  }
  std::string scratch = base + (base.ends_with('/') ? "" : "/") + "tova-dos-XXXXXX";
  if (mkdtemp(scratch.data()) == nullptr) {
    error = "cannot make a scratch folder in " + base + ": " + std::strerror(errno);
    return -1;
  }
  const auto finish = [&](int result) {
    RemoveTree(scratch);
    return result;
  };
  if (!CanMount(scratch)) {
    error = NoMountReason(scratch);
    return finish(-1);
  }
  const std::string config_path = scratch + "/" + std::string(kDosboxConfigName);
  std::string batch = DosRunBatchText(plan);
  const std::string terminal_config_path = scratch + "/" + std::string(kTerminalConfigName);
  if (in_terminal) {
    // The marker first, quietly (the autoexec has echo off): it shows where the screen is.
    batch.insert(0, "@" + std::string(1, plan.scratch_letter) + ":\\" +
                        std::string(kScreenMarkerName) + "\r\n");
    const std::span<const std::uint8_t> marker = ScreenMarkerProgram();
    if (!WriteNewFile(scratch + "/" + std::string(kScreenMarkerName),
                      std::string_view(reinterpret_cast<const char*>(marker.data()), marker.size()),
                      error) ||
        !WriteNewFile(terminal_config_path, TerminalConfigText(), error)) {
      return finish(-1);
    }
  }
  if (!WriteNewFile(config_path, DosboxConfigText(plan, scratch), error) ||
      !WriteNewFile(scratch + "/" + std::string(kDosboxBatchName), batch, error)) {
    return finish(-1);
  }
  std::string log_path = DosboxLogPath(environment);
  const bool log_kept = !log_path.empty();
  if (!log_kept) {
    log_path = scratch + "/DOSBOX.LOG";
  } else {
    MakeParentDirectories(log_path);
  }
  const int log_fd =
      open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (log_fd < 0) {
    error = "cannot write the DOSBox log " + log_path + ": " + std::strerror(errno);
    return finish(-1);
  }

  termios terminal_modes{};
  const bool have_terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &terminal_modes) == 0;
  std::unique_ptr<CellTerminal> terminal;
  if (in_terminal) {
    terminal = open_terminal(error);
    if (!terminal) {
      close(log_fd);
      error = "cannot show it in the terminal (" + error +
              "); TOVA_DOS_WINDOW=1 runs it in the DOSBox window";
      return finish(-1);
    }
  } else {
    print("Running " + plan.program + " in the DOSBox window . . .");
  }
  const DosboxOutcome outcome = StartAndWait(dosbox, config_path, environment, log_fd,
                                             terminal.get(), terminal_config_path, plan.program);
  if (terminal) {
    terminal->Close();
  }
  close(log_fd);
  if (have_terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal_modes);
  }
  const std::optional<int> code = ReadExitCode(scratch + "/" + std::string(kDosboxExitCodeName));
  const int result = finish(code && !outcome.stopped ? *code : -1);
  if (outcome.exit_signal != 0) {
    // Asked to end while DOSBox ran: DOSBox is stopped and the folder removed; now end.
    signal(outcome.exit_signal, SIG_DFL);
    raise(outcome.exit_signal);
  }
  if (!outcome.error.empty()) {
    error = outcome.error;
  } else if (outcome.stopped) {
    error = std::string("DOSBox was stopped with ") +
            (in_terminal ? std::string(kStopKeyName) : std::string("Ctrl-C"));
  } else if (!code) {
    error = log_kept ? "DOSBox did not finish (its output is in " + log_path + ")"
                     : "DOSBox did not finish";
  }
  return result;
}

}  // namespace tova
