/*
 * Writes seven attributes, each background * 16 + foreground: 0x5F is 5 and 15.
 */
#include "ui/screen_colors.h"

namespace tova {

void SetPickerColors(DisplayConfig& config) {
  config.colour1 = 0x5F;
  config.MenuFrameColor = 0x5F;
  config.MenuItemColor = 0x5F;
  config.colour4 = 0x5F;
  config.MenuBarColor = 0x70;
  config.colour6 = 0x70;
  config.colour7 = 0x5F;
}

}  // namespace tova
