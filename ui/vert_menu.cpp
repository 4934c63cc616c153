#include "ui/vert_menu.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "platform/host/string_helpers.h"

namespace tova {
namespace {

constexpr char kEnterKey[] = "\r";
constexpr char kEscKey[] = "\x1b";
constexpr std::uint8_t kSeparatorChar = 196;
constexpr int kShadowAttribute = 8;
// Clock ticks within which a second click counts as a double click.
constexpr std::int64_t kDoubleClickTicks = 10;
// After the first step of a held arrow, the next comes this many ticks later (then every tick
// past the deadline + 1).
constexpr std::int64_t kFirstRepeatTicks = 4;

constexpr std::uint8_t ScanOf(int key_code) {
  return static_cast<std::uint8_t>(-key_code);
}

std::string Extended(int key_code) {
  return std::string{'\0', static_cast<char>(ScanOf(key_code))};
}

const std::string& ItemAt(const std::vector<std::string>& items, int k) {
  static const std::string kNone;
  return k >= 1 && static_cast<std::size_t>(k) < items.size() ? items[static_cast<std::size_t>(k)]
                                                              : kNone;
}

char SmallLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

char Capital(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c & 95) : c;
}

}  // namespace

VertMenu::VertMenu(Console& console, int dos_version)
    : console_(console), dos_version_(dos_version) {}

bool VertMenu::IsOpen() const {
  return !saved_area_.empty();
}

VertMenu::Geometry VertMenu::CurrentGeometry() const {
  return Geometry{t_, l_, n_, b_, r_, scroll_bar_, top_, bar_row_, thumb_row_};
}

Corners VertMenu::SavedRectangle() const {
  return {t_ - 1, l_, b_ + 2, r_ + 2};
}

bool VertMenu::IsSeparator(const std::vector<std::string>& items, int k) const {
  const std::string& item = ItemAt(items, k);
  return !item.empty() && static_cast<std::uint8_t>(item[0]) == kSeparatorChar;
}

void VertMenu::FreePointer() {
  console_.MouseConfine({1, 1, screen_rows_, kScreenCols});
}

void VertMenu::Run(std::vector<std::string>& items,
                   int& choice,
                   int width,
                   int& max_row,
                   std::string& key,
                   int& action,
                   const DisplayConfig& config) {
  key.clear();
  if (action == menu_action::kEnded) {
    action = menu_action::kOpen;
  }
  if (action == menu_action::kClose && saved_area_.size() > 1) {
    Close();
    return;
  }
  if (action == menu_action::kModal || action == menu_action::kOpen) {
    Open(items, choice, width, max_row, config);
    Highlight(choice);
  } else if (action == menu_action::kRedraw && IsOpen()) {
    Redraw(items, choice);
    Highlight(choice);
  }
  const bool modal = action == menu_action::kModal;
  if (!modal) {
    action = menu_action::kPoll;
  }
  if (!IsOpen()) {
    // No menu on the screen: nothing to draw on or to choose from, only the key to hand on.
    key = console_.PollKey();
    return;
  }
  while (!Poll(items, choice, key, action, modal) && modal) {
  }
}

void VertMenu::Open(std::vector<std::string>& items,
                    int& choice,
                    int width,
                    int& max_row,
                    const DisplayConfig& config) {
  screen_rows_ = console_.ReadVideoMode().rows;
  has_mouse_ = console_.MouseDetect() != 0;
  FreePointer();
  cell_height_ = screen_rows_ > 43 && dos_version_ >= 1000 ? 7 : 8;

  if (max_row == 0) {
    max_row = screen_rows_ - 1;
  }
  max_row = std::min(max_row, screen_rows_ - 1);

  frame_attr_ = config.MenuFrameColor;
  item_attr_ = config.MenuItemColor;
  bar_attr_ = config.MenuBarColor;
  scroll_attr_ = frame_attr_ / 16 + 16 * (frame_attr_ % 8);

  // Positions counted from item 1 over items 1..last are the items' own numbers.
  const int last = static_cast<int>(items.size()) - 1;
  n_ = LastNonEmptyIndex(items, last, last);
  t_ = console_.CursorRow() + 1;
  l_ = console_.CursorColumn();
  scroll_bar_ = t_ + n_ - 1 >= max_row;
  b_ = scroll_bar_ ? max_row - 1 : t_ + n_ - 1;
  r_ = l_ + width + 3;

  console_.SaveRegionMouseSafe(SavedRectangle(), saved_area_);

  if (choice < 1 || choice > n_) {
    choice = 1;
  }
  top_ = 0;
  KeepInView(choice);

  // Every separator becomes a line now, so that none shows up as "-" when it scrolls into view.
  for (int k = 1; k <= n_; ++k) {
    std::string& item = items[static_cast<std::size_t>(k)];
    if (item == "-") {
      item.assign(static_cast<std::size_t>(TextWidth()), static_cast<char>(kSeparatorChar));
    }
  }

  const auto w = static_cast<std::size_t>(TextWidth());
  console_.MouseHidePointer();
  console_.WriteTextAt("\xC9" + std::string(w + 2, '\xCD') + "\xBB", t_ - 1, l_, frame_attr_);
  for (int row = t_; row <= b_; ++row) {
    const int k = top_ + row - t_ + 1;
    console_.WriteTextAt("\xBA ", row, l_, frame_attr_);
    std::string text = ItemAt(items, k).substr(0, w + 1);
    text.resize(w + 1, ' ');
    console_.WriteTextAt(text, row, l_ + 2, item_attr_);
    if (!scroll_bar_) {
      console_.WriteTextAt("\xBA", row, r_, frame_attr_);
    } else if (row == t_) {
      console_.WriteTextAt("\x18", row, r_, scroll_attr_);
    } else if (row == b_) {
      console_.WriteTextAt("\x19", row, r_, scroll_attr_);
    } else {
      console_.WriteTextAt("\xB2", row, r_, scroll_attr_);
    }
  }
  console_.WriteTextAt("\xC8" + std::string(w + 2, '\xCD') + "\xBC", b_ + 1, l_, frame_attr_);
  console_.RecolourRegionMouseSafe({t_, r_ + 1, b_ + 1, r_ + 2}, kShadowAttribute);
  console_.RecolourRegionMouseSafe({b_ + 2, l_ + 2, b_ + 2, r_ + 2}, kShadowAttribute);
  console_.MouseShowPointer();

  bar_row_ = 0;
  thumb_row_ = 0;
  // A press still held from before (the right button ends a list at once) belongs to no item,
  // track or thumb of this menu.
  press_inside_ = false;
  armed_ = false;
  track_click_ = false;
  thumb_drag_ = false;
  last_mouse_row_ = -1;
  last_mouse_col_ = -1;
  // A button already down (the right click that ended the list before, still held) is no press
  // in this menu until it has been released.
  held_buttons_ = has_mouse_ ? console_.MouseReadState().buttons : 0;
  if ((held_buttons_ & 1) != 0) {
    // Its press, if still counted, happened before this menu.
    console_.MouseButtonPressInfo(1);
  }
}

void VertMenu::Close() {
  console_.RestoreRegionMouseSafe(SavedRectangle(), saved_area_);
  std::vector<Cell>().swap(saved_area_);
  bar_row_ = 0;
  thumb_row_ = 0;
}

void VertMenu::Highlight(int choice) {
  const int row = choice + t_ - top_ - 1;
  if (bar_row_ != 0 && bar_row_ != row) {
    console_.RecolourRegionMouseSafe({bar_row_, l_ + 1, bar_row_, l_ + TextWidth() + 2},
                                     item_attr_);
  }
  console_.RecolourRegionMouseSafe({row, l_ + 1, row, l_ + TextWidth() + 2}, bar_attr_);
  bar_row_ = row;

  if (scroll_bar_) {
    // The callers keep at least four rows visible; with three, the one track row holds the
    // thumb, and a list of one item must not divide by 0.
    const std::int64_t span = std::max(VisibleRows() - 3, 0);
    const int thumb = t_ + 1 + static_cast<int>(std::int64_t{choice} * span / std::max(n_ - 1, 1));
    if (thumb != thumb_row_) {
      if (thumb_row_ != 0) {
        console_.SetCursor(thumb_row_, r_);
        console_.WriteTextAtCursorMouseSafe("\xB2", scroll_attr_);
      }
      console_.SetCursor(thumb, r_);
      console_.WriteTextAtCursorMouseSafe("\x08", frame_attr_);
      thumb_row_ = thumb;
    }
  }
  console_.SetCursor(row, l_ + 2);
}

bool VertMenu::InView(int choice) const {
  return choice > top_ && choice <= top_ + VisibleRows();
}

void VertMenu::KeepInView(int choice) {
  if (choice <= top_) {
    top_ = choice - 1;
  }
  if (choice > top_ + VisibleRows()) {
    top_ = choice - VisibleRows();
  }
}

void VertMenu::Redraw(const std::vector<std::string>& items, int choice) {
  KeepInView(choice);
  const auto first = static_cast<std::size_t>(top_ + 1);
  const std::size_t available = items.size() > first ? items.size() - first : 0;
  const std::span<const std::string> shown(
      items.data() + std::min(first, items.size()),
      std::min(available, static_cast<std::size_t>(VisibleRows())));
  console_.SetCursor(t_, l_ + 2);
  console_.WriteListColumn(shown, VisibleRows(), 1, TextWidth(), -1);
}

bool VertMenu::Poll(std::vector<std::string>& items,
                    int& choice,
                    std::string& key,
                    int& action,
                    bool modal) {
  key = console_.PollKey();
  if (has_mouse_) {
    PollMouse(items, choice, key);
  }

  bool ended = false;
  if (key.size() == 1) {
    const char c = key[0];
    const auto code = static_cast<std::uint8_t>(c);
    if (c == kEnterKey[0] || c == kEscKey[0]) {
      if (modal) {
        Close();
      } else {
        action = menu_action::kEnded;
      }
      console_.SetCursor(-1, -1, 1);
      ended = true;
    } else if (code >= 33 && code <= 122) {
      key[0] = Capital(c);
      Search(items, choice, key[0]);
      Highlight(choice);
    }
  } else if (key.size() == 2) {
    HandleKey(items, choice, key);
    Highlight(choice);
  }
  if (!modal) {
    mouse_buffer_.clear();
  }
  return ended;
}

void VertMenu::Search(const std::vector<std::string>& items, int& choice, char letter) {
  const char small = SmallLetter(letter);
  // Items past the end of a shortened array are empty, and an empty item matches nothing.
  const int last = std::min(n_, static_cast<int>(items.size()) - 1);
  // An empty string's first character is its terminating null, which matches no letter.
  auto find = [&](int from, int to) {
    for (int k = from; k <= to; ++k) {
      const char first = items[static_cast<std::size_t>(k)][0];
      if (first == letter || first == small) {
        return k;
      }
    }
    return 0;
  };
  const int start = choice >= n_ ? 1 : choice + 1;
  int found = find(start, last);
  // The second round from item 1 finds nothing new past the choice: that part was searched.
  if (found == 0 && choice > 1 && start > 1) {
    found = find(1, std::min(choice, last));
  }
  if (found == 0) {
    return;
  }
  choice = found;
  // Redraw scrolls the window to the choice itself.
  if (!InView(choice)) {
    Redraw(items, choice);
  }
}

void VertMenu::HandleKey(const std::vector<std::string>& items, int& choice, std::string& key) {
  switch (-static_cast<int>(static_cast<std::uint8_t>(key[1]))) {
    case key::kUp:
      if (choice > 1) {
        do {
          if (choice - top_ == 1 && top_ > 0) {
            --top_;
          }
          --choice;
        } while (choice > 1 && IsSeparator(items, choice));
        Redraw(items, choice);
      } else if (!scroll_bar_) {
        choice = n_;
      }
      break;
    case key::kDown:
      if (choice < n_) {
        do {
          if (choice - top_ == VisibleRows()) {
            ++top_;
          }
          ++choice;
        } while (choice < n_ && IsSeparator(items, choice));
        Redraw(items, choice);
      } else if (!scroll_bar_) {
        choice = 1;
      }
      break;
    case key::kPgUp:
      if (top_ > 0) {
        const int offset = choice - top_;
        top_ = std::max(top_ - VisibleRows(), 0);
        choice = top_ + offset;
        Redraw(items, choice);
      }
      break;
    case key::kPgDn: {
      const int offset = choice - top_;
      top_ = top_ + 2 * VisibleRows() < n_ ? top_ + VisibleRows() : n_ - VisibleRows();
      choice = top_ + offset;
      Redraw(items, choice);
      break;
    }
    case key::kHome:
      choice = 1;
      top_ = 0;
      Redraw(items, choice);
      break;
    case key::kEnd:
      choice = n_;
      top_ = n_ - VisibleRows();
      Redraw(items, choice);
      break;
    default:
      break;
  }
}

bool VertMenu::RepeatDue(bool new_press) {
  const std::int64_t now = console_.ClockTicks();
  if (now <= repeat_deadline_ + 1) {
    return false;
  }
  repeat_deadline_ = new_press ? now + kFirstRepeatTicks : now;
  return true;
}

VertMenu::MouseReading VertMenu::ReadMouse() {
  if (mouse_buffer_.empty()) {
    mouse_buffer_.resize(static_cast<std::size_t>(console_.MouseStateBytes()));
    console_.MouseSaveDriverState(mouse_buffer_);
  }
  const Console::ButtonPressInfo press = console_.MouseButtonPressInfo(1);
  MouseReading m;
  m.new_press = press.presses > 0;
  int x = press.x;
  int y = press.y;
  m.buttons = press.status;
  if (!m.new_press) {
    const Console::MouseState now = console_.MouseReadState();
    x = now.x;
    y = now.y;
    m.buttons = now.buttons;
  }
  m.row = y / cell_height_ + 1;
  m.col = x / 8 + 1;

  // A left press counted since the menu opened was a release and a new press.
  if (m.new_press) {
    held_buttons_ &= ~1;
  }
  held_buttons_ &= m.buttons;
  m.buttons &= ~held_buttons_;
  return m;
}

VertMenu::MouseZone VertMenu::ZoneAt(int row, int col) const {
  const int right_limit = scroll_bar_ ? r_ : r_ - 1;
  if (row < t_ - 1 || row > b_ + 1 || col <= l_ || col > right_limit) {
    return MouseZone::kOutside;
  }
  if (row < t_ || row > b_) {
    return MouseZone::kBorder;
  }
  if (!scroll_bar_ || col != r_) {
    return MouseZone::kItems;
  }
  if (row == t_) {
    return MouseZone::kUpArrow;
  }
  if (row == b_) {
    return MouseZone::kDownArrow;
  }
  return row == thumb_row_ ? MouseZone::kThumb : MouseZone::kTrack;
}

void VertMenu::PollMouse(const std::vector<std::string>& items, int& choice, std::string& key) {
  const MouseReading m = ReadMouse();
  const MouseZone zone = ZoneAt(m.row, m.col);
  if (m.new_press) {
    press_inside_ = zone != MouseZone::kOutside;
    if (press_inside_) {
      console_.MouseConfine({t_ - 1, l_ + 1, b_ + 1, scroll_bar_ ? r_ : r_ - 1});
    }
  }
  if ((m.buttons & 2) != 0) {
    key = kEscKey;
    return;
  }
  if (!press_inside_) {
    if (m.new_press) {
      HandBack();
    }
    return;
  }
  if (m.new_press) {
    ArmPress(zone);
  }

  if (track_click_) {
    TrackStep(items, m, choice, key);
  } else if (m.buttons == 0) {
    if (armed_) {
      ReleaseStep(items, zone, choice, key);
    }
  } else {
    switch (zone) {
      case MouseZone::kItems:
        ItemStep(items, m, choice);
        break;
      case MouseZone::kUpArrow:
      case MouseZone::kDownArrow:
        ArrowStep(zone, m.new_press, choice, key);
        break;
      case MouseZone::kTrack:
      case MouseZone::kThumb:
        // Reached with the button held from elsewhere: no page step, but the arrows' repeat
        // timing runs on along the scroll bar.
        RepeatDue(m.new_press);
        break;
      case MouseZone::kBorder:
        BorderStep(m, key);
        break;
      case MouseZone::kOutside:
        break;
    }
  }

  if (m.buttons != 0) {
    last_mouse_row_ = m.row;
    last_mouse_col_ = m.col;
  } else {
    last_mouse_row_ = -1;
    last_mouse_col_ = -1;
  }
}

void VertMenu::ArmPress(MouseZone zone) {
  armed_ = true;
  if (zone == MouseZone::kTrack || zone == MouseZone::kThumb) {
    track_click_ = true;
  }
  if (zone == MouseZone::kThumb) {
    thumb_drag_ = true;
    console_.MouseConfine({t_ + 1, r_, b_ - 1, r_});
  }
}

void VertMenu::HandBack() {
  // Handed back once, so that the caller can see the press; the next poll lets it go.
  if (handed_back_) {
    handed_back_ = false;
  } else {
    console_.MouseHidePointer();
    console_.MouseRestoreDriverState(mouse_buffer_);
    handed_back_ = true;
  }
}

void VertMenu::TrackStep(const std::vector<std::string>& items,
                         const MouseReading& m,
                         int& choice,
                         std::string& key) {
  if (m.buttons == 0) {
    // Released: a page towards the pointer, none on the thumb.
    if (thumb_row_ < m.row) {
      key = Extended(key::kPgDn);
    } else if (thumb_row_ > m.row) {
      key = Extended(key::kPgUp);
    }
    track_click_ = false;
    thumb_drag_ = false;
    armed_ = false;
    FreePointer();
  } else if (thumb_drag_ && m.row != last_mouse_row_) {
    // The thumb's row along the track is the choice's place in the list, at the window's top.
    const int r = std::clamp(m.row, t_ + 1, b_ - 1);
    choice =
        static_cast<int>(std::int64_t{r - t_ - 1} * (n_ - 1) / std::max(VisibleRows() - 3, 1)) + 1;
    top_ = std::min(choice - 1, n_ - VisibleRows());
    Redraw(items, choice);
    Highlight(choice);
  }
}

void VertMenu::ArrowStep(MouseZone zone, bool new_press, int& choice, std::string& key) {
  if (!RepeatDue(new_press)) {
    return;
  }
  // The first step takes the bar to the row beside the arrow; the key then scrolls.
  if (zone == MouseZone::kUpArrow) {
    choice = std::min(choice, top_ + 2);
    key = Extended(key::kUp);
  } else {
    choice = std::max(choice, top_ + VisibleRows() - 1);
    key = Extended(key::kDown);
  }
}

void VertMenu::BorderStep(const MouseReading& m, std::string& key) {
  if (m.col == r_) {
    // The frame's corners beside the arrows belong to the scroll bar's column: its repeat
    // timing runs on, and nothing steps.
    RepeatDue(m.new_press);
  } else if (m.buttons == 1 && scroll_bar_ && RepeatDue(m.new_press)) {
    key = Extended(m.row < t_ ? key::kUp : key::kDown);
  }
}

void VertMenu::ItemStep(const std::vector<std::string>& items, const MouseReading& m, int& choice) {
  if (m.new_press || m.row != last_mouse_row_ || m.col != last_mouse_col_) {
    const int k = top_ + m.row - t_ + 1;
    if (!IsSeparator(items, k)) {
      choice = k;
    }
    Highlight(choice);
  }
}

void VertMenu::ReleaseStep(const std::vector<std::string>& items,
                           MouseZone zone,
                           int& choice,
                           std::string& key) {
  const std::int64_t now = console_.ClockTicks();
  if (zone == MouseZone::kItems && now < last_click_time_ + kDoubleClickTicks) {
    if (!IsSeparator(items, last_click_item_)) {
      key = kEnterKey;
      choice = last_click_item_;
    }
  } else {
    last_click_time_ = now;
    last_click_item_ = choice;
  }
  armed_ = false;
  FreePointer();
}

}  // namespace tova
