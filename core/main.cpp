// The tova program: the launcher on the terminal, and the hand-off to the command interpreter
// after a launch.
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/launch_script.h"
#include "core/launcher.h"
#include "core/settings_storage.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/posix_interpreter_host.h"
#include "platform/terminal/terminal_backend.h"

namespace {

constexpr const char* kUsage =
    "Usage: tova [/B]\n"
    "Start TOVA from its own directory. It shows the QuickBASIC 4.5 (QB) or BASIC PDS 7.1\n"
    "(QBX) parameter screen, as last saved, and keeps its settings inside its own file.\n"
    "\n"
    "Keys:\n"
    "  Up, Down, Left, Right  move between the parameters\n"
    "  Enter                  turn the highlighted ON/OFF switch on or off\n"
    "  F1 About               F5 load the settings    F6 save the settings\n"
    "  F7 run QB or QBX       F9 switch QB / QBX      F10 leave\n"
    "\n"
    "Options:\n"
    "  /B         black-and-white display\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Environment:\n"
    "  TOVA_DRIVES  drive letters and the directories they stand for, for example\n"
    "               TOVA_DRIVES='C=/home/me/dos;D=/mnt/cdrom'. Unset: C: is the home\n"
    "               directory and D: is /.\n";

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

int Fail(const std::string& message) {
  std::fprintf(stderr, "tova: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (HasArgument(argc, argv, "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (HasArgument(argc, argv, "--version")) {
    std::fputs(kVersion, stdout);
    return 0;
  }
  const bool monochrome = MonochromeRequested(argc, argv);

  std::string self_file_name;
  if (!tova::FindSelfFileName(self_file_name)) {
    std::puts("You must start TOVA from it's directory!");
    return 1;
  }

  std::string error;
  tova::Disk disk;
  if (!disk.Configure(std::getenv("TOVA_DRIVES"), HomeDirectory(), error)) {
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
    return tova::RunTypedCommand(disk, console.StuffedKeystrokes());
  }

  const bool deleted = launcher.DeleteLeftOverScripts(error);
  backend->Close();
  if (!deleted) {
    return Fail(error);
  }
  return 0;
}
