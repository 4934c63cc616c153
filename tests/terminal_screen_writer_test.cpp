/*
 * Plays the output of ScreenWriter into a small model of a terminal and compares the cells that
 * result with the video memory, grid or picture drawn. A writer is built from a TerminalCaps, told
 * the terminal's size and the grid's origin by Reset, and then asked for frames; a frame holds
 * only what differs from the one before. A terminal that is to show a later frame must therefore
 * have been fed the earlier ones, unless Reset or Resume came between. Byte counts and searches
 * for single sequences cover what cells can't show: how little is sent, and what must not be.
 */
#include "platform/terminal/screen_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos_view/cp437.h"

namespace tova {
namespace {

// A small ECMA-48 terminal: just what the writer may send, strict about everything else, so a
// frame is checked by what it does to a screen and not by its exact bytes.
class FakeTerminal {
 public:
  // What one cell shows. A colour is -1 for the terminal's default, a palette index, or a direct
  // colour with bit 24 set. Equality covers all the fields, so a stray blink or bold fails a
  // comparison too.
  struct Glyph {
    std::string text = " ";
    int fg = -1, bg = -1;
    bool bold = false, blink = false, reverse = false, acs = false;
    bool operator==(const Glyph&) const = default;
  };

  // Starts as a blank screen in default colours with the cursor shown at the top left, so what a
  // frame failed to paint stands out as default cells.
  FakeTerminal(int rows, int cols) : rows_(rows), cols_(cols), cells_(rows * cols) {}

  // Takes whole sequences and characters: nothing is kept of one cut short, so a frame has to be
  // fed in one piece.
  void Feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B) {
        // Escape gets the index after the ESC and returns the one after the sequence.
        i = Escape(bytes, i + 1);
      } else if (c == '\r') {
        col_ = 0;
        // Back at the start of the same row, the wrap that was due no longer is.
        pending_wrap_ = false;
        ++i;
      } else if (c == 0x0E || c == 0x0F) {
        // SO switches to the alternate character set and SI back; the state outlasts the call, as
        // on a real terminal.
        shift_out_ = c == 0x0E;
        ++i;
      } else if (c < 0x20 || c == 0x7F) {
        // Line feed, backspace and tab end here too: the writer has to move by escape sequences
        // and carriage return, since a line feed on the last row would scroll.
        ADD_FAILURE() << "control character " << int{c};
        ++i;
      } else {
        // The lead byte gives the UTF-8 length: the half block E2 96 80 starts below F0, so it
        // takes three bytes. Whatever its length, a character fills one column.
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        Put(bytes.substr(i, length));
        i += length;
      }
    }
  }

  const Glyph& At(int row, int col) const { return cells_[row * cols_ + col]; }
  int Row() const { return row_; }
  int Col() const { return col_; }
  bool CursorVisible() const { return cursor_visible_; }
  // The last shape asked for: DECSCUSR's number, or the Linux console's; 0 the default.
  int CursorShape() const { return cursor_shape_; }

 private:
  void Put(const std::string& text) {
    // After a character in the last column the cursor stays there until something moves it. Real
    // terminals would put the next one on the following row, or scroll on the last row, so writing
    // on without a move is a failure.
    if (pending_wrap_) {
      ADD_FAILURE() << "wrote past the end of row " << row_;
      return;
    }
    // Kept for REP, which repeats the last character written.
    last_ = text;
    // The pen gives colours and attributes; text and character set are filled in for this cell
    // alone.
    Glyph g = pen_;
    g.text = text;
    // There are two ways into line drawing: shifting out, or designating the graphics set as G0.
    g.acs = shift_out_ || g0_acs_;
    cells_[row_ * cols_ + col_] = g;
    if (col_ == cols_ - 1) {
      pending_wrap_ = true;
    } else {
      ++col_;
    }
  }

  std::size_t Escape(const std::string& s, std::size_t i) {
    if (i < s.size() && (s[i] == '(' || s[i] == ')')) {
      // Only G0 is followed. A designation of G1 with `)` is skipped, as shifting out is taken to
      // mean line drawing anyway.
      if (s[i] == '(' && i + 1 < s.size()) {
        g0_acs_ = s[i + 1] == '0';
      }
      return i + 2;
    }
    if (i >= s.size() || s[i] != '[') {
      ADD_FAILURE() << "unexpected escape";
      return i + 1;
    }
    ++i;
    bool private_mode = false;
    // A `?` marks private modes and the Linux console's cursor shape, which are handled apart from
    // the ordinary sequences below.
    if (i < s.size() && s[i] == '?') {
      private_mode = true;
      ++i;
    }
    std::vector<int> params;
    std::string number;
    bool any = false;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
      // A semicolon ends a number, and an empty one counts as 0: `;5` gives 0 and 5. The last
      // number has no semicolon after it and is added after the loop.
      if (s[i] == ';') {
        params.push_back(number.empty() ? 0 : std::stoi(number));
        number.clear();
      } else {
        number += s[i];
      }
      any = true;
      ++i;
    }
    // Tells no parameters at all from an empty one, so that `\x1b[m` leaves the list empty.
    if (any) {
      params.push_back(number.empty() ? 0 : std::stoi(number));
    }
    std::string intermediate;
    while (i < s.size() && s[i] == ' ') {
      intermediate += s[i++];
    }
    const char final_byte = s[i++];
    // A missing parameter and a 0 mean the same, the sequence's default: `\x1b[H` goes to 1,1 and
    // `\x1b[0C` moves by one.
    auto p = [&](std::size_t n, int fallback) {
      return n < params.size() && params[n] != 0 ? params[n] : fallback;
    };
    if (private_mode) {
      // Mode 25 is the cursor's visibility: `h` shows it, `l` hides it. Other private modes pass
      // without effect.
      if (!params.empty() && params[0] == 25) {
        cursor_visible_ = final_byte == 'h';
      }
      if (final_byte == 'c') {
        cursor_shape_ = p(0, 0);  // the Linux console's shape
      }
      // Private sequences neither move the cursor nor cancel a due wrap, so both steps at the end
      // are skipped.
      return i;
    }
    // DECSCUSR has a space before its `q`; the space is what tells it from other sequences ending
    // so.
    if (intermediate == " " && final_byte == 'q') {
      cursor_shape_ = p(0, 0);
      return i;
    }
    if (!intermediate.empty()) {
      ADD_FAILURE() << "unexpected intermediate";
      return i;
    }
    switch (final_byte) {
      case 'H':
        // Sequences count rows and columns from 1, the model from 0.
        row_ = p(0, 1) - 1;
        col_ = p(1, 1) - 1;
        break;
      case 'G':
        col_ = p(0, 1) - 1;
        break;
      case 'C':
        col_ += p(0, 1);
        break;
      case 'D':
        col_ -= p(0, 1);
        break;
      case 'B':
        row_ += p(0, 1);
        break;
      case 'K':
        // Erases from the cursor's own column to the end of the row in the pen's background, as a
        // terminal with back colour erase does, and leaves the cursor where it is.
        for (int c = col_; c < cols_; ++c) {
          Glyph g;
          g.bg = pen_.bg;
          cells_[row_ * cols_ + c] = g;
        }
        break;
      case 'J':
        // The parameter isn't looked at: the whole screen is erased, as `\x1b[2J` asks. The blanks
        // take the pen's background, so the colour set before the erase matters, and the cursor
        // stays.
        for (Glyph& g : cells_) {
          g = Glyph{};
          g.bg = pen_.bg;
        }
        break;
      case 'b':
        // Goes through Put, so a repeat that runs past the end of the row fails just as written
        // characters would.
        for (int n = p(0, 1); n > 0; --n) {
          Put(last_);
        }
        break;
      case 'm':
        Sgr(params);
        break;
      case 'h':
      case 'l':
        break;  // modes (the cursor's visibility on some terminals)
      default:
        ADD_FAILURE() << "unexpected CSI " << final_byte << " in " << s.substr(0, 200);
    }
    // Moves and erases cancel a due wrap. A repeat may just have caused one in the last column,
    // and a change of colour leaves it standing, so these two are left out.
    if (final_byte != 'b' && final_byte != 'm') {
      pending_wrap_ = false;
    }
    // Checked straight after the sequence, because Put and At index the cells without a check and
    // a wrong move would otherwise show up as a write outside them.
    EXPECT_TRUE(row_ >= 0 && row_ < rows_ && col_ >= 0 && col_ < cols_)
        << "cursor off the screen: " << row_ << "," << col_;
    return i;
  }

  // Taken by value, since an empty list is turned into a single 0: `\x1b[m` is a full reset.
  void Sgr(std::vector<int> params) {
    if (params.empty()) {
      params.push_back(0);
    }
    for (std::size_t n = 0; n < params.size(); ++n) {
      const int v = params[n];
      if (v == 0) {
        // Character set and cursor are no part of the rendition and survive the reset.
        pen_ = Glyph{};
      } else if (v == 1) {
        pen_.bold = true;
      } else if (v == 22) {
        pen_.bold = false;
      } else if (v == 5) {
        pen_.blink = true;
      } else if (v == 25) {
        pen_.blink = false;
      } else if (v == 7) {
        pen_.reverse = true;
      } else if (v == 27) {
        pen_.reverse = false;
      } else if (v >= 30 && v <= 37) {
        pen_.fg = v - 30;
      } else if (v >= 90 && v <= 97) {
        // The bright colours are palette entries 8 to 15: 91 gives 9, light red.
        pen_.fg = v - 90 + 8;
      } else if (v >= 40 && v <= 47) {
        pen_.bg = v - 40;
      } else if (v >= 100 && v <= 107) {
        pen_.bg = v - 100 + 8;
      } else if (v == 39) {
        pen_.fg = -1;
      } else if (v == 49) {
        pen_.bg = -1;
      } else if ((v == 38 || v == 48) && n + 4 < params.size() && params[n + 1] == 2) {
        // Direct colour, as DirectColour() writes it.
        (v == 38 ? pen_.fg : pen_.bg) =
            1 << 24 | params[n + 2] << 16 | params[n + 3] << 8 | params[n + 4];
        // The four parameters after the 38 or 48 are used up; the loop's own step then goes on to
        // the next attribute. So `38;2;255;255;85;1` is a yellow foreground and bold.
        n += 4;
      } else if ((v == 38 || v == 48) && n + 2 < params.size() && params[n + 1] == 5) {
        (v == 38 ? pen_.fg : pen_.bg) = params[n + 2];
        // Here two are used up: `38;5;130` sets entry 130, and the 5 must not be read as blink.
        n += 2;
      } else {
        ADD_FAILURE() << "unexpected SGR " << v;
      }
    }
  }

  int rows_, cols_;
  std::vector<Glyph> cells_;
  int row_ = 0, col_ = 0;
  // Set when the last column has been written: `col_` then still names that column, not the one
  // after it.
  bool pending_wrap_ = false;
  bool shift_out_ = false, g0_acs_ = false;
  // Visible from the start, so a test for a hidden cursor proves that the writer sent something to
  // hide it.
  bool cursor_visible_ = true;
  int cursor_shape_ = 0;
  Glyph pen_;
  std::string last_;
};

// DOS colour numbers to ANSI ones: DOS has blue in bit 0 and red in bit 2, ANSI the other way
// round. So blue 1 becomes 4, red 4 becomes 1, and green 2 stays.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What a cell of `attribute` must look like on a 256-colour terminal.
FakeTerminal::Glyph Expected(Cell cell) {
  FakeTerminal::Glyph g;
  g.text = std::string(Cp437ToUtf8(CellChar(cell)));
  // The low four bits are the foreground with its brightness, the next three the background; the
  // top bit is blinking. 0x4E is thus 14 on 4, which gives entry 11 on entry 1.
  const int fg = CellAttr(cell) & 15, bg = (CellAttr(cell) >> 4) & 7;
  // Brown is the exception: ANSI's entry 3 is not used for it with 256 colours, but 130. Yellow,
  // 14, is unaffected and becomes 3 + 8 = 11.
  g.fg = fg == 6 ? 130 : kAnsi[fg & 7] + (fg & 8);
  g.bg = bg == 6 ? 130 : kAnsi[bg];
  g.blink = (CellAttr(cell) & 0x80) != 0;
  return g;
}

// Compares the whole 25 x 80 grid, placed at a zero-based origin on the terminal. Its ASSERTs
// leave only this function, so a caller that must stop at the first failure has to wrap the call.
void ExpectShows(const FakeTerminal& term,
                 const VideoMemory& video,
                 int origin_row = 0,
                 int origin_col = 0) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      // Video memory counts from 1 and the terminal from 0, hence the two subtractions.
      const FakeTerminal::Glyph& got = term.At(origin_row + r - 1, origin_col + c - 1);
      const FakeTerminal::Glyph want = Expected(video.At(r, c));
      // A blank shows only its background.
      if (want.text == " " && got.text == " ") {
        ASSERT_EQ(got.bg, want.bg) << "cell " << r << "," << c;
        continue;
      }
      ASSERT_EQ(got, want) << "cell " << r << "," << c << ": got '" << got.text << "' fg " << got.fg
                           << " bg " << got.bg;
    }
  }
}

// A busy screen to start from: 24 rows of light shade, bright white on blue, over a blank row in
// grey on black. It has a character of several bytes, two colours and an edge between them.
VideoMemory Background() {
  VideoMemory video;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      video.At(r, c) = r < kScreenRows ? MakeCell(176, 0x1F) : MakeCell(' ', 0x07);
    }
  }
  return video;
}

// Puts one byte in one cell, as a code page 437 character; the position counts from 1. Nothing is
// clipped, so the text must fit in its row.
void WriteText(VideoMemory& video,
               int row,
               int col,
               const std::string& text,
               std::uint8_t attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    video.At(row, col + static_cast<int>(i)) =
        MakeCell(static_cast<std::uint8_t>(text[i]), attribute);
  }
}

CursorState Hidden() {
  CursorState cursor;
  cursor.visible = false;
  return cursor;
}

// A terminal with the shortcuts that save bytes: repeat and erasing in colour. Fields not set here
// keep the defaults of TerminalCaps.
TerminalCaps Xterm() {
  TerminalCaps caps;
  caps.repeat = true;
  caps.back_colour_erase = true;
  caps.cursor_shape = true;
  return caps;
}

TerminalCaps Tmux() {
  TerminalCaps caps;  // no REP, no bce
  caps.cursor_invisible = "\x1b[?25l";
  // The string that shows the cursor has a second sequence in front, which the model has to accept
  // as a mode.
  caps.cursor_normal = "\x1b[34h\x1b[?25h";
  return caps;
}

// Nothing is known of the screen at first, so even cells that look like an untouched terminal must
// be sent.
TEST(ScreenWriterTest, FirstFramePaintsEveryCellAndARepeatSendsNothing) {
  for (const TerminalCaps& caps : {Xterm(), Tmux()}) {
    ScreenWriter writer(caps);
    // Terminal rows and columns, the grid's zero-based origin, and whether the next frame should
    // begin with a clear.
    writer.Reset(25, 80, 0, 0, false);
    FakeTerminal term(25, 80);
    VideoMemory video = Background();
    WriteText(video, 10, 20, "Hello \xDB\xB2 world", 0x4E);
    WriteText(video, 3, 70, "brown", 0x06);
    term.Feed(writer.Render(video, Hidden()));
    ExpectShows(term, video);
    EXPECT_FALSE(term.CursorVisible());
    // Neither cells nor the hidden cursor are sent again: an idle program causes no output.
    EXPECT_EQ(writer.Render(video, Hidden()), "");
  }
}

TEST(ScreenWriterTest, HighlightMoveBetweenTwoLabelsCostsLittle) {
  // The minimum for this change is 43 bytes: two cursor moves, two colour changes and 14
  // characters.
  ScreenWriter writer(Tmux());
  writer.Reset(25, 80, 0, 0, false);
  FakeTerminal term(25, 80);
  VideoMemory before = Background();
  WriteText(before, 20, 27, "< OK >", 0x4E);
  WriteText(before, 20, 43, "<Cancel>", 0x70);
  term.Feed(writer.Render(before, Hidden()));
  VideoMemory after = before;
  WriteText(after, 20, 27, "< OK >", 0x70);
  WriteText(after, 20, 43, "<Cancel>", 0x4E);
  const std::string bytes = writer.Render(after, Hidden());
  term.Feed(bytes);
  ExpectShows(term, after);
  // Seventeen bytes above the minimum leave room for a different choice of moves, but not for
  // writing out the unchanged cells between the labels or the rest of the row.
  EXPECT_LE(bytes.size(), 60u) << bytes;
}

TEST(ScreenWriterTest, RandomChangesAlwaysLeaveTheTerminalShowingVideoMemory) {
  // The fixed seed makes each run draw the same frames, so a failure in a given frame can be
  // repeated.
  std::mt19937 random(437);
  for (const TerminalCaps& caps : {Xterm(), Tmux()}) {
    ScreenWriter writer(caps);
    writer.Reset(25, 80, 0, 0, false);
    FakeTerminal term(25, 80);
    VideoMemory video = Background();
    for (int frame = 0; frame < 200; ++frame) {
      // From 0 to 39 runs, so frames without a change occur as well.
      const int changes = static_cast<int>(random() % 40);
      for (int n = 0; n < changes; ++n) {
        const int row = 1 + static_cast<int>(random() % kScreenRows);
        const int col = 1 + static_cast<int>(random() % kScreenCols);
        const int length = 1 + static_cast<int>(random() % 12);
        // Three runs in four have the background's own attribute, so many changes touch the
        // character alone or nothing, which is where skipping and joining cells is decided.
        const auto attribute = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 0x1F);
        // Runs stop at the right edge, so the last column and the last cell of the screen are hit
        // often.
        for (int c = col; c < col + length && c <= kScreenCols; ++c) {
          const auto code =
              static_cast<std::uint8_t>(random() % 3 == 0 ? random() : (random() % 2 ? ' ' : 176));
          video.At(row, c) = MakeCell(code, attribute);
        }
      }
      term.Feed(writer.Render(video, Hidden()));
      // Stops at the first bad frame; the later ones build on it and would fail for the same
      // reason.
      ASSERT_NO_FATAL_FAILURE(ExpectShows(term, video)) << "frame " << frame;
    }
  }
}

TEST(ScreenWriterTest, LargerTerminalGetsTheGridCentredAndNothingOutsideIt) {
  ScreenWriter writer(Xterm());
  // The origin is half of what is left over: (31 - 25) / 2 = 3 rows and (100 - 80) / 2 = 10
  // columns.
  writer.Reset(31, 100, 3, 10, true);
  FakeTerminal term(31, 100);
  const VideoMemory video = Background();
  term.Feed(writer.Render(video, Hidden()));
  ExpectShows(term, video, 3, 10);
  for (int r = 0; r < 31; ++r) {
    for (int c = 0; c < 100; ++c) {
      const bool inside = r >= 3 && r < 28 && c >= 10 && c < 90;
      if (!inside) {
        // The margin must equal an untouched cell, default background included, so the clear has
        // to be sent before a colour is set.
        ASSERT_EQ(term.At(r, c), FakeTerminal::Glyph{}) << r << "," << c;
      }
    }
  }
}

TEST(ScreenWriterTest, GridsOfOtherSizesShowWholeAndAOneCellChangeCostsAFewBytes) {
  // A DOS program's modes: 80 x 50 and 80 x 43 in a terminal of that height, 40 x 25 centred in
  // an 80 x 25 one; then the 80 x 25 console grid again, which must come back whole.
  struct Case {
    int rows, cols, term_rows, term_cols;
  };
  for (const Case& size : {Case{50, 80, 50, 80}, Case{43, 80, 50, 80}, Case{25, 40, 25, 80}}) {
    ScreenWriter writer(Tmux());
    // For 43 rows on 50 this is 3, the odd row staying below; for 40 columns on 80 it is 20.
    const int origin_row = (size.term_rows - size.rows) / 2;
    const int origin_col = (size.term_cols - size.cols) / 2;
    // The grid's size is set before Reset, which places a grid of that size on the terminal.
    writer.SetGrid(size.rows, size.cols);
    writer.Reset(size.term_rows, size.term_cols, origin_row, origin_col, true);
    FakeTerminal term(size.term_rows, size.term_cols);
    // RenderGrid takes a plain array, row after row and counted from 0, unlike VideoMemory; the
    // cursor still counts from 1.
    std::vector<Cell> cells(static_cast<std::size_t>(size.rows * size.cols), MakeCell(' ', 0x17));
    for (int c = 0; c < size.cols; ++c) {
      cells[static_cast<std::size_t>((size.rows - 1) * size.cols + c)] =
          MakeCell(static_cast<std::uint8_t>('A' + c % 26), 0x4E);
    }
    CursorState cursor;
    // The grid's last cell, so the cursor must be brought back there after the last character,
    // which leaves a wrap due on a grid that fills the terminal.
    cursor.row = size.rows;
    cursor.col = size.cols;
    term.Feed(writer.RenderGrid(cells.data(), cursor));
    for (int r = 0; r < size.rows; ++r) {
      for (int c = 0; c < size.cols; ++c) {
        const FakeTerminal::Glyph want =
            Expected(cells[static_cast<std::size_t>(r * size.cols + c)]);
        const FakeTerminal::Glyph& got = term.At(origin_row + r, origin_col + c);
        ASSERT_EQ(got.text, want.text) << size.rows << "x" << size.cols << " " << r << "," << c;
        ASSERT_EQ(got.bg, want.bg) << r << "," << c;
      }
    }
    EXPECT_EQ(term.Row(), origin_row + size.rows - 1);
    EXPECT_EQ(term.Col(), origin_col + size.cols - 1);
    // One cell in the middle of the last row: a move, a character and the cursor back.
    cells[static_cast<std::size_t>((size.rows - 1) * size.cols + 5)] = MakeCell('*', 0x4E);
    const std::string bytes = writer.RenderGrid(cells.data(), cursor);
    term.Feed(bytes);
    EXPECT_EQ(term.At(origin_row + size.rows - 1, origin_col + 5).text, "*");
    // With full moves the 50-row case comes to exactly 16: `\x1b[50;6H` is 7 bytes, the star 1,
    // `\x1b[50;80H` 8. The colour must not be sent again, since the last row is already in 0x4E.
    EXPECT_LE(bytes.size(), 16u) << bytes;
  }
  ScreenWriter writer(Tmux());
  writer.SetGrid(50, 80);
  // No second SetGrid: the 50-row grid set above must not show through once Render is given video
  // memory of 25 rows.
  writer.Reset(25, 80, 0, 0, false);
  writer.Reset(25, 80, 0, 0, true);
  FakeTerminal term(25, 80);
  const VideoMemory video = Background();
  term.Feed(writer.Render(video, Hidden()));
  ExpectShows(term, video);
}

TEST(ScreenWriterTest, WithoutBlinkingTheTopBitBrightensTheBackground) {
  // A VGA told not to blink (a DOS program may) shows attribute bit 7 as a bright background;
  // switching back repaints the cells as blinking.
  ScreenWriter writer(Tmux());
  writer.Reset(25, 80, 0, 0, false);
  FakeTerminal term(25, 80);
  VideoMemory video = Background();
  WriteText(video, 1, 1, "A", 0x9F);  // bright white on blue, blinking or bright blue
  WriteText(video, 1, 2, "B", 0x1F);
  writer.SetBlink(false);
  term.Feed(writer.Render(video, Hidden()));
  // 0x9F has background 1, blue, which is ANSI 4; the top bit read as brightness adds 8 and makes
  // 12. The cell next to it lacks that bit and stays 4.
  EXPECT_EQ(term.At(0, 0).bg, 12);
  EXPECT_FALSE(term.At(0, 0).blink);
  EXPECT_EQ(term.At(0, 1).bg, 4);
  // Video memory is the same as before, so comparing cells alone would send nothing; the switch
  // itself has to make the writer repaint.
  writer.SetBlink(true);
  term.Feed(writer.Render(video, Hidden()));
  EXPECT_EQ(term.At(0, 0).bg, 4);
  EXPECT_TRUE(term.At(0, 0).blink);
}

TEST(ScreenWriterTest, EightColoursMakeBrightForegroundsBold) {
  TerminalCaps caps = Tmux();
  caps.colours = 8;
  ScreenWriter writer(caps);
  writer.Reset(25, 80, 0, 0, false);
  FakeTerminal term(25, 80);
  VideoMemory video = Background();
  WriteText(video, 1, 1, "A", 0x0E);  // yellow: bright brown
  WriteText(video, 1, 2, "B", 0x06);  // brown
  WriteText(video, 1, 3, "C", 0x9F);  // blinking bright white on blue
  term.Feed(writer.Render(video, Hidden()));
  // Yellow, 14, is brown plus the bright bit: with eight colours that is entry 3 and bold. Plain
  // brown is entry 3 without bold, not the 130 used with 256 colours.
  EXPECT_EQ(term.At(0, 0).fg, 3);
  EXPECT_TRUE(term.At(0, 0).bold);
  EXPECT_EQ(term.At(0, 1).fg, 3);
  EXPECT_FALSE(term.At(0, 1).bold);
  EXPECT_EQ(term.At(0, 2).fg, 7);
  EXPECT_EQ(term.At(0, 2).bg, 4);
  EXPECT_TRUE(term.At(0, 2).bold);
  EXPECT_TRUE(term.At(0, 2).blink);
}

// A direct colour as the fake terminal keeps it.
int DirectColour(int rgb) {
  // Bit 24 keeps direct black apart from palette entry 0.
  return 1 << 24 | rgb;
}

TEST(ScreenWriterTest, TextColoursWithDirectColourAreTheVgaOnesOrTheProgramsOwn) {
  TerminalCaps caps = Tmux();
  caps.direct_colour = true;
  ScreenWriter writer(caps);
  writer.Reset(25, 80, 0, 0, false);
  FakeTerminal term(25, 80);
  VideoMemory video = Background();
  // 0x6E is foreground 14 on background 6, so one cell checks both halves of the colour table.
  WriteText(video, 1, 1, "A", 0x6E);  // yellow on brown
  WriteText(video, 1, 2, "B", 0x04);  // red
  term.Feed(writer.Render(video, Hidden()));
  EXPECT_EQ(term.At(0, 0).fg, DirectColour(0xFFFF55));
  EXPECT_EQ(term.At(0, 0).bg, DirectColour(0xAA5500));
  EXPECT_EQ(term.At(0, 1).fg, DirectColour(0xAA0000));
  // The program makes red magenta: the cells in it are sent again.
  std::array<Rgb, 16> colours{};
  for (int i = 0; i < 16; ++i) {
    // The standard VGA colours as 0xRRGGBB, in DOS order; the shifts below split them, 0xAA5500
    // into AA, 55 and 00.
    const int vga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                         0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                         0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    colours[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(vga[i] >> 16),
                                            static_cast<std::uint8_t>(vga[i] >> 8),
                                            static_cast<std::uint8_t>(vga[i])};
  }
  colours[4] = {0xFF, 0x00, 0xFF};
  // Only entry 4 differs from what was in use. The cells haven't changed, so the new colour alone
  // must cause the repaint, while brown stays as it was.
  writer.SetTextColours(colours);
  term.Feed(writer.Render(video, Hidden()));
  EXPECT_EQ(term.At(0, 1).fg, DirectColour(0xFF00FF));
  EXPECT_EQ(term.At(0, 0).bg, DirectColour(0xAA5500));
}

TEST(ScreenWriterTest, AChangedTextColourIsTheTerminalsNearest) {
  // Red made magenta (FF00FF): the nearest fixed entry of 256, light magenta of 16, magenta
  // of 8 (bold for a foreground); the colours the program left are sent as before.
  struct Case {
    int colours;
    int fg, bg;
    bool bold;
  };
  // In the colour cube of 256, FF00FF is 16 + 36 x 5 + 6 x 0 + 5 = 201. With eight colours the
  // brightness can be kept for the foreground only, as bold.
  for (const Case& c : {Case{256, 201, 201, false}, Case{16, 13, 13, false}, Case{8, 5, 5, true}}) {
    TerminalCaps caps = Tmux();
    caps.colours = c.colours;
    ScreenWriter writer(caps);
    writer.Reset(25, 80, 0, 0, false);
    std::array<Rgb, 16> colours{};
    for (int i = 0; i < 16; ++i) {
      // The VGA rule: a set bit gives AA, and the bright bit adds 55 to all three parts. Entry 9
      // becomes 55, 55, FF.
      const int level = (i & 8) != 0 ? 0x55 : 0;
      const auto on = [&](int bit) {
        return static_cast<std::uint8_t>((i & bit) != 0 ? level + 0xAA : level);
      };
      colours[static_cast<std::size_t>(i)] = {on(4), on(2), on(1)};
    }
    // The rule would give AA, AA, 00 here; VGA brown has half the green. Left out, this entry
    // would count as changed by the program and lose its usual match.
    colours[6] = {0xAA, 0x55, 0x00};
    colours[4] = {0xFF, 0x00, 0xFF};
    writer.SetTextColours(colours);
    FakeTerminal term(25, 80);
    VideoMemory video = Background();
    // Red on red, so one cell shows the match for the foreground and for the background.
    WriteText(video, 1, 1, "A", 0x44);
    WriteText(video, 1, 2, "B", 0x16);
    term.Feed(writer.Render(video, Hidden()));
    EXPECT_EQ(term.At(0, 0).fg, c.fg) << c.colours;
    EXPECT_EQ(term.At(0, 0).bg, c.bg) << c.colours;
    EXPECT_EQ(term.At(0, 0).bold, c.bold) << c.colours;
    // Brown and blue were not changed, so they keep their fixed entries and are not matched by
    // distance.
    EXPECT_EQ(term.At(0, 1).fg, c.colours == 256 ? 130 : 3) << c.colours;
    EXPECT_EQ(term.At(0, 1).bg, 4) << c.colours;
  }
}

TEST(ScreenWriterTest, SixteenColoursOnceTheTerminalSaysSoGiveBrightBackgrounds) {
  TerminalCaps caps = Tmux();
  caps.colours = 8;
  ScreenWriter writer(caps);
  writer.Reset(25, 80, 0, 0, false);
  writer.SetBlink(false);
  FakeTerminal term(25, 80);
  VideoMemory video = Background();
  // With blinking off the top bit is brightness: background 14, foreground 12.
  WriteText(video, 1, 1, "A", 0xEC);  // light red on yellow, without blinking
  term.Feed(writer.Render(video, Hidden()));
  EXPECT_EQ(term.At(0, 0).bg, 3);
  EXPECT_TRUE(term.At(0, 0).bold);
  // A terminal may turn out to have more colours than its description says. Cells already sent
  // must then go out again: the background gains its brightness, 3 + 8 = 11, and the foreground
  // becomes 9 instead of 1 with bold.
  writer.SetColourCount(16);
  term.Feed(writer.Render(video, Hidden()));
  EXPECT_EQ(term.At(0, 0).bg, 11);
  EXPECT_EQ(term.At(0, 0).fg, 9);
  EXPECT_FALSE(term.At(0, 0).bold);
}

TEST(ScreenWriterTest, PicturesAreHalfBlocksInTheNearestColoursAndOnlyChangesAreSent) {
  // 320 x 200: entry 1 (a colour no terminal names: 336699, nearest 5F5F87 of 256 and dark
  // grey of 16) over the top half of the left half, entry 2 (VGA brown) below it; black
  // elsewhere.
  IndexedPicture picture;
  // On 80 x 25 cells each cell covers 4 x 8 pixels, and each half of it 4 x 4.
  picture.width = 320;
  picture.height = 200;
  picture.pixels.assign(320 * 200, 0);
  picture.palette[1] = {0x33, 0x66, 0x99};
  picture.palette[2] = {0xAA, 0x55, 0x00};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 160; ++x) {
      picture.pixels[static_cast<std::size_t>(y * 320 + x)] = y < 100 ? 1 : 2;
    }
  }
  struct Case {
    int colours;
    bool direct;
    int blue, brown, black;
  };
  // Entry 60 is 16 + 36 x 1 + 6 x 1 + 2, the cube's 5F5F87; 130 is 16 + 36 x 3 + 6 x 1, its
  // AF5F00. In direct colour the palette's values go out unchanged.
  for (const Case& c :
       {Case{256, false, 60, 130, 0},
        Case{256, true, DirectColour(0x336699), DirectColour(0xAA5500), DirectColour(0)},
        Case{16, false, 8, 3, 0}}) {
    TerminalCaps caps = Tmux();
    caps.colours = c.colours;
    caps.direct_colour = c.direct;
    ScreenWriter writer(caps);
    writer.Reset(25, 80, 0, 0, false);
    FakeTerminal term(25, 80);
    term.Feed(writer.RenderPicture(picture));
    EXPECT_FALSE(term.CursorVisible());
    // The upper half block: its foreground paints the upper pixels and its background the lower,
    // so one cell carries two colours of the picture.
    EXPECT_EQ(term.At(0, 0).text, "\u2580");
    EXPECT_EQ(term.At(0, 0).fg, c.blue) << c.colours;
    EXPECT_EQ(term.At(0, 0).bg, c.blue) << c.colours;
    // Column 39 covers pixels 156 to 159, the last of the coloured half; column 40 begins at 160
    // and is black.
    EXPECT_EQ(term.At(24, 39).fg, c.brown) << c.colours;
    EXPECT_EQ(term.At(24, 40).bg, c.black) << c.colours;
    // Row 12 holds picture rows 96-103: its upper half blue, its lower brown.
    EXPECT_EQ(term.At(12, 0).fg, c.blue);
    EXPECT_EQ(term.At(12, 0).bg, c.brown);
    EXPECT_EQ(writer.RenderPicture(picture), "");
    // One block of pixels changed: one cell sent again.
    IndexedPicture changed = picture;
    // Rows 0 to 3 and columns 316 to 319 are the upper half of the top right cell, so only its
    // foreground changes.
    for (int y = 0; y < 4; ++y) {
      for (int x = 316; x < 320; ++x) {
        changed.pixels[static_cast<std::size_t>(y * 320 + x)] = 2;
      }
    }
    const std::string bytes = writer.RenderPicture(changed);
    term.Feed(bytes);
    // Direct colour is the longest: a move of 7 bytes, both colours in one sequence of 27 and the
    // block's 3 make 37.
    EXPECT_LT(bytes.size(), 40u);
    EXPECT_EQ(term.At(0, 79).fg, c.brown);
    EXPECT_EQ(term.At(0, 79).bg, c.black);
    // A palette change alone sends the cells in that colour again.
    changed.palette[1] = {0xFF, 0x00, 0xFF};
    term.Feed(writer.RenderPicture(changed));
    EXPECT_NE(term.At(0, 0).fg, c.blue);
    EXPECT_EQ(term.At(24, 39).fg, c.brown);
  }
}

TEST(ScreenWriterTest, MonochromeShowsLightBackgroundsReversedAndBrightAsBold) {
  struct Case {
    // The bright bit becomes bold and the top bit blinking; of the backgrounds listed, only 7,
    // light grey, is reversed. Cyan, 0x30, is not.
    std::uint8_t attribute;
    bool bold, reverse, blink;
  };
  // The screen's own colours, the highlight bar, the pickers' bars and light boxes.
  const Case cases[] = {
      {0x1F, true, false, false}, {0x17, false, false, false}, {0x07, false, false, false},
      {0x0F, true, false, false}, {0x70, false, true, false},  {0x7F, true, true, false},
      {0x74, false, true, false}, {0x30, false, false, false}, {0x4E, true, false, false},
      {0x5F, true, false, false}, {0x08, true, false, false},  {0xF0, false, true, true},
      {0x9E, true, false, true},
  };
  TerminalCaps no_colour = Tmux();
  no_colour.colours = 0;
  // Two ways to the same look: a colour terminal switched to monochrome, and a terminal without
  // colours where the switch is off.
  for (const bool switched : {true, false}) {
    ScreenWriter writer(switched ? Xterm() : no_colour);
    writer.Reset(25, 80, 0, 0, false);
    writer.SetMonochrome(switched);
    FakeTerminal term(25, 80);
    VideoMemory video = Background();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      WriteText(video, 3, 1 + static_cast<int>(i), "x", cases[i].attribute);
    }
    term.Feed(writer.Render(video, Hidden()));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const FakeTerminal::Glyph& got = term.At(2, static_cast<int>(i));
      const Case& want = cases[i];
      SCOPED_TRACE(testing::Message() << (switched ? "/B" : "no colour") << ", attribute 0x"
                                      << std::hex << int{want.attribute});
      EXPECT_EQ(got.text, "x");
      // No colour may be sent at all; both stay at the terminal's default.
      EXPECT_EQ(got.fg, -1);
      EXPECT_EQ(got.bg, -1);
      EXPECT_EQ(got.bold, want.bold);
      EXPECT_EQ(got.reverse, want.reverse);
      EXPECT_EQ(got.blink, want.blink);
    }
    // The blue background: plain bright shade.
    EXPECT_TRUE(term.At(0, 0).bold);
    EXPECT_FALSE(term.At(0, 0).reverse);
  }
}

TEST(ScreenWriterTest, SwitchingMonochromeOffRepaintsInColour) {
  ScreenWriter writer(Xterm());
  writer.Reset(25, 80, 0, 0, false);
  writer.SetMonochrome(true);
  FakeTerminal term(25, 80);
  VideoMemory video = Background();
  WriteText(video, 25, 1, "r", 0x70);
  term.Feed(writer.Render(video, Hidden()));
  // The cells are unchanged, so the switch must make the writer forget what it sent; otherwise the
  // reversed and bold cells would stay.
  writer.SetMonochrome(false);
  term.Feed(writer.Render(video, Hidden()));
  ExpectShows(term, video);
}

TEST(ScreenWriterTest, AfterResumeTheWholeScreenIsPaintedFromAClearOne) {
  for (const bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "line drawing");
    TerminalCaps caps = Tmux();
    caps.utf8 = utf8;
    caps.enter_acs = "\x0E";
    caps.exit_acs = "\x0F";
    // The letter for the light shade, the one line-drawing character that the background needs.
    caps.acs[static_cast<unsigned char>('a')] = 'a';
    ScreenWriter writer(caps);
    writer.Reset(25, 80, 0, 0, false);
    VideoMemory video = Background();
    CursorState cursor;
    cursor.visible = false;
    // What the screen looked like before it was given back, the measure for the repaint.
    FakeTerminal first(25, 80);
    first.Feed(writer.Render(video, cursor));
    // Given back: the terminal's rendition, character set and cursor reset, its screen lost.
    FakeTerminal term(25, 80);
    // A new terminal that has seen only the way out: default colours, cursor shown, normal
    // character set. The next frame must not count on anything sent earlier, the hidden cursor
    // included.
    term.Feed(writer.Restore());
    writer.Resume();
    term.Feed(writer.Render(video, cursor));
    EXPECT_FALSE(term.CursorVisible());
    // The 24 shaded rows are compared in full, with colours and character set; the blank last row
    // is left out.
    for (int r = 0; r < 24; ++r) {
      for (int c = 0; c < 80; ++c) {
        ASSERT_EQ(term.At(r, c), first.At(r, c)) << "cell " << r << "," << c;
      }
    }
  }
}

TEST(ScreenWriterTest, RowBelowContentIsWhereOutputAfterTheProgramGoes) {
  struct Case {
    const char* what;
    int last_row;  // 1-based grid row holding something, 0 for none
    int term_rows, origin_row;
    int want;
  };
  // The wanted row counts from 0 and `last_row` from 1, so the row below grid row 3 is again 3,
  // plus the origin: 3 + 3 = 6 on the taller terminal. Below the last row there is none, so the
  // answer stays on the terminal, at 24.
  const Case cases[] = {
      {"cleared screen", 0, 25, 0, 0},
      {"text on row 3", 3, 25, 0, 3},
      {"text on the last row", 25, 25, 0, 24},
      {"centred on a taller terminal", 3, 31, 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenWriter writer(Xterm());
    writer.Reset(c.term_rows, 80, c.origin_row, 0, false);
    VideoMemory video;
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int col = 1; col <= kScreenCols; ++col) {
        // Blanks on black count as nothing shown.
        video.At(r, col) = MakeCell(' ', 0x07);
      }
    }
    if (c.last_row > 0) {
      WriteText(video, c.last_row, 10, "tova", 0x07);
    }
    (void)writer.Render(video, Hidden());
    EXPECT_EQ(writer.RowBelowContent(), c.want);
  }
  // A coloured background counts as something shown.
  ScreenWriter writer(Xterm());
  writer.Reset(25, 80, 0, 0, false);
  (void)writer.Render(Background(), Hidden());
  // Rows 1 to 24 are filled, so the blank 25th, 24 from 0, is the first free one.
  EXPECT_EQ(writer.RowBelowContent(), 24);
}

TEST(ScreenWriterTest, WithoutUtf8FramesAndShadesUseTheAlternateCharacterSet) {
  TerminalCaps caps = Tmux();
  caps.utf8 = false;
  caps.enter_acs = "\x0E";
  caps.exit_acs = "\x0F";
  // Maps each letter to itself, as the VT100 set does, so the model's cells show the letter sent.
  for (char letter : std::string("aqxlkmjtuvwn")) {
    caps.acs[static_cast<unsigned char>(letter)] = letter;
  }
  ScreenWriter writer(caps);
  writer.Reset(25, 80, 0, 0, false);
  FakeTerminal term(25, 80);
  VideoMemory video = Background();
  // A double-line corner, line and corner, then text, an up arrow and a root sign. The literal is
  // split before `Ab` because A and b are hex digits and would be read as part of `\xBB`.
  WriteText(video, 2, 1,
            "\xC9\xCD\xBB"
            "Ab\x18\xFB",
            0x1F);
  const std::string bytes = writer.Render(video, Hidden());
  term.Feed(bytes);
  // E2 is the UTF-8 lead byte of the frame, block and shade characters.
  EXPECT_EQ(bytes.find('\xE2'), std::string::npos) << "UTF-8 sent to a non-UTF-8 terminal";
  struct Want {
    int col;
    const char* text;
    bool acs;
  };
  // Double lines fall back to the single ones of the set. The arrow and the root sign have no
  // letter there and become the plain `^` and `v`, sent outside the alternate set.
  for (const Want& w :
       {Want{0, "l", true}, Want{1, "q", true}, Want{2, "k", true}, Want{3, "A", false},
        Want{4, "b", false}, Want{5, "^", false}, Want{6, "v", false}}) {
    EXPECT_EQ(term.At(1, w.col).text, w.text) << "column " << w.col;
    EXPECT_EQ(term.At(1, w.col).acs, w.acs) << "column " << w.col;
  }
  EXPECT_EQ(term.At(0, 0).text, "a");
  EXPECT_TRUE(term.At(0, 0).acs);
  // The way out leaves the alternate character set.
  const std::string restore = writer.Restore();
  // Going out may leave the alternate set but not enter it, or the shell's text would appear as
  // line drawing.
  EXPECT_EQ(restore.find('\x0E'), std::string::npos);
  EXPECT_NE(restore.find('\x0F'), std::string::npos);
}

TEST(ScreenWriterTest, RepeatIsUsedForAsciiRunsOnly) {
  ScreenWriter writer(Xterm());
  writer.Reset(25, 80, 0, 0, false);
  VideoMemory video;
  // One character everywhere: each row is a run that a repeat can replace, 80 cells by one x and a
  // short sequence.
  for (Cell& cell : video.cells) {
    cell = MakeCell('x', 0x07);
  }
  WriteText(video, 5, 1, std::string(40, '\xB0'), 0x1F);
  FakeTerminal term(25, 80);
  const std::string bytes = writer.Render(video, Hidden());
  term.Feed(bytes);
  ExpectShows(term, video);
  // Forty shade characters, written out: no REP after a multi-byte character.
  std::size_t shades = 0;
  // Counts the shades in the bytes, as the model's cells look the same whether a character was
  // repeated or written out.
  for (std::size_t at = bytes.find("\u2591"); at != std::string::npos;
       at = bytes.find("\u2591", at + 1)) {
    ++shades;
  }
  EXPECT_EQ(shades, 40u);
  // Written out, the x alone would take 1,960 bytes.
  EXPECT_LT(bytes.size(), 600u) << "runs of x should have been repeated";
}

TEST(ScreenWriterTest, CursorIsShownWhereVideoMemoryPutsItAndHiddenOnce) {
  ScreenWriter writer(Xterm());
  writer.Reset(25, 80, 0, 0, false);
  FakeTerminal term(25, 80);
  VideoMemory video = Background();
  CursorState cursor;
  cursor.row = 7;
  cursor.col = 33;
  term.Feed(writer.Render(video, cursor));
  EXPECT_TRUE(term.CursorVisible());
  // Row 7 and column 33 from 1 are 6 and 32 from 0. The cursor must be moved there after the last
  // cell is painted.
  EXPECT_EQ(term.Row(), 6);
  EXPECT_EQ(term.Col(), 32);
  const std::string hide = writer.Render(video, Hidden());
  term.Feed(hide);
  EXPECT_FALSE(term.CursorVisible());
  // The writer remembers that the cursor is hidden and doesn't say so again.
  EXPECT_EQ(writer.Render(video, Hidden()), "");
}

// vt100 and ansi have no civis: a hidden cursor waits on the terminal's last cell, out of the
// way, instead of where the last write ended.
TEST(ScreenWriterTest, ACursorThatCannotBeHiddenIsParkedOnTheLastCell) {
  struct Case {
    int term_rows, term_cols, origin_row, origin_col;
  } cases[] = {{25, 80, 0, 0}, {31, 100, 3, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term_cols);
    TerminalCaps caps = Tmux();
    // Both strings are emptied: the writer can neither hide the cursor nor needs to show it.
    caps.cursor_invisible.clear();
    caps.cursor_normal.clear();
    ScreenWriter writer(caps);
    writer.Reset(c.term_rows, c.term_cols, c.origin_row, c.origin_col, true);
    FakeTerminal term(c.term_rows, c.term_cols);
    VideoMemory video = Background();
    WriteText(video, 10, 20, "Hello", 0x4E);
    term.Feed(writer.Render(video, Hidden()));
    // The corner is the terminal's, not the grid's: in the second case 30,99, outside the grid,
    // which ends at 27,89.
    EXPECT_EQ(term.Row(), c.term_rows - 1);
    EXPECT_EQ(term.Col(), c.term_cols - 1);
    // A shown cursor stands where video memory puts it; hidden again, it goes back.
    CursorState cursor;
    cursor.row = 7;
    cursor.col = 33;
    term.Feed(writer.Render(video, cursor));
    EXPECT_EQ(term.Row(), c.origin_row + 6);
    EXPECT_EQ(term.Col(), c.origin_col + 32);
    // Painting moves the cursor into the picture, so it has to be parked again after the frame.
    WriteText(video, 2, 5, "changed", 0x1F);
    term.Feed(writer.Render(video, Hidden()));
    EXPECT_EQ(term.Row(), c.term_rows - 1);
    EXPECT_EQ(term.Col(), c.term_cols - 1);
    ExpectShows(term, video, c.origin_row, c.origin_col);
    // Already parked, the cursor costs nothing in a frame without changes.
    EXPECT_EQ(writer.Render(video, Hidden()), "");
  }
}

// The numbers are in each terminal's own notation: DECSCUSR has 3 for an underline and 1 for a
// block, the Linux console 2 and 6. In both, 0 is the default.
struct ShapeCase {
  const char* name;
  bool linux_console;
  int underline, block, reset;
};

// A failure names the case it was.
void PrintTo(const ShapeCase& c, std::ostream* out) {
  *out << c.name;
}

class CursorShapeTest : public ::testing::TestWithParam<ShapeCase> {};

// Overwrite mode's low cursor shows as an underline and insert mode's tall one as a block, on a
// colour (6-7, 0-7) and a monochrome adapter (12-13, 0-13) alike; the way out puts back the
// terminal's own shape.
TEST_P(CursorShapeTest, LowCursorIsAnUnderlineAndTallOneABlock) {
  const ShapeCase& c = GetParam();
  TerminalCaps caps = Xterm();
  // Just one of the two notations is on, so a sequence of the other kind can't give the number
  // expected.
  caps.cursor_shape = !c.linux_console;
  caps.linux_cursor_shape = c.linux_console;
  ScreenWriter writer(caps);
  writer.Reset(25, 80, 0, 0, false);
  FakeTerminal term(25, 80);
  const VideoMemory video = Background();
  struct Step {
    int first, last, want;
  };
  // The gap between the first and last scan line decides, not their position: 6-7 and 12-13 are
  // both low cursors though the second lies beyond the 8 lines of a colour adapter.
  const Step steps[] = {
      {6, 7, c.underline}, {0, 7, c.block}, {12, 13, c.underline}, {0, 13, c.block}};
  for (const Step& step : steps) {
    CursorState cursor;
    cursor.first_scan_line = step.first;
    cursor.last_scan_line = step.last;
    term.Feed(writer.Render(video, cursor));
    EXPECT_TRUE(term.CursorVisible());
    EXPECT_EQ(term.CursorShape(), step.want) << step.first << "-" << step.last;
    EXPECT_EQ(writer.Render(video, cursor), "") << "an unchanged shape is not sent again";
  }
  // Hidden and shown again: the shape is sent after cnorm, which may have reset it.
  term.Feed(writer.Render(video, Hidden()));
  // A CursorState left at its defaults is visible and has the low shape.
  CursorState underline;
  const std::string shown = writer.Render(video, underline);
  term.Feed(shown);
  EXPECT_EQ(term.CursorShape(), c.underline);
  EXPECT_GT(shown.rfind(c.linux_console ? "c" : " q"), shown.find("?25h"));
  term.Feed(writer.Restore());
  // The shape was set by this program, so the shell must get its own back.
  EXPECT_EQ(term.CursorShape(), c.reset);
}

INSTANTIATE_TEST_SUITE_P(Terminals,
                         CursorShapeTest,
                         ::testing::Values(ShapeCase{"Decscusr", false, 3, 1, 0},
                                           ShapeCase{"LinuxConsole", true, 2, 6, 0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ScreenWriterTest, NoShapeIsSentWhereTheTerminalCannotTakeIt) {
  ScreenWriter writer(Tmux());
  writer.Reset(25, 80, 0, 0, false);
  CursorState cursor;
  // Makes the cursor tall, so a shape would be asked for if the terminal could take one; both
  // notations are then looked for.
  cursor.first_scan_line = 0;
  const std::string bytes = writer.Render(Background(), cursor);
  EXPECT_EQ(bytes.find(" q"), std::string::npos);
  EXPECT_EQ(bytes.find("?6c"), std::string::npos);
}

TEST(ScreenWriterTest, LastCellIsLeftAloneWhenWritingThereWouldScroll) {
  TerminalCaps caps = Tmux();
  // The terminal wraps as soon as its last column is written, which on the last row scrolls the
  // whole screen up.
  caps.deferred_wrap = false;
  ScreenWriter writer(caps);
  writer.Reset(25, 80, 0, 0, false);
  FakeTerminal term(25, 80);
  VideoMemory video = Background();
  // Ten digits in columns 71 to 80, so the 9 falls on the very last cell.
  WriteText(video, 25, 71, "0123456789", 0x70);
  const std::string bytes = writer.Render(video, Hidden());
  term.Feed(bytes);
  EXPECT_EQ(term.At(24, 78).text, "8");
  // The model itself would accept a character there; the blank it started with shows that none was
  // sent.
  EXPECT_EQ(term.At(24, 79).text, " ");
}

TEST(ScreenWriterTest, ScreenClearedToOneBackgroundIsOneEraseWhereTheGridIsTheTerminal) {
  struct Case {
    const char* what;
    TerminalCaps caps;
    int term_rows, term_cols, origin_row, origin_col;
    std::uint8_t attribute;
    bool one_erase;
  };
  // One erase needs two things: blanks that take the background colour, and a grid as large as the
  // terminal. On a larger one the erase would colour the margin as well.
  const Case cases[] = {
      {"grey on black", Xterm(), 25, 80, 0, 0, 0x07, true},
      {"blue background", Xterm(), 25, 80, 0, 0, 0x1F, true},
      {"no bce", Tmux(), 25, 80, 0, 0, 0x07, false},
      {"larger terminal", Xterm(), 31, 100, 3, 10, 0x07, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenWriter writer(c.caps);
    writer.Reset(c.term_rows, c.term_cols, c.origin_row, c.origin_col, true);
    FakeTerminal term(c.term_rows, c.term_cols);
    // The screen must hold something first; otherwise there would be nothing to erase.
    VideoMemory video = Background();
    WriteText(video, 10, 20, "Hello", 0x4E);
    term.Feed(writer.Render(video, Hidden()));
    VideoMemory blank;
    for (Cell& cell : blank.cells) {
      cell = MakeCell(' ', c.attribute);
    }
    // A blank of another foreground, and code 0, show the same.
    blank.At(7, 7) = MakeCell(0, c.attribute ^ 0x01);
    const std::string bytes = writer.Render(blank, Hidden());
    term.Feed(bytes);
    ExpectShows(term, blank, c.origin_row, c.origin_col);
    // Only the second frame's bytes are searched: the first has a clear of its own, asked for
    // through Reset.
    EXPECT_EQ(bytes.find("\x1b[2J") != std::string::npos, c.one_erase) << bytes;
    if (c.one_erase) {
      EXPECT_LE(bytes.size(), 20u) << bytes;
    }
    EXPECT_EQ(writer.Render(blank, Hidden()), "") << "an erased screen is not erased again";
  }
  // One cell left standing, or another background in one: erased row by row.
  ScreenWriter writer(Xterm());
  writer.Reset(25, 80, 0, 0, true);
  FakeTerminal term(25, 80);
  term.Feed(writer.Render(Background(), Hidden()));
  // Both stand in the last cell, the one a check that stops early would miss: a character, and a
  // blank that differs only in its background.
  for (const Cell odd : {MakeCell('x', 0x07), MakeCell(' ', 0x17)}) {
    VideoMemory almost;
    for (Cell& cell : almost.cells) {
      cell = MakeCell(' ', 0x07);
    }
    almost.At(25, 80) = odd;
    const std::string bytes = writer.Render(almost, Hidden());
    term.Feed(bytes);
    ExpectShows(term, almost);
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos) << bytes;
    // Fills the screen again, so the next case starts from the same picture and not from an almost
    // blank one.
    term.Feed(writer.Render(Background(), Hidden()));
  }
}

TEST(ScreenWriterTest, ResetRepaintsEverythingAfterAClear) {
  ScreenWriter writer(Tmux());
  writer.Reset(25, 80, 0, 0, false);
  const VideoMemory video = Background();
  FakeTerminal term(25, 80);
  term.Feed(writer.Render(video, Hidden()));
  // Same size and origin as before, so it is the call itself that makes the writer forget the
  // frame sent.
  writer.Reset(25, 80, 0, 0, true);
  const std::string again = writer.Render(video, Hidden());
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
  // A terminal that has seen nothing else: the repaint has to be complete in itself, and cells
  // skipped because they were sent before Reset would show as blanks.
  FakeTerminal fresh(25, 80);
  fresh.Feed(again);
  ExpectShows(fresh, video);
}

}  // namespace
}  // namespace tova
