#include "dos/dosbox_runner.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "dos/dosbox_config.h"
#include "dos/dosbox_config_cache.h"
#include "dos/dosbox_logo.h"
#include "dos/private_x_server.h"
#include "dos/terminal_run.h"
#include "dos/xtest_keyboard.h"
#include "platform/host/host_file.h"
#include "platform/host/string_helpers.h"
#include "platform/process/child_process.h"
#include "platform/process/child_stop.h"
#include "platform/process/terminal_modes.h"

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

}  // namespace

DosboxOutcome StartAndWaitForDosbox(const DosboxLaunch& launch) {
  DosboxOutcome outcome;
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

  ChildStart start;
  start.path = launch.dosbox;
  start.argv = launch.arguments;
  start.argv.insert(start.argv.begin(), launch.dosbox);
  start.environment = launch.environment;
  start.output_fd = launch.log_fd;
  // Its own group, so that a DOSBox build started by a wrapper ends with the wrapper.
  start.own_process_group = true;
  // A killed interpreter takes DOSBox with it: without a window nobody could close it.
  start.parent_death_signal = SIGKILL;
  std::string error;
  const pid_t child = StartChild(start, error);
  if (child < 0) {
    outcome.error = "cannot start " + launch.dosbox + ": " + error;
  } else {
    outcome.started = true;
    GroupStop stop(child);
    if (launch.terminal != nullptr) {
      DosboxLogoCut logo(child, launch.dosbox, launch.cut_logo);
      const TerminalWait wait = WaitInTerminal(child, *launch.terminal, waited_for, launch.program,
                                               launch.marked_file, launch.x_keys, &logo);
      (void)!WriteAll(launch.log_fd, logo.Outcome());
      outcome.stopped = wait.stopped;
      outcome.exit_signal = wait.exit_signal;
      outcome.wait_status = wait.wait_status;
      outcome.error = wait.error;
    }
    while (launch.terminal == nullptr) {
      if (ChildGone(child, outcome.wait_status)) {
        break;
      }
      stop.Tick();
      // The timeout only guards against a lost SIGCHLD, and ends the grace on time.
      const timespec tick{0, 100'000'000};
      siginfo_t info{};
      const int got_signal = sigtimedwait(&waited_for, &info, &tick);
      if (got_signal == SIGINT || got_signal == SIGQUIT) {
        outcome.stopped = true;
        stop.Escalate();
      } else if (got_signal == SIGTERM || got_signal == SIGHUP) {
        outcome.exit_signal = got_signal;
        stop.Escalate();
      }
    }
    outcome.killed = stop.Killed();
    // What the group started and left behind goes with it.
    kill(-child, SIGKILL);
  }
  // Signals that came in meanwhile have been answered; they must not act again once unblocked.
  const timespec now{0, 0};
  while (sigtimedwait(&waited_for, nullptr, &now) > 0) {
  }
  sigaction(SIGCHLD, &saved_child, nullptr);
  sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
  return outcome;
}

int RunInDosbox(const DriveTable& drives,
                const DosProgram& program,
                const DosboxEnvironment& environment,
                const std::function<void(std::string_view)>& print,
                std::string& error,
                const DosWorld& world,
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
  if (!PlanDosRun(drives, program, plan, error) || !PlanDosVariables(world, plan, error)) {
    return -1;
  }

  std::string base = environment.temporary_directory;
  if (base.empty() || base.front() != '/') {
    base = "/tmp";
  }
  std::string scratch = JoinPath(base, "tova-dos-XXXXXX");
  if (mkdtemp(scratch.data()) == nullptr) {
    error = "cannot make a scratch folder in " + base + ": " + std::strerror(errno);
    return -1;
  }
  const auto finish = [&](int result) {
    RemoveTree(scratch);
    return result;
  };
  error = MountProblem(scratch);
  if (!error.empty()) {
    return finish(-1);
  }
  std::string log_path = DosboxLogPath(environment);
  const bool log_kept = !log_path.empty();
  if (!log_kept) {
    log_path = JoinPath(scratch, "DOSBOX.LOG");
  } else {
    MakeParentDirectories(log_path);
  }
  const int log_fd =
      open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (log_fd < 0) {
    error = "cannot write the DOSBox log " + log_path + ": " + std::strerror(errno);
    return finish(-1);
  }
  // No window: DOSBox draws into a private X server if there is one, for the keys to take its
  // own keyboard path, else nowhere (and the keys go into the BIOS's buffer). The server starts
  // while the run's files are written and the terminal is taken over.
  PrivateXServer x_server;
  std::string x_problem;
  bool x_launched = false;
  if (in_terminal) {
    const std::string xvfb = FindXvfb(environment.path);
    x_problem = xvfb.empty() ? "there is no Xvfb" : "";
    x_launched = !xvfb.empty() && x_server.Launch(xvfb, log_fd, x_problem);
  }
  // Where nobody sees DOSBox's window, DOSBox 0.74's logo is cut short; the window keeps it, for
  // the user sees it there. Asked while the server starts.
  const bool logo_known =
      in_terminal && HasCuttableLogo(DosboxVersionLine(
                         dosbox, DosboxProcessEnvironment(environment),
                         DosboxVersionCachePath(environment.cache_home, environment.home)));
  // DOSBox 0.74 (as the name of the configuration it reads tells) takes a mapper file in which
  // its hot keys are bound to nothing, so that they reach the program as typed; another build
  // keeps its own, and its hot keys go into the BIOS's buffer. Asked while the server starts.
  const bool mapper_known =
      x_launched && BaseNameOf(DosboxConfigInUse(dosbox, environment)).starts_with("dosbox-0.74");
  const std::string config_path = JoinPath(scratch, kDosboxConfigName);
  std::vector<std::pair<std::string, std::string>> files = {
      {config_path, DosboxConfigText(plan, scratch)},
      {JoinPath(scratch, kDosboxBatchName), DosRunBatchText(plan)}};
  // The user's settings first, ours after them: where both set a value, ours wins.
  std::vector<std::string> arguments;
  if (!world.user_settings.empty()) {
    const std::string user_path = JoinPath(scratch, kDosboxUserConfigName);
    files.emplace_back(user_path, world.user_settings);
    arguments = {"-conf", user_path};
  }
  arguments.insert(arguments.end(), {"-conf", config_path});
  const std::string terminal_config_path = JoinPath(scratch, kTerminalConfigName);
  if (in_terminal) {
    // The marker first, quietly (the autoexec has echo off): it shows where the screen is.
    const std::string scratch_drive = std::string(1, plan.scratch_letter) + ":\\";
    files[1].second.insert(0, "@" + scratch_drive + std::string(kScreenMarkerName) + " " +
                                  scratch_drive + std::string(kScreenMarkedName) + "\r\n");
    const std::span<const std::uint8_t> marker = ScreenMarkerProgram();
    files.emplace_back(JoinPath(scratch, kScreenMarkerName),
                       std::string(reinterpret_cast<const char*>(marker.data()), marker.size()));
  }
  for (const auto& [path, text] : files) {
    if (!WriteNewFile(path, text, 0600)) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      close(log_fd);
      return finish(-1);
    }
  }

  DosboxLaunch launch;
  launch.dosbox = dosbox;
  launch.arguments = arguments;
  launch.environment = DosboxProcessEnvironment(environment);
  launch.log_fd = log_fd;
  DosboxOutcome outcome;
  {
    // Saved before the terminal is taken over for the program's screen.
    const TerminalModesGuard modes(STDIN_FILENO);
    std::unique_ptr<CellTerminal> terminal;
    std::unique_ptr<XTestKeyboard> x_keys;
    if (in_terminal) {
      terminal = open_terminal(error);
      if (!terminal) {
        close(log_fd);
        error = "cannot show it in the terminal (" + error +
                "); TOVA_DOS_WINDOW=1 runs it in the DOSBox window";
        return finish(-1);
      }
      if (x_launched && x_server.WaitForDisplay(x_problem)) {
        x_keys = XTestKeyboard::Connect(x_server.Display(), x_problem);
        if (!x_keys) {
          x_server.Stop();
        }
      }
      std::erase_if(launch.environment, [](const std::string& entry) {
        return entry.starts_with("SDL_VIDEODRIVER=") || entry.starts_with("DISPLAY=");
      });
      if (x_keys) {
        launch.environment.push_back("DISPLAY=" + x_server.Display());
        launch.environment.push_back("SDL_VIDEODRIVER=x11");
      } else {
        const std::string note = "tova: keys through the BIOS only: " + x_problem + "\n";
        (void)!write(log_fd, note.data(), note.size());
        launch.environment.push_back("SDL_VIDEODRIVER=dummy");
      }
      std::string mapper_path;
      if (x_keys && mapper_known) {
        mapper_path = JoinPath(scratch, kDosboxMapperName);
        if (!WriteNewFile(mapper_path, DosboxMapperText(), 0600)) {
          close(log_fd);
          error = "cannot write " + mapper_path + ": " + std::strerror(errno);
          return finish(-1);
        }
        x_keys->HotkeysUnbound();
      }
      // DOSBox reads a second configuration after the first, for the terminal's way.
      if (!WriteNewFile(terminal_config_path, TerminalConfigText(x_keys != nullptr, mapper_path),
                        0600)) {
        close(log_fd);
        error = "cannot write " + terminal_config_path + ": " + std::strerror(errno);
        return finish(-1);
      }
      launch.arguments.push_back("-conf");
      launch.arguments.push_back(terminal_config_path);
      launch.terminal = terminal.get();
      launch.x_keys = x_keys.get();
      launch.program = plan.program;
      launch.marked_file = JoinPath(scratch, kScreenMarkedName);
      launch.cut_logo = logo_known;
    } else {
      print("Running " + plan.program + " in the DOSBox window . . .");
    }
    outcome = StartAndWaitForDosbox(launch);
    if (terminal) {
      terminal->Close();
    }
  }
  close(log_fd);
  const std::optional<int> code = ReadExitCode(JoinPath(scratch, kDosboxExitCodeName));
  const bool batch_ran = KindOf(JoinPath(scratch, kDosboxStartedName)) == FileKind::kRegular;
  const int result = finish(code && !outcome.stopped ? *code : -1);
  if (outcome.exit_signal != 0) {
    // Asked to end while DOSBox ran: DOSBox is stopped and the folder removed; now end.
    signal(outcome.exit_signal, SIG_DFL);
    raise(outcome.exit_signal);
  }
  const std::string log_named = log_kept ? " (its output is in " + log_path + ")" : "";
  if (!outcome.error.empty()) {
    error = outcome.error;
  } else if (outcome.stopped) {
    error = "DOSBox was stopped with " +
            (in_terminal ? std::string(kStopKeyName) : std::string("Ctrl-C"));
  } else if (code) {
    // The program ran to its end, whatever became of DOSBox after it.
  } else if (outcome.killed || WIFSIGNALED(outcome.wait_status)) {
    const int signal_number = outcome.killed ? SIGKILL : WTERMSIG(outcome.wait_status);
    // Its log tells nothing of what killed it.
    error = "DOSBox was killed by signal " + std::to_string(signal_number);
  } else if (!batch_ran) {
    error = "DOSBox failed to start" + log_named;
  } else {
    error = in_terminal ? "DOSBox ended before the program did" + log_named
                        : "the DOSBox window was closed before the program ended";
  }
  return result;
}

}  // namespace tova
