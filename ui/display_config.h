// DisplayConfig: the nine 16-bit colour and display settings that a pick list hands on to the
// scrolling menu. The menu reads only MenuFrameColor, MenuItemColor and MenuBarColor; the
// launcher fills the record at start-up and its pickers set the three menu colours before
// every list.
#pragma once

#include <cstdint>

namespace tova {

struct DisplayConfig {
  std::int16_t display_type = 0;
  std::int16_t colour1 = 0;
  // Attribute of the menu frame and its scroll bar.
  std::int16_t MenuFrameColor = 0;
  // Attribute of an ordinary menu line.
  std::int16_t MenuItemColor = 0;
  std::int16_t colour4 = 0;
  // Attribute of the highlighted line.
  std::int16_t MenuBarColor = 0;
  std::int16_t colour6 = 0;
  std::int16_t colour7 = 0;
  std::int16_t cursor_scan_line = 0;
};

}  // namespace tova
