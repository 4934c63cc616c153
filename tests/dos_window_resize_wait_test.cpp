#include "dos/window_resize_wait.h"

#include <gtest/gtest.h>

namespace tova {
namespace {

// DOSBox's window, whose size the test sets; it counts the questions.
class FakeWindow : public XPointer {
 public:
  void Button(unsigned, bool) override {}
  void Motion(int, int) override {}
  bool ShownWindow(int& x, int& y, int& w, int& h) override {
    ++asked;
    x = y = 0;
    w = width;
    h = height;
    return shown;
  }
  void Flush() override {}
  int width = 640;
  int height = 400;
  bool shown = true;
  int asked = 0;
};

DosVideoState State(int mode, int rows = 25, int cols = 80) {
  DosVideoState state;
  state.mode = mode;
  state.rows = rows;
  state.cols = cols;
  return state;
}

TEST(WindowResizeWaitTest, KeysWaitFromAChangeOfModeUntilTheWindowTakesIt) {
  struct Case {
    const char* what;
    DosVideoState to;
  } cases[] = {{"mode", State(0x12)}, {"rows", State(3, 43)}, {"columns", State(1, 25, 40)}};
  for (const Case& c : cases) {
    FakeWindow window;
    WindowResizeWait wait(window);
    wait.Look(State(3), 0);
    EXPECT_FALSE(wait.Waiting(1)) << c.what;
    wait.Look(c.to, 10);
    EXPECT_TRUE(wait.Waiting(11)) << c.what;
    EXPECT_TRUE(wait.Waiting(50)) << c.what;
    // SDL is not done with the mode when the window has its size: a little longer.
    window.height = 350;
    EXPECT_TRUE(wait.Waiting(61)) << c.what;
    EXPECT_TRUE(wait.Waiting(61 + WindowResizeWait::kAfterResizeMs - 1)) << c.what;
    EXPECT_FALSE(wait.Waiting(61 + WindowResizeWait::kAfterResizeMs)) << c.what;
    // Settled: the window is not asked again.
    const int asked = window.asked;
    EXPECT_FALSE(wait.Waiting(100)) << c.what;
    EXPECT_EQ(window.asked, asked) << c.what;
  }
}

TEST(WindowResizeWaitTest, AChangeThatKeepsTheSizeOrNoWindowWaitsOnlyAWhile) {
  for (const bool shown : {true, false}) {
    FakeWindow window;
    window.shown = shown;
    WindowResizeWait wait(window);
    wait.Look(State(3), 0);
    wait.Look(State(3, 50), 100);
    EXPECT_TRUE(wait.Waiting(100 + WindowResizeWait::kLongestWaitMs - 1)) << shown;
    EXPECT_FALSE(wait.Waiting(100 + WindowResizeWait::kLongestWaitMs)) << shown;
  }
}

TEST(WindowResizeWaitTest, OnlyAModeOtherThanTheMarkersHolds) {
  // The program set its mode before the first look: the window is still the marker's.
  FakeWindow window;
  WindowResizeWait first(window);
  first.Look(State(3, 43), 0);
  EXPECT_TRUE(first.Waiting(1));
  // The marker's mode, then the cursor, the page, the blink: no new window.
  WindowResizeWait same(window);
  window.asked = 0;
  same.Look(State(3), 0);
  DosVideoState moved = State(3);
  moved.cursor_row = 5;
  moved.page_offset = 4096;
  moved.blink = false;
  same.Look(moved, 1);
  EXPECT_FALSE(same.Waiting(2));
  EXPECT_EQ(window.asked, 0);
}

}  // namespace
}  // namespace tova
