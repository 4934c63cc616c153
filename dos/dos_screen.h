// What a DOS program shows, worked out from the BIOS data area and the video memory as DOSBox
// keeps them: the text screen of the mode in force (80 or 40 columns, 25, 43 or 50 rows) as
// cells with the BIOS's cursor, or for a graphics mode a reduced picture in block characters.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/console/console.h"

namespace tova {

// The BIOS data area (0040:0000), as much of it as the screen needs.
inline constexpr std::uint32_t kBiosDataArea = 0x400;
inline constexpr int kBiosDataAreaSize = 256;

// The video mode as the BIOS keeps it.
struct DosVideoState {
  int mode = 3;
  int rows = 25;
  int cols = 80;
  std::uint32_t page_offset = 0;  // where the active page starts in video memory
  int cursor_row = 0;             // 0-based
  int cursor_col = 0;
  int cursor_start = 6;  // scan lines, as INT 10h AH=01 set them
  int cursor_end = 7;
  bool blink = true;  // attribute bit 7 blinks (else it brightens the background)
  bool Text() const { return mode <= 3 || mode == 7; }
  // The bytes of video memory the text screen takes.
  int TextBytes() const { return rows * cols * 2; }
};

DosVideoState VideoStateOf(std::span<const std::uint8_t> bios_data_area);

struct DosScreen {
  int rows = 25;
  int cols = 80;
  std::vector<Cell> cells;
  CursorState cursor;
  // Attribute bit 7 blinks; else it brightens the background.
  bool blink = true;
};

// The text screen of `state` from `video` (at least TextBytes() bytes from the active page).
DosScreen TextScreen(const DosVideoState& state, std::span<const std::uint8_t> video);

// A graphics mode the reduced picture can be made of: its size in pixels, and how DOSBox keeps
// its video memory: four bytes per address, one per plane; the 256-colour mode's pixel n in plane
// n & 3 at address n & ~3, as a VGA chains them.
struct GraphicsLayout {
  int width = 0;
  int height = 0;
  bool planar = false;  // 16 colours in four planes, eight pixels a byte
  int Bytes() const { return planar ? width / 8 * height * 4 : width * height * 4; }
};
// The layout of `mode`; a width of 0 for a mode without one (the CGA modes).
GraphicsLayout GraphicsLayoutOf(int mode);

// The reduced picture: 80 x 25 cells of upper half blocks, each half the colour most of its
// pixels have, in the 16 colours of the text screen (bright backgrounds, no blinking).
DosScreen GraphicsScreen(const GraphicsLayout& layout, std::span<const std::uint8_t> video);

// The text screen's colour nearest to entry `index` of the 256-colour mode's default palette.
int NearestTextColour(int index);

}  // namespace tova
