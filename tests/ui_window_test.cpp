/*
 * Opens windows over a filled screen and compares the cells with a copy taken beforehand, to check
 * frames, titles, shadows, printing and restoring. Windows form a stack: OpenWindow saves what it
 * covers, prints go to the newest window, and CloseWindow puts back the area saved last, so
 * closing runs in reverse order of opening. The parameterised tests take their input and expected
 * cells from case structures, whose name field also names the test. Expected attributes are
 * background times 16 plus foreground, so 15 on 1 is 0x1F.
 */
#include "ui/window.h"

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
using testing_support::TextAt;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillWithSentinels(console_);
    // Copied before a window opens, so it can stand for both the untouched cells and the restored
    // ones.
    before_ = console_.Video();
  }

  const VideoMemory& video() const { return console_.Video(); }

  // Declared in the order they depend on each other: the console is built on the backend and the
  // window on the console.
  HeadlessBackend backend_;
  Console console_{backend_};
  Window window_{console_};
  VideoMemory before_;
};

struct TitleCase {
  const char* name;
  int left;
  int right;
  std::string title;
  int position;
  // Column of the opening bracket, not of the first letter.
  int want_col;  // 0: no title drawn
};

// A failure names the case it was.
void PrintTo(const TitleCase& c, std::ostream* out) {
  *out << c.name;
}

std::string TitleCaseName(const ::testing::TestParamInfo<TitleCase>& param_info) {
  return param_info.param.name;
}

class TitleTest : public WindowTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleTest, StandsWhereItsPositionSays) {
  const TitleCase& c = GetParam();
  window_.OpenWindow(3, c.left, 9, c.right, kDoubleFrame, 15, 1, kNoShadow, c.title, c.position,
                     13);
  const std::string bracketed = "[" + c.title + "]";
  // Walks the whole top line between the corners, so a title in the wrong place fails as well as a
  // missing one. Cells outside the title must keep the double line in the frame's colour, while
  // the brackets take the title's.
  for (int col = c.left + 1; col < c.right; ++col) {
    const Cell cell = video().At(3, col);
    const int i = col - c.want_col;
    if (c.want_col != 0 && i >= 0 && i < static_cast<int>(bracketed.size())) {
      EXPECT_EQ(cell,
                MakeCell(static_cast<std::uint8_t>(bracketed[static_cast<std::size_t>(i)]), 0x1D))
          << "col " << col;
    } else {
      EXPECT_EQ(cell, MakeCell(205, 0x1F)) << "col " << col;
    }
  }
}

// Centring counts the brackets and truncates: "[AB]" starts at 10 + (60 - 4) / 2 = 38 and "[ABC]"
// at 10 + (60 - 5) / 2 = 37. On the right, "[X]" takes columns 54 to 56, two before the corner at
// 58.
INSTANTIATE_TEST_SUITE_P(
    Positions,
    TitleTest,
    ::testing::Values(TitleCase{"CentredEvenLength", 10, 70, "AB", kTitleCentred, 38},
                      TitleCase{"CentredOddLength", 10, 70, "ABC", kTitleCentred, 37},
                      TitleCase{"RightEndsTwoBeforeTheCorner", 30, 58, "X", kTitleRight, 54},
                      TitleCase{"LeftTwoAfterTheCorner", 10, 70, "Press Esc", kTitleLeft, 12},
                      TitleCase{"EmptyTitleDrawsNoBrackets", 10, 70, "", kTitleCentred, 0},
                      TitleCase{"PositionZeroDrawsNothing", 10, 70, "Title", kNoTitle, 0},
                      TitleCase{"PositionFourDrawsNothing", 10, 70, "Title", 4, 0}),
    TitleCaseName);

TEST_F(WindowTest, FillsAndFramesInItsColours) {
  window_.OpenWindow(4, 5, 8, 15, kSingleFrame, 14, 4, kNoShadow, "", kNoTitle, 15);
  EXPECT_EQ(video().At(4, 5), MakeCell(218, 0x4E));
  EXPECT_EQ(video().At(4, 15), MakeCell(191, 0x4E));
  EXPECT_EQ(video().At(8, 5), MakeCell(192, 0x4E));
  EXPECT_EQ(video().At(8, 15), MakeCell(217, 0x4E));
  EXPECT_EQ(video().At(6, 5), MakeCell(179, 0x4E));
  EXPECT_EQ(video().At(4, 9), MakeCell(196, 0x4E));
  for (int row = 5; row <= 7; ++row) {
    for (int col = 6; col <= 14; ++col) {
      EXPECT_EQ(video().At(row, col), MakeCell(' ', 0x4E)) << row << "," << col;
    }
  }
  // Nothing outside the window changed, the cursor did not move.
  EXPECT_EQ(video().At(3, 5), before_.At(3, 5));
  // A right-hand shadow would reach this cell, so it also shows that kNoShadow draws none.
  EXPECT_EQ(video().At(9, 16), before_.At(9, 16));
  EXPECT_EQ(console_.Cursor().row, 1);
  EXPECT_EQ(console_.Cursor().col, 1);
}

TEST_F(WindowTest, OtherFrameStylesUseTheirCharacters) {
  window_.OpenWindow(2, 2, 6, 8, kDoubleAcrossFrame, 15, 1, kNoShadow, "", kNoTitle, 15);
  EXPECT_EQ(CellChar(video().At(2, 2)), 213);
  EXPECT_EQ(CellChar(video().At(2, 8)), 184);
  EXPECT_EQ(CellChar(video().At(4, 2)), 179);
  EXPECT_EQ(CellChar(video().At(2, 4)), 205);
  window_.OpenWindow(10, 10, 14, 20, kDoubleDownFrame, 15, 1, kNoShadow, "", kNoTitle, 15);
  EXPECT_EQ(CellChar(video().At(10, 10)), 214);
  EXPECT_EQ(CellChar(video().At(14, 20)), 189);
  EXPECT_EQ(CellChar(video().At(12, 10)), 186);
  // An ordinary character given as the style serves for the corners and for the lines in both
  // directions.
  window_.OpenWindow(16, 30, 20, 40, '*', 15, 1, kNoShadow, "", kNoTitle, 15);
  EXPECT_EQ(CellChar(video().At(16, 30)), '*');
  EXPECT_EQ(CellChar(video().At(18, 40)), '*');
  EXPECT_EQ(CellChar(video().At(16, 35)), '*');
}

struct ShadowCase {
  const char* name;
  int kind;
  // The rectangle that closing puts back: the frame and the room its shadow needs.
  Corners saved;
  // The cells whose attribute turns to 8, as rectangles.
  std::vector<Corners> shadow;
};

// A failure names the case it was.
void PrintTo(const ShadowCase& c, std::ostream* out) {
  *out << c.name;
}

std::string ShadowCaseName(const ::testing::TestParamInfo<ShadowCase>& param_info) {
  return param_info.param.name;
}

class ShadowTest : public WindowTest, public ::testing::WithParamInterface<ShadowCase> {};

// The edges belong to the rectangle, so {5, 20, 10, 40} covers 6 rows and 21 columns.
bool Inside(const Corners& c, int row, int col) {
  return row >= c.top && row <= c.bottom && col >= c.left && col <= c.right;
}

TEST_P(ShadowTest, RecoloursKeepsCharactersAndRestoresItsRectangle) {
  const ShadowCase& c = GetParam();
  const Corners frame{5, 20, 10, 40};
  window_.OpenWindow(frame.top, frame.left, frame.bottom, frame.right, kDoubleFrame, 15, 1, c.kind,
                     "", kNoTitle, 15);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const Cell cell = video().At(row, col);
      // The frame is ruled out first, so the shadow and background checks below apply to cells
      // outside it.
      if (Inside(frame, row, col)) {
        EXPECT_EQ(CellAttr(cell), 0x1F) << row << "," << col;
        continue;
      }
      bool shadowed = false;
      for (const Corners& s : c.shadow) {
        // The rectangles of a case may overlap, as the two for the right shadow do at row 11,
        // column 41, so a match in either one is enough.
        shadowed = shadowed || Inside(s, row, col);
      }
      if (shadowed) {
        EXPECT_EQ(cell, MakeCell(CellChar(before_.At(row, col)), 8)) << row << "," << col;
      } else {
        EXPECT_EQ(cell, before_.At(row, col)) << row << "," << col;
      }
    }
  }
  // Scribble over the whole screen: closing puts back exactly the saved rectangle.
  for (int row = 1; row <= kScreenRows; ++row) {
    console_.WriteTextAt(std::string(kScreenCols, '#'), row, 1, 0x07);
  }
  window_.CloseWindow();
  EXPECT_EQ(window_.OpenCount(), 0);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      // The saved rectangle holds more than the frame and the shadow. With a shadow on the right,
      // the cell at row 5, column 41 belongs to neither, yet closing must restore it too.
      const Cell want = Inside(c.saved, row, col) ? before_.At(row, col) : MakeCell('#', 0x07);
      EXPECT_EQ(video().At(row, col), want) << row << "," << col;
    }
  }
}

// A shadow adds two columns on its side and one row below, so columns 20 to 40 are saved as 20 to
// 42 or as 18 to 40, and the last row goes from 10 to 11. The lower strip is shifted by two
// columns: it starts at 22 for the right shadow and ends at 38 for the left one.
INSTANTIATE_TEST_SUITE_P(Kinds,
                         ShadowTest,
                         ::testing::Values(ShadowCase{"RightAndBelow",
                                                      kShadowRight,
                                                      {5, 20, 11, 42},
                                                      {{6, 41, 11, 42}, {11, 22, 11, 41}}},
                                           ShadowCase{"LeftAndBelow",
                                                      kShadowLeft,
                                                      {5, 18, 11, 40},
                                                      {{6, 18, 11, 19}, {11, 18, 11, 38}}},
                                           ShadowCase{"None", kNoShadow, {5, 20, 10, 40}, {}},
                                           ShadowCase{"UnknownKindIsNone", 3, {5, 20, 10, 40}, {}}),
                         ShadowCaseName);

TEST_F(WindowTest, ThreeWindowsClosedInReverseLeaveTheScreenAsBefore) {
  window_.OpenWindow(2, 10, 23, 70, kDoubleFrame, 15, 1, kNoShadow, "Main", kTitleCentred, 13);
  window_.WindowPrint(3, 2, "on the first", -1, -1);
  window_.OpenWindow(6, 12, 19, 68, kSingleFrame, 15, 1, kShadowRight, "", kNoTitle, 15);
  // The 56 characters start in column 13, so the last one replaces the right border in column 68.
  // Closing must undo this as well, though OpenWindow did not draw it.
  window_.WindowPrint(1, 1, "a text that runs over the frame and beyond it, far right", 14, 1);
  window_.OpenWindow(9, 22, 14, 58, kDoubleFrame, 15, 4, kShadowRight, "Press Esc To Exit",
                     kTitleLeft, 15);
  window_.WindowPrintCentered(2, "centred", 14, 4);
  EXPECT_EQ(window_.OpenCount(), 3);
  // The two upper windows go first. The text printed at offset 3, 2 in the first window, row 5 and
  // column 12, must still be there before that window closes too.
  window_.CloseWindow();
  window_.CloseWindow();
  EXPECT_EQ(TextAt(video(), 5, 12, 12), "on the first");
  window_.CloseWindow();
  EXPECT_EQ(video().cells, before_.cells);
  EXPECT_EQ(window_.OpenCount(), 0);
}

TEST_F(WindowTest, FourWindowsFitTheStack) {
  for (int i = 0; i < Window::kMaxWindows; ++i) {
    // Each window is one row and three columns further in than the one before, so even its shadow
    // falls inside the earlier window. Each save therefore holds parts of the window below, and
    // the first screen comes back only when all four are closed in turn.
    window_.OpenWindow(2 + i, 2 + i * 3, 20 - i, 70 - i * 3, kSingleFrame, 15, i, kShadowRight, "W",
                       kTitleCentred, 14);
  }
  EXPECT_EQ(window_.OpenCount(), 4);
  for (int i = 0; i < Window::kMaxWindows; ++i) {
    window_.CloseWindow();
  }
  EXPECT_EQ(video().cells, before_.cells);
}

struct PrintCase {
  const char* name;
  int fg;
  int bg;
  // Attribute byte expected for this pair of colours, with blinking in bit 128.
  int want_attr;
};

// A failure names the case it was.
void PrintTo(const PrintCase& c, std::ostream* out) {
  *out << c.name;
}

std::string PrintCaseName(const ::testing::TestParamInfo<PrintCase>& param_info) {
  return param_info.param.name;
}

class PrintColourTest : public WindowTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintColourTest, PicksTheAttribute) {
  const PrintCase& c = GetParam();
  window_.OpenWindow(5, 20, 12, 50, kDoubleFrame, 14, 2, kNoShadow, "", kNoTitle, 15);
  // Offsets count from the frame's corner, so 2, 3 in a window at row 5, column 20 is row 7,
  // column 23.
  window_.WindowPrint(2, 3, "text", c.fg, c.bg);
  EXPECT_EQ(TextAt(video(), 7, 23, 4), "text");
  for (int col = 23; col < 27; ++col) {
    EXPECT_EQ(CellAttr(video().At(7, col)), c.want_attr) << col;
  }
  window_.WindowPrintCentered(4, "abcd", c.fg, c.bg);
  // 20 + (50 - 20 - 4) / 2 = 33.
  EXPECT_EQ(TextAt(video(), 9, 33, 4), "abcd");
  EXPECT_EQ(CellAttr(video().At(9, 33)), c.want_attr);
}

// The window's own colours, 14 on 2, are used only when both values are -1. A single -1 is masked
// like any number: as foreground it gives 15 with blinking, so 128 + 3 * 16 + 15 = 191, and as
// background it gives 7. Foreground 20 is 16 + 4, and the 16 turns into the blink bit: 0x80 + 0x10
// + 4 = 0x94.
INSTANTIATE_TEST_SUITE_P(Colours,
                         PrintColourTest,
                         ::testing::Values(PrintCase{"BothMinusOneTakeTheWindows", -1, -1, 0x2E},
                                           PrintCase{"OnlyForegroundMinusOne", -1, 3, 191},
                                           PrintCase{"OnlyBackgroundMinusOne", 1, -1, 0x71},
                                           PrintCase{"Explicit", 0, 7, 0x70},
                                           PrintCase{"Blinking", 20, 1, 0x94}),
                         PrintCaseName);

TEST_F(WindowTest, PrintsAtOffsetsFromTheCornerWithoutClipping) {
  window_.OpenWindow(5, 20, 8, 30, kSingleFrame, 15, 1, kNoShadow, "", kNoTitle, 15);
  // Offset 0, 0 is the corner itself, so this print replaces a frame character.
  window_.WindowPrint(0, 0, "X", -1, -1);
  EXPECT_EQ(CellChar(video().At(5, 20)), 'X');
  // Sixteen characters from column 21 reach column 36, well past the right border at 30, and the
  // whole text must appear.
  window_.WindowPrint(1, 1, "0123456789ABCDEF", -1, -1);
  EXPECT_EQ(TextAt(video(), 6, 21, 16), "0123456789ABCDEF");
  // An odd difference truncates: 20 + (30 - 20 - 3) / 2 = 23.
  window_.WindowPrintCentered(2, "abc", -1, -1);
  EXPECT_EQ(TextAt(video(), 7, 23, 3), "abc");
  // Prints go to the current window.
  window_.OpenWindow(12, 40, 16, 60, kSingleFrame, 15, 1, kNoShadow, "", kNoTitle, 15);
  window_.WindowPrint(1, 1, "top", -1, -1);
  EXPECT_EQ(TextAt(video(), 13, 41, 3), "top");
  window_.CloseWindow();
  // With the second window closed, offsets count from the first one again: 5 + 2 is row 7 and 20 +
  // 1 is column 21.
  window_.WindowPrint(2, 1, "back", -1, -1);
  EXPECT_EQ(TextAt(video(), 7, 21, 4), "back");
}

}  // namespace
}  // namespace tova
