#include "dos/xtest_mouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tova {
namespace {

// Where DOSBox 0.74 puts its mouse, in the driver's units, for the pointer at `pixel` of its
// window: x and y as fractions of the window (width - 1, height - 1) times the text mode's
// dots (nine a column) and 200, or the driver's 639 and its height less one in graphics.
struct Units {
  int x, y;
};
Units DosboxPlaces(const WindowPixel& pixel,
                   const DosVideoState& state,
                   int width,
                   int height,
                   int driver_height) {
  const double fx = static_cast<double>(pixel.x) / (width - 1);
  const double fy = static_cast<double>(pixel.y) / (height - 1);
  if (state.Text()) {
    return {static_cast<int>(fx * 9 * state.cols), static_cast<int>(fy * 200)};
  }
  return {static_cast<int>(fx * 639), static_cast<int>(fy * (driver_height - 1))};
}

DosVideoState Mode(int mode, int rows = 25, int cols = 80) {
  DosVideoState state;
  state.mode = mode;
  state.rows = rows;
  state.cols = cols;
  return state;
}

TEST(WindowPixelOfCellTest, EveryCellLandsInItsOwnCellOfTheDriversUnits) {
  struct Case {
    const char* what;
    DosVideoState state;
    int width, height;     // DOSBox's window in that mode
    int driver_height;     // graphics: the driver's height
    int cols, rows;        // the cells the terminal shows
    int per_col, per_row;  // the driver's units a cell
  };
  const Case cases[] = {
      {"80 x 25 text", Mode(3), 640, 400, 0, 80, 25, 8, 8},
      {"256 colours", Mode(0x13), 640, 400, 200, 80, 25, 8, 8},
      {"640 x 480", Mode(0x12), 640, 480, 480, 80, 25, 8, 0},
      {"640 x 350", Mode(0x10), 640, 350, 350, 80, 25, 8, 0},
  };
  for (const Case& c : cases) {
    for (int row = 0; row < c.rows; ++row) {
      for (int col = 0; col < c.cols; ++col) {
        const auto pixel = WindowPixelOfCell(col, row, c.state, c.width, c.height);
        ASSERT_TRUE(pixel) << c.what;
        ASSERT_GE(pixel->x, 0);
        ASSERT_LT(pixel->x, c.width);
        ASSERT_LT(pixel->y, c.height);
        const Units units = DosboxPlaces(*pixel, c.state, c.width, c.height, c.driver_height);
        EXPECT_EQ(units.x / c.per_col, col) << c.what << " " << col << "," << row;
        // In graphics a terminal row covers the driver's height over 25.
        const int got_row = c.per_row != 0 ? units.y / c.per_row : units.y * 25 / c.driver_height;
        EXPECT_EQ(got_row, row) << c.what << " " << col << "," << row;
      }
    }
  }
}

TEST(WindowPixelOfCellTest, CellsPastWhatDosboxReachesGoToTheLastItDoes) {
  // 50 lines: DOSBox's absolute placing covers 200 units, 25 rows of 8.
  const DosVideoState fifty = Mode(3, 50);
  const auto last = WindowPixelOfCell(0, 49, fifty, 640, 400);
  ASSERT_TRUE(last);
  EXPECT_EQ(DosboxPlaces(*last, fifty, 640, 400, 0).y / 8, 24);
  // 40 columns: 360 dots, of 16 units a column.
  const DosVideoState forty = Mode(1, 25, 40);
  const auto right = WindowPixelOfCell(39, 0, forty, 640, 400);
  ASSERT_TRUE(right);
  EXPECT_EQ(DosboxPlaces(*right, forty, 640, 400, 0).x / 16, 22);
  const auto fifth = WindowPixelOfCell(5, 0, forty, 640, 400);
  ASSERT_TRUE(fifth);
  EXPECT_EQ(DosboxPlaces(*fifth, forty, 640, 400, 0).x / 16, 5);
  // Beyond the grid (a drag past its edge): the edge.
  EXPECT_EQ(WindowPixelOfCell(85, -3, Mode(3), 640, 400),
            WindowPixelOfCell(79, 0, Mode(3), 640, 400));
  // No window, or a mode the driver has no size for.
  EXPECT_FALSE(WindowPixelOfCell(0, 0, Mode(3), 1, 1));
  EXPECT_FALSE(WindowPixelOfCell(0, 0, Mode(0x6A), 640, 400));
}

// DOSBox's 640 x 400 window at the screen's top left; what the mouse sends, as text.
class FakePointer : public XPointer {
 public:
  void Button(unsigned button, bool press) override {
    sent.push_back((press ? "press " : "release ") + std::to_string(button));
  }
  void Motion(int x, int y) override {
    sent.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  }
  bool ShownWindow(int& x, int& y, int& width, int& height) override {
    x = 0;
    y = 0;
    width = 640;
    height = 400;
    return true;
  }
  void Flush() override {}
  std::vector<std::string> sent;
};

TerminalMouseReport Sgr(int code, int col, int row, bool release = false) {
  TerminalMouseReport report;
  report.code = code;
  report.col = col;
  report.row = row;
  report.release = release;
  report.sgr = true;
  return report;
}

TEST(XTestMouseTest, AClickInOnePieceIsHeldAndDragsMoveWithTheButtonDown) {
  FakePointer pointer;
  XTestMouse mouse(pointer);
  const std::string top_left = "move 4,8";  // cell (0, 0)'s middle in DOSBox's window
  // A press and its release in one read: the release waits its hold.
  mouse.Report(Sgr(0, 1, 1), Mode(3), 0, 0, 1000);
  mouse.Report(Sgr(0, 1, 1, true), Mode(3), 0, 0, 1000);
  EXPECT_EQ(pointer.sent, (std::vector<std::string>{top_left, "press 1"}));
  mouse.Tick(1000 + XTestMouse::kHoldMs - 1);
  EXPECT_EQ(pointer.sent.size(), 2u);
  mouse.Tick(1000 + XTestMouse::kHoldMs);
  EXPECT_EQ(pointer.sent.back(), "release 1");
  // A drag with the right button, the terminal's grid at (2, 5) of a larger terminal (so that
  // the press is where the pointer is already): the move comes with the button held, and the
  // release where it ended.
  pointer.sent.clear();
  mouse.Report(Sgr(2, 6, 3), Mode(3), 2, 5, 2000);
  mouse.Report(Sgr(2 + 32, 7, 3), Mode(3), 2, 5, 2010);
  mouse.Report(Sgr(2, 7, 3, true), Mode(3), 2, 5, 2100);
  EXPECT_EQ(pointer.sent, (std::vector<std::string>{"press 3", "move 11,8", "release 3"}));
  // A press and a release elsewhere in one read: the press held where it was, then the move.
  pointer.sent.clear();
  mouse.Report(Sgr(0, 1, 1), Mode(3), 0, 0, 3000);
  mouse.Report(Sgr(0, 2, 1, true), Mode(3), 0, 0, 3000);
  mouse.Tick(3000 + XTestMouse::kHoldMs);
  EXPECT_EQ(pointer.sent,
            (std::vector<std::string>{top_left, "press 1", "move 11,8", "release 1"}));
}

TEST(XTestMouseTest, TheMiddleButtonAndTheWheelAreNotPassedOnAndX10ReleasesAll) {
  FakePointer pointer;
  XTestMouse mouse(pointer);
  mouse.Report(Sgr(1, 1, 1), Mode(3), 0, 0, 0);     // middle
  mouse.Report(Sgr(64, 1, 1), Mode(3), 0, 0, 100);  // wheel
  EXPECT_EQ(pointer.sent, (std::vector<std::string>{"move 4,8"}));
  TerminalMouseReport x10_press;
  x10_press.code = 0;
  x10_press.col = 1;
  x10_press.row = 1;
  mouse.Report(x10_press, Mode(3), 0, 0, 200);
  TerminalMouseReport x10_release = x10_press;
  x10_release.code = 3;
  mouse.Report(x10_release, Mode(3), 0, 0, 300);
  EXPECT_EQ(pointer.sent.back(), "release 1");
  // Nothing held is let go again at the end.
  pointer.sent.clear();
  mouse.ReleaseAll();
  EXPECT_TRUE(pointer.sent.empty());
}

}  // namespace
}  // namespace tova
