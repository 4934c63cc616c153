/*
 * Finishes a run after the key loop: clears the screen, then either writes the launch script and
 * queues its command, or deletes old scripts. RemoveLeftOverScripts tries both names even when the
 * first fails, and joins the reasons with "; ".
 */
#include "core/exit_road.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/launch_script.h"
#include "platform/host/host_file.h"

namespace tova {

bool RemoveLeftOverScripts(std::string& error) {
  error.clear();
  for (std::string_view name : {kQbScriptName, kQbxScriptName}) {
    std::string spelling;
    if (!RemoveInEveryCase(name, spelling)) {
      // Saved first, because the string work below may change errno.
      const int error_number = errno;
      if (!error.empty()) {
        error += "; ";
      }
      error += "cannot delete " + spelling + ": " + std::strerror(error_number);
    }
  }
  return error.empty();
}

bool TakeExitRoad(Launcher& launcher, ExitRoad& road, std::string& error) {
  launcher.console.ClearScreen();
  launcher.console.Refresh();
  if (launcher.LoopState != kLaunch) {
    road = ExitRoad::kEnd;
    return RemoveLeftOverScripts(error);
  }
  road = ExitRoad::kHandOver;
  const bool qb = launcher.settings.ModeFlag[0] == 'Q';
  const bool written =
      qb ? WriteQbScript(launcher.settings, launcher.StartDrive, launcher.StartDir, error)
         : WriteQbxScript(launcher.settings, launcher.StartDrive, launcher.StartDir, error);
  if (!written) {
    return false;
  }
  // Reached only with the script written; otherwise the command could run an old one.
  launcher.console.StuffKeystrokes(std::string(qb ? kQbScriptCommand : kQbxScriptCommand) + "\r");
  return true;
}

}  // namespace tova
