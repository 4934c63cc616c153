// Random lists, placements and key and mouse streams into the scrolling menu, modal or polled
// (with redraws of changed items), within the limits its callers keep. The menu never writes
// outside the area it saves, its geometry and choice stay within their bounds, and closing puts
// back every cell it covered.
#include <string>
#include <vector>

#include "event_script.h"
#include "fuzz_support.h"
#include "platform/console/console.h"
#include "platform/console/headless_backend.h"
#include "ui/display_config.h"
#include "ui/vert_menu.h"

namespace tova::fuzz {
namespace {

constexpr char kSeparator = '\xC4';

struct Placement {
  int row = 1;
  int col = 1;
  int width = 1;
  int max_row = 0;  // as given
  int n = 1;
};

std::string RandomItem(InputReader& in, int width, bool end_of_list) {
  const std::uint8_t kind = in.Byte();
  if (!end_of_list && kind % 16 == 0) {
    return "-";
  }
  if (!end_of_list && kind % 16 == 1) {
    return std::string(1, kSeparator) + in.Text(static_cast<std::size_t>(in.Int(0, width)));
  }
  if (!end_of_list && kind % 16 == 2) {
    return "";  // a blank row
  }
  // Now and then one or two characters longer than the width: the menu cuts it.
  std::string item = in.Text(static_cast<std::size_t>(in.Int(1, width + 2)));
  if (item[0] == kSeparator || item == "-") {
    item[0] = 'x';
  }
  return item;
}

void CheckGeometry(const VertMenu& menu, const Placement& p, int choice) {
  const VertMenu::Geometry g = menu.CurrentGeometry();
  const int max_row = p.max_row == 0 || p.max_row > kScreenRows - 1 ? kScreenRows - 1 : p.max_row;
  FUZZ_CHECK(g.first_row == p.row + 1 && g.left == p.col && g.items == p.n,
             "the menu is at row " + std::to_string(g.first_row) + ", column " +
                 std::to_string(g.left) + " with " + std::to_string(g.items) +
                 " items; the cursor was at row " + std::to_string(p.row) + ", column " +
                 std::to_string(p.col) + " with " + std::to_string(p.n));
  FUZZ_CHECK(g.right == p.col + p.width + 3, "the right border is not at L + W + 3");
  FUZZ_CHECK(g.scroll_bar == (g.first_row + p.n - 1 >= max_row), "scroll bar where none belongs");
  FUZZ_CHECK(g.last_row == (g.scroll_bar ? max_row - 1 : g.first_row + p.n - 1),
             "the last visible row is " + std::to_string(g.last_row));
  const int visible = g.last_row - g.first_row + 1;
  FUZZ_CHECK(g.top >= 0 && g.top <= p.n - visible, "the window of items is out of the list");
  FUZZ_CHECK(choice >= 1 && choice <= p.n,
             "choice " + std::to_string(choice) + " of " + std::to_string(p.n));
  FUZZ_CHECK(g.bar_row == 0 || (g.bar_row >= g.first_row && g.bar_row <= g.last_row),
             "the bar is off the items");
  FUZZ_CHECK(
      !g.scroll_bar || g.thumb_row == 0 || (g.thumb_row > g.first_row && g.thumb_row < g.last_row),
      "the thumb is off the track");
}

void CheckKey(const std::string& key) {
  FUZZ_CHECK(key.size() <= 1 || (key.size() == 2 && key[0] == '\0'),
             "a key of " + std::to_string(key.size()) + " characters");
}

}  // namespace
}  // namespace tova::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tova;
  using namespace tova::fuzz;
  InputReader in(data, size);
  Placement p;
  p.width = in.Int(1, 60);
  p.col = in.Int(1, kScreenCols - p.width - 5);
  p.max_row = in.Bool() ? 0 : in.Int(1, 30);
  const int max_row = p.max_row == 0 || p.max_row > kScreenRows - 1 ? kScreenRows - 1 : p.max_row;
  p.n = in.Int(1, 120);
  p.row = in.Int(1, max_row - 2);
  // With a scroll bar at least four rows show.
  if (p.row + p.n >= max_row && max_row - p.row - 1 < 4) {
    return 0;
  }
  std::vector<std::string> items(1);
  for (int i = 1; i <= p.n; ++i) {
    items.push_back(RandomItem(in, p.width, i == 1 || i == p.n));
  }
  const bool modal = in.Bool();
  int choice = in.Int(1, p.n);
  while (items[static_cast<std::size_t>(choice)].starts_with(kSeparator) ||
         items[static_cast<std::size_t>(choice)] == "-") {
    --choice;  // the first item is none
  }

  HeadlessBackend backend;
  backend.SetHasMouse(in.Bool());
  backend.SetIdlePollLimitMs(5000);
  Console console(backend);
  FillSentinel(console);
  const VideoMemory before = console.Video();
  DisplayConfig config;
  config.MenuFrameColor = 95;
  config.MenuItemColor = 95;
  config.MenuBarColor = 112;
  VertMenu menu(console, 500);
  std::string key;
  int max_row_arg = p.max_row;
  console.SetCursor(p.row, p.col, 0);

  if (modal) {
    ScriptEvents(in, backend, 200, key::kEsc);
    int action = menu_action::kModal;
    menu.Run(items, choice, p.width, max_row_arg, key, action, config);
    CheckKey(key);
    FUZZ_CHECK(!menu.IsOpen(), "a modal menu is still open");
    FUZZ_CHECK(console.Video().cells == before.cells,
               "the modal menu left cells changed at " +
                   DifferenceOutside(console.Video(), before, {0, 0, -1, -1}));
    return 0;
  }

  const int calls = in.Int(1, 200);
  ScriptEvents(in, backend, calls, key::kEsc);
  int action = menu_action::kOpen;
  for (int call = 0; call < calls + 1; ++call) {
    menu.Run(items, choice, p.width, max_row_arg, key, action, config);
    CheckKey(key);
    FUZZ_CHECK(menu.IsOpen(), "a polled menu closed by itself");
    CheckGeometry(menu, p, choice);
    const VertMenu::Geometry g = menu.CurrentGeometry();
    const std::string stray = DifferenceOutside(
        console.Video(), before, {g.first_row - 1, g.left, g.last_row + 2, g.right + 2});
    FUZZ_CHECK(stray.empty(), "the menu wrote outside its area at " + stray);
    if (action == menu_action::kEnded) {
      // Given back, the ended action would open a second menu over the first at the bar, whose
      // close shows the first menu again; the pick list never does that.
      break;
    }
    if (!key.empty() && in.Bool()) {
      // The caller changes an item, as the pick list does with its marks, and asks for a redraw.
      const int changed = in.Int(1, p.n);
      std::string& item = items[static_cast<std::size_t>(changed)];
      if (!item.empty() && !item.starts_with(kSeparator) && item != "-") {
        item = RandomItem(in, p.width, true);
      }
      action = menu_action::kRedraw;
    }
  }
  int close = menu_action::kClose;
  menu.Run(items, choice, p.width, max_row_arg, key, close, config);
  FUZZ_CHECK(!menu.IsOpen(), "the menu is still open after closing");
  FUZZ_CHECK(console.Video().cells == before.cells,
             "closing left cells changed at " +
                 DifferenceOutside(console.Video(), before, {0, 0, -1, -1}));
  return 0;
}
