#include "shell/posix_interpreter_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dos/dosbox_runner.h"
#include "platform/child_process.h"
#include "platform/fatal_signals.h"
#include "platform/host_file.h"
#include "platform/printable_text.h"
#include "platform/self_executable.h"

namespace tova {
namespace {

// Replaces the process with the program; a script without a "#!" line is run by the shell,
// as execvp would. Returns only on failure, with errno set.
void ExecProgram(const std::string& path, std::vector<char*>& args) {
  execv(path.c_str(), args.data());
  if (errno != ENOEXEC) {
    return;
  }
  std::vector<char*> shell_args;
  shell_args.push_back(const_cast<char*>("sh"));
  shell_args.push_back(const_cast<char*>(path.c_str()));
  shell_args.insert(shell_args.end(), args.begin() + 1, args.end());
  execv("/bin/sh", shell_args.data());
  errno = ENOEXEC;
}

// The terminal's modes outside a key wait, for a signal that ends the process during one.
termios g_key_wait_modes{};

void RestoreKeyWaitModes(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSANOW, &g_key_wait_modes);
  DieOfSignal(signal_number);
}

// Nowhere to report a failure to: the text is what would have reported it.
void Write(std::string_view text) {
  WriteAll(STDOUT_FILENO, text.data(), text.size());
}

}  // namespace

void PosixInterpreterHost::Print(std::string_view text) {
  Write(PrintableText(text));
}

void PosixInterpreterHost::EndLine() {
  Write("\n");
}

void PosixInterpreterHost::ClearScreen() {
  if (isatty(STDOUT_FILENO)) {
    Write("\033[H\033[2J");
  }
}

void PosixInterpreterHost::WaitForKey() {
  termios saved{};
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) {
    return;
  }
  termios raw = saved;
  // Ctrl-C is a key like any other here: as a signal it would end the interpreter with the
  // terminal left in this mode, and the launcher would not come back.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcflush(STDIN_FILENO, TCIFLUSH);
  // A signal from outside that ends the process puts the modes back first.
  g_key_wait_modes = saved;
  const FatalSignalGuard restore_on_signal(RestoreKeyWaitModes);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    return;
  }
  char key = 0;
  ssize_t n = 0;
  do {
    n = read(STDIN_FILENO, &key, 1);
  } while (n < 0 && errno == EINTR);
  // The rest of a key's escape sequence, so that it does not reach whatever reads next.
  pollfd pending{STDIN_FILENO, POLLIN, 0};
  while (n == 1 && poll(&pending, 1, 30) == 1) {
    std::array<char, 64> rest{};
    if (read(STDIN_FILENO, rest.data(), rest.size()) <= 0) {
      break;
    }
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

std::string PosixInterpreterHost::EnvironmentValue(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : std::string(value);
}

bool PosixInterpreterHost::IsLauncher(const std::string& path) {
  return IsSelfExecutable(path);
}

int PosixInterpreterHost::RunHostProgram(const std::string& path,
                                         const std::vector<std::string>& argv,
                                         std::string& error) {
  std::vector<char*> args = ArgVector(argv);
  termios terminal_modes{};
  const bool have_terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &terminal_modes) == 0;
  // Reports a failed exec from the child; closed unread by a successful one.
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return -1;
  }
  // The child stays in this process group, the terminal's foreground group: keys such as
  // Ctrl-C reach it, and the interpreter ignores them while it waits, as a shell does.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction saved_int {
  }, saved_quit{};
  sigaction(SIGINT, &ignore, &saved_int);
  sigaction(SIGQUIT, &ignore, &saved_quit);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    PrepareForExec();
    ExecProgram(path, args);
    const int failure = errno;
    (void)!write(report[1], &failure, sizeof failure);
    _exit(127);
  }
  close(report[1]);
  int status = -1;
  if (child < 0) {
    error = std::strerror(errno);
  } else {
    int failure = 0;
    ssize_t got = 0;
    do {
      got = read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    int wait_status = 0;
    pid_t waited = 0;
    do {
      waited = waitpid(child, &wait_status, 0);
    } while (waited < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof failure)) {
      error = std::strerror(failure);
    } else if (waited == child && WIFEXITED(wait_status)) {
      status = WEXITSTATUS(wait_status);
    } else if (waited == child && WIFSIGNALED(wait_status)) {
      status = 128 + WTERMSIG(wait_status);
    } else {
      error = std::strerror(errno);
    }
  }
  close(report[0]);
  sigaction(SIGINT, &saved_int, nullptr);
  sigaction(SIGQUIT, &saved_quit, nullptr);
  // A program that ended (or was killed) in a mode of its own must not leave it to the next.
  if (have_terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal_modes);
  }
  return status;
}

int PosixInterpreterHost::RunDosProgram(const std::string& path,
                                        std::string_view tail,
                                        std::string& error) {
  const DosProgram program{path, std::string(tail), disk_.HostCurrentDirectory()};
  return RunInDosbox(
      disk_.Drives(), program, DosboxEnvironment::FromProcess(),
      [this](std::string_view line) {
        Print(line);
        EndLine();
      },
      error, open_terminal_);
}

void PosixInterpreterHost::ReplaceProcess(const std::string& path,
                                          const std::vector<std::string>& argv,
                                          std::string& error) {
  std::vector<char*> args = ArgVector(argv);
  PrepareForExec();
  ExecProgram(path, args);
  error = std::strerror(errno);
}

int RunTypedCommand(Disk& disk, std::string_view keystrokes, CellTerminalOpener open_terminal) {
  const std::string_view line = keystrokes.substr(0, keystrokes.find('\r'));
  PosixInterpreterHost host(disk, std::move(open_terminal));
  CommandInterpreter interpreter(disk, host);
  return interpreter.RunCommandLine(line);
}

}  // namespace tova
