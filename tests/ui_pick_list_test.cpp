#include "ui/pick_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "platform/console/headless_backend.h"
#include "ui/vert_menu.h"

namespace tova {
namespace {

constexpr char kMark = '\xFB';

class PickListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_.MenuFrameColor = 95;
    config_.MenuItemColor = 95;
    config_.MenuBarColor = 112;
    before_ = console_.Video();
  }

  // Runs the list at (3, 10) with the keys scripted so far, then Esc.
  void Run(std::vector<std::string>& items, std::vector<int>& picked) {
    backend_.Key(key::kEsc);
    console_.SetCursor(3, 10, 0);
    list_.Run(items, picked, count_, config_);
  }
  // The menu's text row `k` as it was shown when delivery `i` was read.
  std::string ShownRow(std::size_t i, int k, int length) const {
    const VideoMemory& screen = backend_.Deliveries().at(i).shown.screen;
    std::string text;
    for (int c = 0; c < length; ++c) {
      text += static_cast<char>(CellChar(screen.At(3 + k, 12 + c)));
    }
    return text;
  }

  HeadlessBackend backend_;
  Console console_{backend_};
  VertMenu menu_{console_, 500};
  PickList list_{menu_};
  DisplayConfig config_;
  VideoMemory before_;
  int count_ = -1;
};

TEST_F(PickListTest, PaddedEntriesShowABarAndTheMarkInTheirLastTwoColumns) {
  // Names padded to 15 with at least three trailing blanks, as the pickers make them.
  std::vector<std::string> items = {"", "GAME.BAS       ", "MAIN.BAS       ", "X.BAS          "};
  std::vector<int> picked = {0, 2, 0};
  Run(items, picked);
  // Width 15: the 15 characters of the entry and one blank column before the right border.
  EXPECT_EQ(ShownRow(0, 1, 16), "GAME.BAS     \xB3  ");
  EXPECT_EQ(ShownRow(0, 2, 16), "MAIN.BAS     \xB3\xFB ");
  EXPECT_EQ(CellChar(backend_.Deliveries()[0].shown.screen.At(4, 28)), 186);
  EXPECT_EQ(count_, 1);
  EXPECT_EQ(picked, (std::vector<int>{0, 2, 0}));
  // On return: the marked one is the bare name; the others keep their bar as the last character.
  EXPECT_EQ(items,
            (std::vector<std::string>{"", "GAME.BAS     \xB3", "MAIN.BAS", "X.BAS        \xB3"}));
  EXPECT_EQ(console_.Video().cells, before_.cells);
}

TEST_F(PickListTest, OtherEntriesAreTrimmedAndGetABlankAndTheMarkColumn) {
  std::vector<std::string> items = {"", "ABCDE", "AB  ", "LONGER NAME"};
  std::vector<int> picked = {0, 0};
  backend_.Key(' ');
  Run(items, picked);
  EXPECT_EQ(ShownRow(0, 1, 13), "ABCDE        ");
  EXPECT_EQ(ShownRow(0, 2, 13), "AB           ");
  EXPECT_EQ(ShownRow(1, 1, 13), "ABCDE \xFB      ") << "Space marked the first entry";
  EXPECT_EQ(count_, 1);
  EXPECT_EQ(picked[1], 1);
  EXPECT_EQ(items, (std::vector<std::string>{"", "ABCDE", "AB", "LONGER NAME"}));
}

TEST_F(PickListTest, EnterTogglesWithoutEndingAndMarksTwoAndFiveOfSix) {
  std::vector<std::string> items = {"", "one", "two", "three", "four", "five", "six"};
  std::vector<int> picked = {0, 0, 0, 0, 0, 0, 0};
  // Mark 2, 3 and 5, then unmark 3.
  backend_.Key(key::kDown).Key(key::kEnter).Key(key::kDown).Key(key::kEnter);
  backend_.Key(key::kDown).Key(key::kDown).Key(key::kEnter).Key(key::kUp).Key(key::kUp);
  backend_.Key(key::kEnter);
  Run(items, picked);
  EXPECT_EQ(ShownRow(2, 2, 5), "two \xFB");
  EXPECT_EQ(ShownRow(10, 5, 6), "five \xFB") << "the list stayed after each Enter";
  EXPECT_EQ(ShownRow(10, 3, 7), "three  ");
  EXPECT_EQ(count_, 2);
  EXPECT_EQ(picked, (std::vector<int>{0, 2, 5, 0, 0, 0, 0}));
  EXPECT_EQ(items, (std::vector<std::string>{"", "one", "two", "three", "four", "five", "six"}));
  EXPECT_EQ(console_.Video().cells, before_.cells);
}

TEST_F(PickListTest, LimitOfOneRefusesASecondMarkUntilTheFirstIsUndone) {
  std::vector<std::string> items = {"", "A", "B", "C"};
  std::vector<int> picked = {0, 0};
  backend_.Key(key::kEnter).Key(key::kDown).Key(key::kEnter);  // second refused
  backend_.Key(key::kUp).Key(key::kEnter).Key(key::kDown).Key(key::kEnter);
  Run(items, picked);
  EXPECT_EQ(ShownRow(3, 2, 3), "B  ") << "the refused mark";
  EXPECT_EQ(backend_.TuneCount(), 0) << "a refused mark makes no sound";
  EXPECT_EQ(count_, 1);
  EXPECT_EQ(picked, (std::vector<int>{0, 2}));
}

TEST_F(PickListTest, NothingMarkedLeavesPickedAlone) {
  std::vector<std::string> items = {"", "A", "B"};
  std::vector<int> picked = {0, 7, 9};
  Run(items, picked);
  EXPECT_EQ(count_, 0);
  EXPECT_EQ(picked, (std::vector<int>{0, 7, 9}));
}

TEST_F(PickListTest, PreMarkedNumbersMustComeInIncreasingOrder) {
  std::vector<std::string> items = {"", "A", "B", "C", "D"};
  std::vector<int> picked = {0, 3, 1, 4};  // 1 after 3 is not matched, nor anything after it
  Run(items, picked);
  EXPECT_EQ(count_, 1);
  EXPECT_EQ(picked, (std::vector<int>{0, 3, 1, 4}));
}

TEST_F(PickListTest, TheCurrentItemIsKeptForTheNextListWhenItFits) {
  std::vector<std::string> ten = {"", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  std::vector<int> picked = {0, 0};
  EXPECT_EQ(list_.CurrentItem(), 1);
  for (int i = 0; i < 6; ++i) {
    backend_.Key(key::kDown);
  }
  Run(ten, picked);
  EXPECT_EQ(list_.CurrentItem(), 7);

  std::vector<std::string> eight = {"", "1", "2", "3", "4", "5", "6", "7", "8"};
  backend_.Key(key::kEnter);
  Run(eight, picked);
  EXPECT_EQ(picked[1], 7) << "a second list opens on item 7";

  std::vector<std::string> three = {"", "x", "y", "z"};
  backend_.Key(key::kEnter);
  Run(three, picked);
  EXPECT_EQ(picked[1], 1) << "item 7 is beyond a list of three: item 1";
  EXPECT_EQ(list_.CurrentItem(), 1);
}

TEST_F(PickListTest, DoubleClickTogglesAndTheRightButtonEnds) {
  std::vector<std::string> items = {"", "A", "B", "C"};
  std::vector<int> picked = {0, 0, 0};
  // Item 2 is on row 5; its text starts in column 12.
  backend_.Mouse(5, 14, 1).Mouse(5, 14, 0, 40).Mouse(5, 14, 1, 40).Mouse(5, 14, 0, 40);
  backend_.Mouse(5, 14, 2, 40);
  console_.SetCursor(3, 10, 0);
  list_.Run(items, picked, count_, config_);
  EXPECT_EQ(count_, 1);
  EXPECT_EQ(picked[1], 2);
  EXPECT_EQ(console_.Video().cells, before_.cells);
}

// A right click held as a person holds it (about 150 ms) ends the first list; the next list
// opens while the button is still down, and that held button is no press there until it has been
// released: the list stays, a double click marks, and a new right click ends it.
TEST_F(PickListTest, ARightButtonHeldFromTheListBeforeDoesNotEndTheNext) {
  std::vector<std::string> drives = {"", "A:", "B:", "C:"};
  std::vector<std::string> dirs = {"", "\\", "\\GAMES", "\\QB45", "\\WORK"};
  std::vector<int> picked = {0, 0};
  backend_.Mouse(5, 14, 2).Mouse(5, 14, 0, 150);
  // Item 3 of the second list is on row 6.
  backend_.Mouse(6, 14, 1, 200).Mouse(6, 14, 0, 40).Mouse(6, 14, 1, 40).Mouse(6, 14, 0, 40);
  backend_.Mouse(6, 14, 2, 400).Mouse(6, 14, 0, 150);
  console_.SetCursor(3, 10, 0);
  list_.Run(drives, picked, count_, config_);
  EXPECT_EQ(count_, 0);
  EXPECT_EQ(backend_.Deliveries().size(), 1u) << "the press ended the first list";

  const std::int64_t opened_ms = backend_.NowMs();
  console_.SetCursor(3, 10, 0);
  list_.Run(dirs, picked, count_, config_);
  EXPECT_EQ(count_, 1) << "the second list stayed for the double click";
  EXPECT_EQ(picked[1], 3);
  EXPECT_GE(backend_.NowMs() - opened_ms, 150 + 200 + 120 + 400);
  EXPECT_EQ(backend_.PendingEvents(), 1u) << "the new right press ended it";
  EXPECT_EQ(console_.Video().cells, before_.cells);
}

}  // namespace
}  // namespace tova
