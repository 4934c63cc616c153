/*
 * Runs a marking list on top of the polled menu, keeping each mark in the last character of the
 * item's own text. Entries are first put into a display form ending in a mark column, key presses
 * then toggle that column, and after Esc the marks are read back into the picked numbers and
 * blanked.
 */
#include "ui/pick_list.h"

#include <algorithm>
#include <cstddef>

#include "platform/host/string_helpers.h"

namespace tova {
namespace {

constexpr char kMark = '\xFB';
constexpr char kBar = '\xB3';

bool EndsInThreeSpaces(const std::string& text) {
  return text.size() >= 3 && text.compare(text.size() - 3, 3, "   ") == 0;
}

}  // namespace

void PickList::Run(std::vector<std::string>& items,
                   std::vector<int>& picked,
                   int& count,
                   const DisplayConfig& config) {
  const int limit = picked.empty() ? 0 : static_cast<int>(picked.size()) - 1;
  count = 0;
  int width = 0;
  // Display form: the name, a bar or a space, and the mark column.
  std::size_t listed = 1;
  for (; listed < items.size() && !items[listed].empty(); ++listed) {
    std::string& item = items[listed];
    // Both forms end in a blank, the empty mark column: "AB" becomes "AB" and two blanks, while
    // "AB" with three blanks keeps its length and gets a bar before the last.
    if (!EndsInThreeSpaces(item)) {
      item.resize(WithoutTrailingBlanks(item).size());
      item += "  ";
    } else {
      item[item.size() - 2] = kBar;
    }
    width = std::max(width, static_cast<int>(item.size()));
    // The count doubles as the read position in picked, so a number out of increasing order would
    // block those after it.
    if (count < limit && picked[static_cast<std::size_t>(count) + 1] == static_cast<int>(listed)) {
      item.back() = kMark;
      ++count;
    }
  }

  Console& console = menu_.Screen();
  int choice = current_item_;
  int max_row = 0;
  std::string key;
  int action = menu_action::kOpen;
  for (;;) {
    menu_.Run(items, choice, width, max_row, key, action, config);
    if (key == "\r" || key == " ") {
      const auto k = static_cast<std::size_t>(choice);
      // The menu also shows entries past an empty one; these have no mark column.
      if (k < listed) {
        std::string& item = items[k];
        if (item.back() == ' ') {
          // At the limit a further mark is ignored.
          if (count < limit) {
            item.back() = kMark;
            ++count;
          }
        } else {
          item.back() = ' ';
          --count;
        }
      }
      // Shows the changed mark; after Enter the action is kEnded, which would open the menu again.
      action = menu_action::kRedraw;
      console.SetCursor(-1, -1, 0);
    } else if (key == "\x1b") {
      break;
    }
  }
  int close = menu_action::kClose;
  menu_.Run(items, choice, width, max_row, key, close, config);
  current_item_ = choice;

  // Only the entries formatted above carry a mark; past the first empty one nothing was changed.
  count = 0;
  for (std::size_t i = 1; i < listed; ++i) {
    std::string& item = items[i];
    if (item.back() != ' ') {
      ++count;
      picked[static_cast<std::size_t>(count)] = static_cast<int>(i);
      item.replace(item.size() - 2, 2, "  ");
    }
    item.resize(WithoutTrailingBlanks(item).size());
  }
}

}  // namespace tova
