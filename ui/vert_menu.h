// VERTMENU: a framed vertical menu over a list of strings, drawn where the text cursor stands,
// with a highlight bar, a drop shadow and, when the list is taller than the room below the
// cursor, a scroll bar with arrows and a thumb. Driven by the keyboard and the mouse, either
// modally (one call runs until Enter or Esc) or by polling (each call handles at most one key and
// one mouse reading). One menu is open at a time; its state lives here between calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "ui/display_config.h"

namespace tova {

// MenuAction codes.
namespace menu_action {
inline constexpr int kModal = 0;   // open, run until Enter or Esc, close
inline constexpr int kOpen = 1;    // open, then one poll
inline constexpr int kRedraw = 2;  // redraw the visible items and the bar, then one poll
inline constexpr int kPoll = 3;    // one poll
inline constexpr int kEnded = 4;   // returned: Enter or Esc ended a polling call
inline constexpr int kClose = 5;   // put back the covered screen area
}  // namespace menu_action

class VertMenu {
 public:
  // `dos_version` is DosVersionNumber(): on screens of more than 43 rows it decides the mouse
  // cell height.
  VertMenu(Console& console, int dos_version);

  VertMenu(const VertMenu&) = delete;
  VertMenu& operator=(const VertMenu&) = delete;

  // items[0] is unused; items 1..N are shown, N being the last non-empty one. `key` receives
  // "" (nothing), one character, or character 0 followed by a scan code.
  void Run(std::vector<std::string>& items,
           int& choice,
           int width,
           int& max_row,
           std::string& key,
           int& action,
           const DisplayConfig& config);

  bool IsOpen() const;
};

}  // namespace tova
