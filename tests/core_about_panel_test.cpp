/*
 * Runs the launcher on scripted keys and inspects the frames recorded as the keys were read.
 * ShownAtKey counts from 0, so with F1 as the first key, frame 0 is the screen before the panel
 * and frame 1 the panel itself. The tests check the panel's cells and shadow, that the key which
 * closes it does nothing else, and that it looks the same over both main screens. StartWith has to
 * come before RunKeys, which leaves the loop's result in loop_state_.
 */
#include "core/about_panel.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core_launcher_fixture.h"
#include "tests/support/case_name.h"

namespace tova {
namespace {

using testing_support::LauncherFixture;
using testing_support::QbxSettings;
using testing_support::TextAt;

// Screen coordinates of the frame's own border cells, so the inside runs from column 13 to 67, 55
// cells wide. The shadow lies outside these bounds.
constexpr int kTop = 6, kLeft = 12, kBottom = 19, kRight = 68;

// The panel's rectangle with its shadow, as the frame at `video` shows it.
std::vector<Cell> PanelCells(const VideoMemory& video) {
  std::vector<Cell> cells;
  // Both bounds are inclusive: 14 rows of 57 cells, 798 in all, row by row. The shadow in columns
  // 69 and 70 and in row 20 is not collected.
  for (int row = kTop; row <= kBottom; ++row) {
    for (int col = kLeft; col <= kRight; ++col) {
      cells.push_back(video.At(row, col));
    }
  }
  return cells;
}

class AboutPanelTest : public LauncherFixture {};

TEST_F(AboutPanelTest, ShowsTheNameVersionAndCredits) {
  StartWith(ShippedSettings());
  RunKeys({key::kF1, key::kEsc, key::kF10});
  const VideoMemory& shown = ShownAtKey(1);

  EXPECT_EQ(shown.At(kTop, kLeft), MakeCell(218, 0x1F));
  EXPECT_EQ(shown.At(kTop, kRight), MakeCell(191, 0x1F));
  EXPECT_EQ(shown.At(kBottom, kLeft), MakeCell(192, 0x1F));
  EXPECT_EQ(shown.At(kBottom, kRight), MakeCell(217, 0x1F));
  EXPECT_EQ(TextAt(shown, kTop, kLeft + 1, 5), std::string(5, '\xC4')) << "no title";
  // The shadow is two columns wide and starts one row below the panel's top: rows 7 to 20, columns
  // 69 and 70, in attribute 8.
  for (int row = kTop + 1; row <= kBottom + 1; ++row) {
    EXPECT_EQ(CellAttr(shown.At(row, kRight + 1)), 8) << row;
    EXPECT_EQ(CellAttr(shown.At(row, kRight + 2)), 8) << row;
  }
  // Along the bottom the shadow is checked from two columns right of the panel's left edge, which
  // is column 14.
  EXPECT_EQ(CellAttr(shown.At(kBottom + 1, kLeft + 2)), 8);
  EXPECT_EQ(CellChar(shown.At(kBottom + 1, kRight + 2)), CellChar(ShownAtKey(0).At(20, 70)))
      << "the shadow keeps the characters under it";

  // The long name, word by word: initials in light magenta, the rest bright white.
  const int name_row = kTop + 1;
  EXPECT_EQ(TextAt(shown, name_row, kLeft + 19, 21), "Tova Task Launch Desk");
  // The initials follow from the word lengths: "Tova " puts the next word at 19 + 5 = 24, "Task "
  // at 29 and "Launch " at 36. The spaces between count as bright white.
  for (int i = 0; i < 21; ++i) {
    const int window_col = 19 + i;
    const bool initial =
        window_col == 19 || window_col == 24 || window_col == 29 || window_col == 36;
    EXPECT_EQ(CellAttr(shown.At(name_row, kLeft + window_col)), initial ? 0x1D : 0x1F)
        << "window column " << window_col;
  }
  EXPECT_EQ(shown.At(name_row, kLeft + 40), MakeCell(' ', 0x1F));

  EXPECT_EQ(TextAt(shown, kTop + 2, kLeft + 23, 11), "Version 1.0");
  EXPECT_EQ(CellAttr(shown.At(kTop + 2, kLeft + 23)), 0x1B);

  // Seven credits lines, each starting at its column in its colour; rows 3, 7 and 9 blank.
  struct Credit {
    int row, col, attr;
  };
  // Rows and columns are offsets from the panel's top left corner: {4, 24} is screen row 10,
  // column 36. A blank before that cell and a character in it pin the start of the text, and the
  // blank at kRight - 1 shows that the line stops short of the border.
  for (const Credit& c : std::vector<Credit>{{4, 24, 0x1E},
                                             {5, 23, 0x1F},
                                             {6, 23, 0x1F},
                                             {8, 16, 0x1B},
                                             {10, 23, 0x1E},
                                             {11, 18, 0x1B},
                                             {12, 2, 0x1B}}) {
    EXPECT_EQ(CellChar(shown.At(kTop + c.row, kLeft + c.col - 1)), ' ') << "row " << c.row;
    EXPECT_NE(CellChar(shown.At(kTop + c.row, kLeft + c.col)), ' ') << "row " << c.row;
    EXPECT_EQ(CellAttr(shown.At(kTop + c.row, kLeft + c.col)), c.attr) << "row " << c.row;
    EXPECT_EQ(CellChar(shown.At(kTop + c.row, kRight - 1)), ' ') << "row " << c.row;
  }
  for (int row : {3, 7, 9}) {
    EXPECT_EQ(TextAt(shown, kTop + row, kLeft + 1, 55), std::string(55, ' ')) << row;
  }
}

class AboutClosingKeyTest : public LauncherFixture, public ::testing::WithParamInterface<int> {};

TEST_P(AboutClosingKeyTest, AnyKeyClosesItAndIsUsedUp) {
  StartWith(ShippedSettings());
  // The panel reads the middle key. Were it passed on, F9 would switch the mode, Down would move
  // the row to 3, and F10 would end the loop before the last key was read.
  RunKeys({key::kF1, GetParam(), key::kF10});
  // The key reached nothing: same screen, same row, and the loop went on.
  EXPECT_EQ(ShownAtKey(2).cells, ShownAtKey(0).cells);
  EXPECT_EQ(launcher().settings.ModeFlag[0], 'Q');
  EXPECT_EQ(launcher().CurrentRow, 2);
  // The panel's window is gone again and one window is left.
  EXPECT_EQ(launcher().window.OpenCount(), 1);
  EXPECT_EQ(loop_state_, kLeave);
}

INSTANTIATE_TEST_SUITE_P(
    Keys,
    AboutClosingKeyTest,
    ::testing::Values(key::kEsc, key::kEnter, key::kF10, key::kF9, key::kF7, key::kDown, 'x'),
    [](const ::testing::TestParamInfo<int>& param_info) -> std::string {
      // Test names may hold only letters, digits and underscores and must differ within the suite,
      // so the key codes are spelled out here.
      switch (param_info.param) {
        case key::kEsc:
          return "Esc";
        case key::kEnter:
          return "Enter";
        case key::kF10:
          return "F10";
        case key::kF9:
          return "F9";
        case key::kF7:
          return "F7";
        case key::kDown:
          return "Down";
        default:
          return testing_support::CaseName(std::string(1, static_cast<char>(param_info.param)));
      }
    });

TEST_F(AboutPanelTest, F10OnThePanelOnlyClosesIt) {
  StartWith(ShippedSettings());
  RunKeys({key::kF1, key::kF10, key::kDown, key::kF10});
  // Down came after the panel had closed, so it moved the row from 2 to 3.
  EXPECT_EQ(launcher().CurrentRow, 3);
  EXPECT_EQ(loop_state_, kLeave);
  // One delivery for each of the four keys: the first F10 did not end the loop.
  EXPECT_EQ(backend_.Deliveries().size(), 4u);
}

TEST_F(AboutPanelTest, LooksTheSameOverBothScreens) {
  StartWith(ShippedSettings());
  RunKeys({key::kF1, key::kEsc, key::kF9, key::kF1, key::kEsc, key::kF10});
  // Keys 1 and 4 are the two Esc presses, read while the panel was open; F9 between them changes
  // the screen underneath.
  const VideoMemory& over_qb = ShownAtKey(1);
  const VideoMemory& over_qbx = ShownAtKey(4);
  // Makes sure that the second panel really lies over the other screen; otherwise the comparison
  // below would prove nothing.
  EXPECT_EQ(TextAt(over_qbx, 2, 28, 24), "[TOVA for Basic 7.1 PDS]");
  // The panel itself, shadow aside (the shadow keeps the characters of what lies under it).
  EXPECT_EQ(PanelCells(over_qb), PanelCells(over_qbx));
}

}  // namespace
}  // namespace tova
