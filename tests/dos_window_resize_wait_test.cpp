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

constexpr std::uint32_t kTicks = 1000;

TEST(WindowResizeWaitTest, KeysWaitFromAChangeOfModeUntilTheWindowTakesIt) {
  struct Case {
    const char* what;
    DosVideoState to;
  } cases[] = {{"mode", State(0x12)}, {"rows", State(3, 43)}, {"columns", State(1, 25, 40)}};
  for (const Case& c : cases) {
    FakeWindow window;
    WindowResizeWait wait(window);
    wait.Look(State(3), kTicks, 0);
    EXPECT_FALSE(wait.Waiting(1)) << c.what;
    wait.Look(c.to, kTicks, 10);
    EXPECT_TRUE(wait.Waiting(11)) << c.what;
    wait.Look(c.to, kTicks + 1, 50);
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

TEST(WindowResizeWaitTest, AChangeThatKeepsTheSizeWaitsForDosboxsOwnTime) {
  // However slowly DOSBox runs, its window is set by a few of its timer's ticks after the
  // change; with no window to ask, or a timer that stands still, a second at most.
  struct Case {
    const char* what;
    bool shown;
    std::uint32_t ticks_later;  // at 400 ms
    bool waiting_at_400;
  } cases[] = {{"slow DOSBox", true, WindowResizeWait::kTicksToResize - 1, true},
               {"its time past it", true, WindowResizeWait::kTicksToResize, false},
               {"no window", false, 1, true},
               {"the count reset at midnight", true, 0u - kTicks, false}};
  for (const Case& c : cases) {
    FakeWindow window;
    window.shown = c.shown;
    WindowResizeWait wait(window);
    wait.Look(State(3), kTicks, 0);
    wait.Look(State(3, 50), kTicks, 100);
    EXPECT_TRUE(wait.Waiting(101)) << c.what;
    wait.Look(State(3, 50), kTicks + c.ticks_later, 400);
    EXPECT_EQ(wait.Waiting(400), c.waiting_at_400) << c.what;
    EXPECT_FALSE(wait.Waiting(100 + WindowResizeWait::kLongestWaitMs)) << c.what;
  }
}

TEST(WindowResizeWaitTest, OnlyAModeOtherThanTheMarkersHolds) {
  // The program set its mode before the first look: the window is still the marker's.
  FakeWindow window;
  WindowResizeWait first(window);
  first.Look(State(3, 43), kTicks, 0);
  EXPECT_TRUE(first.Waiting(1));
  // The marker's mode, then the cursor, the page, the blink: no new window.
  WindowResizeWait same(window);
  window.asked = 0;
  same.Look(State(3), kTicks, 0);
  DosVideoState moved = State(3);
  moved.cursor_row = 5;
  moved.page_offset = 4096;
  moved.blink = false;
  same.Look(moved, kTicks + 1, 1);
  EXPECT_FALSE(same.Waiting(2));
  EXPECT_EQ(window.asked, 0);
}

}  // namespace
}  // namespace tova
