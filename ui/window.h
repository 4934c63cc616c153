// WINDOW: framed pop-up windows with an optional drop shadow and a bracketed title, kept on a
// stack of at most four. Each window saves the screen under itself (shadow included) when it
// opens and puts it back when it closes. Prints take offsets from the current window's
// top-left frame corner. Nothing here moves the text cursor.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

namespace tova {

// Frame styles of OpenWindow (those of DrawBoxFrame): single, double, double across with
// single sides, double sides with single across.
inline constexpr int kSingleFrame = 1;
inline constexpr int kDoubleFrame = 2;
inline constexpr int kDoubleAcrossFrame = 3;
inline constexpr int kDoubleDownFrame = 4;

// Where OpenWindow casts a shadow: none, right and below, left and below.
inline constexpr int kNoShadow = 0;
inline constexpr int kShadowRight = 1;
inline constexpr int kShadowLeft = 2;

// Where OpenWindow puts the title on the top border.
inline constexpr int kNoTitle = 0;
inline constexpr int kTitleLeft = 1;
inline constexpr int kTitleCentred = 2;
inline constexpr int kTitleRight = 3;

class Window {
 public:
  static constexpr int kMaxWindows = 4;
  // The fixed attribute of a drop shadow: dark grey on black.
  static constexpr int kShadowAttribute = 8;

  explicit Window(Console& console) : console_(console) {}

  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Pushes a new current window and draws it. `style` is a frame style of DrawBoxFrame
  // (k...Frame above; any other value draws the frame in that character); `shadow` is
  // kShadowRight, kShadowLeft or anything else for none; `title_position` kTitleLeft,
  // kTitleCentred, kTitleRight or anything else for no title. The geometry is not checked: the
  // window and its shadow must lie on the screen, and no more than four may be open.
  void OpenWindow(int top,
                  int left,
                  int bottom,
                  int right,
                  int style,
                  int fg,
                  int bg,
                  int shadow,
                  std::string_view title,
                  int title_position,
                  int title_fg);
  // Restores the screen under the current window and its shadow and pops it.
  void CloseWindow();
  // Prints at (top + row_offset, left + col_offset) of the current window, unclipped. fg and bg
  // both -1 take the window's own colours; any other pair goes to MakeAttribute as it is.
  void WindowPrint(int row_offset, int col_offset, std::string_view text, int fg, int bg);
  // The same on row top + row_offset, centred between the window's side borders.
  void WindowPrintCentered(int row_offset, std::string_view text, int fg, int bg);

  int OpenCount() const { return count_; }
  // The current window's frame, in screen coordinates. Needs an open window.
  Corners CurrentCorners() const;

 private:
  struct Level {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    int foreground = 0;
    int background = 0;
    int shadow = 0;
    std::vector<Cell> saved_area;
  };

  // The rectangle saved for a window: the frame plus the cells its shadow kind covers.
  static Corners SavedRectangle(const Level& level);
  const Level& Current() const;
  int AttributeFor(int fg, int bg) const;

  Console& console_;
  std::array<Level, kMaxWindows> levels_{};
  int count_ = 0;
};

}  // namespace tova
