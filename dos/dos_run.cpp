#include "dos/dos_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <utility>

#include "dos/dosbox_config.h"
#include "dos/dosbox_config_in_use.h"
#include "dos/terminal_run.h"
#include "platform/host/host_file.h"
#include "platform/process/child_process.h"
#include "platform/process/child_stop.h"

namespace tova {
namespace {

// The exit code in RC.TXT, or nullopt when the file is missing or holds no code.
std::optional<int> ReadExitCode(const std::string& path) {
  // "255" and a line end, or what DOSBox's ECHO makes of an empty variable.
  constexpr std::size_t kLimit = 64;
  std::string text;
  std::string reason;
  if (!ReadWholeFile(path, kLimit, text, reason)) {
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

// Makes the directories of `path` up to its last "/" that are missing.
void MakeParentDirectories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
  }
}

// Writes each (path, text) as a new file; false with `error` naming the first that failed.
bool WriteFiles(const std::vector<std::pair<std::string, std::string>>& files, std::string& error) {
  for (const auto& [path, text] : files) {
    if (!WriteNewFile(path, text, 0600)) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

DosRun::DosRun(const DosboxEnvironment& environment, const DosWorld& world, bool in_terminal)
    : environment_(environment), world_(world), in_terminal_(in_terminal) {
  // From the run's first step on (DOSBox asked for its version may take seconds), nothing typed
  // is echoed: a key meant for the program, or the stop key as "^]", would stand before the
  // line that says where it runs. `modes_` puts echo back.
  modes_.emplace(STDIN_FILENO);
  if (modes_->active()) {
    termios quiet = modes_->modes();
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
}

DosRun::~DosRun() {
  GiveBackTerminal();
  EndDosbox();
  signals_.reset();
  x_server_.Stop();
  if (log_fd_ >= 0) {
    close(log_fd_);
  }
  scratch_.Remove();
}

bool DosRun::PrepareTheWay(const DriveTable& drives,
                           const DosProgram& program,
                           std::string& error) {
  dosbox_ = FindDosbox(environment_, error);
  if (dosbox_.empty()) {
    return false;
  }
  if (!in_terminal_) {
    error = DisplayProblem(environment_);
    if (!error.empty()) {
      return false;
    }
  }
  if (!PlanDosRun(drives, program, plan_, error) || !PlanDosVariables(world_, plan_, error)) {
    return false;
  }
  if (!scratch_.Make(environment_.temporary_directory, error)) {
    return false;
  }
  error = MountProblem(scratch_.Path());
  if (!error.empty() || !OpenLog(error)) {
    return false;
  }
  // The messages name the program by its DOS name; the log says which host file that was.
  NoteInLog(plan_.program + " is " + (program.path.empty() ? "DOSBox's own" : program.path) +
            ", run from " + plan_.directory);
  LaunchXServer();
  return true;
}

bool DosRun::OpenLog(std::string& error) {
  log_path_ = DosboxLogPath(environment_);
  log_kept_ = !log_path_.empty();
  if (!log_kept_) {
    log_path_ = scratch_.File("DOSBOX.LOG");
  } else {
    MakeParentDirectories(log_path_);
  }
  log_fd_ = open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (log_fd_ < 0) {
    error = "cannot write the DOSBox log " + log_path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void DosRun::NoteInLog(const std::string& note) const {
  const std::string line = "tova: " + note + "\n";
  (void)!write(log_fd_, line.data(), line.size());
}

// No window: DOSBox draws into a private X server if there is one, for the keys to take its own
// keyboard path, else nowhere (and the keys go into the BIOS's buffer).
void DosRun::LaunchXServer() {
  if (!in_terminal_) {
    return;
  }
  const std::string xvfb = FindXvfb(environment_.path);
  x_problem_ = xvfb.empty() ? "there is no Xvfb" : "";
  x_launched_ = !xvfb.empty() && x_server_.Launch(xvfb, log_fd_, x_problem_);
}

bool DosRun::WriteRunFiles(std::string& error) {
  // Asked while the X server starts: whether the DOSBox in use takes the mapper file.
  mapper_known_ = x_launched_ &&
                  BaseNameOf(DosboxConfigInUse(dosbox_, environment_)).starts_with("dosbox-0.74");
  // Where nobody sees DOSBox's window, DOSBox 0.74's start-up logo is cut short; the window keeps
  // it, for the user sees it there. Asked while the X server starts.
  logo_known_ =
      in_terminal_ && HasCuttableLogo(DosboxVersionLine(
                          dosbox_, DosboxProcessEnvironment(environment_),
                          DosboxVersionCachePath(environment_.cache_home, environment_.home)));
  std::string batch = DosRunBatchText(plan_);
  if (in_terminal_) {
    // The marker first, quietly (the autoexec has echo off): it shows where the screen is.
    const std::string scratch_drive = std::string(1, plan_.scratch_letter) + ":\\";
    batch.insert(0, "@" + scratch_drive + std::string(kScreenMarkerName) + " " + scratch_drive +
                        std::string(kScreenMarkedName) + "\r\n");
  }
  const std::string config_path = scratch_.File(kDosboxConfigName);
  std::vector<std::pair<std::string, std::string>> files = {
      {config_path, DosboxConfigText(plan_, scratch_.Path())},
      {scratch_.File(kDosboxBatchName), std::move(batch)}};
  // The user's settings first, ours after them: where both set a value, ours wins.
  if (!world_.user_settings.empty()) {
    const std::string user_path = scratch_.File(kDosboxUserConfigName);
    files.emplace_back(user_path, world_.user_settings);
    arguments_ = {"-conf", user_path};
  }
  arguments_.insert(arguments_.end(), {"-conf", config_path});
  if (in_terminal_) {
    const std::span<const std::uint8_t> marker = ScreenMarkerProgram();
    files.emplace_back(scratch_.File(kScreenMarkerName),
                       std::string(reinterpret_cast<const char*>(marker.data()), marker.size()));
  }
  return WriteFiles(files, error);
}

bool DosRun::Start(const CellTerminalOpener& open_terminal,
                   const Printer& print,
                   std::string& error) {
  dosbox_environment_ = DosboxProcessEnvironment(environment_);
  if (in_terminal_) {
    if (!TakeTerminalOver(open_terminal, error)) {
      return false;
    }
  } else {
    print("Running " + plan_.program + " in the DOSBox window . . .");
  }
  StartDosbox();
  return true;
}

bool DosRun::TakeTerminalOver(const CellTerminalOpener& open_terminal, std::string& error) {
  terminal_ = open_terminal(error);
  if (!terminal_) {
    error = "cannot show it in the terminal (" + error +
            "); TOVA_DOS_WINDOW=1 runs it in the DOSBox window";
    return false;
  }
  ConnectXKeys();
  std::erase_if(dosbox_environment_, [](const std::string& entry) {
    return entry.starts_with("SDL_VIDEODRIVER=") || entry.starts_with("DISPLAY=");
  });
  if (x_keys_) {
    dosbox_environment_.push_back("DISPLAY=" + x_server_.Display());
    dosbox_environment_.push_back("SDL_VIDEODRIVER=x11");
  } else {
    NoteInLog("keys through the BIOS only: " + x_problem_);
    dosbox_environment_.push_back("SDL_VIDEODRIVER=dummy");
  }
  return WriteTerminalFiles(error);
}

void DosRun::ConnectXKeys() {
  if (x_launched_ && x_server_.WaitForDisplay(x_problem_)) {
    x_keys_ = XTestKeyboard::Connect(x_server_.Display(), x_problem_);
    if (!x_keys_) {
      x_server_.Stop();
    }
  }
}

// DOSBox reads a second configuration after the first, for the terminal's way, and on the X
// server the mapper file in which DOSBox 0.74 (as the name of the configuration it reads tells)
// has its hot keys bound to nothing, so that they reach the program as typed; another build
// keeps its own, and its hot keys go into the BIOS's buffer.
bool DosRun::WriteTerminalFiles(std::string& error) {
  std::vector<std::pair<std::string, std::string>> files;
  std::string mapper_path;
  if (x_keys_ && mapper_known_) {
    mapper_path = scratch_.File(kDosboxMapperName);
    files.emplace_back(mapper_path, DosboxMapperText());
    x_keys_->HotkeysUnbound();
  }
  const std::string terminal_config_path = scratch_.File(kTerminalConfigName);
  files.emplace_back(terminal_config_path, TerminalConfigText(x_keys_ != nullptr, mapper_path));
  arguments_.insert(arguments_.end(), {"-conf", terminal_config_path});
  return WriteFiles(files, error);
}

void DosRun::StartDosbox() {
  signals_.emplace(std::initializer_list<int>{SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD});
  ChildStart start;
  start.path = dosbox_;
  start.argv = arguments_;
  start.argv.insert(start.argv.begin(), dosbox_);
  start.environment = dosbox_environment_;
  start.output_fd = log_fd_;
  // Its own group, so that a DOSBox build started by a wrapper ends with the wrapper.
  start.own_process_group = true;
  // A killed interpreter takes DOSBox with it: without a window nobody could close it.
  start.parent_death_signal = SIGKILL;
  std::string error;
  dosbox_pid_ = StartChild(start, error);
  if (dosbox_pid_ < 0) {
    outcome_.error = "cannot start " + dosbox_ + ": " + error;
    signals_.reset();
    return;
  }
  outcome_.started = true;
  if (terminal_) {
    // Its first look at once: SDL's handler comes a few milliseconds after the start.
    logo_.emplace(dosbox_pid_, dosbox_, logo_known_);
  }
}

void DosRun::Wait() {
  if (dosbox_pid_ < 0) {
    return;
  }
  if (terminal_) {
    const TerminalWait wait =
        WaitInTerminal(dosbox_pid_, *terminal_, signals_->Set(), plan_.program,
                       scratch_.File(kScreenMarkedName), x_keys_.get(), &*logo_);
    NoteInLog(logo_->Outcome());
    outcome_.stopped = wait.stopped;
    outcome_.exit_signal = wait.exit_signal;
    outcome_.wait_status = wait.wait_status;
    outcome_.error = wait.error;
  } else {
    WaitInWindow();
  }
  // What the group started and left behind goes with it.
  kill(-dosbox_pid_, SIGKILL);
  dosbox_pid_ = -1;
  signals_.reset();
  GiveBackTerminal();
}

// DOSBox ignores SIGINT, so Ctrl-C (or Ctrl-\) is taken here and answered with SIGTERM to its
// group, which DOSBox ends on cleanly; so are SIGTERM and SIGHUP sent to the interpreter. A group
// still there after the grace, or at a second Ctrl-C, is killed.
void DosRun::WaitInWindow() {
  // Echo is off since the run began: nothing typed meanwhile, nor Ctrl-C as "^C", stands
  // before the sentence that follows.
  GroupStop stop(dosbox_pid_);
  while (!ChildGone(dosbox_pid_, outcome_.wait_status)) {
    stop.Tick();
    // The timeout only guards against a lost SIGCHLD, and ends the grace on time.
    const timespec tick{0, 100'000'000};
    siginfo_t info{};
    const int got_signal = sigtimedwait(&signals_->Set(), &info, &tick);
    if (got_signal == SIGINT || got_signal == SIGQUIT) {
      outcome_.stopped = true;
      outcome_.stop_signal = got_signal;
      stop.Escalate();
    } else if (got_signal == SIGTERM || got_signal == SIGHUP) {
      outcome_.exit_signal = got_signal;
      stop.Escalate();
    }
  }
  outcome_.killed = stop.Killed();
}

int DosRun::DescribeOutcome(std::string_view dos_name, std::string& error) const {
  const std::optional<int> code = ReadExitCode(scratch_.File(kDosboxExitCodeName));
  const int result = code && !outcome_.stopped ? *code : -1;
  // The program ran to its end, whatever became of DOSBox after it.
  if (code && outcome_.error.empty() && !outcome_.stopped) {
    return result;
  }
  DosRunEnd end;
  end.program_started = KindOf(scratch_.File(kDosboxStartedName)) == FileKind::kRegular;
  end.problem = outcome_.error;
  if (outcome_.stopped) {
    end.stop_key = in_terminal_                      ? std::string(kStopKeyName)
                   : outcome_.stop_signal == SIGQUIT ? std::string("Ctrl-\\")
                                                     : std::string("Ctrl-C");
  } else if (outcome_.killed || WIFSIGNALED(outcome_.wait_status)) {
    end.killed_by = outcome_.killed ? SIGKILL : WTERMSIG(outcome_.wait_status);
  }
  end.in_terminal = in_terminal_;
  end.log_note = log_kept_ ? " (its output is in " + log_path_ + ")" : "";
  error = DosRunEndSentence(end, dos_name);
  return result;
}

void DosRun::GiveBackTerminal() {
  if (terminal_) {
    terminal_->Close();
  }
  x_keys_.reset();
  terminal_.reset();
  modes_.reset();
}

// Only when the run ends before its wait: DOSBox and its group go at once.
void DosRun::EndDosbox() {
  if (dosbox_pid_ > 0) {
    kill(-dosbox_pid_, SIGKILL);
    WaitForChild(dosbox_pid_);
    dosbox_pid_ = -1;
  }
}

}  // namespace tova
