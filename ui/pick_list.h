// PICKLIST: a list of strings in the scrolling menu, where Space or Enter marks and unmarks the
// highlighted entry with a check mark, up to a limit, and Esc ends. The highlighted item number
// is kept from one list to the next, also between different callers.
#pragma once

#include <string>
#include <vector>

#include "ui/display_config.h"
#include "ui/vert_menu.h"

namespace tova {

class PickList {
 public:
  explicit PickList(VertMenu& menu) : menu_(menu) {}

  // items[0] and picked[0] are unused. The list is items 1 up to the one before the first empty
  // entry; picked.size() - 1 is the most entries that may be marked (M). On entry, picked holds
  // the item numbers to show marked, in increasing order; on return picked[1..count] holds the
  // marked item numbers and every entry is trimmed of its trailing blanks and marks.
  void Run(std::vector<std::string>& items,
           std::vector<int>& picked,
           int& count,
           const DisplayConfig& config);

  // The menu's current item number where the last list closed (1 before the first).
  int CurrentItem() const { return current_item_; }

 private:
  VertMenu& menu_;
  int current_item_ = 1;
};

}  // namespace tova
