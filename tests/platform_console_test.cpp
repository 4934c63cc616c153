/*
 * Drives Console on a HeadlessBackend, which stands in for the screen, keyboard, mouse, clock and
 * speaker. Drawing calls change the console's video memory, which At and Text read directly; the
 * backend's own screen shows a change once the console has presented it, as waiting for a key,
 * polling and playing a tune do. Key and mouse events are queued on the backend first and take
 * effect when a later wait or poll fetches them. Many drawing tests first fill the screen with a
 * sentinel cell, so that a write outside the expected area can be counted.
 */
#include "platform/console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/headless_backend.h"

namespace tova {
namespace {

constexpr std::uint8_t kSentinelChar = '#';
constexpr std::uint8_t kSentinelAttr = 0x5A;

class ConsoleTest : public testing::Test {
 protected:
  // Every cell '#' in an odd attribute, so that stray writes show.
  void FillSentinel() {
    console_.BlankRegion({1, 1, kScreenRows, kScreenCols}, kSentinelAttr);
    for (int row = 1; row <= kScreenRows; ++row) {
      console_.WriteTextAt(std::string(kScreenCols, static_cast<char>(kSentinelChar)), row, 1,
                           kSentinelAttr);
    }
  }
  Cell At(int row, int col) const { return console_.Video().At(row, col); }
  // Gives the characters alone; a test that cares about colour has to compare whole cells through
  // At.
  std::string Text(int row, int col, int length) const {
    std::string text;
    for (int i = 0; i < length; ++i) {
      text.push_back(static_cast<char>(CellChar(At(row, col + i))));
    }
    return text;
  }
  // Cells that differ from the sentinel, outside `allowed`.
  int StrayCellsOutside(const Corners& allowed) const {
    // The corners are inclusive and 1-based. A cell is stray if its character or its attribute
    // differs, so a change of colour alone counts too.
    int stray = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int col = 1; col <= kScreenCols; ++col) {
        const bool inside = row >= allowed.top && row <= allowed.bottom && col >= allowed.left &&
                            col <= allowed.right;
        if (!inside && At(row, col) != MakeCell(kSentinelChar, kSentinelAttr)) {
          ++stray;
        }
      }
    }
    return stray;
  }

  // Must come before console_, which is constructed from it.
  HeadlessBackend backend_;
  Console console_{backend_};
};

// Attributes.

struct AttributeCase {
  int fg, bg, want;
};

// The low four bits of the foreground stay in place, its bit 16 becomes the blink bit 128, and the
// low three bits of the background are multiplied by 16. So 20 on 1 gives 4 + 128 + 16 = 148.
// Higher bits drop out: 79 on 9 counts as 15 on 1, which is 31, and 32 on 8 gives 0.
TEST(MakeAttribute, CombinesColoursAndBlink) {
  const AttributeCase cases[] = {
      {7, 0, 7},     {15, 4, 79},  {14, 4, 78},      {0, 7, 112},
      {16, 0, 128},  {20, 1, 148}, {31, 7, 255},     {-1, 3, 191},  // -1 is arithmetic, not "keep"
      {-1, -1, 255}, {32, 8, 0},   {15 + 64, 9, 31},
  };
  for (const AttributeCase& c : cases) {
    EXPECT_EQ(MakeAttribute(c.fg, c.bg), c.want) << "fg " << c.fg << " bg " << c.bg;
  }
}

// Text output.

TEST_F(ConsoleTest, WriteTextAtRunsOnIntoTheNextRowAndStopsAtTheEndOfVideoMemory) {
  FillSentinel();
  console_.WriteTextAt("ABCD", 1, 79, 0x1F);
  EXPECT_EQ(At(1, 79), MakeCell('A', 0x1F));
  EXPECT_EQ(At(1, 80), MakeCell('B', 0x1F));
  EXPECT_EQ(At(2, 1), MakeCell('C', 0x1F));
  EXPECT_EQ(At(2, 2), MakeCell('D', 0x1F));

  // Row 25, column 80 is the last cell, so Y and Z have nowhere to go and are dropped rather than
  // wrapped to the top.
  console_.WriteTextAt("WXYZ", 25, 79, 0x1F);
  EXPECT_EQ(Text(25, 79, 2), "WX");
  console_.WriteTextAt("before", 0, 78, 0x1F);  // row 0 columns 78..80 lie before the buffer
  EXPECT_EQ(Text(1, 1, 3), "ore");
  // The allowed area covers rows 1 and 2, where the first and third texts landed.
  EXPECT_EQ(StrayCellsOutside({1, 1, 2, 80}), 2);  // only WX on row 25
}

TEST_F(ConsoleTest, ColourMinusOneKeepsTheAttributesOnScreen) {
  FillSentinel();
  console_.WriteTextAt("keep", 3, 3, -1);
  EXPECT_EQ(At(3, 3), MakeCell('k', kSentinelAttr));
  console_.BlankRegion({4, 4, 4, 5}, -1);
  EXPECT_EQ(At(4, 5), MakeCell(' ', kSentinelAttr));
}

TEST_F(ConsoleTest, WriteTextAtCursorLeavesTheCursorWhereItWas) {
  console_.SetCursor(7, 12);
  console_.WriteTextAtCursor("abc", 0x70);
  // The cursor has not moved past "abc", so the X replaces the 'a' at column 12 instead of
  // following the 'c'.
  console_.WriteTextAtCursorMouseSafe("X", 0x07);
  EXPECT_EQ(At(7, 12), MakeCell('X', 0x07));
  EXPECT_EQ(At(7, 14), MakeCell('c', 0x70));
  EXPECT_EQ(console_.CursorRow(), 7);
  EXPECT_EQ(console_.CursorColumn(), 12);
}

// Frames.

struct FrameCase {
  int style;
  std::uint8_t horizontal, vertical, top_left, top_right, bottom_left, bottom_right;
};

// Styles 1 to 4 choose sets of line-drawing characters with single or double sides. The last two
// cases show that another style number is itself the character used for the whole frame, corners
// included.
TEST_F(ConsoleTest, DrawBoxFrameDrawsEachStyleAndOnlyTheFrame) {
  const FrameCase cases[] = {
      {1, 196, 179, 218, 191, 192, 217},   {2, 205, 186, 201, 187, 200, 188},
      {3, 205, 179, 213, 184, 212, 190},   {4, 196, 186, 214, 183, 211, 189},
      {219, 219, 219, 219, 219, 219, 219}, {'*', '*', '*', '*', '*', '*', '*'},
  };
  const Corners box{5, 10, 9, 20};
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style);
    FillSentinel();
    console_.DrawBoxFrame(box, c.style, 0x4F);
    EXPECT_EQ(At(5, 10), MakeCell(c.top_left, 0x4F));
    EXPECT_EQ(At(5, 20), MakeCell(c.top_right, 0x4F));
    EXPECT_EQ(At(9, 10), MakeCell(c.bottom_left, 0x4F));
    EXPECT_EQ(At(9, 20), MakeCell(c.bottom_right, 0x4F));
    for (int col = 11; col <= 19; ++col) {
      EXPECT_EQ(At(5, col), MakeCell(c.horizontal, 0x4F)) << "top, column " << col;
      EXPECT_EQ(At(9, col), MakeCell(c.horizontal, 0x4F)) << "bottom, column " << col;
    }
    for (int row = 6; row <= 8; ++row) {
      EXPECT_EQ(At(row, 10), MakeCell(c.vertical, 0x4F)) << "left, row " << row;
      EXPECT_EQ(At(row, 20), MakeCell(c.vertical, 0x4F)) << "right, row " << row;
      // The inside of the box must keep the sentinel: drawing a frame does not clear what it
      // surrounds.
      for (int col = 11; col <= 19; ++col) {
        EXPECT_EQ(At(row, col), MakeCell(kSentinelChar, kSentinelAttr)) << row << "," << col;
      }
    }
    EXPECT_EQ(StrayCellsOutside(box), 0);
  }
}

TEST_F(ConsoleTest, SmallestFrameIsThreeByThree) {
  FillSentinel();
  console_.DrawBoxFrame({1, 1, 3, 3}, 1, 7);
  // The same codes as style 1 above, in hexadecimal: DA, C4 and BF are 218, 196 and 191. The
  // single inner cell keeps its '#'.
  EXPECT_EQ(Text(1, 1, 3), "\xDA\xC4\xBF");
  EXPECT_EQ(Text(2, 1, 3), "\xB3#\xB3");
  EXPECT_EQ(Text(3, 1, 3), "\xC0\xC4\xD9");
}

// Regions.

TEST_F(ConsoleTest, BlankAndRecolourRegion) {
  FillSentinel();
  console_.BlankRegion({2, 3, 3, 5}, 0x1E);
  EXPECT_EQ(At(2, 3), MakeCell(' ', 0x1E));
  EXPECT_EQ(At(3, 5), MakeCell(' ', 0x1E));
  EXPECT_EQ(StrayCellsOutside({2, 3, 3, 5}), 0);

  // Filled again, or the cells blanked above would count as stray.
  FillSentinel();
  console_.RecolourRegionMouseSafe({10, 70, 12, 80}, 8);
  // The character is still the sentinel's; recolouring replaces the attribute alone.
  EXPECT_EQ(At(10, 70), MakeCell(kSentinelChar, 8));
  EXPECT_EQ(At(12, 80), MakeCell(kSentinelChar, 8));
  EXPECT_EQ(StrayCellsOutside({10, 70, 12, 80}), 0);
}

TEST_F(ConsoleTest, SaveRegionIsRowMajorAndRestoreRegionPutsItBack) {
  const Corners region{4, 6, 6, 9};
  // Both corners belong to the region: rows 4 to 6 and columns 6 to 9 make 3 * 4 = 12 cells, and
  // equal corners make one.
  EXPECT_EQ(console_.RegionCellCount(region), 12);
  EXPECT_EQ(console_.RegionCellCount({5, 5, 5, 5}), 1);
  console_.WriteTextAt("abcd", 4, 6, 0x11);
  console_.WriteTextAt("efgh", 5, 6, 0x22);
  console_.WriteTextAt("ijkl", 6, 6, 0x33);
  const VideoMemory before = console_.Video();

  std::vector<Cell> saved;
  console_.SaveRegion(region, saved);
  ASSERT_EQ(saved.size(), 12u);
  EXPECT_EQ(saved[0], MakeCell('a', 0x11));
  EXPECT_EQ(saved[1], MakeCell('b', 0x11));
  // A cell's index is (row - 4) * 4 + (col - 6), so index 4 is the start of the second row and 11
  // the last cell of the third.
  EXPECT_EQ(saved[4], MakeCell('e', 0x22));
  EXPECT_EQ(saved[11], MakeCell('l', 0x33));

  // Overwrites the whole screen, so that the letters found afterwards can only come from the saved
  // cells and the blanks next to them show that the restore kept to its region.
  console_.BlankRegion({1, 1, 25, 80}, 0x70);
  console_.RestoreRegion(region, saved);
  for (int row = 4; row <= 6; ++row) {
    for (int col = 6; col <= 9; ++col) {
      EXPECT_EQ(At(row, col), before.At(row, col)) << row << "," << col;
    }
  }
  EXPECT_EQ(At(4, 5), MakeCell(' ', 0x70));
  EXPECT_EQ(At(7, 6), MakeCell(' ', 0x70));

  // The mouse-safe pair moves cells the same way and leaves the pointer as it was.
  console_.MouseShowPointer();
  std::vector<Cell> again;
  console_.SaveRegionMouseSafe(region, again);
  EXPECT_EQ(again, saved);
  console_.ClearScreen();
  console_.RestoreRegionMouseSafe(region, again);
  EXPECT_EQ(At(5, 7), MakeCell('f', 0x22));
  EXPECT_TRUE(console_.MousePointerVisible());
}

TEST_F(ConsoleTest, RestoreRegionWithAShortBufferRestoresOnlyWhatItHolds) {
  FillSentinel();
  const std::vector<Cell> two = {MakeCell('x', 1), MakeCell('y', 2)};
  // The region has four cells but the buffer two. They fill the first row, and the second row
  // keeps what it had.
  console_.RestoreRegion({1, 1, 2, 2}, two);
  EXPECT_EQ(At(1, 1), MakeCell('x', 1));
  EXPECT_EQ(At(1, 2), MakeCell('y', 2));
  EXPECT_EQ(StrayCellsOutside({1, 1, 1, 2}), 0);
}

// List column.

TEST_F(ConsoleTest, WriteListColumnCutsAndPadsEachItemToTheWidth) {
  FillSentinel();
  const std::vector<std::string> items = {"ALPHA", "BE", "", "GAMMA"};
  console_.SetCursor(3, 5);
  // Six rows, from character 2 of each item, three characters wide: "ALPHA" gives "LPH", and "BE"
  // gives "E" and two blanks. Rows past the end of the list are blanked too, here screen rows 7
  // and 8.
  console_.WriteListColumn(items, 6, 2, 3, 0x5F);  // rows 5 and 6 have no item
  EXPECT_EQ(Text(3, 5, 3), "LPH");
  EXPECT_EQ(Text(4, 5, 3), "E  ");
  EXPECT_EQ(Text(5, 5, 3), "   ");
  EXPECT_EQ(Text(6, 5, 3), "AMM");
  EXPECT_EQ(Text(7, 5, 3), "   ");
  EXPECT_EQ(Text(8, 5, 3), "   ");
  EXPECT_EQ(At(4, 7), MakeCell(' ', 0x5F));
  EXPECT_EQ(StrayCellsOutside({3, 5, 8, 7}), 0);
  EXPECT_EQ(console_.CursorRow(), 3);

  // Through a pointer to the first item, keeping the attributes on the screen.
  FillSentinel();
  console_.SetCursor(10, 1);
  // The list now starts at "BE", so two rows take "BE" and the empty item after it, both within
  // the vector.
  console_.WriteListColumn(&items[1], 2, 1, 4, -1);
  EXPECT_EQ(At(10, 1), MakeCell('B', kSentinelAttr));
  EXPECT_EQ(Text(10, 1, 4), "BE  ");
  EXPECT_EQ(Text(11, 1, 4), "    ");
  EXPECT_EQ(StrayCellsOutside({10, 1, 11, 4}), 0);
}

// Cursor and clearing.

TEST_F(ConsoleTest, SetCursorLeavesPartsGivenAsMinusOne) {
  // The arguments are row, column, visibility, and first and last scan line. A part left out is
  // kept just like one given as -1, which is why the cursor stays hidden until the last call.
  console_.SetCursor(5, 6, 0, 12, 13);
  console_.SetCursor(-1, 9);
  console_.SetCursor(-1, -1, -1, 0);
  const CursorState& cursor = console_.Cursor();
  EXPECT_EQ(cursor.row, 5);
  EXPECT_EQ(cursor.col, 9);
  EXPECT_FALSE(cursor.visible);
  EXPECT_EQ(cursor.first_scan_line, 0);
  EXPECT_EQ(cursor.last_scan_line, 13);
  console_.SetCursor(-1, -1, 1);
  EXPECT_TRUE(console_.Cursor().visible);
}

TEST_F(ConsoleTest, ClearScreenBlanksInAttributeSevenAndHomesTheCursor) {
  FillSentinel();
  // Moved away from the corner first, so that the return to row 1, column 1 can be seen.
  console_.SetCursor(20, 30);
  console_.ClearScreen();
  for (Cell cell : console_.Video().cells) {
    ASSERT_EQ(cell, MakeCell(' ', 7));
  }
  EXPECT_EQ(console_.CursorRow(), 1);
  EXPECT_EQ(console_.CursorColumn(), 1);
}

// Display.

TEST_F(ConsoleTest, DisplayTypeAndAdapterByteFollowColourAndMonochrome) {
  // Display type 7 goes with colour and 6 with monochrome, and the byte at 0x40:0x63 changes along
  // with it.
  EXPECT_EQ(console_.DetectDisplayType(), 7);
  EXPECT_EQ(console_.PeekByte(0x40, 0x63), 0xD4);
  // A real-mode address is segment * 16 + offset: 0x40 * 16 + 0x63 = 1024 + 99 = 1123.
  EXPECT_EQ(console_.PeekByte(0, 1123), 0xD4);  // the same byte, addressed from segment 0
  EXPECT_EQ(console_.PeekByte(0x40, 0x64), 0);
  EXPECT_EQ(console_.ReadVideoMode().rows, 25);
  EXPECT_EQ(console_.ReadVideoMode().columns, 80);

  console_.SetMonochrome(true);
  EXPECT_TRUE(backend_.Monochrome());
  EXPECT_EQ(console_.DetectDisplayType(), 6);
  EXPECT_EQ(console_.PeekByte(0, 1123), 0xB4);

  // A backend without colour gives the monochrome answers from the start, with no call to
  // SetMonochrome.
  HeadlessBackend mono;
  mono.SetHasColour(false);
  Console mono_console(mono);
  EXPECT_EQ(mono_console.DetectDisplayType(), 6);
  EXPECT_EQ(mono_console.PeekByte(0x40, 0x63), 0xB4);
}

// The count is worked out from the total time, not added up per step: 10 s * 18.2 = 182, while
// cutting each step down by itself would give 18 + 163 = 181.
TEST_F(ConsoleTest, ClockTicksCountEighteenPointTwoASecond) {
  EXPECT_EQ(console_.ClockTicks(), 0);
  backend_.AdvanceClock(1000);
  EXPECT_EQ(console_.ClockTicks(), 18);
  backend_.AdvanceClock(9000);
  EXPECT_EQ(console_.ClockTicks(), 182);
}

// Keyboard.

TEST_F(ConsoleTest, WaitForKeyShowsTheScreenAndDropsTypeAhead) {
  console_.WriteTextAt("shown", 1, 1, 7);
  // Type-ahead is what was typed before the wait began, so 'x' and F1 are thrown away. Keys queued
  // with Key count as pressed during a wait: the Down key is still there for the second call.
  backend_.TypeAhead('x').TypeAhead(key::kF1).Key('y').Key(key::kDown);
  EXPECT_EQ(console_.WaitForKey(), 'y');
  // Read from the backend's screen, so this proves that the wait presented the text, not merely
  // that video memory holds it.
  EXPECT_EQ(backend_.ScreenText(1, 1, 5), "shown");
  EXPECT_EQ(console_.WaitForKey(), key::kDown);
  EXPECT_EQ(backend_.PendingEvents(), 0u);
}

TEST_F(ConsoleTest, WaitForKeyTakesMouseAndResizeEventsOnTheWay) {
  backend_.Mouse(3, 5, 1).Resize().Key(key::kEnter);
  const int presents_before = backend_.PresentCount();
  EXPECT_EQ(console_.WaitForKey(), key::kEnter);
  EXPECT_EQ(backend_.PresentCount(), presents_before + 2);  // on entry and for the resize
  // Positions are in pixels of 8 by 8 cells counted from 0, while events give row and column from
  // 1: column 5 is (5 - 1) * 8 = 32 and row 3 is (3 - 1) * 8 = 16.
  const Console::MouseState mouse = console_.MouseReadState();
  EXPECT_EQ(mouse.x, 32);
  EXPECT_EQ(mouse.y, 16);
  EXPECT_EQ(mouse.buttons, 1);
}

TEST_F(ConsoleTest, PollKeyGivesNothingOneCharacterOrZeroAndTheScanCode) {
  EXPECT_EQ(console_.PollKey(), "");
  backend_.Key('a').Key(key::kEnter).Key(key::kF1).Key(key::kCtrlEnd).TypeAhead('t');
  EXPECT_EQ(console_.PollKey(), "a");
  EXPECT_EQ(console_.PollKey(), "\r");
  // The length has to be given, since a plain literal would end at its leading zero character. The
  // second character is the scan code: ';' is 59 and 'u' is 117.
  EXPECT_EQ(console_.PollKey(), std::string("\0;", 2));  // F1: scan code 59
  EXPECT_EQ(console_.PollKey(), std::string("\0u", 2));  // Ctrl-End: 117
  EXPECT_EQ(console_.PollKey(), "t");                    // polling does not drop type-ahead
  EXPECT_EQ(console_.PollKey(), "");
}

TEST_F(ConsoleTest, PollKeyPresentsOnlyWhenSomethingChanged) {
  console_.PollKey();
  // Counted after one poll, so that a first presentation of the new console does not enter the
  // comparison.
  const int after_first = backend_.PresentCount();
  for (int i = 0; i < 50; ++i) {
    console_.PollKey();
  }
  EXPECT_EQ(backend_.PresentCount(), after_first);
  console_.WriteTextAt("z", 2, 2, 7);
  console_.PollKey();
  EXPECT_EQ(backend_.PresentCount(), after_first + 1);
  EXPECT_EQ(CellChar(backend_.Screen().At(2, 2)), 'z');
  // Moving the cursor is a change in its own right, even though no cell differs.
  console_.SetCursor(4, 4);
  console_.PollKey();
  EXPECT_EQ(backend_.PresentCount(), after_first + 2);
  EXPECT_EQ(backend_.PresentedCursor().row, 4);
}

TEST_F(ConsoleTest, StuffKeystrokesReplacesTheBufferAndKeepsFifteenKeys) {
  console_.StuffKeystrokes("QBXBAT\r");
  EXPECT_EQ(console_.StuffedKeystrokes(), "QBXBAT\r");
  console_.StuffKeystrokes("QBBAT\r");
  EXPECT_EQ(console_.StuffedKeystrokes(), "QBBAT\r");
  // Eighteen characters are given; the first fifteen stay and the last three are dropped. There is
  // no error to check for.
  console_.StuffKeystrokes("0123456789ABCDEFGH");
  EXPECT_EQ(console_.StuffedKeystrokes(), "0123456789ABCDE");
  console_.StuffKeystrokes("");
  EXPECT_EQ(console_.StuffedKeystrokes(), "");
}

// Mouse.

TEST_F(ConsoleTest, ButtonPressInfoCountsPressesSinceTheLastCall) {
  EXPECT_EQ(console_.MouseDetect(), -1);
  backend_.Mouse(5, 10, 1)
      .Mouse(5, 11, 1)  // a drag is not a new press
      .Mouse(5, 11, 0)
      .Mouse(6, 12, 1)
      .Mouse(6, 12, 3)  // right button joins
      .Mouse(9, 20, 1);
  // A poll takes one mouse event and returns no key for it, so six polls work through the six
  // events queued above.
  for (int i = 0; i < 6; ++i) {
    console_.PollKey();
  }
  Console::ButtonPressInfo left = console_.MouseButtonPressInfo(1);
  // The left button went down at column 10 and again at column 12 of row 6. The later press gives
  // x = 11 * 8 = 88 and y = 5 * 8 = 40.
  EXPECT_EQ(left.presses, 2);
  EXPECT_EQ(left.x, 88);
  EXPECT_EQ(left.y, 40);
  EXPECT_EQ(left.status, 1);
  Console::ButtonPressInfo right = console_.MouseButtonPressInfo(2);
  EXPECT_EQ(right.presses, 1);
  EXPECT_EQ(right.x, 88);

  // Reading the count sets it back to zero, separately for each button.
  left = console_.MouseButtonPressInfo(1);
  EXPECT_EQ(left.presses, 0);
  EXPECT_EQ(left.x, 88);  // the last press stays known
  // The pointer itself has moved on to row 9, column 20, so its position differs from that of the
  // last press.
  EXPECT_EQ(console_.MouseReadState().x, 152);
  EXPECT_EQ(console_.MouseReadState().y, 64);
}

TEST_F(ConsoleTest, MouseConfineClampsThePositionAndThePresses) {
  // Positions outside are pulled to the nearest edge: row 1, column 1 becomes row 5, column 10
  // (72, 32), and the press at row 25, column 80 is recorded at row 8, column 20 (152, 56).
  console_.MouseConfine({5, 10, 8, 20});
  backend_.Mouse(1, 1, 0).Mouse(25, 80, 1);
  console_.PollKey();
  EXPECT_EQ(console_.MouseReadState().x, 72);
  EXPECT_EQ(console_.MouseReadState().y, 32);
  console_.PollKey();
  const Console::ButtonPressInfo press = console_.MouseButtonPressInfo(1);
  EXPECT_EQ(press.x, 152);
  EXPECT_EQ(press.y, 56);

  console_.MouseConfine({12, 1, 12, 80});  // moves the pointer in at once
  EXPECT_EQ(console_.MouseReadState().y, 88);
  console_.MouseConfine({1, 1, 25, 80});
  backend_.Mouse(25, 80, 0);
  console_.PollKey();
  EXPECT_EQ(console_.MouseReadState().x, 632);
  EXPECT_EQ(console_.MouseReadState().y, 192);
}

// Hides add up but shows do not: after two shows a single hide is enough to hide the pointer,
// while two hides need two shows. Code that hides the pointer for a while must therefore show it
// again exactly once.
TEST_F(ConsoleTest, PointerIsACounterThatStartsHidden) {
  EXPECT_FALSE(console_.MousePointerVisible());
  console_.MouseShowPointer();
  EXPECT_TRUE(console_.MousePointerVisible());
  console_.MouseShowPointer();  // never above shown
  console_.MouseHidePointer();
  EXPECT_FALSE(console_.MousePointerVisible());
  console_.MouseHidePointer();
  console_.MouseShowPointer();
  EXPECT_FALSE(console_.MousePointerVisible());
  console_.MouseShowPointer();
  EXPECT_TRUE(console_.MousePointerVisible());
  // The mouse-safe write has to leave the counter balanced; one hide too many would keep the
  // pointer off the screen.
  console_.WriteTextAtCursorMouseSafe("x", 7);
  EXPECT_TRUE(console_.MousePointerVisible());
}

TEST_F(ConsoleTest, DriverStateSaveAndRestore) {
  const int size = console_.MouseStateBytes();
  ASSERT_GT(size, 0);
  // One byte too few is refused by both saving and restoring, with -1.
  std::vector<std::uint8_t> short_buffer(static_cast<std::size_t>(size - 1));
  EXPECT_EQ(console_.MouseSaveDriverState(short_buffer), -1);
  EXPECT_EQ(console_.MouseRestoreDriverState(short_buffer), -1);

  console_.MouseShowPointer();
  backend_.Mouse(3, 3, 1);
  console_.PollKey();  // one press, not yet read
  std::vector<std::uint8_t> state(static_cast<std::size_t>(size));
  ASSERT_EQ(console_.MouseSaveDriverState(state), 0);

  // This read clears the press count, and the next two calls change the confinement and the
  // pointer, so each part of the state differs from the saved one before it is restored.
  EXPECT_EQ(console_.MouseButtonPressInfo(1).presses, 1);
  console_.MouseConfine({10, 10, 10, 10});
  console_.MouseHidePointer();
  ASSERT_EQ(console_.MouseRestoreDriverState(state), 0);

  EXPECT_TRUE(console_.MousePointerVisible());
  const Console::ButtonPressInfo press = console_.MouseButtonPressInfo(1);
  EXPECT_EQ(press.presses, 1);  // the press comes back with the state
  EXPECT_EQ(press.x, 16);
  backend_.Mouse(25, 80, 0);
  console_.PollKey();
  // Column 80 is reached again: 79 * 8 = 632. Under the one-cell confinement set above, x would
  // have stayed at 72.
  EXPECT_EQ(console_.MouseReadState().x, 632);  // confinement is the saved one again
}

TEST(ConsoleWithoutMouse, EveryMouseOperationDoesNothingAndReadsZeros) {
  HeadlessBackend backend;
  backend.SetHasMouse(false);
  Console console(backend);
  EXPECT_EQ(console.MouseDetect(), 0);
  // The mouse event stands before the key, so WaitForKey has to pass over it without recording its
  // position or buttons.
  backend.Mouse(5, 5, 3).Key('k');
  console.MouseShowPointer();
  console.MouseConfine({2, 2, 3, 3});
  EXPECT_EQ(console.WaitForKey(), 'k');
  const Console::MouseState state = console.MouseReadState();
  EXPECT_EQ(state.x + state.y + state.buttons, 0);
  const Console::ButtonPressInfo info = console.MouseButtonPressInfo(1);
  EXPECT_EQ(info.status + info.presses + info.x + info.y, 0);
  EXPECT_FALSE(console.MousePointerVisible());
  EXPECT_EQ(console.MouseStateBytes(), 0);
  // Save and restore fail although the buffer has room and the state size is 0, so a caller can't
  // take 0 bytes to mean success.
  std::vector<std::uint8_t> buffer(64);
  EXPECT_EQ(console.MouseSaveDriverState(buffer), -1);
  EXPECT_EQ(console.MouseRestoreDriverState(buffer), -1);
}

// Sound.

TEST_F(ConsoleTest, PlayTuneShowsTheScreenThenPlaysTheAlert) {
  console_.WriteTextAt("msg", 10, 30, 0x4E);
  console_.PlayTune("L16O3EC");
  EXPECT_EQ(backend_.ScreenText(10, 30, 3), "msg");
  // The tune is two notes, E and then C. Each takes 112 ms of sound and 16 ms of silence, so the
  // backend's clock ends at 2 * 128 = 256.
  ASSERT_EQ(backend_.Tones().size(), 2u);
  EXPECT_EQ(backend_.Tones()[0].frequency_hz, 659);
  EXPECT_EQ(backend_.Tones()[1].frequency_hz, 523);
  EXPECT_EQ(backend_.Tones()[1].on_ms, 112);
  EXPECT_EQ(backend_.Tones()[1].off_ms, 16);
  EXPECT_EQ(backend_.NowMs(), 256);
  console_.PlayTune("L16O3EC");  // the player keeps its state: the same alert again
  EXPECT_EQ(backend_.TuneCount(), 2);
  // The backend's list of tones keeps growing, so the second playing is found at indexes 2 and 3.
  EXPECT_EQ(backend_.Tones()[2].frequency_hz, 659);
  EXPECT_EQ(backend_.Tones()[3].on_ms, 112);
}

}  // namespace
}  // namespace tova
