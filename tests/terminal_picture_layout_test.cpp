#include "platform/terminal/picture_layout.h"

#include <gtest/gtest.h>

namespace tova {
namespace {

TEST(PictureLayoutTest, EachModeAsDosboxsWindowShowsItOnCellsOfEachSize) {
  struct Case {
    int width, height, cell_width, cell_height;
    PictureLayout want;  // size sent, scale, top-left cell
  };
  // On 80 x 24 cells (the 25th row is left free).
  const Case cases[] = {
      // 10 x 20 cells: 800 x 480.
      {320, 200, 10, 20, {320, 200, 2, 2, 2, 8}},
      {640, 200, 10, 20, {640, 200, 1, 2, 2, 8}},
      {640, 350, 10, 20, {640, 350, 1, 1, 3, 8}},
      {640, 480, 10, 20, {640, 480, 1, 1, 0, 8}},
      // 8 x 17 (640 x 408): 640 x 480 is shown whole, smaller.
      {320, 200, 8, 17, {320, 200, 2, 2, 0, 0}},
      {640, 480, 8, 17, {544, 408, 1, 1, 0, 6}},
      // 6 x 13 (480 x 312): 320 x 200 does not fit doubled, so at its own size.
      {320, 200, 6, 13, {320, 200, 1, 1, 4, 13}},
      // 20 x 40 (1600 x 960): twice DOSBox's window.
      {320, 200, 20, 40, {320, 200, 4, 4, 2, 8}},
      {640, 480, 20, 40, {640, 480, 2, 2, 0, 8}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LayOutPicture(c.width, c.height, 80, 24, c.cell_width, c.cell_height), c.want)
        << c.width << "x" << c.height << " on " << c.cell_width << "x" << c.cell_height;
  }
}

TEST(PictureLayoutTest, ShrinkingLeavesRowsAndColumnsOutEvenly) {
  IndexedPicture picture;
  picture.width = 8;
  picture.height = 4;
  picture.palette[3] = {1, 2, 3};
  for (int i = 0; i < 32; ++i) {
    picture.pixels.push_back(static_cast<std::uint8_t>(i));
  }
  const IndexedPicture shrunk = ShrinkPicture(picture, 4, 2);
  ASSERT_EQ(shrunk.pixels.size(), 8u);
  EXPECT_EQ(shrunk.pixels, (std::vector<std::uint8_t>{0, 2, 4, 6, 16, 18, 20, 22}));
  EXPECT_EQ(shrunk.palette[3], picture.palette[3]);
}

}  // namespace
}  // namespace tova
