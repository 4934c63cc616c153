/*
 * Keeps pop-up windows as a fixed array of levels with a count, the level at count minus one being
 * the current window. Opening fills the next level, saves the cells beneath, then draws interior,
 * frame, shadow and title in that order. Printing and corner queries read the current level, and
 * closing restores its saved cells before lowering the count. Windows therefore come off in
 * reverse order of opening, and misuse of the stack aborts the program.
 */
#include "ui/window.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tova {
namespace {

// Opening a fifth window or closing with none open is a fault of the caller; going on would
// corrupt the stack, so stop at once.
[[noreturn]] void StackFault(const char* what) {
  std::fprintf(stderr, "tova: window stack fault: %s\n", what);
  std::abort();
}

}  // namespace

// Opening and closing both derive the rectangle here, so a level's corners and shadow must not
// change while it is open, or the cells would go back to the wrong place. A right shadow on a
// frame from (5,10) to (12,40) gives (5,10) to (13,42).
Corners Window::SavedRectangle(const Level& level) {
  switch (level.shadow) {
    case kShadowRight:
      return {level.top, level.left, level.bottom + 1, level.right + 2};
    case kShadowLeft:
      return {level.top, level.left - 2, level.bottom + 1, level.right};
    default:
      return {level.top, level.left, level.bottom, level.right};
  }
}

const Window::Level& Window::Current() const {
  if (count_ == 0) {
    StackFault("no window is open");
  }
  return levels_[static_cast<std::size_t>(count_ - 1)];
}

Corners Window::CurrentCorners() const {
  const Level& level = Current();
  return {level.top, level.left, level.bottom, level.right};
}

int Window::AttributeFor(int fg, int bg) const {
  if (fg == -1 && bg == -1) {
    const Level& level = Current();
    return MakeAttribute(level.foreground, level.background);
  }
  return MakeAttribute(fg, bg);
}

void Window::OpenWindow(int top,
                        int left,
                        int bottom,
                        int right,
                        int style,
                        int fg,
                        int bg,
                        int shadow,
                        std::string_view title,
                        int title_position,
                        int title_fg) {
  if (count_ == kMaxWindows) {
    StackFault("more than four windows opened");
  }
  Level& level = levels_[static_cast<std::size_t>(count_)];
  ++count_;
  level.top = top;
  level.left = left;
  level.bottom = bottom;
  level.right = right;
  level.foreground = fg;
  level.background = bg;
  level.shadow = shadow;
  // Must come before any drawing, or closing would bring back the window's own cells.
  console_.SaveRegion(SavedRectangle(level), level.saved_area);

  const Corners frame{top, left, bottom, right};
  const int attribute = MakeAttribute(fg, bg);
  console_.BlankRegion(frame, attribute);
  console_.DrawBoxFrame(frame, style, attribute);

  if (shadow == kShadowRight) {
    // The shadow starts one row down and two columns in, which sets it off from the frame. Only
    // attributes are passed, and the two strips share a corner cell that gets the same attribute
    // twice.
    console_.RecolourRegion({top + 1, right + 1, bottom + 1, right + 2}, kShadowAttribute);
    console_.RecolourRegion({bottom + 1, left + 2, bottom + 1, right + 1}, kShadowAttribute);
  } else if (shadow == kShadowLeft) {
    console_.RecolourRegion({top + 1, left - 2, bottom + 1, left - 1}, kShadowAttribute);
    console_.RecolourRegion({bottom + 1, left - 2, bottom + 1, right - 2}, kShadowAttribute);
  }

  if (title.empty()) {
    return;
  }
  // The brackets count towards the length used for placing: "Help" is 6 wide, so centred between
  // borders 10 and 50 it starts at 10 + (40 - 6) / 2 = 27.
  const std::string text = "[" + std::string(title) + "]";
  const int n = static_cast<int>(text.size());
  int col = 0;
  switch (title_position) {
    case kTitleLeft:
      col = left + 2;
      break;
    case kTitleCentred:
      col = left + (right - left - n) / 2;
      break;
    case kTitleRight:
      col = right - n - 1;
      break;
    default:
      return;
  }
  console_.WriteTextAt(text, top, col, MakeAttribute(title_fg, bg));
}

void Window::CloseWindow() {
  if (count_ == 0) {
    StackFault("a window closed with none open");
  }
  Level& level = levels_[static_cast<std::size_t>(count_ - 1)];
  console_.RestoreRegion(SavedRectangle(level), level.saved_area);
  // The level stays in the array for reuse, so its buffer is emptied here instead of by a
  // destructor.
  level.saved_area.clear();
  level.saved_area.shrink_to_fit();
  --count_;
}

void Window::WindowPrint(int row_offset, int col_offset, std::string_view text, int fg, int bg) {
  const Level& level = Current();
  console_.WriteTextAt(text, level.top + row_offset, level.left + col_offset, AttributeFor(fg, bg));
}

void Window::WindowPrintCentered(int row_offset, std::string_view text, int fg, int bg) {
  const Level& level = Current();
  const int length = static_cast<int>(text.size());
  // Text wider than the frame makes the offset negative: 14 characters between borders 10 and 20
  // start at column 8.
  console_.WriteTextAt(text, level.top + row_offset,
                       level.left + (level.right - level.left - length) / 2, AttributeFor(fg, bg));
}

}  // namespace tova
