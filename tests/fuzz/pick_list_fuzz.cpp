// Random lists (sizes, entries with and without three trailing blanks, pre-marked entries and
// limits) and key and mouse streams into two pick lists in a row, within the limits their
// callers keep. No more entries are marked than the limit allows, the marked numbers come back
// in increasing order, every entry comes back as its text without the marks, and the screen is
// as it was before each list.
#include <algorithm>
#include <string>
#include <vector>

#include "event_script.h"
#include "fuzz_support.h"
#include "platform/console/console.h"
#include "platform/console/headless_backend.h"
#include "ui/display_config.h"
#include "ui/pick_list.h"
#include "ui/vert_menu.h"

namespace tova::fuzz {
namespace {

std::string RightTrimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool EndsInThreeBlanks(const std::string& text) {
  return text.size() >= 3 && text.ends_with("   ");
}

// What an entry comes back as: the text without trailing blanks; an unmarked entry that had
// three trailing blanks keeps the bar that stood before its mark column.
std::string Returned(const std::string& entry, bool marked) {
  if (EndsInThreeBlanks(entry) && !marked) {
    return entry.substr(0, entry.size() - 2) + '\xB3';
  }
  return RightTrimmed(entry);
}

void RunOneList(InputReader& in, PickList& pick_list, Console& console, HeadlessBackend& backend) {
  const int row = in.Int(1, 19);
  const int col = in.Int(1, 60);
  const int longest = kScreenCols - 5 - col - 2;
  const int n = in.Int(1, 80);
  std::vector<std::string> items(1);
  for (int i = 1; i <= n; ++i) {
    std::string entry = in.Text(static_cast<std::size_t>(in.Int(1, longest)));
    if (in.Byte() % 4 == 0 && entry.size() + 3 <= static_cast<std::size_t>(longest)) {
      entry += "   ";
    }
    // A leading 196 makes a separator, which may be neither the first entry nor the last.
    if ((i == 1 || i == n) && entry[0] == '\xC4') {
      entry[0] = 'x';
    }
    items.push_back(entry);
  }
  const std::vector<std::string> given = items;
  const int limit = in.Int(0, n + 1);
  std::vector<int> picked(static_cast<std::size_t>(limit) + 1, -7);
  for (int i = 1, k = 1; i <= n && k <= limit; ++i) {
    if (in.Byte() % 3 == 0) {
      picked[static_cast<std::size_t>(k++)] = i;
    }
  }
  const std::vector<int> picked_given = picked;

  FillSentinel(console);
  const VideoMemory before = console.Video();
  ScriptEvents(in, backend, 150, key::kEsc);
  console.SetCursor(row, col, 0);
  DisplayConfig config;
  config.MenuFrameColor = 95;
  config.MenuItemColor = 95;
  config.MenuBarColor = 112;
  int count = -1;
  pick_list.Run(items, picked, count, config);

  FUZZ_CHECK(count >= 0 && count <= limit,
             std::to_string(count) + " entries marked with a limit of " + std::to_string(limit));
  std::vector<bool> marked(static_cast<std::size_t>(n) + 1, false);
  for (int k = 1; k <= count; ++k) {
    const int item = picked[static_cast<std::size_t>(k)];
    FUZZ_CHECK(item >= 1 && item <= n, "a marked number " + std::to_string(item));
    FUZZ_CHECK(k == 1 || item > picked[static_cast<std::size_t>(k) - 1],
               "marked numbers not in increasing order");
    marked[static_cast<std::size_t>(item)] = true;
  }
  for (int k = count + 1; k <= limit; ++k) {
    FUZZ_CHECK(picked[static_cast<std::size_t>(k)] == picked_given[static_cast<std::size_t>(k)],
               "a number past the marked ones changed");
  }
  FUZZ_CHECK(items.size() == given.size(), "the list changed its size");
  for (int i = 1; i <= n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    FUZZ_CHECK(items[k] == Returned(given[k], marked[k]),
               "entry " + std::to_string(i) + " came back as \"" + items[k] + "\"");
  }
  FUZZ_CHECK(
      pick_list.CurrentItem() >= 1 && pick_list.CurrentItem() <= n,
      "the current item " + std::to_string(pick_list.CurrentItem()) + " of " + std::to_string(n));
  FUZZ_CHECK(console.Video().cells == before.cells,
             "the list left cells changed at " +
                 DifferenceOutside(console.Video(), before, {0, 0, -1, -1}));
}

}  // namespace
}  // namespace tova::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tova;
  using namespace tova::fuzz;
  InputReader in(data, size);
  HeadlessBackend backend;
  backend.SetHasMouse(in.Bool());
  backend.SetIdlePollLimitMs(5000);
  Console console(backend);
  VertMenu menu(console, 500);
  PickList pick_list(menu);
  // The second list opens where the first closed, or on item 1 when that is past its end.
  RunOneList(in, pick_list, console, backend);
  RunOneList(in, pick_list, console, backend);
  return 0;
}
