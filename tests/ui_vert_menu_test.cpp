/*
 * Drives a VertMenu through a headless backend and checks the resulting screen cell by cell. The
 * fixture keeps a copy of the filled screen in before_ and passes its members by reference to Run,
 * so choice_, key_ and action_ carry state from one call to the next. Tests open the menu, queue
 * input, poll, and compare the returned values and the geometry with what is drawn. With the usual
 * cursor at row 5, column 30, item 1 stands on row 6 and its text starts in column 32.
 */
#include "ui/vert_menu.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "platform/console/headless_backend.h"
#include "tests/support/screen.h"

namespace tova {
namespace {

using testing_support::FillWithSentinels;
using testing_support::Sentinel;

constexpr int kFrame = 95;  // bright white on magenta, as the pickers set it
constexpr int kBar = 112;   // black on light grey
constexpr int kScroll = 117;
constexpr int kShadow = 8;

// items[0] unused; "Item 1" .. "Item n".
std::vector<std::string> Numbered(int n) {
  std::vector<std::string> items(1);
  for (int i = 1; i <= n; ++i) {
    items.push_back("Item " + std::to_string(i));
  }
  return items;
}

// Special keys have negative codes and come back as two characters, a NUL and the positive code.
// The braces build the string from a list of characters, so the leading NUL is kept, where a C
// string would end at once.
std::string Scan(int key_code) {
  return std::string{'\0', static_cast<char>(-key_code)};
}

// ClockTicks of a virtual millisecond count.
std::int64_t Ticks(std::int64_t ms) {
  // The factor is 18.2 ticks a second, and the integer division drops the fraction: 549 ms gives 9
  // ticks and 550 ms gives 10.
  return ms * 182 / 10000;
}

class VertMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillWithSentinels(console_);
    // The copy has to come after the fill and before a menu opens, because later screens are
    // compared with it, both for cells left alone and for cells restored on closing.
    before_ = console_.Video();
    config_.MenuFrameColor = kFrame;
    config_.MenuItemColor = kFrame;
    config_.MenuBarColor = kBar;
  }

  // Opens the menu in the polling way at (row, col) with width 12 and maxRow 0.
  void Open(int n, int choice = 1, int row = 5, int col = 30) {
    items_ = Numbered(n);
    OpenItems(choice, row, col);
  }
  void OpenItems(int choice = 1, int row = 5, int col = 30) {
    // The frame's top left corner goes to the cursor, so the cursor must be set before Run.
    // Opening leaves action_ at kPoll, which lets Poll follow directly. max_row_ goes in as it
    // stands: a test sets it before this call, and Run writes back the row it settled on.
    console_.SetCursor(row, col);
    choice_ = choice;
    action_ = menu_action::kOpen;
    menu_.Run(items_, choice_, width_, max_row_, key_, action_, config_);
  }
  // One polling call with the current action.
  std::string Poll() {
    menu_.Run(items_, choice_, width_, max_row_, key_, action_, config_);
    return key_;
  }
  // Polls until the script has been read, and returns the non-empty keys.
  std::vector<std::string> PollAll() {
    std::vector<std::string> keys;
    while (backend_.PendingEvents() > 0) {
      const std::string k = Poll();
      if (!k.empty()) {
        keys.push_back(k);
      }
      // Going back to kPoll keeps the rest of the script in the same menu. Left at kEnded, the
      // next call would open a second menu over the first.
      if (action_ == menu_action::kEnded) {
        action_ = menu_action::kPoll;
      }
    }
    return keys;
  }
  void Key(int code) {
    backend_.Key(code);
    Poll();
  }
  void Close() {
    // A local action keeps action_ as the last poll left it.
    int close = menu_action::kClose;
    menu_.Run(items_, choice_, width_, max_row_, key_, close, config_);
  }

  const VideoMemory& video() const { return console_.Video(); }
  Cell At(int row, int col) const { return video().At(row, col); }
  std::string Text(int row, int col, int length) const {
    std::string text;
    for (int i = 0; i < length; ++i) {
      text += static_cast<char>(CellChar(At(row, col + i)));
    }
    return text;
  }
  // Row of the bar: the one row of items whose text columns are in the bar's colour.
  int BarRow() const {
    const auto g = menu_.CurrentGeometry();
    int found = 0;
    for (int row = g.first_row; row <= g.last_row; ++row) {
      // One column is enough to tell the bar, since it colours the row from border to border. Rows
      // count from 1, so a result of 0 means that no bar was found.
      if (CellAttr(At(row, g.left + 2)) == kBar) {
        EXPECT_EQ(found, 0) << "two bars";
        found = row;
      }
    }
    return found;
  }
  int ThumbRow() const {
    const auto g = menu_.CurrentGeometry();
    int found = 0;
    // The first and last item rows are left out because the scroll bar has its arrows there. The
    // result is 0 when no thumb is found.
    for (int row = g.first_row + 1; row < g.last_row; ++row) {
      if (CellChar(At(row, g.right)) == 8) {
        EXPECT_EQ(found, 0) << "two thumbs";
        found = row;
      }
    }
    return found;
  }

  // The order of these three is needed: members are built from top to bottom, the console takes
  // the backend and the menu takes the console.
  HeadlessBackend backend_;
  Console console_{backend_};
  VertMenu menu_{console_, 500};
  DisplayConfig config_;
  VideoMemory before_;
  std::vector<std::string> items_;
  int choice_ = 1;
  int width_ = 12;
  int max_row_ = 0;
  std::string key_;
  int action_ = menu_action::kOpen;
};

struct Layout {
  int items;
  // Row of the lower frame line. Five items from row 6 put it on row 11; forty do not fit, so it
  // stops at row 24 and leaves 18 visible rows, 6 to 23.
  int bottom_border;
  bool scroll_bar;
};

// A failure names the case it was.
void PrintTo(const Layout& c, std::ostream* out) {
  *out << c.items << " items" << (c.scroll_bar ? " with a scroll bar" : "");
}

class VertMenuGeometryTest : public VertMenuTest, public ::testing::WithParamInterface<Layout> {};

// Every cell of the screen: the frame, the items, the right border or scroll bar, the shadow
// over the old characters, and nothing else touched.
TEST_P(VertMenuGeometryTest, DrawsFrameItemsScrollBarAndShadowAtTheCursor) {
  const Layout& c = GetParam();
  Open(c.items);
  EXPECT_EQ(max_row_, 24);
  // First and last item rows, then the left and right frame columns. Column 30 is the border, 31 a
  // blank, 32 to 43 the text, 44 a blank and 45 the other border.
  const int t = 6, l = 30, b = c.bottom_border - 1, r = 45;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const Cell cell = At(row, col);
      // The shadow is two columns wide on the right, starting level with the first item, and one
      // row high below, starting two columns in. For five items that is columns 46 and 47 on rows
      // 6 to 11, and columns 32 to 47 on row 12.
      const bool shadow = (row >= t && row <= b + 1 && col >= r + 1 && col <= r + 2) ||
                          (row == b + 2 && col >= l + 2 && col <= r + 2);
      if (shadow) {
        EXPECT_EQ(cell, MakeCell(CellChar(before_.At(row, col)), kShadow)) << row << "," << col;
      } else if (row < t - 1 || row > b + 1 || col < l || col > r) {
        EXPECT_EQ(cell, before_.At(row, col)) << row << "," << col;
      }
    }
  }
  EXPECT_EQ(Text(t - 1, l, 16), "\xC9" + std::string(14, '\xCD') + "\xBB");
  EXPECT_EQ(Text(b + 1, l, 16), "\xC8" + std::string(14, '\xCD') + "\xBC");
  for (int col = l; col <= r; ++col) {
    EXPECT_EQ(CellAttr(At(t - 1, col)), kFrame);
    EXPECT_EQ(CellAttr(At(b + 1, col)), kFrame);
  }
  for (int row = t; row <= b; ++row) {
    const int k = row - t + 1;
    EXPECT_EQ(At(row, l), MakeCell(186, kFrame));
    std::string want = "Item " + std::to_string(k);
    want.resize(13, ' ');
    EXPECT_EQ(Text(row, l + 2, 13), want) << row;
    // The blanks beside the text belong to the bar too, so it has to reach both of them.
    EXPECT_EQ(CellAttr(At(row, l + 1)), row == t ? kBar : kFrame);
    EXPECT_EQ(CellAttr(At(row, l + 14)), row == t ? kBar : kFrame);
    if (!c.scroll_bar) {
      EXPECT_EQ(At(row, r), MakeCell(186, kFrame));
    } else if (row == t) {
      // Arrows and track share one colour, while the thumb takes the frame's. With 18 visible rows
      // the arrows leave rows 7 to 22 as the track.
      EXPECT_EQ(At(row, r), MakeCell(24, kScroll));
    } else if (row == b) {
      EXPECT_EQ(At(row, r), MakeCell(25, kScroll));
    } else if (row == 7) {
      EXPECT_EQ(At(row, r), MakeCell(8, kFrame)) << "thumb for choice 1";
    } else {
      EXPECT_EQ(At(row, r), MakeCell(178, kScroll)) << row;
    }
  }
  EXPECT_EQ(console_.CursorRow(), t);
  EXPECT_EQ(console_.CursorColumn(), l + 2);
}

INSTANTIATE_TEST_SUITE_P(Lists,
                         VertMenuGeometryTest,
                         ::testing::Values(Layout{5, 11, false}, Layout{40, 24, true}),
                         [](const ::testing::TestParamInfo<Layout>& param_info) {
                           return std::to_string(param_info.param.items) + "Items" +
                                  (param_info.param.scroll_bar ? "WithScrollBar" : "");
                         });

// End puts item 40 on the last row, but the thumb stops one row higher, at the end of the track.
// After Home that cell is read again, since the old thumb must be painted over.
TEST_F(VertMenuTest, ThumbFollowsTheChoiceToTheBottomOfTheTrack) {
  Open(40);
  EXPECT_EQ(ThumbRow(), 7);
  Key(key::kEnd);
  EXPECT_EQ(choice_, 40);
  EXPECT_EQ(ThumbRow(), 22);
  EXPECT_EQ(BarRow(), 23);
  EXPECT_EQ(Text(23, 32, 7), "Item 40");
  EXPECT_EQ(At(23, 45), MakeCell(25, kScroll)) << "the arrow is not the thumb";
  Key(key::kHome);
  EXPECT_EQ(ThumbRow(), 7);
  EXPECT_EQ(At(22, 45), MakeCell(178, kScroll));
}

// Three visible rows leave one track row between the arrows: the thumb stays on it.
TEST_F(VertMenuTest, ThumbOfAThreeRowMenuStaysOnItsOneTrackRow) {
  Open(40, 1, 20);
  ASSERT_EQ(menu_.CurrentGeometry().last_row, 23);
  // A track of one row gives no distance to spread the choices over: scaling by the track length
  // less one would divide by zero. An ordinary step and the jump to the end must both leave the
  // thumb on row 22.
  for (int k : {key::kDown, key::kEnd}) {
    Key(k);
    EXPECT_EQ(ThumbRow(), 22) << choice_;
    EXPECT_EQ(At(21, 45), MakeCell(24, kScroll));
    EXPECT_EQ(At(23, 45), MakeCell(25, kScroll)) << choice_;
  }
}

// A choice below the first page opens on the last visible row: top is 30 - 18 = 12, so item 13
// comes first. The second Open runs without a Close and draws over the first menu.
TEST_F(VertMenuTest, ChoiceBelowTheFirstPageOpensScrolledToIt) {
  Open(40, 30);
  EXPECT_EQ(menu_.CurrentGeometry().top, 12);
  EXPECT_EQ(BarRow(), 23);
  EXPECT_EQ(Text(6, 32, 7), "Item 13");
  Open(40, 41);  // beyond the list: item 1
  EXPECT_EQ(choice_, 1);
}

struct MoveCase {
  const char* name;
  int items;
  int choice;
  std::vector<int> keys;
  int want_choice;
  // Count of items scrolled off above the window; the first visible item is this plus 1.
  int want_top;
};

// A failure names the case it was.
void PrintTo(const MoveCase& c, std::ostream* out) {
  *out << c.name;
}

class VertMenuMoveTest : public VertMenuTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(VertMenuMoveTest, KeysMoveTheChoiceAndTheWindow) {
  const MoveCase& c = GetParam();
  Open(c.items, c.choice);
  for (int k : c.keys) {
    Key(k);
  }
  EXPECT_EQ(choice_, c.want_choice);
  const auto g = menu_.CurrentGeometry();
  EXPECT_EQ(g.top, c.want_top);
  // What shows is what the state says: the bar on the choice, the window from top + 1.
  EXPECT_EQ(BarRow(), g.first_row + c.want_choice - c.want_top - 1);
  EXPECT_EQ(Text(g.first_row, 32, 12).substr(0, 5 + std::to_string(c.want_top + 1).size()),
            "Item " + std::to_string(c.want_top + 1));
  EXPECT_EQ(action_, menu_action::kPoll);
}

// Without a scroll bar Up and Down wrap round at the ends; with one they stop. In the page cases
// the choice moves as far as the window does, so the bar keeps its row. Choice 28 opens at top 10,
// and PgDn can move 12 to the limit of 40 - 18 = 22, which gives 40. From 30, PgUp takes top from
// 12 to 0 and the choice to 18.
INSTANTIATE_TEST_SUITE_P(
    Keys,
    VertMenuMoveTest,
    ::testing::Values(
        MoveCase{"UpOnFirstWithoutScrollBarGoesToLast", 5, 1, {key::kUp}, 5, 0},
        MoveCase{"DownOnLastWithoutScrollBarGoesToFirst", 5, 5, {key::kDown}, 1, 0},
        MoveCase{"UpOnFirstWithScrollBarStays", 40, 1, {key::kUp}, 1, 0},
        MoveCase{"DownOnLastWithScrollBarStays", 40, 40, {key::kDown}, 40, 22},
        MoveCase{"DownFromTheBottomRowScrollsByOne", 40, 18, {key::kDown}, 19, 1},
        MoveCase{"UpFromTheTopRowScrollsByOne", 40, 2, {key::kPgDn, key::kUp, key::kUp}, 18, 17},
        MoveCase{"DownInsideTheWindowDoesNotScroll", 40, 3, {key::kDown}, 4, 0},
        MoveCase{"PgDnAtTop10Of40GoesToTheEnd", 40, 28, {key::kPgDn}, 40, 22},
        MoveCase{"PgDnFromTheStartMovesAPage", 40, 2, {key::kPgDn}, 20, 18},
        MoveCase{"PgUpStopsAtTheStart", 40, 30, {key::kPgUp}, 18, 0},
        MoveCase{"PgUpAtTheStartDoesNothing", 40, 5, {key::kPgUp}, 5, 0},
        MoveCase{"EndThenHome", 40, 7, {key::kEnd, key::kHome}, 1, 0},
        MoveCase{"OtherKeysDoNothing", 40, 7, {key::kF1, key::kLeft, ' ', key::kTab}, 7, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The search starts after the current item: from Apple, b finds item 2, B finds 4, and b comes
// round to 2 again. No item begins with z, so the choice stays, yet the key still comes back.
TEST_F(VertMenuTest, LetterSearchWrapsAndReturnsTheCapital) {
  items_ = {"", "Apple", "banana", "Cherry", "Berry"};
  OpenItems();
  const std::vector<std::pair<int, int>> steps = {{'b', 2}, {'B', 4}, {'b', 2}, {'z', 2}};
  for (const auto& [letter, want] : steps) {
    Key(letter);
    // Masking with 95 clears bit 32, which turns a small letter into its capital: 98 & 95 = 66, so
    // b gives B.
    EXPECT_EQ(key_, std::string(1, static_cast<char>(letter & 95)));
    EXPECT_EQ(choice_, want) << static_cast<char>(letter);
    EXPECT_EQ(BarRow(), 5 + want);
  }
}

// A found item below the window lands on the last row and one above it on the first: item 35 gives
// top 35 - 18 = 17, and the wrap back to item 3 gives top 2.
TEST_F(VertMenuTest, LetterSearchScrollsAFoundItemIntoView) {
  items_ = Numbered(40);
  items_[35] = "Zebra";
  items_[3] = "Zulu";
  OpenItems();
  Key('z');
  EXPECT_EQ(choice_, 3);
  Key('z');
  EXPECT_EQ(choice_, 35);
  EXPECT_EQ(menu_.CurrentGeometry().top, 17);
  EXPECT_EQ(Text(23, 32, 5), "Zebra");
  Key('z');  // wraps to an item above the window
  EXPECT_EQ(choice_, 3);
  EXPECT_EQ(menu_.CurrentGeometry().top, 2);
  EXPECT_EQ(Text(6, 32, 4), "Zulu");
}

// Opening rewrites the caller's own vector, replacing a lone dash with a line as wide as the menu,
// even for items not yet in view.
TEST_F(VertMenuTest, EveryDashBecomesASeparatorThatKeysPassOver) {
  items_ = Numbered(40);
  items_[3] = "-";
  items_[30] = "-";  // below the first page
  OpenItems(2);
  EXPECT_EQ(items_[3], std::string(12, '\xC4'));
  EXPECT_EQ(items_[30], std::string(12, '\xC4'));
  EXPECT_EQ(Text(8, 32, 13), std::string(12, '\xC4') + " ");
  Key(key::kDown);
  EXPECT_EQ(choice_, 4);
  Key(key::kUp);
  EXPECT_EQ(choice_, 2);
  // From item 2 the first Down reaches 4, the 26th reaches 29 and the 27th jumps over 30 to 31.
  // Top is then 31 - 18 = 13, which puts item 30 on row 22.
  for (int i = 0; i < 27; ++i) {
    Key(key::kDown);
  }
  EXPECT_EQ(choice_, 31);
  EXPECT_EQ(Text(22, 32, 12), std::string(12, '\xC4')) << "item 30 scrolled in as a line";
}

TEST_F(VertMenuTest, EmptyPollReturnsNothingAndActionThree) {
  Open(5);
  // This must be a copy, since video() refers to the live screen and would be compared with
  // itself.
  const VideoMemory shown = video();
  EXPECT_EQ(action_, menu_action::kPoll);
  EXPECT_EQ(Poll(), "");
  EXPECT_EQ(action_, menu_action::kPoll);
  EXPECT_EQ(choice_, 1);
  EXPECT_EQ(video().cells, shown.cells);
}

TEST_F(VertMenuTest, EnterAndEscEndAPollingCallAndLeaveTheMenu) {
  Open(5);
  for (int k : {key::kEnter, key::kEsc}) {
    // The cursor is hidden first so that the last check shows the menu turning it on again.
    // action_ is reset because the first round leaves kEnded, which would open another menu.
    console_.SetCursor(-1, -1, 0);
    action_ = menu_action::kPoll;
    Key(k);
    EXPECT_EQ(key_, std::string(1, static_cast<char>(k)));
    EXPECT_EQ(action_, menu_action::kEnded);
    EXPECT_TRUE(menu_.IsOpen());
    EXPECT_TRUE(console_.Cursor().visible);
  }
}

TEST_F(VertMenuTest, CloseRestoresTheCoveredAreaExactly) {
  Open(40, 12);
  // Scrolling paints over the covered area again, and what was saved on opening must survive that.
  Key(key::kEnd);
  Close();
  EXPECT_FALSE(menu_.IsOpen());
  EXPECT_EQ(video().cells, before_.cells);
}

TEST_F(VertMenuTest, RedrawShowsChangedItemsAndKeepsTheAttributes) {
  Open(5, 2);
  items_[2] = "Changed";
  items_[4] = "Also";
  // kRedraw lasts for one call: Run paints the items from the vector and sets the action back to
  // kPoll.
  action_ = menu_action::kRedraw;
  Poll();
  EXPECT_EQ(Text(7, 32, 12), "Changed     ");
  EXPECT_EQ(Text(9, 32, 12), "Also        ");
  EXPECT_EQ(CellAttr(At(7, 32)), kBar);
  EXPECT_EQ(CellAttr(At(9, 32)), kFrame);
  EXPECT_EQ(action_, menu_action::kPoll);
}

TEST_F(VertMenuTest, ModalRunEndsOnEnterAndPutsTheScreenBack) {
  items_ = Numbered(40);
  // The script is queued beforehand because a modal Run does not return until the menu ends. Two
  // Downs take the choice from 1 to 3, and PgDn adds the 18 visible rows, giving 21.
  backend_.Key(key::kDown).Key(key::kDown).Key(key::kPgDn).Key(key::kEnter);
  console_.SetCursor(5, 30);
  choice_ = 1;
  action_ = menu_action::kModal;
  menu_.Run(items_, choice_, width_, max_row_, key_, action_, config_);
  EXPECT_EQ(key_, "\r");
  EXPECT_EQ(choice_, 21);
  EXPECT_EQ(action_, menu_action::kModal);
  EXPECT_FALSE(menu_.IsOpen());
  EXPECT_EQ(video().cells, before_.cells);
  // The screen during the run showed the menu.
  EXPECT_EQ(CellChar(backend_.Deliveries().at(0).shown.screen.At(5, 30)), 201);
}

TEST_F(VertMenuTest, GivenBackEndedActionReopensOverItself) {
  Open(5);
  Key(key::kEsc);
  ASSERT_EQ(action_, menu_action::kEnded);
  Key(key::kDown);  // action 4 acts as 1: opens again, then polls
  EXPECT_EQ(action_, menu_action::kPoll);
  EXPECT_EQ(choice_, 2);
  Close();
  // The second open saved the first menu; closing shows that again, not the old screen.
  EXPECT_EQ(CellChar(At(5, 30)), 201);
}

TEST_F(VertMenuTest, MaxRowLimitsTheMenuAndIsSettled) {
  // The limit is the row of the lower frame line, so 15 leaves row 14 for the last item. A limit
  // that is too large is settled at 24, as 0 is.
  max_row_ = 15;
  Open(40);
  EXPECT_EQ(max_row_, 15);
  EXPECT_EQ(menu_.CurrentGeometry().last_row, 14);
  EXPECT_EQ(CellChar(At(15, 30)), 200);
  Close();
  max_row_ = 99;
  Open(40);
  EXPECT_EQ(max_row_, 24);
}

// -- mouse

TEST_F(VertMenuTest, ClickChoosesAndDoubleClickWithinTenTicksIsEnter) {
  Open(5);
  // The fourth number is the delay in milliseconds after the event before. The second press comes
  // 150 ms after the first, about 2 ticks, and counts as a double click although it is one row
  // lower.
  backend_.Mouse(8, 35, 1).Mouse(8, 35, 0, 50).Mouse(9, 35, 1, 100).Mouse(9, 35, 0, 50);
  const std::vector<std::string> keys = PollAll();
  ASSERT_EQ(keys, std::vector<std::string>{"\r"});
  EXPECT_EQ(choice_, 3) << "the choice is the first click's item";
  EXPECT_LT(Ticks(backend_.NowMs()), 10);
}

TEST_F(VertMenuTest, TwoClicksMoreThanTenTicksApartAreNoDoubleClick) {
  Open(5);
  // The presses are 650 ms apart, which is 11 ticks, so each click merely chooses item 3.
  backend_.Mouse(8, 35, 1).Mouse(8, 35, 0, 50).Mouse(8, 35, 1, 600).Mouse(8, 35, 0, 50);
  EXPECT_TRUE(PollAll().empty());
  EXPECT_EQ(choice_, 3);
  EXPECT_EQ(BarRow(), 8);
}

TEST_F(VertMenuTest, DraggingOverTheItemsMovesTheBar) {
  Open(5);
  backend_.Mouse(6, 35, 1).Mouse(7, 35, 1, 20).Mouse(9, 40, 1, 20);
  PollAll();
  EXPECT_EQ(choice_, 4);
  EXPECT_EQ(BarRow(), 9);
  backend_.Mouse(9, 40, 0, 20);
  EXPECT_TRUE(PollAll().empty());
}

TEST_F(VertMenuTest, SeparatorCannotBeClicked) {
  items_ = {"", "One", "-", "Three"};
  OpenItems();
  backend_.Mouse(7, 35, 1).Mouse(7, 35, 0, 20);
  PollAll();
  EXPECT_EQ(choice_, 1);
}

TEST_F(VertMenuTest, TrackClickBelowTheThumbIsPgDnAndAboveIsPgUp) {
  Open(40);
  // Row 15 is below the thumb on row 7. After the page down the thumb is lower than row 8, so the
  // second click asks for a page up. Its delay of 700 ms, 12 ticks, keeps the two presses outside
  // the double-click time.
  backend_.Mouse(15, 45, 1).Mouse(15, 45, 0, 30);
  EXPECT_EQ(PollAll(), std::vector<std::string>{Scan(key::kPgDn)});
  EXPECT_EQ(choice_, 19);
  EXPECT_EQ(menu_.CurrentGeometry().top, 18);
  backend_.Mouse(8, 45, 1, 700).Mouse(8, 45, 0, 30);
  EXPECT_EQ(PollAll(), std::vector<std::string>{Scan(key::kPgUp)});
  EXPECT_EQ(choice_, 1);
}

TEST_F(VertMenuTest, DraggingTheThumbSetsTheChoiceByItsRow) {
  Open(40);
  // Press on the thumb (row 7), drag to row 15, then below the track (held to row 22).
  backend_.Mouse(7, 45, 1).Mouse(15, 45, 1, 20);
  PollAll();
  // ((15 - 6 - 1) * 39) \ 15 + 1 = 21
  EXPECT_EQ(choice_, 21);
  // The item reached becomes the first visible one, so top is 21 - 1 = 20.
  EXPECT_EQ(menu_.CurrentGeometry().top, 20);
  EXPECT_EQ(ThumbRow(), 15);
  EXPECT_EQ(BarRow(), 6);
  EXPECT_EQ(Text(6, 32, 7), "Item 21");
  backend_.Mouse(24, 45, 1, 20);
  PollAll();
  EXPECT_EQ(choice_, 40);
  EXPECT_EQ(ThumbRow(), 22);
  EXPECT_EQ(menu_.CurrentGeometry().top, 22);
  backend_.Mouse(24, 45, 0, 20);
  EXPECT_TRUE(PollAll().empty()) << "released on the thumb: no page key";
}

TEST_F(VertMenuTest, RightButtonIsEscAlsoDuringAThumbDrag) {
  Open(40);
  // Buttons are bits, 1 for left and 2 for right, so 3 means that right went down while left was
  // still held. The drag must give way to a single Esc.
  backend_.Mouse(7, 45, 1).Mouse(12, 45, 1, 20).Mouse(12, 45, 3, 20);
  EXPECT_EQ(PollAll(), std::vector<std::string>{"\x1b"});
  backend_.Mouse(12, 45, 0, 20);
  PollAll();
  Close();
  Open(5);
  backend_.Mouse(20, 70, 2);
  EXPECT_EQ(PollAll(), std::vector<std::string>{"\x1b"}) << "wherever the pointer is";
}

// A press that the right button cut short is over: released over the next menu's track, it is
// no track click there.
TEST_F(VertMenuTest, PressEndedByTheRightButtonDoesNotActInTheNextMenu) {
  Open(40);
  backend_.Mouse(7, 45, 1).Mouse(12, 45, 1, 20).Mouse(12, 45, 3, 20);
  EXPECT_EQ(PollAll(), std::vector<std::string>{"\x1b"});
  Close();
  backend_.Mouse(12, 45, 0);
  Open(40);  // its first poll sees the release
  // Taken as a track click, the release on row 12 would be below the thumb on row 7 and give PgDn,
  // with choice 19 and top 18.
  EXPECT_EQ(key_, "");
  EXPECT_EQ(choice_, 1);
  EXPECT_EQ(menu_.CurrentGeometry().top, 0);
  EXPECT_EQ(BarRow(), 6);
}

TEST_F(VertMenuTest, HeldArrowStepsAtOnceThenAfterSixTicksThenEveryTwo) {
  Open(40);
  // Hold the down arrow (row 23, column 45) for about 20 ticks.
  backend_.Mouse(23, 45, 1);
  std::vector<std::int64_t> steps;
  // No release is queued, so the button stays held, and the loop ends because polling moves the
  // virtual clock on. The expected steps fall on ticks 0, 6, 8, 10 and so on.
  while (Ticks(backend_.NowMs()) < 20) {
    if (Poll() == Scan(key::kDown)) {
      steps.push_back(Ticks(backend_.NowMs()));
    }
  }
  ASSERT_GE(steps.size(), 4u);
  EXPECT_EQ(steps[0], 0);
  EXPECT_EQ(steps[1], 6);
  for (std::size_t i = 2; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i] - steps[i - 1], 2) << i;
  }
  // The first step takes the bar to the row above the arrow, the next ones scroll.
  EXPECT_EQ(menu_.CurrentGeometry().top, static_cast<int>(steps.size()) - 1);
  EXPECT_EQ(BarRow(), 23);
  backend_.Mouse(23, 45, 0);
  PollAll();
}

TEST_F(VertMenuTest, HeldOnTheBordersTheLeftButtonRepeatsUpAndDown) {
  struct Case {
    int row;
    std::string key;
  };
  for (const Case& c : {Case{24, Scan(key::kDown)}, Case{5, Scan(key::kUp)}}) {
    backend_.AdvanceClock(1000);  // well past the repeat deadline of the case before
    // Choice 20 has items on both sides, so neither direction is stopped by an end of the list.
    Open(40, 20);
    const std::int64_t start = Ticks(backend_.NowMs());
    backend_.Mouse(c.row, 35, 1);
    int steps = 0;
    // Seven ticks take in the first step and the repeat after six, but end before the next one at
    // eight.
    while (Ticks(backend_.NowMs()) < start + 7) {
      const std::string k = Poll();
      if (!k.empty()) {
        EXPECT_EQ(k, c.key) << c.row;
        ++steps;
      }
    }
    EXPECT_EQ(steps, 2) << "at once and about six ticks later, row " << c.row;
    backend_.Mouse(c.row, 35, 0);
    PollAll();
    Close();
  }
}

TEST_F(VertMenuTest, PressOutsideIsHandedBackOnce) {
  Open(5);
  backend_.Mouse(20, 70, 1);
  EXPECT_TRUE(PollAll().empty());
  // The caller sees the press that the menu gave back.
  const Console::ButtonPressInfo info = console_.MouseButtonPressInfo(1);
  EXPECT_EQ(info.presses, 1);
  // The position is in pixels from 0, eight to a row: y = 152 gives 152 / 8 + 1 = 20.
  EXPECT_EQ(info.y / 8 + 1, 20);
  EXPECT_EQ(choice_, 1);
}

}  // namespace
}  // namespace tova
