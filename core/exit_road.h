// What follows the key loop. After F7 the launch script of the settings' mode is written and its
// command stuffed into the keyboard buffer, for the command interpreter to run once the launcher
// has ended; after F10 the scripts that launches left behind are removed. Both work in the
// current directory, which is the launcher's own whenever the key loop has ended.
#pragma once

#include <string>

#include "core/launcher.h"

namespace tova {

// Where the run goes once the launcher has ended.
enum class ExitRoad {
  // The command interpreter reads the stuffed keystrokes and runs the script.
  kHandOver,
  // The process ends.
  kEnd,
};

// Removes "QBBAT.BAT" and "QBXBAT.BAT" from the current directory in every spelling of their
// letters' case (DOS names them all alike), by name, without listing the directory. False, with
// `error` naming each file that could not be removed and why.
[[nodiscard]] bool RemoveLeftOverScripts(std::string& error);

// Clears the screen and takes the road that `launcher.LoopState` names: kLaunch writes the script
// and stuffs its command (kHandOver), anything else removes the scripts (kEnd). False, with
// `error` naming the file and the reason, when the script cannot be written or a script cannot
// be removed; nothing is stuffed then.
[[nodiscard]] bool TakeExitRoad(Launcher& launcher, ExitRoad& road, std::string& error);

}  // namespace tova
