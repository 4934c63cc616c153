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

TEST(DosScreenTest, GraphicsBecomeHalfBlocksInTheColoursMostPixelsHave) {
  // 320 x 200 at 256 colours, chained (pixel n in plane n & 3 at address n & ~3, four bytes to an
  // address): red (4) on the left half above y 100, light
  // blue (9) below it on the right half, a grey ramp colour (27, light grey) at the bottom left.
  const GraphicsLayout chained = GraphicsLayoutOf(0x13);
  ASSERT_EQ(chained.width, 320);
  std::vector<std::uint8_t> video(static_cast<std::size_t>(chained.Bytes()));
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int colour = y < 100 ? (x < 160 ? 4 : 0) : (x >= 160 ? 9 : 27);
      const auto n = static_cast<std::size_t>(y * 320 + x);
      video[(n & ~std::size_t{3}) * 4 + (n & 3)] = static_cast<std::uint8_t>(colour);
    }
  }
  DosScreen screen = GraphicsScreen(chained, video);
  ASSERT_EQ(screen.rows, 25);
  ASSERT_EQ(screen.cols, 80);
  EXPECT_FALSE(screen.blink);
  EXPECT_FALSE(screen.cursor.visible);
  const auto at = [&](int row, int col) { return screen.cells[row * 80 + col]; };
  EXPECT_EQ(at(0, 0), MakeCell(0xDF, 0x44));
  EXPECT_EQ(at(12, 39), MakeCell(0xDF, 0x74));  // red above, light grey below
  EXPECT_EQ(at(12, 40), MakeCell(0xDF, 0x90));  // black above, light blue below
  EXPECT_EQ(at(24, 79), MakeCell(0xDF, 0x99));
  EXPECT_EQ(at(5, 60), MakeCell(0xDF, 0x00));

  // 640 x 480 in four planes: colour 14 (planes 1, 2, 3) over the first 320 pixels of every row.
  const GraphicsLayout planar = GraphicsLayoutOf(0x12);
  ASSERT_TRUE(planar.planar);
  video.assign(static_cast<std::size_t>(planar.Bytes()), 0);
  for (int y = 0; y < 480; ++y) {
    for (int byte = 0; byte < 40; ++byte) {
      for (int plane = 1; plane < 4; ++plane) {
        video[static_cast<std::size_t>(y * 80 + byte) * 4 + plane] = 0xFF;
      }
    }
  }
  screen = GraphicsScreen(planar, video);
  EXPECT_EQ(screen.cells[0], MakeCell(0xDF, 0xEE));
  EXPECT_EQ(screen.cells[24 * 80 + 39], MakeCell(0xDF, 0xEE));
  EXPECT_EQ(screen.cells[24 * 80 + 40], MakeCell(0xDF, 0x00));
  // A CGA mode has no picture here.
  EXPECT_EQ(GraphicsLayoutOf(4).width, 0);
}

}  // namespace
}  // namespace tova
