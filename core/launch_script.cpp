/*
 * Builds the batch file for QB or QBX from the settings and puts it in the current directory. Data
 * runs one way: QbCommandLine or QbxCommandLine joins the fields into one line, WriteScript checks
 * that line with the start drive and directory, LaunchScriptText wraps them into the file's text,
 * and ReplaceFile puts it in place. ScriptCommandLineIsPlain and ScriptValuesArePrintable make the
 * same checks without writing, so a caller can learn beforehand whether WriteScript would refuse.
 */
#include "core/launch_script.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_view/batch_line.h"
#include "platform/host/host_file.h"
#include "platform/host/string_helpers.h"

namespace tova {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Exactly "1" is on; any other text, an empty one included, is off.
bool IsOn(std::string_view field) {
  return field == "1";
}

bool IsBlank(std::string_view field) {
  return WithoutTrailingBlanks(field).empty();
}

// "\" or "X:\": joined with a name it needs no second backslash.
bool IsDriveRoot(std::string_view dir) {
  // The length is tested before the characters are read, so a short or empty directory is never
  // indexed past its end. "C:\" is a root; "C:" and "C:\QB45" are not.
  return dir == "\\" || (dir.size() == 3 && dir[1] == ':' && dir[2] == '\\' &&
                         ((dir[0] >= 'A' && dir[0] <= 'Z') || (dir[0] >= 'a' && dir[0] <= 'z')));
}

// Trailing blanks go from both parts, or they would end up inside the path: "C:\FILES  " and
// "A.BAS  " give "C:\FILES\A.BAS", while "C:\" and "A.BAS" give "C:\A.BAS".
std::string Joined(std::string_view dir_field, std::string_view name_field) {
  const std::string_view dir = WithoutTrailingBlanks(dir_field);
  std::string path(dir);
  if (!IsDriveRoot(dir)) {
    path += '\\';
  }
  path += WithoutTrailingBlanks(name_field);
  return path;
}

// In a batch file a line feed or a carriage return starts another command and Ctrl-Z ends the
// file, so none may come from a value the script carries.
bool LinesArePrintable(std::string_view command_line,
                       std::string_view start_drive,
                       std::string_view start_dir) {
  return !HoldsControlCharacter(command_line) && !HoldsControlCharacter(start_drive) &&
         !HoldsControlCharacter(start_dir);
}

// The blank goes before the item, so a line that starts with the program's name never ends in a
// separator.
void Append(std::string& line, std::string_view item) {
  line += ' ';
  line += item;
}

// DOS names are one file whatever their case: an old "qbbat.bat" is the file to replace, or the
// command interpreter could run it instead of the new one. The script replaces the entry, so a
// link or a FIFO of that name is never written through.
bool WriteScript(std::string_view file_name,
                 std::string_view command_line,
                 std::string_view start_drive,
                 std::string_view start_dir,
                 std::string& error) {
  // Looked up before the checks, because each error message below names the entry.
  const std::string name = ExistingSpellingOf(".", file_name);
  if (!LinesArePrintable(command_line, start_drive, start_dir)) {
    error = "Cannot write " + name + ": a value it would hold contains a control character";
    return false;
  }
  // A /CMD text of "A>B" makes the line "QB /CMD A>B", which is refused here, before the disk is
  // touched.
  if (HoldsRedirection(command_line)) {
    error = "Cannot write " + name + ": its command line would hold <, > or |";
    return false;
  }
  const std::string text = LaunchScriptText(command_line, start_drive, start_dir);
  NewFileAttributes attributes;
  attributes.permissions = 0644;
  attributes.follow_umask = true;
  HostFileFailure failure;
  // A script that is in place runs at once; a directory that could not be flushed does not
  // stop it.
  if (ReplaceFile(name, attributes, text, failure) ||
      failure.step == HostFileFailure::Step::kSyncDirectory) {
    return true;
  }
  // kSyncDirectory has already returned as a success, so the last text covers the steps that are
  // not named here.
  const char* what = failure.step == HostFileFailure::Step::kCreate   ? "Cannot create "
                     : failure.step == HostFileFailure::Step::kClose  ? "Cannot close "
                     : failure.step == HostFileFailure::Step::kRename ? "Cannot replace "
                                                                      : "Cannot write ";
  error = what + name + ": " + std::strerror(failure.error_number);
  return false;
}

}  // namespace

// With /RUN on, the program "A.BAS" in "C:\FILES" and a buffer size of "02048", the line is "QB
// /RUN C:\FILES\A.BAS /C:02048". The program's path has to follow /RUN directly, since that switch
// applies to the file named after it.
std::string QbCommandLine(const LaunchSettings& s) {
  std::string line = "QB";
  if (IsOn(FieldText(s.QbSwitchRun))) {
    Append(line, "/RUN");
  }
  if (!IsBlank(FieldText(s.QbProgramName))) {
    Append(line, Joined(FieldText(s.QbProgramDir), FieldText(s.QbProgramName)));
  }
  if (IsOn(FieldText(s.QbSwitchB))) {
    Append(line, "/B");
  }
  if (IsOn(FieldText(s.QbSwitchG))) {
    Append(line, "/G");
  }
  if (IsOn(FieldText(s.QbSwitchH))) {
    Append(line, "/H");
  }
  if (IsOn(FieldText(s.QbSwitchNoHi))) {
    Append(line, "/NOHI");
  }
  // Compared as text: only five zeros leave /C: out. Leading zeros of another value are passed on.
  if (FieldText(s.QbBufferSize) != "00000") {
    Append(line, "/C:" + std::string(WithoutTrailingBlanks(FieldText(s.QbBufferSize))));
  }
  if (IsOn(FieldText(s.QbSwitchAh))) {
    Append(line, "/AH");
  }
  if (IsOn(FieldText(s.QbSwitchL))) {
    Append(line, "/L " + Joined(FieldText(s.QbQlbDir), FieldText(s.QbLibraryName)));
  }
  if (IsOn(FieldText(s.QbSwitchMbf))) {
    Append(line, "/MBF");
  }
  // /CMD stays last, because QB hands everything after it to the program as its command string.
  // Its text is not trimmed here, unlike the other values.
  if (!IsBlank(FieldText(s.QbCmdText))) {
    Append(line, "/CMD " + std::string(FieldText(s.QbCmdText)));
  }
  return line;
}

// Works as QbCommandLine does, on the Qbx fields and with the switches that only this line
// carries: /K:, /EA, /E:, /ES and /NOF.
std::string QbxCommandLine(const LaunchSettings& s) {
  std::string line = "QBX";
  if (IsOn(FieldText(s.QbxSwitchRun))) {
    Append(line, "/RUN");
  }
  if (!IsBlank(FieldText(s.QbxProgramName))) {
    Append(line, Joined(FieldText(s.QbxProgramDir), FieldText(s.QbxProgramName)));
  }
  // The key file is not joined with a directory field, as the program and the library are, so its
  // own field has to carry any path.
  if (!IsBlank(FieldText(s.QbxKeyFile))) {
    Append(line, "/K:" + std::string(WithoutTrailingBlanks(FieldText(s.QbxKeyFile))));
  }
  if (IsOn(FieldText(s.QbxSwitchB))) {
    Append(line, "/B");
  }
  if (IsOn(FieldText(s.QbxSwitchEa))) {
    Append(line, "/EA");
  }
  // Left out when blank, whereas /C: is left out when it is "00000".
  if (!IsBlank(FieldText(s.QbxEValue))) {
    Append(line, "/E:" + std::string(WithoutTrailingBlanks(FieldText(s.QbxEValue))));
  }
  if (IsOn(FieldText(s.QbxSwitchEs))) {
    Append(line, "/ES");
  }
  if (IsOn(FieldText(s.QbxSwitchG))) {
    Append(line, "/G");
  }
  if (IsOn(FieldText(s.QbxSwitchH))) {
    Append(line, "/H");
  }
  if (IsOn(FieldText(s.QbxSwitchNoHi))) {
    Append(line, "/NOHI");
  }
  if (FieldText(s.QbxBufferSize) != "00000") {
    Append(line, "/C:" + std::string(WithoutTrailingBlanks(FieldText(s.QbxBufferSize))));
  }
  if (IsOn(FieldText(s.QbxSwitchAh))) {
    Append(line, "/AH");
  }
  if (IsOn(FieldText(s.QbxSwitchL))) {
    Append(line, "/L " + Joined(FieldText(s.QbxQlbDir), FieldText(s.QbxLibraryName)));
  }
  if (IsOn(FieldText(s.QbxSwitchMbf))) {
    Append(line, "/MBF");
  }
  if (IsOn(FieldText(s.QbxSwitchNoF))) {
    Append(line, "/NOF");
  }
  // Last for the same reason as in QbCommandLine: a switch after it would become part of the
  // program's text.
  if (!IsBlank(FieldText(s.QbxCmdText))) {
    Append(line, "/CMD " + std::string(FieldText(s.QbxCmdText)));
  }
  return line;
}

// For "QB /B", "C" and "\TOVA" the lines are "echo off", "cls", "QB /B", "C:", "CD\TOVA" and
// "TOVA".
std::string LaunchScriptText(std::string_view command_line,
                             std::string_view start_drive,
                             std::string_view start_dir) {
  std::string text;
  for (std::string_view line :
       {std::string_view("echo off"), std::string_view("cls"), command_line}) {
    text += line;
    text += kLineEnd;
  }
  // The drive comes as a bare letter, since the colon is added here. It is selected before CD,
  // which changes the directory of a drive without switching to it.
  text += start_drive;
  text += ':';
  text += kLineEnd;
  // No blank follows "CD", so the start directory has to bring its own leading backslash.
  text += "CD";
  text += start_dir;
  text += kLineEnd;
  text += "TOVA";
  return text;
}

bool HoldsControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, bytes from 128 up are negative and would pass for codes below 32; the
    // cast keeps accented letters from being reported as control characters.
    const auto code = static_cast<unsigned char>(c);
    return code < 32 || code == 127;
  });
}

bool HoldsRedirection(std::string_view text) {
  return RedirectionAt(text) != std::string_view::npos;
}

// Only the line of the current mode is built and checked: a "|" in a QBX field does not matter
// while the mode is "Q".
bool ScriptCommandLineIsPlain(const LaunchSettings& settings) {
  return !HoldsRedirection(settings.ModeFlag[0] == 'Q' ? QbCommandLine(settings)
                                                       : QbxCommandLine(settings));
}

bool ScriptValuesArePrintable(const LaunchSettings& settings,
                              std::string_view start_drive,
                              std::string_view start_dir) {
  return LinesArePrintable(
      settings.ModeFlag[0] == 'Q' ? QbCommandLine(settings) : QbxCommandLine(settings), start_drive,
      start_dir);
}

// The function called decides the script, not ModeFlag, so the caller has to choose by the mode,
// as TakeExitRoad does.
bool WriteQbScript(const LaunchSettings& settings,
                   std::string_view start_drive,
                   std::string_view start_dir,
                   std::string& error) {
  return WriteScript(kQbScriptName, QbCommandLine(settings), start_drive, start_dir, error);
}

bool WriteQbxScript(const LaunchSettings& settings,
                    std::string_view start_drive,
                    std::string_view start_dir,
                    std::string& error) {
  return WriteScript(kQbxScriptName, QbxCommandLine(settings), start_drive, start_dir, error);
}

}  // namespace tova
