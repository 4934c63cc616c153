// The tova program: the launcher on the terminal, and the hand-off to the command interpreter
// after a launch.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/command_line.h"
#include "core/exit_road.h"
#include "core/launcher.h"
#include "core/settings_storage.h"
#include "dos/drive_table_choice.h"
#include "dos/terminal_run.h"
#include "platform/console/console.h"
#include "platform/console/printable_text.h"
#include "platform/dos_view/disk.h"
#include "platform/host/host_file.h"
#include "platform/host/self_executable.h"
#include "platform/terminal/terminal_backend.h"
#include "shell/posix_interpreter_host.h"

namespace {

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return home;
  }
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/";
}

// The launcher's directory on no drive of the table gets a drive of its own for the session.
void GiveOwnDrive(tova::DriveTable& table, const std::string& directory) {
  if (const std::optional<std::string> canonical = tova::CanonicalPath(directory)) {
    table.MapOwnDrive(*canonical);
  }
}

// The drive table in force, as --help shows it at its end: as it is where the launcher's own
// directory is current, since the launcher starts there.
void PrintDrives() {
  tova::DriveTableChoice choice;
  std::string error;
  if (!tova::ChooseDosWorld(tova::DosboxEnvironment::FromProcess(), HomeDirectory(), choice,
                            error)) {
    std::printf("\nDrives: none (%s)\n", tova::PrintableText(error).c_str());
    return;
  }
  if (std::string directory; tova::FindSelfDirectory(directory, error)) {
    GiveOwnDrive(choice.table, directory);
  }
  std::printf("\nDrives in force, from %s:\n", choice.table.Origin().c_str());
  for (int drive = 0; drive < tova::DriveTable::kDriveCount; ++drive) {
    if (choice.table.IsMapped(drive)) {
      std::printf("  %c:  %s\n%s", 'A' + drive,
                  tova::PrintableText(choice.table.RootOf(drive)).c_str(),
                  drive == choice.table.OwnDrive()
                      ? "      TOVA's own directory, on none of the others: its own drive\n"
                      : "");
    }
  }
}

constexpr std::string_view kProgramPrefix = "tova: ";

// Reports an error on standard error, naming the program once: a message about the program's
// own file already begins with its name. Names from outside (TERM, TOVA_DRIVES, directories)
// are shown with their control characters as glyphs, so that none acts on the terminal.
int Fail(const std::string& message) {
  std::string text = tova::PrintableText(message);
  if (!text.starts_with(kProgramPrefix)) {
    text.insert(0, kProgramPrefix);
  }
  text += '\n';
  std::fputs(text.c_str(), stderr);
  return 1;
}

// A window that the "too small" notice made larger stays so for the program F7 hands the
// terminal to; the TOVA started after it gives the old size back.
void KeepGrownWindow(tova::TerminalBackend& backend) {
  int rows = 0;
  int cols = 0;
  if (backend.KeepGrownWindow(rows, cols)) {
    setenv(tova::kGrownFromVariable, (std::to_string(rows) + ";" + std::to_string(cols)).c_str(),
           1);
  }
}

// The usage or the version has been written: a failed write (a full disk, a closed pipe) is an
// error, not a success.
int FinishOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    return Fail(errno != 0 ? std::string("write error: ") + std::strerror(errno) : "write error");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the character set, for showing names: the rest keeps the C conventions.
  std::setlocale(LC_CTYPE, "");
  const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
  const tova::CommandLine command_line = tova::ParseCommandLine(arguments, std::getenv("NO_COLOR"));
  switch (command_line.action) {
    case tova::CommandLine::Action::kHelp:
      std::fwrite(tova::UsageText().data(), 1, tova::UsageText().size(), stdout);
      PrintDrives();
      return FinishOutput();
    case tova::CommandLine::Action::kVersion:
      std::fwrite(tova::VersionText().data(), 1, tova::VersionText().size(), stdout);
      return FinishOutput();
    case tova::CommandLine::Action::kBadUsage:
      std::fputs(tova::BadUsageText(command_line).c_str(), stderr);
      return tova::kBadUsageStatus;
    case tova::CommandLine::Action::kRun:
      break;
  }
  const bool monochrome = command_line.monochrome;

  std::string self_file_name;
  if (!tova::FindSelfFileName(self_file_name)) {
    std::puts("You must start TOVA from it's directory!");
    std::fflush(stdout);
    std::string directory;
    std::string error;
    return Fail(tova::FindSelfDirectory(directory, error) ? "start it from " + directory : error);
  }

  std::string error;
  tova::DriveTableChoice drives;
  tova::Disk disk;
  if (!tova::ChooseDosWorld(tova::DosboxEnvironment::FromProcess(), HomeDirectory(), drives,
                            error)) {
    return Fail(error);
  }
  if (std::unique_ptr<char, decltype(&std::free)> here(getcwd(nullptr, 0), &std::free); here) {
    GiveOwnDrive(drives.table, here.get());
  }
  if (!disk.Configure(drives.table, error)) {
    return Fail(error);
  }

  tova::TerminalEnvironment terminal_environment = tova::TerminalEnvironment::FromProcess();
  // Set again only by a hand-over that leaves the window larger.
  unsetenv(tova::kGrownFromVariable);
  std::unique_ptr<tova::TerminalBackend> backend =
      tova::TerminalBackend::Create(terminal_environment, error);
  if (!backend) {
    return Fail(error);
  }
  tova::Console console(*backend);
  tova::Launcher launcher(console, disk);
  if (!launcher.Start(self_file_name, monochrome, error)) {
    backend->Close();
    return Fail(error);
  }
  // The one way out, after the key loop or from the terminal's "too small" notice (as F10).
  auto leave = [&] {
    tova::ExitRoad road = tova::ExitRoad::kEnd;
    const bool taken = tova::TakeExitRoad(launcher, road, error);
    if (taken && road == tova::ExitRoad::kHandOver) {
      KeepGrownWindow(*backend);
    }
    backend->Close();
    if (!taken) {
      return Fail(error);
    }
    if (road == tova::ExitRoad::kHandOver) {
      // A DOS program's screen and keys in this same terminal, which leaves the window's size
      // to the TOVA after it.
      terminal_environment.grown_from_rows = 0;
      terminal_environment.grown_from_cols = 0;
      tova::CellTerminalOpener open_terminal =
          [terminal_environment](
              std::string& terminal_error) -> std::unique_ptr<tova::CellTerminal> {
        std::unique_ptr<tova::TerminalBackend> terminal =
            tova::TerminalBackend::Create(terminal_environment, terminal_error);
        if (terminal) {
          terminal->SetCellsWayOut("Press " + std::string(tova::kStopKeyName) + " to stop DOSBox.");
        }
        return terminal;
      };
      return tova::RunTypedCommand(disk, console.StuffedKeystrokes(), drives.world,
                                   std::move(open_terminal));
    }
    return 0;
  };
  backend->SetLeaveHandler([&] {
    launcher.LoopState = tova::kLeave;
    std::exit(leave());
  });
  launcher.RunKeyLoop();
  return leave();
}
