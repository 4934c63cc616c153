#include "dos/dos_screen.h"

#include <algorithm>

namespace tova {
namespace {

int Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8;
}

}  // namespace

DosVideoState VideoStateOf(std::span<const std::uint8_t> bda) {
  DosVideoState state;
  if (bda.size() < static_cast<std::size_t>(kBiosDataAreaSize)) {
    return state;
  }
  state.mode = bda[0x49] & 0x7F;
  state.cols = std::clamp(Word(bda, 0x4A), 1, 132);
  // The EGA and VGA BIOS keep the rows less one; 0 there means a BIOS that does not.
  state.rows = bda[0x84] == 0 ? 25 : std::clamp(bda[0x84] + 1, 1, 60);
  state.page_offset = static_cast<std::uint32_t>(Word(bda, 0x4E));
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
  for (std::size_t i = 0; i < count && 2 * i + 1 < video.size(); ++i) {
    std::uint8_t attribute = video[2 * i + 1];
    screen.cells[i] = MakeCell(video[2 * i], attribute);
  }
  // A start line with bit 5 set hides the cursor, as on the video adapters.
  screen.cursor.visible = (state.cursor_start & 0x20) == 0 && state.cursor_row < state.rows &&
                          state.cursor_col < state.cols;
  screen.cursor.row = state.cursor_row + 1;
  screen.cursor.col = state.cursor_col + 1;
  screen.cursor.first_scan_line = state.cursor_start & 0x1F;
  screen.cursor.last_scan_line = state.cursor_end & 0x1F;
  return screen;
}

}  // namespace tova
