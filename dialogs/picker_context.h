// What the pickers share: the platform, the window stack, the one pick list of the run with the
// colour record it hands to the menu, the screen colours, the host that shows the launcher's
// messages, and the drive letter last picked. The launcher owns all of them for the whole run.
#pragma once

#include <string>

#include "dialogs/picker_host.h"
#include "platform/console/console.h"
#include "platform/dos_view/disk.h"
#include "ui/display_config.h"
#include "ui/pick_list.h"
#include "ui/screen_colors.h"
#include "ui/window.h"

namespace tova {

struct PickerContext {
  Console& console;
  Disk& disk;
  Window& window;
  PickList& pick_list;
  DisplayConfig& display_config;
  const ScreenColors& colors;
  PickerHost& host;
  // The upper-case letter of the drive last marked in the drive picker; empty until the first
  // is marked, and never cleared.
  std::string& PickedDrive;
};

}  // namespace tova
