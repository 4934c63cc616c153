#include "shell/posix_interpreter_host.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "dos/dosbox_runner.h"
#include "dos/drive_table_choice.h"
#include "platform/console/printable_text.h"
#include "platform/console/window_title.h"
#include "platform/host/fatal_signals.h"
#include "platform/host/host_file.h"
#include "platform/host/self_executable.h"
#include "platform/process/child_process.h"
#include "platform/process/terminal_modes.h"

namespace tova {
namespace {

// The terminal's modes outside a key wait, for a signal that ends the process during one.
termios g_key_wait_modes{};

void RestoreKeyWaitModes(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSANOW, &g_key_wait_modes);
  DieOfSignal(signal_number);
}

// Nowhere to report a failure to: the text is what would have reported it.
void Write(std::string_view text) {
  WriteAll(STDOUT_FILENO, text);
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
  const TerminalModesGuard modes(STDIN_FILENO);
  if (!modes.active()) {
    return;
  }
  termios raw = modes.modes();
  // Ctrl-C is a key like any other here: as a signal it would end the interpreter with the
  // terminal left in this mode, and the launcher would not come back.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcflush(STDIN_FILENO, TCIFLUSH);
  // A signal from outside that ends the process puts the modes back first.
  g_key_wait_modes = modes.modes();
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
  // While a signal would still put them back.
  modes.Restore();
}

std::string PosixInterpreterHost::EnvironmentValue(std::string_view name) {
  return environment_.Value(name);
}

bool PosixInterpreterHost::IsLauncher(const std::string& path) {
  return IsSelfExecutable(path);
}

int PosixInterpreterHost::RunHostProgram(const std::string& path,
                                         const std::vector<std::string>& argv,
                                         std::string& error) {
  const TerminalModesGuard modes(STDIN_FILENO);
  const WindowTitle title("TOVA: " + BaseNameOf(path));
  // The child stays in this process group, the terminal's foreground group: keys such as
  // Ctrl-C reach it, and the interpreter ignores them while it waits, as a shell does.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction saved_int {
  }, saved_quit{};
  sigaction(SIGINT, &ignore, &saved_int);
  sigaction(SIGQUIT, &ignore, &saved_quit);
  ChildStart start;
  start.path = path;
  start.argv = argv;
  start.environment = environment_.variables;
  start.scripts_through_shell = true;
  int status = -1;
  if (const pid_t child = StartChild(start, error); child > 0) {
    status = WaitForChild(child);
    if (status < 0) {
      error = std::strerror(errno);
    }
  }
  sigaction(SIGINT, &saved_int, nullptr);
  sigaction(SIGQUIT, &saved_quit, nullptr);
  return status;
}

namespace {

// A DOS program's screen in this terminal, with the window's title naming the program while it
// shows: the terminal, taken over, shows a title of its own, which this one goes on top of and
// comes off before the terminal is given back.
class TitledCellTerminal final : public CellTerminal {
 public:
  TitledCellTerminal(std::unique_ptr<CellTerminal> terminal, std::string_view title)
      : terminal_(std::move(terminal)) {
    title_.emplace(title);
  }

  void ShowCells(std::span<const Cell> cells,
                 int rows,
                 int cols,
                 const CursorState& cursor,
                 bool blink) override {
    terminal_->ShowCells(cells, rows, cols, cursor, blink);
  }
  void ShowPicture(const IndexedPicture& picture) override { terminal_->ShowPicture(picture); }
  void SetTextColours(const std::array<Rgb, 16>& colours) override {
    terminal_->SetTextColours(colours);
  }
  int ReadBytes(char* buffer, int size, int timeout_ms) override {
    return terminal_->ReadBytes(buffer, size, timeout_ms);
  }
  std::vector<KeySequence> KeySequences() const override { return terminal_->KeySequences(); }
  bool Utf8Input() const override { return terminal_->Utf8Input(); }
  void ReportAllInput() override { terminal_->ReportAllInput(); }
  void Size(int& rows, int& cols) override { terminal_->Size(rows, cols); }
  void Close() override {
    title_.reset();
    terminal_->Close();
  }

 private:
  std::unique_ptr<CellTerminal> terminal_;
  std::optional<WindowTitle> title_;
};

}  // namespace

int PosixInterpreterHost::RunDosProgram(const DosCommand& command, std::string& error) {
  DosProgram program{command.host_path, command.tail, disk_.HostCurrentDirectory()};
  program.dos_path = command.dos_path;
  program.echo_on = command.echo_on;
  const std::string title_text = "TOVA: " + DosProgramName(program);
  const WindowTitle title(title_text);
  CellTerminalOpener open_titled;
  if (open_terminal_) {
    open_titled = [this, &title_text](std::string& terminal_error) {
      std::unique_ptr<CellTerminal> terminal = open_terminal_(terminal_error);
      return terminal ? std::make_unique<TitledCellTerminal>(std::move(terminal), title_text)
                      : nullptr;
    };
  }
  return RunInDosbox(
      disk_.Drives(), program, environment_,
      [this](std::string_view line) {
        Print(line);
        EndLine();
      },
      error, RunWorld(), open_titled);
}

void PosixInterpreterHost::ReplaceProcess(const std::string& path,
                                          const std::vector<std::string>& argv,
                                          std::string& error) {
  ReplaceProcessWith(path, argv);
  error = std::strerror(errno);
}

const DosWorld& PosixInterpreterHost::World() {
  if (!world_.known) {
    world_ = FindDosWorld(environment_, environment_.home);
  }
  return world_;
}

const DosWorld& PosixInterpreterHost::RunWorld() {
  if (world_.known) {
    RefreshUserSettings(world_);
    return world_;
  }
  return World();
}

int RunTypedCommand(Disk& disk,
                    std::string_view keystrokes,
                    const DosWorld& world,
                    CellTerminalOpener open_terminal,
                    DosboxEnvironment environment) {
  const std::string_view line = keystrokes.substr(0, keystrokes.find('\r'));
  PosixInterpreterHost host(disk, world, std::move(open_terminal), std::move(environment));
  CommandInterpreter interpreter(disk, host);
  return interpreter.RunCommandLine(line);
}

}  // namespace tova
