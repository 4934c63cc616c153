/*
 * Keeps a DOS text screen, its cursor and a mouse driver's state in memory, and passes them to and
 * from a backend. Drawing calls change only the cell grid and set dirty_; the backend sees the
 * result at the next Refresh, which PollKey makes when something is dirty and WaitForKey and
 * PlayTune make regardless. Both key calls read backend events and hand those that are not keys to
 * HandleEvent, which updates the mouse state that the mouse calls then report. Rows and columns
 * are 1-based cells, while mouse positions are 0-based with 8 units to a cell.
 */
#include "platform/console/console.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace tova {
namespace {

constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kDefaultAttribute = 7;
// The BIOS keyboard buffer has 16 slots and leaves one empty to tell full from empty, hence 15
// keys.
constexpr std::size_t kKeyboardBufferKeys = 15;
// The BIOS data byte 0040:0063, low byte of the video controller's port (3D4h colour, 3B4h mono).
constexpr int kCrtcPortAddress = 0x463;

struct FrameChars {
  std::uint8_t horizontal, vertical, top_left, top_right, bottom_left, bottom_right;
};

// Styles 1 to 4 select code page 437 line characters, single, double or mixed. Another value is
// itself the character for all six parts, so style 42 draws the frame in asterisks.
FrameChars FrameFor(int style) {
  switch (style) {
    case 1:
      return {196, 179, 218, 191, 192, 217};
    case 2:
      return {205, 186, 201, 187, 200, 188};
    case 3:
      return {205, 179, 213, 184, 212, 190};
    case 4:
      return {196, 186, 214, 183, 211, 189};
    default: {
      const auto c = static_cast<std::uint8_t>(style);
      return {c, c, c, c, c, c};
    }
  }
}

// Keys as the BIOS hands them out: one character, or character 0 and the scan code.
std::string KeyToBiosForm(int code) {
  if (code < 0) {
    // The braces make a two-character string: -59 gives NUL and 59, the scan code of F1.
    // Parentheses would be read as a count and a character, and give an empty string.
    return std::string{'\0', static_cast<char>(-code)};
  }
  return std::string(1, static_cast<char>(code));
}

// Lowest byte first, through an unsigned value so that negative numbers survive: -1 is stored as
// four FFh bytes and GetInt gives -1 back.
void PutInt(std::vector<std::uint8_t>& out, int value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(bits >> shift));
  }
}

// Advances `pos` by 4 and does not check the length, so the caller must have made sure that four
// bytes remain.
int GetInt(const std::vector<std::uint8_t>& in, std::size_t& pos) {
  std::uint32_t bits = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    bits |= static_cast<std::uint32_t>(in[pos++]) << shift;
  }
  return static_cast<int>(bits);
}

// Fields of the saved driver state, each 4 bytes: pointer counter, confinement (4), and per
// button the press count and the last press position (3 x 3).
constexpr int kMouseStateFields = 1 + 4 + 9;

}  // namespace

// Bit 4 of `fg` becomes the attribute's blink bit, and the background keeps only three bits. For
// example fg 30 on bg 1 is 14 + 128 + 16 = 158.
int MakeAttribute(int fg, int bg) {
  return (fg & 15) + ((fg & 16) != 0 ? 128 : 0) + 16 * (bg & 7);
}

Console::Console(ConsoleBackend& backend) : backend_(backend) {
  video_.cells.fill(MakeCell(kBlank, kDefaultAttribute));
}

bool Console::Monochrome() const {
  return monochrome_ || !backend_.HasColour();
}

// Only the offset into the grid is checked, not the column: a column one past the right edge is
// the first cell of the next row, and column 0 is the last cell of the row before. Null means the
// offset lies outside the whole grid.
Cell* Console::CellAt(int row, int col) {
  const long offset = static_cast<long>(row - 1) * kScreenCols + (col - 1);
  if (offset < 0 || offset >= static_cast<long>(video_.cells.size())) {
    return nullptr;
  }
  return &video_.cells[static_cast<std::size_t>(offset)];
}

void Console::PutChar(int row, int col, std::uint8_t character, int colour) {
  Cell* cell = CellAt(row, col);
  if (cell == nullptr) {
    return;
  }
  // Colour -1 keeps the attribute the cell already has, so only the character changes.
  const auto attribute = colour == -1 ? CellAttr(*cell) : static_cast<std::uint8_t>(colour);
  *cell = MakeCell(character, attribute);
  dirty_ = true;
}

// Text longer than its row runs on into the next one, and what passes the end of the screen is
// dropped. The cursor does not move.
void Console::WriteRun(std::string_view text, int row, int col, int colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    PutChar(row, col + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), colour);
  }
}

// Screen.

int Console::DetectDisplayType() {
  return Monochrome() ? 6 : 7;
}

Console::VideoMode Console::ReadVideoMode() {
  VideoMode mode;
  // The BIOS numbers of the 80-column text modes: 7 is monochrome, 3 is colour.
  mode.mode = Monochrome() ? 7 : 3;
  return mode;
}

void Console::WriteTextAt(std::string_view text, int row, int col, int colour) {
  WriteRun(text, row, col, colour);
}

// There is one video page; every page number means it.
void Console::WriteTextAtCursor(std::string_view text, int colour, int /*page*/) {
  WriteRun(text, cursor_.row, cursor_.col, colour);
}

void Console::WriteListColumn(const std::string* items,
                              int rows,
                              int first_char,
                              int width,
                              int colour,
                              int page) {
  // A null `items` becomes an empty span, but `rows` is still passed on, so the column is drawn as
  // blank lines.
  WriteListColumn(std::span<const std::string>(items, items == nullptr ? 0 : std::max(rows, 0)),
                  rows, first_char, width, colour, page);
}

void Console::WriteListColumn(std::span<const std::string> items,
                              int rows,
                              int first_char,
                              int width,
                              int colour,
                              int /*page*/) {
  if (width <= 0) {
    return;
  }
  // `first_char` is 1-based, and anything lower counts as 1. With first_char 3 and width 4,
  // "ABCDEFG" shows "CDEF".
  const std::size_t from = static_cast<std::size_t>(std::max(first_char, 1) - 1);
  for (int i = 0; i < rows; ++i) {
    std::string line;
    if (static_cast<std::size_t>(i) < items.size() && from < items[i].size()) {
      line = items[i].substr(from, static_cast<std::size_t>(width));
    }
    // Padding to the full width wipes what a longer line left there before; rows past the last
    // item come out blank.
    line.resize(static_cast<std::size_t>(width), ' ');
    WriteRun(line, cursor_.row + i, cursor_.col, colour);
  }
}

void Console::DrawBoxFrame(const Corners& c, int style, int colour, int /*page*/) {
  if (c.bottom < c.top || c.right < c.left) {
    return;
  }
  const FrameChars f = FrameFor(style);
  for (int col = c.left + 1; col < c.right; ++col) {
    PutChar(c.top, col, f.horizontal, colour);
    PutChar(c.bottom, col, f.horizontal, colour);
  }
  for (int row = c.top + 1; row < c.bottom; ++row) {
    PutChar(row, c.left, f.vertical, colour);
    PutChar(row, c.right, f.vertical, colour);
  }
  // The corners go last, so in a box of one row or one column they overwrite the edge characters.
  // A single cell ends up with the bottom right corner.
  PutChar(c.top, c.left, f.top_left, colour);
  PutChar(c.top, c.right, f.top_right, colour);
  PutChar(c.bottom, c.left, f.bottom_left, colour);
  PutChar(c.bottom, c.right, f.bottom_right, colour);
}

void Console::BlankRegion(const Corners& c, int colour, int /*page*/) {
  for (int row = c.top; row <= c.bottom; ++row) {
    for (int col = c.left; col <= c.right; ++col) {
      PutChar(row, col, kBlank, colour);
    }
  }
}

void Console::RecolourRegion(const Corners& c, int colour) {
  if (colour == -1) {
    return;
  }
  for (int row = c.top; row <= c.bottom; ++row) {
    for (int col = c.left; col <= c.right; ++col) {
      if (Cell* cell = CellAt(row, col)) {
        *cell = MakeCell(CellChar(*cell), static_cast<std::uint8_t>(colour));
        dirty_ = true;
      }
    }
  }
}

// Both corners are inclusive, and cells off the screen count too: rows 2-4 by columns 3-10 make 3
// * 8 = 24.
int Console::RegionCellCount(const Corners& c) const {
  if (c.bottom < c.top || c.right < c.left) {
    return 0;
  }
  return (c.bottom - c.top + 1) * (c.right - c.left + 1);
}

void Console::SaveRegion(const Corners& c, std::vector<Cell>& buffer, int /*page*/) {
  buffer.assign(static_cast<std::size_t>(RegionCellCount(c)), 0);
  std::size_t i = 0;
  for (int row = c.top; row <= c.bottom; ++row) {
    for (int col = c.left; col <= c.right; ++col, ++i) {
      // A cell off the screen leaves its 0 in the buffer and `i` still advances, so that
      // RestoreRegion, walking in the same order, finds each cell at the same index.
      if (const Cell* cell = CellAt(row, col)) {
        buffer[i] = *cell;
      }
    }
  }
}

// A buffer shorter than the region restores only the cells it holds.
void Console::RestoreRegion(const Corners& c, const std::vector<Cell>& buffer, int /*page*/) {
  std::size_t i = 0;
  for (int row = c.top; row <= c.bottom; ++row) {
    for (int col = c.left; col <= c.right && i < buffer.size(); ++col, ++i) {
      if (Cell* cell = CellAt(row, col)) {
        *cell = buffer[i];
        dirty_ = true;
      }
    }
  }
}

// Hiding lowers the pointer counter by one and showing raises it by one, so a pointer the program
// had already hidden stays hidden afterwards.
void Console::WriteTextAtCursorMouseSafe(std::string_view text, int colour) {
  MouseHidePointer();
  WriteTextAtCursor(text, colour);
  MouseShowPointer();
}

void Console::RecolourRegionMouseSafe(const Corners& corners, int colour) {
  MouseHidePointer();
  RecolourRegion(corners, colour);
  MouseShowPointer();
}

void Console::SaveRegionMouseSafe(const Corners& corners, std::vector<Cell>& buffer) {
  MouseHidePointer();
  SaveRegion(corners, buffer);
  MouseShowPointer();
}

void Console::RestoreRegionMouseSafe(const Corners& corners, const std::vector<Cell>& buffer) {
  MouseHidePointer();
  RestoreRegion(corners, buffer);
  MouseShowPointer();
}

// The cursor goes home, but its visibility and shape stay as they were.
void Console::ClearScreen() {
  video_.cells.fill(MakeCell(kBlank, kDefaultAttribute));
  cursor_.row = 1;
  cursor_.col = 1;
  dirty_ = true;
}

// An argument of -1 leaves that property of the cursor unchanged.
void Console::SetCursor(int row, int col, int visible, int first_scan_line, int last_scan_line) {
  if (row != -1) {
    cursor_.row = row;
  }
  if (col != -1) {
    cursor_.col = col;
  }
  if (visible != -1) {
    cursor_.visible = visible != 0;
  }
  if (first_scan_line != -1) {
    cursor_.first_scan_line = first_scan_line;
  }
  if (last_scan_line != -1) {
    cursor_.last_scan_line = last_scan_line;
  }
  dirty_ = true;
}

int Console::CursorRow() const {
  return cursor_.row;
}

int Console::CursorColumn() const {
  return cursor_.col;
}

void Console::Refresh() {
  backend_.Present(video_, cursor_);
  dirty_ = false;
}

// Keyboard.

void Console::HandleEvent(const InputEvent& event) {
  if (event.kind == InputEvent::Kind::kResize) {
    Refresh();
    return;
  }
  if (event.kind != InputEvent::Kind::kMouse || !backend_.HasMouse()) {
    return;
  }
  // The old buttons must be read before they are overwritten, as a press is counted only when a
  // button goes from up to down. Motion with the button held adds nothing.
  const int old_buttons = mouse_.buttons;
  mouse_.x = (event.col - 1) * 8;
  mouse_.y = (event.row - 1) * 8;
  mouse_.buttons = event.buttons;
  // Clamping comes before the presses are recorded, so that their positions lie within the
  // confinement as well.
  ClampMouse();
  for (std::size_t b = 0; b < 3; ++b) {
    const int bit = 1 << b;
    if ((event.buttons & bit) != 0 && (old_buttons & bit) == 0) {
      ++mouse_.presses[b];
      mouse_.press_x[b] = mouse_.x;
      mouse_.press_y[b] = mouse_.y;
    }
  }
}

int Console::WaitForKey() {
  // Drop first: a key typed after the frame is shown is an answer to it, not type-ahead.
  backend_.DropPendingInput();
  Refresh();
  for (;;) {
    const InputEvent event = backend_.ReadEvent(-1);
    if (event.kind == InputEvent::Kind::kKey) {
      return event.key;
    }
    HandleEvent(event);
  }
}

// Reads at most one event a call. An empty string means no key, which includes the case where the
// event was a mouse report or a resize.
std::string Console::PollKey() {
  if (dirty_) {
    Refresh();
  }
  const InputEvent event = backend_.ReadEvent(0);
  if (event.kind == InputEvent::Kind::kKey) {
    return KeyToBiosForm(event.key);
  }
  HandleEvent(event);
  return "";
}

void Console::StuffKeystrokes(std::string_view text) {
  stuffed_ = std::string(text.substr(0, kKeyboardBufferKeys));
}

const std::string& Console::StuffedKeystrokes() const {
  return stuffed_;
}

int Console::PeekByte(int segment, int offset) {
  // The linear address is compared, so 0040:0063 (64 * 16 + 99 = 1123 = 463h) and 0000:0463 both
  // match. Other addresses read as 0.
  if (segment * 16 + offset == kCrtcPortAddress) {
    return Monochrome() ? 0xB4 : 0xD4;
  }
  return 0;
}

std::int64_t Console::ClockTicks() {
  // The PC's timer ticks about 18.2 times a second, or 182 in 10000 ms. Multiplying first keeps
  // the fraction until the end: 1000 ms gives 18.
  return backend_.NowMs() * 182 / 10000;
}

// Mouse.

int Console::MouseDetect() {
  return backend_.HasMouse() ? -1 : 0;
}

void Console::MouseShowPointer() {
  // The counter never rises above 0, so extra shows are not saved up, while each hide needs a show
  // of its own.
  if (backend_.HasMouse() && mouse_.pointer_counter < 0) {
    ++mouse_.pointer_counter;
  }
}

void Console::MouseHidePointer() {
  if (backend_.HasMouse()) {
    --mouse_.pointer_counter;
  }
}

Console::MouseState Console::MouseReadState() {
  if (!backend_.HasMouse()) {
    return {};
  }
  return {mouse_.x, mouse_.y, mouse_.buttons};
}

Console::ButtonPressInfo Console::MouseButtonPressInfo(int button) {
  if (!backend_.HasMouse()) {
    return {};
  }
  ButtonPressInfo info;
  info.status = mouse_.buttons;
  if (button >= 1 && button <= 3) {
    const auto b = static_cast<std::size_t>(button - 1);
    info.presses = mouse_.presses[b];
    info.x = mouse_.press_x[b];
    info.y = mouse_.press_y[b];
    // Reading the count resets it, as the DOS mouse driver does; the position of the last press
    // stays.
    mouse_.presses[b] = 0;
  }
  return info;
}

// std::clamp needs each minimum to be no greater than its maximum. MouseConfine and
// MouseRestoreDriverState put the limits in order before they call this.
void Console::ClampMouse() {
  mouse_.x = std::clamp(mouse_.x, mouse_.min_x, mouse_.max_x);
  mouse_.y = std::clamp(mouse_.y, mouse_.min_y, mouse_.max_y);
}

void Console::MouseConfine(const Corners& c) {
  if (!backend_.HasMouse()) {
    return;
  }
  // The corners may come in either order. Limits are the top left units of the outer cells:
  // columns 10 to 20 give x from 72 to 152.
  mouse_.min_x = (std::min(c.left, c.right) - 1) * 8;
  mouse_.max_x = (std::max(c.left, c.right) - 1) * 8;
  mouse_.min_y = (std::min(c.top, c.bottom) - 1) * 8;
  mouse_.max_y = (std::max(c.top, c.bottom) - 1) * 8;
  ClampMouse();
}

int Console::MouseStateBytes() {
  // 14 fields of 4 bytes make 56; 0 without a mouse, which makes saving and restoring return -1.
  return backend_.HasMouse() ? kMouseStateFields * 4 : 0;
}

int Console::MouseSaveDriverState(std::vector<std::uint8_t>& buffer) {
  const int size = MouseStateBytes();
  if (size == 0 || buffer.size() < static_cast<std::size_t>(size)) {
    return -1;
  }
  std::vector<std::uint8_t> state;
  // The order of the fields here must match the order in which MouseRestoreDriverState reads them.
  PutInt(state, mouse_.pointer_counter);
  for (int value : {mouse_.min_x, mouse_.max_x, mouse_.min_y, mouse_.max_y}) {
    PutInt(state, value);
  }
  for (std::size_t b = 0; b < 3; ++b) {
    PutInt(state, mouse_.presses[b]);
    PutInt(state, mouse_.press_x[b]);
    PutInt(state, mouse_.press_y[b]);
  }
  std::copy(state.begin(), state.end(), buffer.begin());
  return 0;
}

// The position and the buttons down are the device's present reading and stay as they are.
int Console::MouseRestoreDriverState(const std::vector<std::uint8_t>& buffer) {
  const int size = MouseStateBytes();
  if (size == 0 || buffer.size() < static_cast<std::size_t>(size)) {
    return -1;
  }
  std::size_t pos = 0;
  // A positive counter in the buffer is cut to 0, the highest value MouseShowPointer allows.
  mouse_.pointer_counter = std::min(GetInt(buffer, pos), 0);
  mouse_.min_x = GetInt(buffer, pos);
  mouse_.max_x = GetInt(buffer, pos);
  mouse_.min_y = GetInt(buffer, pos);
  mouse_.max_y = GetInt(buffer, pos);
  if (mouse_.min_x > mouse_.max_x) {
    std::swap(mouse_.min_x, mouse_.max_x);
  }
  if (mouse_.min_y > mouse_.max_y) {
    std::swap(mouse_.min_y, mouse_.max_y);
  }
  for (std::size_t b = 0; b < 3; ++b) {
    mouse_.presses[b] = GetInt(buffer, pos);
    mouse_.press_x[b] = GetInt(buffer, pos);
    mouse_.press_y[b] = GetInt(buffer, pos);
  }
  ClampMouse();
  return 0;
}

// Sound.

void Console::PlayTune(std::string_view music) {
  // Shows what has been drawn so far before the notes are handed over, even if the tune turns out
  // to be empty.
  Refresh();
  const std::vector<Tone> tones = music_.Parse(music);
  if (!tones.empty()) {
    backend_.PlayTones(tones);
  }
}

void Console::SetMonochrome(bool monochrome) {
  monochrome_ = monochrome;
  backend_.SetMonochrome(monochrome);
  // The cells have not changed, but they must be presented again to appear in the new mode.
  dirty_ = true;
}

}  // namespace tova
