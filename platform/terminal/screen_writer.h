// Turns video memory into the bytes that bring a terminal up to date: only the cells that changed
// since the last frame, with the cheapest cursor motion and an SGR only where the rendition
// changes. Knows nothing of terminfo; the backend hands it what the description says of the
// terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/picture.h"

namespace tova {

struct TerminalCaps {
  bool utf8 = true;
  // 0 (no colour), 8, 16 or more.
  int colours = 256;
  // Any colour by its red, green and blue (SGR 38;2 and 48;2).
  bool direct_colour = false;
  // REP (CSI n b) repeats the last character.
  bool repeat = false;
  // Erasing fills with the current background colour, so EL can blank the end of a row.
  bool back_colour_erase = false;
  // The last column can be written without the terminal scrolling or wrapping at once.
  bool deferred_wrap = true;
  // Without UTF-8: the terminal's character for each VT100 line-drawing letter (0 = none), and
  // the strings that switch the alternate character set on and off.
  std::array<char, 128> acs{};
  std::string enter_acs;
  std::string exit_acs;
  // Empty where the terminal cannot hide the cursor: it is parked on the last cell instead.
  std::string cursor_invisible = "\x1b[?25l";
  std::string cursor_normal = "\x1b[?25h";
  // DECSCUSR (CSI n SP q) sets the cursor's shape.
  bool cursor_shape = false;
  // The Linux console's own shape control (CSI ? n c); its cnorm resets the shape.
  bool linux_cursor_shape = false;
};

class ScreenWriter {
 public:
  explicit ScreenWriter(TerminalCaps caps);

  // The size of the grid of cells the frames hold: 80 x 25 for the console's video memory, other
  // sizes for RenderGrid. A new size forgets what the terminal shows.
  void SetGrid(int rows, int cols);
  int GridRows() const { return grid_rows_; }
  int GridCols() const { return grid_cols_; }
  // The terminal's size and where the grid's top-left cell lies on it (0-based). Forgets
  // what the terminal shows; the next frame clears it (when the grid does not cover it) and
  // repaints every cell.
  void Reset(int term_rows, int term_cols, int origin_row, int origin_col, bool clear);
  // Forgets what the terminal shows without clearing it (something else wrote to it).
  void Invalidate();
  // Forgets only where the cursor is (something else moved it).
  void ForgetCursor();
  // The terminal was given back (Restore) and has been taken again: its rendition, character
  // set and cursor are as Restore leaves them, and the next frame clears it and paints every
  // cell.
  void Resume();
  // The terminal row (0-based) just below the last row of the grid that shows anything, as last
  // rendered; the top row when nothing shows, the last row when the grid ends there.
  int RowBelowContent() const;
  void SetMonochrome(bool monochrome);
  // More colours than the description said, as the terminal's answers showed.
  void SetColourCount(int colours);
  // Whether attribute bit 7 blinks (as it does by default) or brightens the background, as a
  // VGA can be told.
  void SetBlink(bool blink);

  // The colours the 16 of the attributes stand for: a VGA's text colours unless a DOS program
  // changed them. With direct colour they are sent as they are; else a changed one is sent as
  // the terminal's nearest.
  void SetTextColours(const std::array<Rgb, 16>& colours);

  // The bytes that make the terminal show `video` and `cursor`, and takes them as shown.
  std::string Render(const VideoMemory& video, const CursorState& cursor);
  // The same for a grid of the size SetGrid gave, row by row.
  std::string RenderGrid(const Cell* cells, const CursorState& cursor);
  // A picture on the grid of the size SetGrid gave: each cell an upper half block, each half in
  // the terminal's colour nearest to the one most of its pixels have. The cursor is hidden.
  std::string RenderPicture(const IndexedPicture& picture);

  // What restores the rendition, character set and cursor the program found (for the way out).
  std::string Restore() const;

  const TerminalCaps& Caps() const { return caps_; }

 private:
  // A rendition as the terminal applies it. Colours are terminal colour numbers, -1 the default.
  struct Rendition {
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const Rendition&) const = default;
  };

  Rendition RenditionOf(std::uint8_t attribute) const;
  // The terminal colour for DOS colour `dos` (0-15) as a foreground or background; a
  // foreground's brightness may come as bold instead.
  int TextColour(int dos, bool background, bool& bold) const;
  // The terminal colour nearest to `colour` (bold for a bright one where there are 8).
  int PictureColour(Rgb colour, bool background, bool& bold) const;
  // Whether `video` is blank in one background, differs from what is shown, and one erase of
  // the display shows it.
  bool IsWholeTerminalErase(const Cell* video) const;
  void AppendSgr(std::string& out, const Rendition& to);
  void AppendColour(std::string& params, int colour, bool background) const;
  void AppendMove(std::string& out, int row, int col);
  // Appends the character and returns the bytes it took; also switches the character set.
  void AppendChar(std::string& out, std::uint8_t code);
  // Bytes that AppendChar would take for the character in the current character set.
  int CharCost(std::uint8_t code) const;
  void WriteRow(std::string& out, const Cell* video, int row);
  // 0-based cells of a frame and of what is shown.
  Cell At(const Cell* video, int row, int col) const { return video[row * grid_cols_ + col]; }
  Cell& Shown(int row, int col) { return shown_[static_cast<std::size_t>(row * grid_cols_ + col)]; }
  Cell Shown(int row, int col) const {
    return shown_[static_cast<std::size_t>(row * grid_cols_ + col)];
  }

  TerminalCaps caps_;
  std::array<Rgb, 16> text_colours_;
  bool monochrome_ = false;
  bool blink_ = true;
  int term_rows_ = kScreenRows;
  int term_cols_ = kScreenCols;
  int origin_row_ = 0;
  int origin_col_ = 0;
  bool clear_pending_ = false;

  int grid_rows_ = kScreenRows;
  int grid_cols_ = kScreenCols;
  // What the terminal shows: the cells of the grid (valid_ false = unknown), the cursor's
  // position (-1 = unknown), the rendition, the character set and the cursor's look.
  std::vector<Cell> shown_ = std::vector<Cell>(kScreenRows * kScreenCols);
  bool valid_ = false;
  // The picture's cells as shown: the top half's colour and the bottom's, by their red, green
  // and blue (valid only while blocks_valid_).
  std::vector<std::uint64_t> shown_blocks_;
  bool blocks_valid_ = false;
  int cursor_row_ = -1;
  int cursor_col_ = -1;
  bool rendition_known_ = false;
  Rendition rendition_{};
  bool acs_on_ = false;
  int cursor_visible_ = -1;
  // -1 unknown, 0 underline (overwrite), 1 block (insert).
  int cursor_block_ = -1;
};

}  // namespace tova
