/*
 * Turns the words after the program's name into one CommandLine value and holds the fixed usage
 * and version texts. ParseCommandLine walks the words and hands whatever looks like an option to
 * ReadLongOption or ReadShortOptions; the first result whose action is not kRun ends the walk and
 * is returned as it is. Only a walk that gets past all its words goes on to work out the
 * monochrome flag. Nothing here prints or exits: action and error travel back to the caller, and
 * BadUsageText makes the message from the error.
 */
#include "core/command_line.h"

#include "platform/console/printable_text.h"

namespace tova {
namespace {

constexpr std::string_view kUsage =
    "Usage: tova [OPTION]... [/B]\n"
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
    "  /B             black-and-white display\n"
    "  -h, --help     display this help and exit (also /?)\n"
    "  -V, --version  output version information and exit\n"
    "  --             end the options: the words after it are not options\n"
    "Other words are passed over.\n"
    "\n"
    "Environment:\n"
    "  TOVA_DRIVES    drive letters and the directories they stand for, for example\n"
    "                 TOVA_DRIVES='C=/home/me/dos;D=/mnt/cdrom'. Unset: the drives\n"
    "                 that the DOSBox configuration (dosbox -printconf) mounts in\n"
    "                 its [autoexec] section; without them, C: is the home\n"
    "                 directory and D: is /.\n"
    "  TOVA_DOSBOX    the DOSBox that runs QB.EXE and QBX.EXE (default: dosbox)\n"
    "  TOVA_DOS_WINDOW  1: DOS programs run in the DOSBox window (needs a display);\n"
    "                 unset or 0: in this terminal, where Ctrl-] stops DOSBox\n"
    "  TOVA_DOS_PATH  the DOS search path, for example 'C:\\QB45;D:\\TOOLS', in place\n"
    "                 of the PATH that the DOSBox configuration's [autoexec] sets\n"
    "  NO_COLOR       when set and not empty, the black-and-white display of /B\n"
    "\n"
    "Exit status: 0 when the launcher ends with F10 (or after --help, --version),\n"
    "1 on an error, 2 on a bad option. See tova(1).\n";

constexpr std::string_view kVersion =
    "tova (Tova Task Launch Desk) 1.0\n"
    "Copyright (C) 2026 The TOVA developers.\n"
    "License MIT: <https://opensource.org/license/mit>, in the file LICENSE.\n"
    "This is free software: you are free to copy, share and change it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Names without their dashes. ReadLongOption matches against this table, and its last line must
// tell the entries apart.
constexpr std::string_view kLongOptions[] = {"help", "version"};

// A substring search: "/b" counts, and so does "x/bar", which becomes "X/BAR". It gets the whole
// span, so words after "--" are searched too.
bool AsksForBlackAndWhite(std::span<const std::string_view> arguments) {
  // The words as one line, so that "/B" counts wherever it stands, as on DOS.
  std::string line;
  for (std::string_view word : arguments) {
    // The blank keeps neighbours apart: the words "/" and "b" become " / B", which holds no "/B".
    line += ' ';
    line += word;
  }
  for (char& c : line) {
    // Plain ASCII range, so the result does not depend on the locale and bytes of other characters
    // stay as they are.
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return line.find("/B") != std::string::npos;
}

CommandLine BadUsage(std::string error) {
  CommandLine result;
  result.action = CommandLine::Action::kBadUsage;
  result.error = std::move(error);
  return result;
}

CommandLine Asking(CommandLine::Action action) {
  CommandLine result;
  result.action = action;
  return result;
}

// "--NAME" or "--NAME=VALUE"; NAME may be cut short while it names one option alone.
CommandLine ReadLongOption(std::string_view word) {
  const std::string_view body = word.substr(2);
  const std::size_t equals = body.find('=');
  // Without "=", `equals` is npos and substr takes the whole body. "--help=x" gives the name
  // "help".
  const std::string_view name = body.substr(0, equals);
  std::string_view match;
  int matches = 0;
  for (std::string_view option : kLongOptions) {
    // An exact name wins at once, whatever was counted before it, so a name that is also the start
    // of a longer one can still be chosen.
    if (option == name) {
      match = option;
      matches = 1;
      break;
    }
    // "--ver" starts only "version", so it counts one match and is accepted.
    if (option.starts_with(name)) {
      match = option;
      ++matches;
    }
  }
  // An empty name, as in "--=x", is the start of both options and would count two matches; testing
  // for it here reports it as unrecognized rather than ambiguous.
  if (matches == 0 || name.empty()) {
    return BadUsage("unrecognized option '" + std::string(word) + "'");
  }
  if (matches > 1) {
    return BadUsage("option '" + std::string(word) + "' is ambiguous");
  }
  if (equals != std::string_view::npos) {
    return BadUsage("option '--" + std::string(match) + "' doesn't allow an argument");
  }
  // Whatever is not "help" is taken as the version, so a third name in kLongOptions needs a case
  // of its own here.
  return Asking(match == "help" ? CommandLine::Action::kHelp : CommandLine::Action::kVersion);
}

// "-hV": the letters one by one; the first decides.
CommandLine ReadShortOptions(std::string_view word) {
  // The caller has checked that the word has more than one character, so index 1 exists.
  const char letter = word[1];
  if (letter == 'h') {
    return Asking(CommandLine::Action::kHelp);
  }
  if (letter == 'V') {
    return Asking(CommandLine::Action::kVersion);
  }
  return BadUsage("invalid option -- '" + std::string(1, letter) + "'");
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> arguments, const char* no_color) {
  CommandLine result;
  for (std::string_view word : arguments) {
    if (word == "--") {
      break;
    }
    // Order matters: "--help" also begins with a single "-", so the long form is tested before the
    // short one. A lone "-" fails the size test and is passed over.
    if (word == "/?") {
      result = Asking(CommandLine::Action::kHelp);
    } else if (word.starts_with("--")) {
      result = ReadLongOption(word);
    } else if (word.size() > 1 && word[0] == '-') {
      result = ReadShortOptions(word);
    }
    // A word that is no option leaves the action at kRun, and the walk goes on.
    if (result.action != CommandLine::Action::kRun) {
      return result;
    }
  }
  // The null test comes first, since an unset NO_COLOR has no first character to read.
  result.monochrome =
      AsksForBlackAndWhite(arguments) || (no_color != nullptr && no_color[0] != '\0');
  return result;
}

// The view refers to a string literal, so it stays valid for the whole run.
std::string_view UsageText() {
  return kUsage;
}

std::string_view VersionText() {
  return kVersion;
}

// Meant for a kBadUsage result, the only kind whose error is filled in.
std::string BadUsageText(const CommandLine& command_line) {
  // The error quotes a word of the command line: no control character of it reaches the
  // terminal.
  return "tova: " + PrintableText(command_line.error) +
         "\nTry 'tova --help' for more information.\n";
}

}  // namespace tova
