#include "platform/terminal/screen_writer.h"

#include <utility>

#include "platform/dos_view/cp437.h"
#include "platform/terminal/colour_match.h"

namespace tova {
namespace {

// The 256-colour entry nearest to VGA brown (#AA5500); ANSI yellow looks olive or yellow.
constexpr int kVgaBrown = 130;
// A colour given by its red, green and blue: this flag and 0xRRGGBB.
constexpr int kDirect = 1 << 24;

int Direct(Rgb c) {
  return kDirect | c.r << 16 | c.g << 8 | c.b;
}

bool IsBlank(std::uint8_t code) {
  return code == 0 || code == ' ' || code == 255;
}

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

// CSI <n> <final>, with the number left out when it is 1.
std::string CsiCount(int n, char final_byte) {
  std::string s = "\x1b[";
  if (n != 1) {
    AppendNumber(s, n);
  }
  s += final_byte;
  return s;
}

}  // namespace

ScreenWriter::ScreenWriter(TerminalCaps caps)
    : caps_(std::move(caps)), text_colours_(VgaTextColours()) {}

void ScreenWriter::SetTextColours(const std::array<Rgb, 16>& colours) {
  if (colours != text_colours_) {
    text_colours_ = colours;
    valid_ = false;
  }
}

void ScreenWriter::Reset(int term_rows, int term_cols, int origin_row, int origin_col, bool clear) {
  term_rows_ = term_rows;
  term_cols_ = term_cols;
  origin_row_ = origin_row;
  origin_col_ = origin_col;
  clear_pending_ = clear;
  Invalidate();
}

void ScreenWriter::SetGrid(int rows, int cols) {
  if (rows != grid_rows_ || cols != grid_cols_) {
    grid_rows_ = rows;
    grid_cols_ = cols;
    shown_.assign(static_cast<std::size_t>(rows * cols), Cell{});
    valid_ = false;
  }
}

void ScreenWriter::Invalidate() {
  valid_ = false;
  blocks_valid_ = false;
  cursor_row_ = -1;
  cursor_col_ = -1;
  rendition_known_ = false;
}

void ScreenWriter::ForgetCursor() {
  cursor_row_ = -1;
  cursor_col_ = -1;
  cursor_visible_ = -1;
}

void ScreenWriter::Resume() {
  Invalidate();
  clear_pending_ = true;
  acs_on_ = false;
  cursor_visible_ = -1;
  cursor_block_ = false;
}

int ScreenWriter::RowBelowContent() const {
  if (!valid_) {
    return term_rows_ - 1;
  }
  int last = -1;
  for (int row = 0; row < grid_rows_; ++row) {
    for (int col = 0; col < grid_cols_; ++col) {
      const Cell cell = Shown(row, col);
      const Rendition rendition = RenditionOf(CellAttr(cell));
      if (!IsBlank(CellChar(cell)) || rendition.reverse || rendition.bg > 0) {
        last = row;
        break;
      }
    }
  }
  if (last < 0) {
    return 0;
  }
  const int below = origin_row_ + last + 1;
  return below < term_rows_ ? below : term_rows_ - 1;
}

void ScreenWriter::SetMonochrome(bool monochrome) {
  if (monochrome != monochrome_) {
    monochrome_ = monochrome;
    valid_ = false;
  }
}

void ScreenWriter::SetColourCount(int colours) {
  if (colours != caps_.colours) {
    caps_.colours = colours;
    valid_ = false;
    blocks_valid_ = false;
  }
}

void ScreenWriter::SetBlink(bool blink) {
  if (blink != blink_) {
    blink_ = blink;
    valid_ = false;
  }
}

ScreenWriter::Rendition ScreenWriter::RenditionOf(std::uint8_t attribute) const {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  const bool bright_bg = !blink_ && (attribute & 0x80) != 0;
  Rendition r;
  r.blink = blink_ && (attribute & 0x80) != 0;
  if (monochrome_ || caps_.colours < 8) {
    // As a monochrome adapter shows colour attributes: a light grey background is reverse
    // video, any other is normal video, and a bright foreground is bold.
    r.bold = (fg & 8) != 0;
    r.reverse = bg == 7;
    return r;
  }
  bool unused = false;
  r.fg = TextColour(fg, false, r.bold);
  r.bg = TextColour(bright_bg ? bg + 8 : bg, true, unused);
  return r;
}

int ScreenWriter::TextColour(int dos, bool background, bool& bold) const {
  const Rgb colour = text_colours_[static_cast<std::size_t>(dos)];
  if (caps_.direct_colour) {
    return Direct(colour);
  }
  if (colour != VgaTextColours()[static_cast<std::size_t>(dos)]) {
    return PictureColour(colour, background, bold);
  }
  const bool vga = caps_.colours >= 256;
  if (vga && dos == 6) {
    return kVgaBrown;
  }
  if (caps_.colours >= 16) {
    return AnsiOfDosColour(dos);
  }
  // Eight colours: a bright foreground is bold, a bright background its dark one.
  bold = !background && dos >= 8;
  return AnsiOfDosColour(dos & 7);
}

int ScreenWriter::PictureColour(Rgb colour, bool background, bool& bold) const {
  if (caps_.direct_colour) {
    return Direct(colour);
  }
  if (caps_.colours >= 256) {
    // A text colour as the text screen shows it; the rest as the nearest fixed entry.
    for (int dos = 0; dos < 16; ++dos) {
      if (VgaTextColours()[static_cast<std::size_t>(dos)] == colour) {
        return dos == 6 ? kVgaBrown : AnsiOfDosColour(dos);
      }
    }
    return Nearest256Colour(colour);
  }
  if (caps_.colours >= 16) {
    return NearestAnsiColour(colour, 16);
  }
  if (background) {
    return NearestAnsiColour(colour, 8);
  }
  const int ansi = NearestAnsiColour(colour, 16);
  bold = ansi >= 8;
  return ansi & 7;
}

void ScreenWriter::AppendColour(std::string& params, int colour, bool background) const {
  if (!params.empty()) {
    params += ';';
  }
  if (colour < 0) {
    params += background ? "49" : "39";
  } else if (colour >= kDirect) {
    params += background ? "48;2;" : "38;2;";
    AppendNumber(params, colour >> 16 & 0xFF);
    params += ';';
    AppendNumber(params, colour >> 8 & 0xFF);
    params += ';';
    AppendNumber(params, colour & 0xFF);
  } else if (colour < 8) {
    params += background ? '4' : '3';
    AppendNumber(params, colour);
  } else if (colour < 16) {
    params += background ? "10" : "9";
    AppendNumber(params, colour - 8);
  } else {
    params += background ? "48;5;" : "38;5;";
    AppendNumber(params, colour);
  }
}

void ScreenWriter::AppendSgr(std::string& out, const Rendition& to) {
  if (rendition_known_ && rendition_ == to) {
    return;
  }
  auto flag = [](std::string& params, const char* value) {
    if (!params.empty()) {
      params += ';';
    }
    params += value;
  };
  // From a reset: only what differs from the default.
  std::string full;
  if (to.bold) {
    flag(full, "1");
  }
  if (to.blink) {
    flag(full, "5");
  }
  if (to.reverse) {
    flag(full, "7");
  }
  if (to.fg >= 0) {
    AppendColour(full, to.fg, false);
  }
  if (to.bg >= 0) {
    AppendColour(full, to.bg, true);
  }
  full = full.empty() ? std::string() : "0;" + full;
  std::string params = full;
  if (rendition_known_) {
    std::string change;
    if (to.bold != rendition_.bold) {
      flag(change, to.bold ? "1" : "22");
    }
    if (to.blink != rendition_.blink) {
      flag(change, to.blink ? "5" : "25");
    }
    if (to.reverse != rendition_.reverse) {
      flag(change, to.reverse ? "7" : "27");
    }
    if (to.fg != rendition_.fg) {
      AppendColour(change, to.fg, false);
    }
    if (to.bg != rendition_.bg) {
      AppendColour(change, to.bg, true);
    }
    if (change.size() < params.size() || params.empty()) {
      params = change;
    }
  }
  out += "\x1b[";
  out += params;
  out += 'm';
  rendition_ = to;
  rendition_known_ = true;
}

void ScreenWriter::AppendMove(std::string& out, int row, int col) {
  if (row == cursor_row_ && col == cursor_col_) {
    return;
  }
  std::string best = "\x1b[";
  if (row != 0) {
    AppendNumber(best, row + 1);
  }
  if (col != 0) {
    best += ';';
    AppendNumber(best, col + 1);
  }
  best += 'H';
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) {
      best = std::move(candidate);
    }
  };
  if (row == cursor_row_) {
    consider(CsiCount(col + 1, 'G'));
    if (cursor_col_ >= 0) {
      const int d = col - cursor_col_;
      consider(d > 0 ? CsiCount(d, 'C') : CsiCount(-d, 'D'));
    }
    if (col == 0) {
      consider("\r");
    }
  } else if (cursor_row_ >= 0 && row > cursor_row_) {
    const std::string down = CsiCount(row - cursor_row_, 'B');
    if (col == cursor_col_) {
      consider(down);
    } else if (col == 0) {
      consider("\r" + down);
    } else {
      consider(down + CsiCount(col + 1, 'G'));
    }
  }
  out += best;
  cursor_row_ = row;
  cursor_col_ = col;
}

int ScreenWriter::CharCost(std::uint8_t code) const {
  if (caps_.utf8) {
    return static_cast<int>(Cp437ToUtf8(code).size());
  }
  return 1;
}

void ScreenWriter::AppendChar(std::string& out, std::uint8_t code) {
  auto acs = [&](bool on) {
    if (on != acs_on_) {
      out += on ? caps_.enter_acs : caps_.exit_acs;
      acs_on_ = on;
    }
  };
  if (caps_.utf8) {
    acs(false);
    out += Cp437ToUtf8(code);
    return;
  }
  if (code >= 32 && code < 127) {
    acs(false);
    out += static_cast<char>(code);
    return;
  }
  const Cp437Fallback fallback = Cp437ToAscii(code);
  const char line = fallback.acs != 0 ? caps_.acs[static_cast<unsigned char>(fallback.acs)] : 0;
  if (line != 0 && !caps_.enter_acs.empty()) {
    acs(true);
    out += line;
  } else {
    acs(false);
    out += fallback.ascii;
  }
}

void ScreenWriter::WriteRow(std::string& out, const Cell* video, int row) {
  const int term_row = origin_row_ + row;
  if (term_row < 0 || term_row >= term_rows_) {
    return;
  }
  const bool erase_to_end = caps_.back_colour_erase && origin_col_ + grid_cols_ == term_cols_;
  auto changed = [&](int col) { return !valid_ || At(video, row, col) != Shown(row, col); };
  int col = 0;
  while (col < grid_cols_) {
    if (!changed(col)) {
      ++col;
      continue;
    }
    const Cell cell = At(video, row, col);
    const std::uint8_t code = CellChar(cell);
    const Rendition rendition = RenditionOf(CellAttr(cell));

    // A few unchanged cells in the current rendition cost less to write again than to skip.
    if (cursor_row_ == term_row && cursor_col_ >= origin_col_ && cursor_col_ < origin_col_ + col &&
        rendition_known_) {
      const int from = cursor_col_ - origin_col_;
      int cost = 0;
      bool same = true;
      for (int c = from; c < col && same; ++c) {
        const Cell gap = At(video, row, c);
        same = RenditionOf(CellAttr(gap)) == rendition_ && (caps_.utf8 || !acs_on_) &&
               (caps_.utf8 || (CellChar(gap) >= 32 && CellChar(gap) < 127));
        cost += CharCost(CellChar(gap));
      }
      const int skip_cost = static_cast<int>(CsiCount(col - from, 'C').size());
      if (same && cost <= skip_cost) {
        for (int c = from; c < col; ++c) {
          AppendChar(out, CellChar(At(video, row, c)));
          Shown(row, c) = At(video, row, c);
        }
        cursor_col_ = origin_col_ + col;
      }
    }

    // Blanks to the end of the row: erase them.
    if (erase_to_end && IsBlank(code) && !rendition.reverse && grid_cols_ - col >= 4) {
      bool all_blank = true;
      for (int c = col; c < grid_cols_ && all_blank; ++c) {
        const Cell rest = At(video, row, c);
        all_blank = IsBlank(CellChar(rest)) && RenditionOf(CellAttr(rest)).bg == rendition.bg &&
                    !RenditionOf(CellAttr(rest)).reverse;
      }
      if (all_blank) {
        AppendMove(out, term_row, origin_col_ + col);
        AppendSgr(out, rendition);
        out += "\x1b[K";
        for (int c = col; c < grid_cols_; ++c) {
          Shown(row, c) = At(video, row, c);
        }
        return;
      }
    }

    const int term_col = origin_col_ + col;
    const bool last_cell = term_row == term_rows_ - 1 && term_col == term_cols_ - 1;
    if (last_cell && !caps_.deferred_wrap) {
      // Writing there would scroll the terminal.
      Shown(row, col) = cell;
      ++col;
      continue;
    }
    AppendMove(out, term_row, term_col);
    AppendSgr(out, rendition);
    AppendChar(out, code);
    Shown(row, col) = cell;
    int written = 1;

    // A run of the same cell: REP when that is shorter than the characters.
    // Only for ASCII: terminals that take REP (tmux) may repeat nothing else.
    if (caps_.repeat && CharCost(code) == 1 && (caps_.utf8 || (code >= 32 && code < 127))) {
      int run = 1;
      while (col + run < grid_cols_ && At(video, row, col + run) == cell &&
             !(term_row == term_rows_ - 1 && term_col + run == term_cols_ - 1 &&
               !caps_.deferred_wrap)) {
        ++run;
      }
      if (run > 1) {
        const std::string rep = CsiCount(run - 1, 'b');
        if (static_cast<int>(rep.size()) < (run - 1) * CharCost(code)) {
          out += rep;
          for (int c = col + 1; c < col + run; ++c) {
            Shown(row, c) = cell;
          }
          written = run;
        }
      }
    }
    col += written;
    // After the terminal's last column the cursor waits to wrap: its column is not to be trusted.
    cursor_col_ = origin_col_ + col >= term_cols_ ? -1 : origin_col_ + col;
  }
}

bool ScreenWriter::IsWholeTerminalErase(const Cell* video) const {
  // The erase covers the whole terminal and fills it with the background: only where the grid
  // is the terminal, and the terminal erases in the current background.
  if (!valid_ || !caps_.back_colour_erase || origin_row_ != 0 || origin_col_ != 0 ||
      term_rows_ != grid_rows_ || term_cols_ != grid_cols_) {
    return false;
  }
  const Rendition first = RenditionOf(CellAttr(video[0]));
  bool changed = false;
  for (int row = 0; row < grid_rows_; ++row) {
    for (int col = 0; col < grid_cols_; ++col) {
      const Cell cell = At(video, row, col);
      const Rendition rendition = RenditionOf(CellAttr(cell));
      if (!IsBlank(CellChar(cell)) || rendition.reverse || rendition.bg != first.bg) {
        return false;
      }
      changed = changed || cell != Shown(row, col);
    }
  }
  return changed;
}

std::string ScreenWriter::Render(const VideoMemory& video, const CursorState& cursor) {
  SetGrid(kScreenRows, kScreenCols);
  return RenderGrid(video.cells.data(), cursor);
}

std::string ScreenWriter::RenderGrid(const Cell* video, const CursorState& cursor) {
  std::string out;
  if (clear_pending_) {
    AppendSgr(out, Rendition{});
    out += "\x1b[H\x1b[2J";
    cursor_row_ = 0;
    cursor_col_ = 0;
    clear_pending_ = false;
  } else if (IsWholeTerminalErase(video)) {
    // One erase of the display instead of one per row (the screen cleared on the way out).
    AppendSgr(out, RenditionOf(CellAttr(video[0])));
    out += "\x1b[H\x1b[2J";
    cursor_row_ = 0;
    cursor_col_ = 0;
    shown_.assign(video, video + shown_.size());
  }
  for (int row = 0; row < grid_rows_; ++row) {
    WriteRow(out, video, row);
  }
  shown_.assign(video, video + shown_.size());
  valid_ = true;
  blocks_valid_ = false;

  const bool visible = cursor.visible && cursor.row >= 1 && cursor.row <= grid_rows_ &&
                       cursor.col >= 1 && cursor.col <= grid_cols_;
  if (visible) {
    if (cursor_visible_ != 1) {
      out += caps_.cursor_normal;
      cursor_visible_ = 1;
      // Some terminals' cnorm resets the shape (the Linux console's) or the blinking (xterm's).
      cursor_block_ = -1;
    }
    if (caps_.cursor_shape || caps_.linux_cursor_shape) {
      // A cursor of a few scan lines at the bottom of the cell (overwrite) is an underline; a
      // tall one (insert) is a block. Both blink, as a text-mode cursor does.
      const int block = cursor.last_scan_line - cursor.first_scan_line >= 3 ? 1 : 0;
      if (block != cursor_block_) {
        if (caps_.cursor_shape) {
          out += block == 1 ? "\x1b[1 q" : "\x1b[3 q";
        } else {
          out += block == 1 ? "\x1b[?6c" : "\x1b[?2c";
        }
        cursor_block_ = block;
      }
    }
    AppendMove(out, origin_row_ + cursor.row - 1, origin_col_ + cursor.col - 1);
  } else if (caps_.cursor_invisible.empty()) {
    // The terminal cannot hide it (vt100, ansi): it waits on the terminal's last cell, out of
    // the way, rather than wherever the last write ended.
    AppendMove(out, term_rows_ - 1, term_cols_ - 1);
    cursor_visible_ = 0;
  } else if (cursor_visible_ != 0) {
    out += caps_.cursor_invisible;
    cursor_visible_ = 0;
  }
  return out;
}

std::string ScreenWriter::RenderPicture(const IndexedPicture& picture) {
  std::string out;
  if (clear_pending_) {
    AppendSgr(out, Rendition{});
    out += "\x1b[H\x1b[2J";
    cursor_row_ = 0;
    cursor_col_ = 0;
    clear_pending_ = false;
    blocks_valid_ = false;
  }
  const auto cells = static_cast<std::size_t>(grid_rows_ * grid_cols_);
  if (!blocks_valid_ || shown_blocks_.size() != cells) {
    shown_blocks_.assign(cells, ~std::uint64_t{0});
  }
  // What the cells showed as text is gone.
  valid_ = false;
  if (picture.width <= 0 || picture.height <= 0) {
    return out;
  }
  // The palette entry most of a block's pixels have (a sample of at most 4 x 4 of them).
  const auto block = [&](int x0, int x1, int y0, int y1) {
    std::uint8_t seen[16];
    int counts[16];
    int kinds = 0;
    const int step_x = std::max(1, (x1 - x0) / 4);
    const int step_y = std::max(1, (y1 - y0) / 4);
    for (int y = y0; y < std::max(y1, y0 + 1); y += step_y) {
      for (int x = x0; x < std::max(x1, x0 + 1); x += step_x) {
        const std::uint8_t value = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
        int k = 0;
        while (k < kinds && seen[k] != value) {
          ++k;
        }
        if (k == kinds) {
          if (kinds == 16) {
            continue;
          }
          seen[kinds] = value;
          counts[kinds++] = 0;
        }
        ++counts[k];
      }
    }
    int best = 0;
    for (int k = 1; k < kinds; ++k) {
      if (counts[k] > counts[best]) {
        best = k;
      }
    }
    return picture.palette[seen[best]];
  };
  const auto key = [](Rgb c) { return static_cast<std::uint64_t>(c.r << 16 | c.g << 8 | c.b); };
  const bool colour = !monochrome_ && caps_.colours >= 8;
  const int half_rows = grid_rows_ * 2;
  for (int row = 0; row < grid_rows_; ++row) {
    const int term_row = origin_row_ + row;
    if (term_row < 0 || term_row >= term_rows_) {
      continue;
    }
    for (int col = 0; col < grid_cols_; ++col) {
      const int x0 = col * picture.width / grid_cols_;
      const int x1 = (col + 1) * picture.width / grid_cols_;
      const Rgb top = block(x0, x1, row * 2 * picture.height / half_rows,
                            (row * 2 + 1) * picture.height / half_rows);
      const Rgb bottom = block(x0, x1, (row * 2 + 1) * picture.height / half_rows,
                               (row * 2 + 2) * picture.height / half_rows);
      const std::uint64_t both = key(top) << 32 | key(bottom);
      std::uint64_t& shown = shown_blocks_[static_cast<std::size_t>(row * grid_cols_ + col)];
      const int term_col = origin_col_ + col;
      if (shown == both ||
          (term_row == term_rows_ - 1 && term_col == term_cols_ - 1 && !caps_.deferred_wrap)) {
        continue;
      }
      shown = both;
      AppendMove(out, term_row, term_col);
      Rendition r;
      std::uint8_t code = 0xDF;  // the upper half block
      if (colour) {
        bool unused = false;
        r.fg = PictureColour(top, false, r.bold);
        r.bg = PictureColour(bottom, true, unused);
      } else {
        // Light and dark halves by their brightness.
        const auto light = [](Rgb c) { return c.r * 3 + c.g * 6 + c.b > 5 * 255; };
        code = light(top) ? (light(bottom) ? 0xDB : 0xDF) : (light(bottom) ? 0xDC : ' ');
      }
      AppendSgr(out, r);
      AppendChar(out, code);
      cursor_col_ = term_col + 1 >= term_cols_ ? -1 : term_col + 1;
    }
  }
  blocks_valid_ = true;
  if (cursor_visible_ != 0) {
    out += caps_.cursor_invisible;
    cursor_visible_ = 0;
  }
  return out;
}

std::string ScreenWriter::Restore() const {
  std::string out;
  // Always, so that the same string serves a signal handler whatever the last frame left on.
  if (!caps_.utf8) {
    out += caps_.exit_acs;
  }
  out += "\x1b[m";
  out += caps_.cursor_normal;
  // After cnorm, which may itself change the shape or the blinking: the terminal's own shape,
  // whether or not a frame changed it, since a signal handler's copy is made before any does.
  if (caps_.cursor_shape) {
    out += "\x1b[0 q";
  }
  if (caps_.linux_cursor_shape) {
    out += "\x1b[?0c";
  }
  return out;
}

}  // namespace tova
