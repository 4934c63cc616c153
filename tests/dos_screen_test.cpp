#include "dos/dos_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tova {
namespace {

// A BIOS data area for mode `mode` with `rows` rows of `cols` columns.
std::vector<std::uint8_t> BiosDataArea(int mode, int rows, int cols) {
  std::vector<std::uint8_t> bda(kBiosDataAreaSize);
  bda[0x49] = static_cast<std::uint8_t>(mode);
  bda[0x4A] = static_cast<std::uint8_t>(cols);
  bda[0x84] = static_cast<std::uint8_t>(rows - 1);
  bda[0x60] = 0x07;  // cursor end line
  bda[0x61] = 0x06;  // start line
  bda[0x65] = 0x29;  // blink on
  return bda;
}

TEST(DosScreenTest, TextModesGiveTheirCellsCursorAndBlink) {
  struct Case {
    int mode, rows, cols;
  };
  for (const Case& c : {Case{3, 25, 80}, Case{3, 50, 80}, Case{3, 43, 80}, Case{1, 25, 40}}) {
    std::vector<std::uint8_t> bda = BiosDataArea(c.mode, c.rows, c.cols);
    bda[0x62] = 1;     // page 1 is shown: its cursor counts
    bda[0x52] = 7;     // column
    bda[0x53] = 3;     // row
    bda[0x4E] = 0x10;  // the page's start, in bytes
    const DosVideoState state = VideoStateOf(bda);
    ASSERT_TRUE(state.Text());
    EXPECT_EQ(state.rows, c.rows);
    EXPECT_EQ(state.cols, c.cols);
    EXPECT_EQ(state.page_offset, 0x10u);
    std::vector<std::uint8_t> video(static_cast<std::size_t>(state.TextBytes()));
    const std::size_t last = video.size() - 2;
    video[0] = 'A';
    video[1] = 0x1E;
    video[last] = 'Z';
    video[last + 1] = 0xCF;
    const DosScreen screen = TextScreen(state, video);
    EXPECT_EQ(screen.rows, c.rows);
    EXPECT_EQ(screen.cols, c.cols);
    EXPECT_EQ(screen.cells.front(), MakeCell('A', 0x1E));
    EXPECT_EQ(screen.cells.back(), MakeCell('Z', 0xCF));
    EXPECT_EQ(screen.cursor.row, 4);
    EXPECT_EQ(screen.cursor.col, 8);
    EXPECT_TRUE(screen.cursor.visible);
    EXPECT_TRUE(screen.blink);
  }
  // The cursor hidden by its start line's bit 5; blinking off (bright backgrounds).
  std::vector<std::uint8_t> bda = BiosDataArea(3, 25, 80);
  bda[0x61] = 0x20;
  bda[0x65] = 0x09;
  const DosVideoState state = VideoStateOf(bda);
  const DosScreen screen = TextScreen(state, std::vector<std::uint8_t>(4000));
  EXPECT_FALSE(screen.cursor.visible);
  EXPECT_FALSE(screen.blink);
  EXPECT_FALSE(VideoStateOf(BiosDataArea(0x13, 25, 40)).Text());
}

// The picture of each family of modes, pixel by pixel, from video memory as DOSBox keeps it.
TEST(DosScreenTest, GraphicsPicturesOfEachFamilyOfModes) {
  DosPalette palette = DosPalette::Default();
  using Kind = GraphicsLayout::Kind;
  struct Case {
    int mode;
    Kind kind;
    int width, height;
  };
  for (const Case& c : {Case{4, Kind::kCga4, 320, 200}, Case{5, Kind::kCga4, 320, 200},
                        Case{6, Kind::kCga2, 640, 200}, Case{0x0D, Kind::kPlanar, 320, 200},
                        Case{0x0E, Kind::kPlanar, 640, 200}, Case{0x10, Kind::kPlanar, 640, 350},
                        Case{0x11, Kind::kPlanar, 640, 480}, Case{0x12, Kind::kPlanar, 640, 480},
                        Case{0x13, Kind::kChained, 320, 200}}) {
    const GraphicsLayout layout = GraphicsLayoutOf(c.mode);
    EXPECT_EQ(layout.kind, c.kind) << c.mode;
    EXPECT_EQ(layout.width, c.width) << c.mode;
    EXPECT_EQ(layout.height, c.height) << c.mode;
  }
  EXPECT_EQ(GraphicsLayoutOf(3).kind, Kind::kNone);
  EXPECT_EQ(GraphicsLayoutOf(0x6A).kind, Kind::kNone);

  // CGA, four colours: even rows from 0, odd rows from 2000h; pixel 0 in the top bits. Row 0:
  // colours 1, 2, 3, 0 then 0; row 1 (the odd bank): colour 3 over its first four pixels.
  std::vector<std::uint8_t> video(0x4000);
  video[0] = 0x6C;  // 01 10 11 00
  video[0x2000] = 0xFF;
  palette.combine[1] = 0x3B;  // as a program's palette 1 sets it: light cyan
  IndexedPicture picture = GraphicsPicture(GraphicsLayoutOf(4), video, palette);
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.pixels.size(), 320u * 200u);
  EXPECT_EQ(picture.pixels[0], 1);
  EXPECT_EQ(picture.pixels[1], 2);
  EXPECT_EQ(picture.pixels[2], 3);
  EXPECT_EQ(picture.pixels[3], 0);
  EXPECT_EQ(picture.pixels[320 + 3], 3);
  EXPECT_EQ(picture.pixels[320 + 4], 0);
  EXPECT_EQ(picture.At(0, 0), palette.Dac(0x3B));
  EXPECT_EQ(picture.At(1, 0), (Rgb{0x00, 0xAA, 0x00}));

  // CGA, two colours: one bit a pixel, row 3 in the odd bank's second row.
  video.assign(0x4000, 0);
  video[0x2000 + 80] = 0x81;
  picture = GraphicsPicture(GraphicsLayoutOf(6), video, DosPalette::Default());
  EXPECT_EQ(picture.pixels[3 * 640 + 0], 1);
  EXPECT_EQ(picture.pixels[3 * 640 + 1], 0);
  EXPECT_EQ(picture.pixels[3 * 640 + 7], 1);
  EXPECT_EQ(picture.pixels[2 * 640 + 0], 0);

  // 16 colours in four planes, four bytes to an address: colour 14 (planes 1, 2, 3) over the
  // first 320 pixels of every row, shown through the attribute controller's colour 14.
  const GraphicsLayout planar = GraphicsLayoutOf(0x12);
  video.assign(static_cast<std::size_t>(planar.Bytes()), 0);
  for (int y = 0; y < 480; ++y) {
    for (int byte = 0; byte < 40; ++byte) {
      for (int plane = 1; plane < 4; ++plane) {
        video[static_cast<std::size_t>(y * 80 + byte) * 4 + static_cast<std::size_t>(plane)] = 0xFF;
      }
    }
  }
  palette = DosPalette::Default();
  palette.combine[14] = 0x3E;
  picture = GraphicsPicture(planar, video, palette);
  EXPECT_EQ(picture.pixels[0], 14);
  EXPECT_EQ(picture.pixels[479 * 640 + 319], 14);
  EXPECT_EQ(picture.pixels[479 * 640 + 320], 0);
  EXPECT_EQ(picture.At(5, 5), palette.Dac(0x3E));

  // 256 colours, chained: pixel n in plane n & 3 at address n & ~3; a program that sets DAC
  // entry 4 to magenta, as BASIC's PALETTE does, shows magenta where it drew 4.
  const GraphicsLayout chained = GraphicsLayoutOf(0x13);
  video.assign(static_cast<std::size_t>(chained.Bytes()), 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const auto n = static_cast<std::size_t>(y * 320 + x);
      video[(n & ~std::size_t{3}) * 4 + (n & 3)] = static_cast<std::uint8_t>((x + y) & 0xFF);
    }
  }
  palette = DosPalette::Default();
  palette.dac[4] = {0x3F, 0x00, 0x3F};
  picture = GraphicsPicture(chained, video, palette);
  for (const auto& [x, y] : {std::pair{0, 0}, {3, 1}, {319, 199}, {100, 57}}) {
    EXPECT_EQ(picture.pixels[static_cast<std::size_t>(y * 320 + x)], (x + y) & 0xFF);
  }
  EXPECT_EQ(picture.At(4, 0), (Rgb{0xFF, 0x00, 0xFF}));
  EXPECT_EQ(picture.At(1, 0), (Rgb{0x00, 0x00, 0xAA}));
  // Short video memory gives no picture.
  EXPECT_EQ(GraphicsPicture(chained, std::vector<std::uint8_t>(100), palette).width, 0);
}

TEST(DosScreenTest, PaletteAsDosboxKeepsIt) {
  // The head (a six-bit DAC, the pixel mask), the 16 combined colours, the 256 entries.
  std::vector<std::uint8_t> bytes(kPaletteBytes);
  bytes[0] = 6;
  bytes[1] = 0x0F;
  bytes[kPaletteHeadBytes + 6] = 0x14;
  bytes[kPaletteHeadBytes + 16 + 0x14 * 3] = 0x2A;
  bytes[kPaletteHeadBytes + 16 + 0x14 * 3 + 1] = 0x15;
  bytes[kPaletteHeadBytes + 16 + 5 * 3 + 2] = 0x3F;
  DosPalette palette;
  ASSERT_TRUE(PaletteFromBytes(bytes, palette));
  EXPECT_EQ(palette.Colour16(6), (Rgb{0xAA, 0x55, 0x00}));
  EXPECT_EQ(palette.Colour256(0x25), (Rgb{0x00, 0x00, 0xFF}));  // masked to entry 5
  EXPECT_EQ(TextColours(palette)[6], (Rgb{0xAA, 0x55, 0x00}));
  bytes[0] = 0x20;  // no DAC's width: not a palette
  EXPECT_FALSE(PaletteFromBytes(bytes, palette));
  EXPECT_FALSE(PaletteFromBytes(std::vector<std::uint8_t>(100), palette));

  // The default's text colours are a VGA's, and its 256-colour entries the BIOS's.
  const DosPalette standard = DosPalette::Default();
  EXPECT_EQ(standard.Colour16(6), (Rgb{0xAA, 0x55, 0x00}));
  EXPECT_EQ(standard.Colour16(9), (Rgb{0x55, 0x55, 0xFF}));
  EXPECT_EQ(standard.Colour256(31), (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(standard.Colour256(40), (Rgb{0xFF, 0x00, 0x00}));   // the first block's red
  EXPECT_EQ(standard.Colour256(112), (Rgb{0x71, 0x00, 0x00}));  // the second intensity's
  EXPECT_EQ(standard.Colour256(250), (Rgb{0, 0, 0}));

  // What the marker loads: the registers, then the DAC's words' top bits.
  const std::vector<std::uint8_t> pattern = PaletteMarkerPattern(2);
  ASSERT_EQ(pattern.size(), 16u + 6u);
  EXPECT_EQ(pattern[0], 0x15);
  EXPECT_EQ(pattern[7], 0x06);
  EXPECT_EQ(pattern[16], 0x2468 >> 10);
  EXPECT_EQ(pattern[17], ((0x2468 * 5 + 0x3B29) & 0xFFFF) >> 10);
}

}  // namespace
}  // namespace tova
