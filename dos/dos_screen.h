// What a DOS program shows, worked out from the BIOS data area and the video memory as DOSBox
// keeps them: the text screen of the mode in force (80 or 40 columns, 25, 43 or 50 rows) as
// cells with the BIOS's cursor, or for a graphics mode its picture in the program's palette.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dos/dos_palette.h"
#include "platform/console/console.h"
#include "platform/console/picture.h"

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

// A graphics mode's picture: its size in pixels, and how DOSBox keeps its video memory. The CGA
// modes as a CGA does: even rows from offset 0, odd ones from 2000h, 80 bytes a row, the leftmost
// pixel in the top bits. The others four bytes per address, one per plane: the 16-colour modes
// eight pixels a byte in each plane; the 256-colour mode's pixel n in plane n & 3 at address
// n & ~3, as a VGA chains them.
struct GraphicsLayout {
  enum class Kind { kNone, kCga4, kCga2, kPlanar, kChained };
  Kind kind = Kind::kNone;
  int width = 0;
  int height = 0;
  // The bytes of video memory the picture takes.
  int Bytes() const;
};
// The layout of `mode`; Kind::kNone for a mode without one.
GraphicsLayout GraphicsLayoutOf(int mode);

// The picture the program shows, from `video` (at least Bytes() bytes; the 16-colour modes from
// the active page) in `palette`: 256-colour pixels as their DAC entries show them, the others
// as the 16 colours of the attribute controller.
IndexedPicture GraphicsPicture(const GraphicsLayout& layout,
                               std::span<const std::uint8_t> video,
                               const DosPalette& palette);

// The 16 colours a text mode shows in `palette`.
std::array<Rgb, 16> TextColours(const DosPalette& palette);

}  // namespace tova
