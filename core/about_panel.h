// The About panel that F1 shows over either parameter screen: the long name, the version and
// the credits, until any key.
#pragma once

#include "platform/console/console.h"
#include "ui/window.h"

namespace tova {

// Opens the panel, waits for one key of any kind (which is used up) and closes it again.
void ShowAbout(Window& window, Console& console);

}  // namespace tova
