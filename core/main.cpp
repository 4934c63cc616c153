// The tova program: the launcher on the terminal, and the hand-off to the command interpreter
// after a launch.
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/launch_script.h"
#include "core/launcher.h"
#include "core/settings_storage.h"
#include "dos/drive_table_choice.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/printable_text.h"
#include "platform/self_executable.h"
#include "platform/terminal/terminal_backend.h"
#include "shell/posix_interpreter_host.h"

namespace {

constexpr const char* kUsage =
    "Usage: tova [/B]\n"
    "Start TOVA from its own directory. It shows the QuickBASIC 4.5 (QB) or BASIC\n"
    "PDS 7.1 (QBX) parameter screen, as last saved, and keeps its settings inside\n"
    "its own file.\n"
    "\n"
    "Keys on the parameter screen:\n"
    "  Up, Down, Left, Right  move between the parameters\n"
    "  Enter                  turn a switch ON or OFF, edit a value (/C:, /E:,\n"
    "                         /CMD) or pick a file (program, library, key file)\n"
    "  F1 About               F2 QLB directory        F3 program mask\n"
    "  F4 program directory   F5 load the settings    F6 save the settings\n"
    "  F7 run QB or QBX       F8 key directory (QBX)  F9 switch QB / QBX\n"
    "  F10 leave\n"
    "\n"
    "Keys in a value editor:\n"
    "  Left, Right, Home, End, Ctrl-Left, Ctrl-Right  move; Ins  insert mode\n"
    "  Backspace, Del, Ctrl-End  delete; Alt-C  clear; Alt-R  the value as it was\n"
    "  Enter, Tab, Up, Down, Shift-Tab  keep the entry; Esc  clear the value\n"
    "\n"
    "Keys in a list:\n"
    "  Up, Down, PgUp, PgDn, Home, End, a letter  move; Space, Enter  mark;\n"
    "  Esc  done\n"
    "\n"
    "Message boxes close with Esc.\n"
    "\n"
    "Options:\n"
    "  /B         black-and-white display\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Environment:\n"
    "  TOVA_DRIVES  drive letters and the directories they stand for, for example\n"
    "               TOVA_DRIVES='C=/home/me/dos;D=/mnt/cdrom'. Unset: the drives that\n"
    "               ~/.dosbox/dosbox-0.74-3.conf mounts in its [autoexec] section; without\n"
    "               them, C: is the home directory and D: is /.\n"
    "  TOVA_DOSBOX  the DOSBox program that runs QB.EXE and QBX.EXE (default: dosbox)\n"
    "  TOVA_DOS_WINDOW  1: DOS programs run in the DOSBox window (needs a display);\n"
    "               unset or 0: in this terminal, where Ctrl-] stops DOSBox\n";

constexpr const char* kVersion = "TOVA (Tova Task Launch Desk) version 1.0\n";

bool HasArgument(int argc, char** argv, std::string_view wanted) {
  for (int i = 1; i < argc; ++i) {
    if (wanted == argv[i]) {
      return true;
    }
  }
  return false;
}

// "/B" anywhere on the command line, compared in capitals.
bool MonochromeRequested(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    line += ' ';
    line += argv[i];
  }
  for (char& c : line) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return line.find("/B") != std::string::npos;
}

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return home;
  }
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/";
}

// The drive table in force, as --help shows it.
void PrintDrives() {
  tova::DriveTableChoice choice;
  std::string error;
  if (!tova::ChooseDriveTable(std::getenv("TOVA_DRIVES"), HomeDirectory(), choice, error)) {
    std::printf("\nDrives: none (%s)\n", tova::PrintableText(error).c_str());
    return;
  }
  std::printf("\nDrives in force, from %s:\n", choice.table.Origin().c_str());
  for (int drive = 0; drive < tova::DriveTable::kDriveCount; ++drive) {
    if (choice.table.IsMapped(drive)) {
      std::printf("  %c:  %s\n", 'A' + drive,
                  tova::PrintableText(choice.table.RootOf(drive)).c_str());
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

}  // namespace

int main(int argc, char** argv) {
  if (HasArgument(argc, argv, "--help")) {
    std::fputs(kUsage, stdout);
    PrintDrives();
    return 0;
  }
  if (HasArgument(argc, argv, "--version")) {
    std::fputs(kVersion, stdout);
    return 0;
  }
  const bool monochrome = MonochromeRequested(argc, argv);
  // Only the character set, for showing names: the rest keeps the C conventions.
  std::setlocale(LC_CTYPE, "");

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
  if (!tova::ChooseDriveTable(std::getenv("TOVA_DRIVES"), HomeDirectory(), drives, error) ||
      !disk.Configure(drives.table, error)) {
    return Fail(error);
  }

  std::unique_ptr<tova::TerminalBackend> backend = tova::TerminalBackend::Create(error);
  if (!backend) {
    return Fail(error);
  }
  tova::Console console(*backend);
  tova::Launcher launcher(console, disk);
  if (!launcher.Start(self_file_name, monochrome, error)) {
    backend->Close();
    return Fail(error);
  }
  launcher.RunKeyLoop();
  console.ClearScreen();
  console.Refresh();

  if (launcher.LoopState == tova::kLaunch) {
    const bool qb = launcher.settings.ModeFlag[0] == 'Q';
    const bool written =
        qb ? tova::WriteQbScript(launcher.settings, launcher.StartDrive, launcher.StartDir, error)
           : tova::WriteQbxScript(launcher.settings, launcher.StartDrive, launcher.StartDir, error);
    if (!written) {
      backend->Close();
      return Fail(error);
    }
    console.StuffKeystrokes(std::string(qb ? tova::kQbScriptCommand : tova::kQbxScriptCommand) +
                            "\r");
    backend->Close();
    // A DOS program's screen and keys in this same terminal.
    tova::CellTerminalOpener open_terminal =
        [](std::string& terminal_error) -> std::unique_ptr<tova::CellTerminal> {
      return tova::TerminalBackend::Create(terminal_error);
    };
    return tova::RunTypedCommand(disk, console.StuffedKeystrokes(), std::move(open_terminal));
  }

  const bool deleted = launcher.DeleteLeftOverScripts(error);
  backend->Close();
  if (!deleted) {
    return Fail(error);
  }
  return 0;
}
