// The launch script: the batch file that F7 leaves behind for the command interpreter. It runs
// the environment with a command line assembled from the settings, goes back to the drive and
// directory the launcher was started from and starts the launcher again.
#pragma once

#include <string>
#include <string_view>

#include "core/launch_settings.h"

namespace tova {

inline constexpr std::string_view kQbScriptName = "QBBAT.BAT";
inline constexpr std::string_view kQbxScriptName = "QBXBAT.BAT";
// The commands stuffed into the keyboard buffer (followed by a carriage return).
inline constexpr std::string_view kQbScriptCommand = "QBBAT";
inline constexpr std::string_view kQbxScriptCommand = "QBXBAT";

// "QB" followed by the QuickBASIC 4.5 switches the settings turn on, in command-line order.
std::string QbCommandLine(const LaunchSettings& settings);
// "QBX" followed by the BASIC PDS 7.1 switches the settings turn on, in command-line order.
std::string QbxCommandLine(const LaunchSettings& settings);

// The six lines of a script: "echo off", "cls", the command line, the start drive with ":",
// "CD" with the start directory, "TOVA". CR LF after each line but the last.
std::string LaunchScriptText(std::string_view command_line,
                             std::string_view start_drive,
                             std::string_view start_dir);

// Whether `text` holds a control character (below 32, or 127). In a batch file a line feed or
// a carriage return starts another command and Ctrl-Z ends the file, so none may come from a
// value.
[[nodiscard]] bool HoldsControlCharacter(std::string_view text);

// Whether the values that the script of the settings' mode ("Q": QB, any other: QBX) would
// carry (the command line, the start drive and the start directory) are free of control
// characters.
[[nodiscard]] bool ScriptValuesArePrintable(const LaunchSettings& settings,
                                            std::string_view start_drive,
                                            std::string_view start_dir);

// Whether `text` holds "<", ">" or "|". DOS's shell would take any of them as a redirection or a
// pipe of the command line and write or read a file the user never named, so none may come from
// a setting.
[[nodiscard]] bool HoldsRedirection(std::string_view text);

// Whether the command line that the script of the settings' mode would carry is free of "<",
// ">" and "|".
[[nodiscard]] bool ScriptCommandLineIsPlain(const LaunchSettings& settings);

// Writes "QBBAT.BAT" / "QBXBAT.BAT" (or the existing entry whose name differs only in case) in
// the current directory with the script of the settings: as a new file beside it, renamed over
// the entry, whatever that entry is. Nothing is written when a value holds a control
// character, or the command line "<", ">" or "|". On failure `error` names the file and the reason,
// and the entry is as it was.
[[nodiscard]] bool WriteQbScript(const LaunchSettings& settings,
                                 std::string_view start_drive,
                                 std::string_view start_dir,
                                 std::string& error);
[[nodiscard]] bool WriteQbxScript(const LaunchSettings& settings,
                                  std::string_view start_drive,
                                  std::string_view start_dir,
                                  std::string& error);

}  // namespace tova
