/*
 * Turns bytes copied from the BIOS data area and video memory into a grid of cells with a cursor.
 * VideoStateOf reads the mode, size, cursor and page start. TextScreen pairs that state with video
 * bytes, while a graphics mode's number goes through GraphicsLayoutOf to GraphicsScreen, which
 * needs no DosVideoState. TextScreen does not apply page_offset, so its span must already begin at
 * the active page. No state is kept between calls.
 */
#include "dos/dos_screen.h"

#include <algorithm>

namespace tova {
namespace {

// Low byte first: 0x50, 0x00 gives 80. The caller must make sure that at + 1 lies inside the span.
int Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8;
}

}  // namespace

DosVideoState VideoStateOf(std::span<const std::uint8_t> bda) {
  DosVideoState state;
  // A short span gives the default state, so the fixed offsets below, the highest being 0x84, need
  // no checks of their own.
  if (bda.size() < static_cast<std::size_t>(kBiosDataAreaSize)) {
    return state;
  }
  // Bit 7 is no part of the mode number: 0x83 is mode 3, and unmasked it would fail Text().
  state.mode = bda[0x49] & 0x7F;
  // With both clamps rows * cols stays between 1 and 7920, whatever the memory holds.
  state.cols = std::clamp(Word(bda, 0x4A), 1, 132);
  // The EGA and VGA BIOS keep the rows less one; 0 there means a BIOS that does not.
  state.rows = bda[0x84] == 0 ? 25 : std::clamp(bda[0x84] + 1, 1, 60);
  state.page_offset = static_cast<std::uint32_t>(Word(bda, 0x4E));
  // Each of the eight pages has its own two-byte cursor position, column first: page 3 uses 0x56
  // and 0x57.
  const int page = bda[0x62] & 7;
  state.cursor_col = bda[0x50 + page * 2];
  state.cursor_row = bda[0x51 + page * 2];
  state.cursor_end = bda[0x60];
  state.cursor_start = bda[0x61];
  state.blink = (bda[0x65] & 0x20) != 0;
  return state;
}

DosScreen TextScreen(const DosVideoState& state, std::span<const std::uint8_t> video) {
  DosScreen screen;
  screen.rows = state.rows;
  screen.cols = state.cols;
  const std::size_t count = static_cast<std::size_t>(state.rows * state.cols);
  screen.cells.resize(count);
  // Stops at the last whole character and attribute pair when the video bytes run short; the cells
  // after it stay as resize made them.
  for (std::size_t i = 0; i < count && 2 * i + 1 < video.size(); ++i) {
    std::uint8_t attribute = video[2 * i + 1];
    screen.cells[i] = MakeCell(video[2 * i], attribute);
  }
  // A start line with bit 5 set hides the cursor, as on the video adapters.
  screen.cursor.visible = (state.cursor_start & 0x20) == 0 && state.cursor_row < state.rows &&
                          state.cursor_col < state.cols;
  // The BIOS counts from 0, CursorState from 1.
  screen.cursor.row = state.cursor_row + 1;
  screen.cursor.col = state.cursor_col + 1;
  screen.cursor.first_scan_line = state.cursor_start & 0x1F;
  screen.cursor.last_scan_line = state.cursor_end & 0x1F;
  screen.blink = state.blink;
  return screen;
}

GraphicsLayout GraphicsLayoutOf(int mode) {
  switch (mode) {
    case 0x0D:
      return {320, 200, true};
    case 0x0E:
      return {640, 200, true};
    case 0x10:
      return {640, 350, true};
    case 0x11:
    case 0x12:
      return {640, 480, true};
    case 0x13:
      return {320, 200, false};
    default:
      // The width of 0 makes GraphicsScreen return its blank picture.
      return {};
  }
}

int NearestTextColour(int index) {
  if (index < 16) {
    return index;
  }
  if (index < 32) {  // the grey ramp
    const int level = index - 16;
    // Entries 16-19 become black, 20-25 dark grey, 26-29 light grey, 30 and 31 white.
    return level < 4 ? 0 : level < 10 ? 8 : level < 14 ? 7 : 15;
  }
  // Also keeps index - 32 below 216, so that intensity is at most 2.
  if (index >= 248) {
    return 0;
  }
  // The hues from blue round to blue again.
  static constexpr int kHues[24] = {1, 1, 5, 5, 5, 5, 5, 4, 4, 4, 6, 6,
                                    6, 2, 2, 2, 2, 2, 3, 3, 3, 3, 1, 1};
  // Three intensities (high, medium, low), each of three saturations of the 24 hues.
  const int intensity = (index - 32) / 72;
  // Entry 130 is 98 past the start: intensity 1, saturation 26 / 24 = 1, hue 98 % 24 = 2, so kHues
  // gives 5.
  const int saturation = (index - 32) % 72 / 24;
  const int hue = kHues[(index - 32) % 24];
  if (intensity == 0) {
    return hue + 8;
  }
  // The darkest hues at reduced saturation are nearer to dark grey than to any dark colour.
  return intensity == 2 && saturation > 0 ? 8 : hue;
}

DosScreen GraphicsScreen(const GraphicsLayout& layout, std::span<const std::uint8_t> video) {
  DosScreen screen;
  screen.rows = 25;
  screen.cols = 80;
  // The cells below use all 16 colours as backgrounds, so attribute bit 7 must mean brightness
  // here.
  screen.blink = false;
  screen.cursor.visible = false;
  screen.cells.assign(static_cast<std::size_t>(screen.rows * screen.cols), MakeCell(' ', 0));
  // The size check lets the pixel lookup below index the span without checks.
  if (layout.width == 0 || video.size() < static_cast<std::size_t>(layout.Bytes())) {
    return screen;
  }
  const auto pixel = [&](int x, int y) -> int {
    if (!layout.planar) {
      // Chained as a VGA chains four planes: pixel n in plane n & 3 at address n & ~3.
      const auto n = static_cast<std::size_t>(y * layout.width + x);
      // Pixel 5 is in plane 1 at address 4, hence byte 4 * 4 + 1 = 17.
      return NearestTextColour(video[(n & ~std::size_t{3}) * 4 + (n & 3)]);
    }
    const std::size_t address = static_cast<std::size_t>(y * (layout.width / 8) + x / 8);
    // The leftmost of the eight pixels is in bit 7. Plane p then supplies bit p of the colour.
    const int bit = 7 - x % 8;
    int colour = 0;
    for (int plane = 0; plane < 4; ++plane) {
      colour |= ((video[address * 4 + static_cast<std::size_t>(plane)] >> bit) & 1) << plane;
    }
    return colour;
  };
  // The colour most of a block's pixels have (a sample of at most 4 x 4 of them).
  const auto block = [&](int x0, int x1, int y0, int y1) {
    int counts[16] = {};
    // A block under four pixels wide would give a step of 0 and an endless loop.
    const int step_x = std::max(1, (x1 - x0) / 4);
    const int step_y = std::max(1, (y1 - y0) / 4);
    for (int y = y0; y < y1; y += step_y) {
      for (int x = x0; x < x1; x += step_x) {
        ++counts[pixel(x, y) & 15];
      }
    }
    // max_element returns the first maximum, so the lower colour number wins a tie.
    return static_cast<int>(std::max_element(counts, counts + 16) - counts);
  };
  constexpr std::uint8_t kUpperHalf = 0xDF;
  for (int row = 0; row < screen.rows; ++row) {
    for (int col = 0; col < screen.cols; ++col) {
      const int x0 = col * layout.width / screen.cols;
      const int x1 = (col + 1) * layout.width / screen.cols;
      const int half_rows = screen.rows * 2;
      const int top = block(x0, x1, row * 2 * layout.height / half_rows,
                            (row * 2 + 1) * layout.height / half_rows);
      const int bottom = block(x0, x1, (row * 2 + 1) * layout.height / half_rows,
                               (row * 2 + 2) * layout.height / half_rows);
      // The foreground nibble paints the upper half of the cell, the background nibble the lower.
      screen.cells[static_cast<std::size_t>(row * screen.cols + col)] =
          MakeCell(kUpperHalf, static_cast<std::uint8_t>(bottom << 4 | top));
    }
  }
  return screen;
}

}  // namespace tova
