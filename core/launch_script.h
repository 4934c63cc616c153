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

// Why the script named `file_name` cannot hold these lines ("Cannot write NAME: reason"), or ""
// when it can: a line break inside a line would run the rest of it as a command of its own, and
// an end-of-file mark would end the script before it leads back to the launcher. Only a damaged
// record or a host directory's name can hold one.
std::string ScriptRefusal(std::string_view file_name,
                          std::string_view command_line,
                          std::string_view start_drive,
                          std::string_view start_dir);

// Create or overwrite "QBBAT.BAT" / "QBXBAT.BAT" in the current directory with the script of
// the settings, and close it. On failure `error` names the file and the reason; the file may
// then be incomplete and must not be run. Lines that ScriptRefusal refuses are refused before
// anything is written.
bool WriteQbScript(const LaunchSettings& settings,
                   std::string_view start_drive,
                   std::string_view start_dir,
                   std::string& error);
bool WriteQbxScript(const LaunchSettings& settings,
                    std::string_view start_drive,
                    std::string_view start_dir,
                    std::string& error);

}  // namespace tova
