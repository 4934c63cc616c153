// Console, keyboard, mouse, sound and clock services over a virtual 80 x 25 text screen.
// Everything above the platform draws, reads keys and plays sound only through Console; a
// ConsoleBackend (terminal or headless) shows the video memory and supplies input and time.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/tone.h"
#include "platform/dos_view/music_macro.h"

namespace tova {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

// Rectangle in 1-based screen coordinates, inclusive.
struct Corners {
  int top = 1;
  int left = 1;
  int bottom = 1;
  int right = 1;
};

// One cell of text video memory as DOS keeps it: character (CP437) in the low byte,
// attribute in the high byte.
using Cell = std::uint16_t;
constexpr Cell MakeCell(std::uint8_t character, std::uint8_t attribute) {
  return static_cast<Cell>(character | (attribute << 8));
}
constexpr std::uint8_t CellChar(Cell cell) {
  return static_cast<std::uint8_t>(cell & 0xFF);
}
constexpr std::uint8_t CellAttr(Cell cell) {
  return static_cast<std::uint8_t>(cell >> 8);
}

// (fg AND 15) + 128 when fg is 16..31 + 16 * (bg AND 7). A colour of -1 is passed through the
// same arithmetic (the callers that mean "keep the attribute" test for -1 themselves).
int MakeAttribute(int fg, int bg);

// Key codes: the character code of an ordinary key, or minus the scan code of an extended key.
namespace key {
inline constexpr int kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27, kSpace = 32;
inline constexpr int kShiftTab = -15, kAltR = -19, kAltC = -46;
inline constexpr int kF1 = -59, kF2 = -60, kF3 = -61, kF4 = -62, kF5 = -63, kF6 = -64, kF7 = -65,
                     kF8 = -66, kF9 = -67, kF10 = -68;
inline constexpr int kHome = -71, kUp = -72, kPgUp = -73, kLeft = -75, kRight = -77, kEnd = -79,
                     kDown = -80, kPgDn = -81, kIns = -82, kDel = -83;
inline constexpr int kCtrlLeft = -115, kCtrlRight = -116, kCtrlEnd = -117;
}  // namespace key

struct VideoMemory {
  std::array<Cell, kScreenRows * kScreenCols> cells{};
  // 1-based row and column.
  Cell& At(int row, int col) { return cells[(row - 1) * kScreenCols + (col - 1)]; }
  Cell At(int row, int col) const { return cells[(row - 1) * kScreenCols + (col - 1)]; }
};

struct CursorState {
  int row = 1;  // 1-based
  int col = 1;
  bool visible = true;
  int first_scan_line = 6;
  int last_scan_line = 7;
};

// What a backend delivers. Positions of mouse events are 1-based cells of the 80 x 25 grid.
struct InputEvent {
  enum class Kind { kNone, kKey, kMouse, kResize };
  Kind kind = Kind::kNone;
  int key = 0;      // kKey: a key code as above
  int row = 0;      // kMouse
  int col = 0;      // kMouse
  int buttons = 0;  // kMouse: buttons down after the event, bit 0 left, bit 1 right
};

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Makes the screen show `video` and `cursor`, sending only what changed since the last call.
  virtual void Present(const VideoMemory& video, const CursorState& cursor) = 0;
  // Waits up to timeout_ms (0 = do not wait, -1 = forever) for one event.
  virtual InputEvent ReadEvent(int timeout_ms) = 0;
  // Discards input that arrived before now (type-ahead).
  virtual void DropPendingInput() = 0;
  // Milliseconds of a monotonic clock.
  virtual std::int64_t NowMs() = 0;
  // Sounds the tones and returns when they have played.
  virtual void PlayTones(const std::vector<Tone>& tones) = 0;
  virtual bool HasColour() const = 0;
  virtual bool HasMouse() const = 0;
  // Black-and-white rendering ("/B").
  virtual void SetMonochrome(bool monochrome) = 0;
};

class Console {
 public:
  explicit Console(ConsoleBackend& backend);

  // Screen.
  int DetectDisplayType();
  struct VideoMode {
    int mode = 3, page = 0, page_size = 4096, rows = kScreenRows, columns = kScreenCols;
  };
  VideoMode ReadVideoMode();
  void WriteTextAt(std::string_view text, int row, int col, int colour);
  void WriteTextAtCursor(std::string_view text, int colour, int page = -1);
  // items[0] is the first item; writes `rows` items from the cursor down, each from its
  // 1-based `first_char`, cut or blank-padded to `width`.
  void WriteListColumn(const std::string* items,
                       int rows,
                       int first_char,
                       int width,
                       int colour,
                       int page = -1);
  // The same, where rows past the end of `items` are missing items and come out blank.
  void WriteListColumn(std::span<const std::string> items,
                       int rows,
                       int first_char,
                       int width,
                       int colour,
                       int page = -1);
  void DrawBoxFrame(const Corners& corners, int style, int colour, int page = -1);
  void BlankRegion(const Corners& corners, int colour, int page = -1);
  void RecolourRegion(const Corners& corners, int colour);
  int RegionCellCount(const Corners& corners) const;
  void SaveRegion(const Corners& corners, std::vector<Cell>& buffer, int page = -1);
  void RestoreRegion(const Corners& corners, const std::vector<Cell>& buffer, int page = -1);
  void WriteTextAtCursorMouseSafe(std::string_view text, int colour);
  void RecolourRegionMouseSafe(const Corners& corners, int colour);
  void SaveRegionMouseSafe(const Corners& corners, std::vector<Cell>& buffer);
  void RestoreRegionMouseSafe(const Corners& corners, const std::vector<Cell>& buffer);
  void ClearScreen();
  // A part given as -1 is left as it is.
  void SetCursor(int row,
                 int col,
                 int visible = -1,
                 int first_scan_line = -1,
                 int last_scan_line = -1);
  int CursorRow() const;
  int CursorColumn() const;

  // Keyboard.
  int WaitForKey();
  // "" when no key waits, one character, or character 0 followed by the scan code.
  std::string PollKey();
  void StuffKeystrokes(std::string_view text);
  // The keystrokes stuffed last, for the command interpreter after the launcher's loop ends.
  const std::string& StuffedKeystrokes() const;
  int PeekByte(int segment, int offset);
  std::int64_t ClockTicks();

  // Mouse: positions in units of 8 per cell, 0-based as a DOS driver reports them.
  int MouseDetect();
  void MouseShowPointer();
  void MouseHidePointer();
  // The driver's pointer counter: shown when 0; starts hidden at -1, as after a driver reset.
  bool MousePointerVisible() const { return mouse_.pointer_counter == 0; }
  struct MouseState {
    int x = 0, y = 0, buttons = 0;
  };
  MouseState MouseReadState();
  struct ButtonPressInfo {
    int status = 0, presses = 0, x = 0, y = 0;
  };
  ButtonPressInfo MouseButtonPressInfo(int button);
  void MouseConfine(const Corners& corners);
  int MouseStateBytes();
  int MouseSaveDriverState(std::vector<std::uint8_t>& buffer);
  int MouseRestoreDriverState(const std::vector<std::uint8_t>& buffer);

  // Sound: a music-macro string.
  void PlayTune(std::string_view music);

  // Monochrome display ("/B" or a terminal without colours).
  void SetMonochrome(bool monochrome);

  const VideoMemory& Video() const { return video_; }
  const CursorState& Cursor() const { return cursor_; }
  // Shows the video memory now (input waits and tunes do it themselves).
  void Refresh();

 private:
  // What a DOS mouse driver keeps, in its units (8 per cell, 0-based).
  struct MouseDriver {
    int x = 0, y = 0, buttons = 0;
    int pointer_counter = -1;
    int min_x = 0, max_x = (kScreenCols - 1) * 8, min_y = 0, max_y = (kScreenRows - 1) * 8;
    // Per button (left, right, middle): presses since the last MouseButtonPressInfo, and where
    // the last press was.
    std::array<int, 3> presses{}, press_x{}, press_y{};
  };

  bool Monochrome() const;
  // The cell at 1-based (row, col) counted through video memory as one run of 2000 cells, so a
  // column past 80 continues on the next row; nullptr outside the buffer.
  Cell* CellAt(int row, int col);
  void PutChar(int row, int col, std::uint8_t character, int colour);
  void WriteRun(std::string_view text, int row, int col, int colour);
  // Takes one backend event into account (mouse state, a resize redraws).
  void HandleEvent(const InputEvent& event);
  void ClampMouse();

  ConsoleBackend& backend_;
  VideoMemory video_{};
  CursorState cursor_{};
  std::string stuffed_;
  bool monochrome_ = false;
  // Set by every change of video memory or cursor, cleared by Refresh.
  bool dirty_ = true;
  MouseDriver mouse_{};
  MusicMacroPlayer music_{};
};

}  // namespace tova
