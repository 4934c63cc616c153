// VERTMENU: a framed vertical menu over a list of strings, drawn where the text cursor stands,
// with a highlight bar, a drop shadow and, when the list is taller than the room below the
// cursor, a scroll bar with arrows and a thumb. Driven by the keyboard and the mouse, either
// modally (one call runs until Enter or Esc) or by polling (each call handles at most one key and
// one mouse reading). One menu is open at a time; its state lives here between calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "ui/display_config.h"

namespace tova {

// MenuAction codes.
namespace menu_action {
inline constexpr int kModal = 0;   // open, run until Enter or Esc, close
inline constexpr int kOpen = 1;    // open, then one poll
inline constexpr int kRedraw = 2;  // redraw the visible items and the bar, then one poll
inline constexpr int kPoll = 3;    // one poll
inline constexpr int kEnded = 4;   // returned: Enter or Esc ended a polling call
inline constexpr int kClose = 5;   // put back the covered screen area
}  // namespace menu_action

class VertMenu {
 public:
  // `dos_version` is DosVersionNumber(): on screens of more than 43 rows it decides the mouse
  // cell height.
  VertMenu(Console& console, int dos_version);

  VertMenu(const VertMenu&) = delete;
  VertMenu& operator=(const VertMenu&) = delete;

  // items[0] is unused; items 1..N are shown, N being the last non-empty one. `key` receives
  // "" (nothing), one character, or character 0 followed by a scan code.
  void Run(std::vector<std::string>& items,
           int& choice,
           int width,
           int& max_row,
           std::string& key,
           int& action,
           const DisplayConfig& config);

  bool IsOpen() const;

  // What the open menu looks like, for callers that place things beside it and for tests:
  // the row of the first item, the left border's column, the number of items, the row of the
  // last visible item, the right border's column, the items above the window and the bar's and
  // the thumb's rows (0 = none).
  struct Geometry {
    int first_row = 0;
    int left = 0;
    int items = 0;
    int last_row = 0;
    int right = 0;
    bool scroll_bar = false;
    int top = 0;
    int bar_row = 0;
    int thumb_row = 0;
  };
  Geometry CurrentGeometry() const;

  Console& Screen() const { return console_; }

 private:
  void Open(std::vector<std::string>& items,
            int& choice,
            int width,
            int& max_row,
            const DisplayConfig& config);
  void Highlight(int choice);
  // Whether the choice is among the visible items; KeepInView scrolls the window the least that
  // makes it so.
  bool InView(int choice) const;
  void KeepInView(int choice);
  void Redraw(const std::vector<std::string>& items, int choice);
  // One reading of the keyboard and the mouse and what it leads to. True when Enter or Esc
  // ended it.
  bool Poll(std::vector<std::string>& items,
            int& choice,
            std::string& key,
            int& action,
            bool modal);
  // Where the pointer is, for the mouse steps: the items, the scroll bar's arrows, its track and
  // thumb, the frame's top and bottom rows, or outside the menu.
  enum class MouseZone { kItems, kUpArrow, kDownArrow, kTrack, kThumb, kBorder, kOutside };
  // One reading of the mouse: where, which buttons (less those held since the menu opened), and
  // whether the left button was pressed since the last reading.
  struct MouseReading {
    int row = 0;
    int col = 0;
    int buttons = 0;
    bool new_press = false;
  };
  MouseReading ReadMouse();
  MouseZone ZoneAt(int row, int col) const;
  // The mouse steps of a poll; may set `key` to the key a mouse action makes.
  void PollMouse(const std::vector<std::string>& items, int& choice, std::string& key);
  // A left press inside the menu: armed for a click, and on the track or the thumb held by it
  // until released.
  void ArmPress(MouseZone zone);
  // A press outside goes back to the caller.
  void HandBack();
  // The steps, one per zone of a held button, and the release of a click.
  void TrackStep(const std::vector<std::string>& items,
                 const MouseReading& m,
                 int& choice,
                 std::string& key);
  void ArrowStep(MouseZone zone, bool new_press, int& choice, std::string& key);
  void BorderStep(const MouseReading& m, std::string& key);
  void ItemStep(const std::vector<std::string>& items, const MouseReading& m, int& choice);
  void ReleaseStep(const std::vector<std::string>& items,
                   MouseZone zone,
                   int& choice,
                   std::string& key);
  // Arrow and border repeats: true when the repeat timing lets a step happen now.
  bool RepeatDue(bool new_press);
  void HandleKey(const std::vector<std::string>& items, int& choice, std::string& key);
  void Search(const std::vector<std::string>& items, int& choice, char letter);
  void Close();
  void FreePointer();
  bool IsSeparator(const std::vector<std::string>& items, int k) const;
  Corners SavedRectangle() const;
  int VisibleRows() const { return b_ - t_ + 1; }
  // Text columns of an item: the columns between the borders less a blank on each side.
  int TextWidth() const { return r_ - l_ - 3; }

  Console& console_;
  int dos_version_;

  // Geometry, fixed when the menu opens.
  int t_ = 0;  // row of the first item
  int l_ = 0;  // column of the left border
  int n_ = 0;  // number of items
  int b_ = 0;  // row of the last visible item
  int r_ = 0;  // column of the right border
  int screen_rows_ = kScreenRows;
  bool scroll_bar_ = false;
  int frame_attr_ = 0;
  int item_attr_ = 0;
  int bar_attr_ = 0;
  int scroll_attr_ = 0;

  int top_ = 0;
  std::vector<Cell> saved_area_;
  int bar_row_ = 0;
  int thumb_row_ = 0;

  // Mouse.
  bool has_mouse_ = false;
  int cell_height_ = 8;
  int last_mouse_row_ = -1;
  int last_mouse_col_ = -1;
  bool press_inside_ = false;
  bool armed_ = false;
  bool track_click_ = false;
  bool thumb_drag_ = false;
  bool handed_back_ = false;
  // Buttons down when the menu opened and not released since.
  int held_buttons_ = 0;
  // Long ago, so that the first press steps at once and the first click is no double click.
  static constexpr std::int64_t kLongAgo = -(std::int64_t{1} << 40);
  std::int64_t repeat_deadline_ = kLongAgo;
  std::int64_t last_click_time_ = kLongAgo;
  int last_click_item_ = 0;
  std::vector<std::uint8_t> mouse_buffer_;
};

}  // namespace tova
