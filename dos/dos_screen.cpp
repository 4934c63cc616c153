/*
 * Turns raw BIOS bytes and video memory into a text screen or an indexed picture. VideoStateOf
 * comes first: its state sizes and drives TextScreen, while its mode number goes through
 * GraphicsLayoutOf to the layout that GraphicsPicture decodes. Nothing is kept between calls. The
 * page offset is only reported here, so a caller must start the video span at the active page
 * itself. Input that is too short gives a default state, default cells or an empty picture.
 */
#include "dos/dos_screen.h"

#include <algorithm>

namespace tova {
namespace {

// Low byte first, so the bytes 50h 00h give 80. The caller must see to it that `at + 1` lies
// inside the span.
int Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8;
}

}  // namespace

DosVideoState VideoStateOf(std::span<const std::uint8_t> bda) {
  DosVideoState state;
  if (bda.size() < static_cast<std::size_t>(kBiosDataAreaSize)) {
    return state;
  }
  // Without bit 7 a stored 93h reads as 13h and matches the mode numbers used below.
  state.mode = bda[0x49] & 0x7F;
  // The limits here and on the rows keep a garbled data area from asking for more than 60 * 132 =
  // 7920 cells, or for none.
  state.cols = std::clamp(Word(bda, 0x4A), 1, 132);
  // The EGA and VGA BIOS keep the rows less one; 0 there means a BIOS that does not.
  state.rows = bda[0x84] == 0 ? 25 : std::clamp(bda[0x84] + 1, 1, 60);
  state.page_offset = static_cast<std::uint32_t>(Word(bda, 0x4E));
  // Eight column and row pairs lie from 50h to 5Fh; the mask keeps the index among them. Page 2
  // has its column at 54h and its row at 55h.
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
  // Stops at whichever ends first, the screen or the memory; 80 by 25 cells need 4000 bytes. Cells
  // past the end of `video` stay as resize() made them.
  for (std::size_t i = 0; i < count && 2 * i + 1 < video.size(); ++i) {
    std::uint8_t attribute = video[2 * i + 1];
    screen.cells[i] = MakeCell(video[2 * i], attribute);
  }
  // A start line with bit 5 set hides the cursor, as on the video adapters.
  screen.cursor.visible = (state.cursor_start & 0x20) == 0 && state.cursor_row < state.rows &&
                          state.cursor_col < state.cols;
  // The state counts from 0 and the screen's cursor from 1, so the top left corner is 1, 1.
  screen.cursor.row = state.cursor_row + 1;
  screen.cursor.col = state.cursor_col + 1;
  screen.cursor.first_scan_line = state.cursor_start & 0x1F;
  screen.cursor.last_scan_line = state.cursor_end & 0x1F;
  screen.blink = state.blink;
  return screen;
}

int GraphicsLayout::Bytes() const {
  switch (kind) {
    case Kind::kCga4:
    case Kind::kCga2:
      return 0x4000;
    case Kind::kPlanar:
      // For 640 by 480 this is 80 * 480 * 4 = 153600 bytes, a fourth of them for each plane.
      return width / 8 * height * 4;
    case Kind::kChained:
      // Four times the pixel count, since the chained pixels use only every fourth address: the
      // last of 320 by 200, pixel 63999, lies at byte 255987.
      return width * height * 4;
    case Kind::kNone:
      break;
  }
  return 0;
}

GraphicsLayout GraphicsLayoutOf(int mode) {
  using Kind = GraphicsLayout::Kind;
  switch (mode) {
    case 0x04:
    case 0x05:
      return {Kind::kCga4, 320, 200};
    case 0x06:
      return {Kind::kCga2, 640, 200};
    case 0x0D:
      return {Kind::kPlanar, 320, 200};
    case 0x0E:
      return {Kind::kPlanar, 640, 200};
    case 0x10:
      return {Kind::kPlanar, 640, 350};
    case 0x11:
    case 0x12:
      return {Kind::kPlanar, 640, 480};
    case 0x13:
      return {Kind::kChained, 320, 200};
    default:
      return {};
  }
}

IndexedPicture GraphicsPicture(const GraphicsLayout& layout,
                               std::span<const std::uint8_t> video,
                               const DosPalette& palette) {
  using Kind = GraphicsLayout::Kind;
  IndexedPicture picture;
  // The loops below index `video` without further checks, so this size test is what bounds them.
  if (layout.kind == Kind::kNone || video.size() < static_cast<std::size_t>(layout.Bytes())) {
    return picture;
  }
  picture.width = layout.width;
  picture.height = layout.height;
  picture.pixels.resize(static_cast<std::size_t>(layout.width * layout.height));
  if (layout.kind == Kind::kChained) {
    for (int i = 0; i < 256; ++i) {
      picture.palette[static_cast<std::size_t>(i)] = palette.Colour256(i);
    }
  } else {
    for (int i = 0; i < 16; ++i) {
      picture.palette[static_cast<std::size_t>(i)] = palette.Colour16(i);
    }
  }
  std::uint8_t* out = picture.pixels.data();
  for (int y = 0; y < layout.height; ++y) {
    for (int x = 0; x < layout.width; ++x) {
      int value = 0;
      switch (layout.kind) {
        case Kind::kCga4: {
          // Pixel x = 5 of row 3 is in the odd bank at 2000h + 80 + 1; its two bits are shifted
          // down by 4.
          const std::size_t at = static_cast<std::size_t>((y & 1) * 0x2000 + (y >> 1) * 80 + x / 4);
          value = (video[at] >> (6 - 2 * (x % 4))) & 3;
          break;
        }
        case Kind::kCga2: {
          const std::size_t at = static_cast<std::size_t>((y & 1) * 0x2000 + (y >> 1) * 80 + x / 8);
          value = (video[at] >> (7 - x % 8)) & 1;
          break;
        }
        case Kind::kPlanar: {
          const std::size_t address = static_cast<std::size_t>(y * (layout.width / 8) + x / 8);
          const int bit = 7 - x % 8;
          // Plane p supplies bit p of the colour: a pixel set in planes 0 and 2 only has the value
          // 5.
          for (std::size_t plane = 0; plane < 4; ++plane) {
            value |= ((video[address * 4 + plane] >> bit) & 1) << plane;
          }
          break;
        }
        case Kind::kChained: {
          // Chained as a VGA chains four planes: pixel n in plane n & 3 at address n & ~3.
          const auto n = static_cast<std::size_t>(y * layout.width + x);
          // Pixel 5 is in plane 1 at address 4, which is byte 4 * 4 + 1 = 17.
          value = video[(n & ~std::size_t{3}) * 4 + (n & 3)];
          break;
        }
        case Kind::kNone:
          break;
      }
      *out++ = static_cast<std::uint8_t>(value);
    }
  }
  return picture;
}

std::array<Rgb, 16> TextColours(const DosPalette& palette) {
  std::array<Rgb, 16> colours{};
  for (int i = 0; i < 16; ++i) {
    colours[static_cast<std::size_t>(i)] = palette.Colour16(i);
  }
  return colours;
}

}  // namespace tova
