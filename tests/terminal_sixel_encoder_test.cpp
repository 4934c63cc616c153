#include "platform/terminal/sixel_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/sixel_decoder.h"

namespace tova {
namespace {

// The colour a picture shows at the terminal's pixel (x, y), scaled by (sx, sy), as percent
// precision brings it back.
int Expected(const IndexedPicture& p, int x, int y, int sx, int sy) {
  const Rgb c = p.At(x / sx, y / sy);
  const auto back = [](int v) { return ((v * 100 + 127) / 255 * 255 + 50) / 100; };
  return back(c.r) << 16 | back(c.g) << 8 | back(c.b);
}

void ExpectShows(const test::SixelCanvas& canvas, const IndexedPicture& p, int sx, int sy) {
  int wrong = 0;
  for (int y = 0; y < p.height * sy && y < canvas.height; ++y) {
    for (int x = 0; x < p.width * sx; ++x) {
      if (canvas.At(x, y) != Expected(p, x, y, sx, sy) && ++wrong < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << canvas.At(x, y) << " for "
                      << Expected(p, x, y, sx, sy);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// 320 x 200 of the 256 colours of a palette of random colours: the default 256-colour mode's
// blocks, and a random sprinkle.
IndexedPicture TestPicture() {
  IndexedPicture p;
  p.width = 320;
  p.height = 200;
  p.pixels.resize(320 * 200);
  std::mt19937 random(7);
  for (auto& c : p.palette) {
    c = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
         static_cast<std::uint8_t>(random())};
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      p.pixels[static_cast<std::size_t>(y * 320 + x)] =
          static_cast<std::uint8_t>(y * 16 / 200 * 16 + x / 20);
    }
  }
  for (int i = 0; i < 500; ++i) {
    p.pixels[random() % p.pixels.size()] = static_cast<std::uint8_t>(random());
  }
  return p;
}

TEST(SixelEncoderTest, TheImageShowsThePicturePixelByPixelAtEveryScale) {
  const IndexedPicture picture = TestPicture();
  for (const auto& [sx, sy] : {std::pair{1, 1}, {2, 2}, {1, 2}, {3, 3}}) {
    SixelEncoder encoder;
    test::SixelCanvas canvas(320 * sx, 200 * sy);
    canvas.Feed(encoder.Update(picture, sx, sy, 200 * sy, 256));
    EXPECT_EQ(canvas.image_width, 320 * sx);
    EXPECT_EQ(canvas.image_height, 200 * sy);
    ExpectShows(canvas, picture, sx, sy);
    // Nothing changed: nothing sent.
    EXPECT_EQ(encoder.Update(picture, sx, sy, 200 * sy, 256), "");
  }
}

TEST(SixelEncoderTest, OnlyTheBandsThatChangedAreSentAgain) {
  IndexedPicture picture = TestPicture();
  SixelEncoder encoder;
  test::SixelCanvas canvas(640, 400);
  const std::string full = encoder.Update(picture, 2, 2, 400, 256);
  canvas.Feed(full);
  // One pixel: one band, a few bytes (the head, the colours of that column of the band, an
  // empty line for each band above it).
  picture.pixels[static_cast<std::size_t>(100 * 320 + 77)] ^= 0x5A;
  const std::string one = encoder.Update(picture, 2, 2, 400, 256);
  canvas.Feed(one);
  EXPECT_EQ(canvas.bands_painted, 1);
  EXPECT_LT(one.size(), 160u) << one;
  ExpectShows(canvas, picture, 2, 2);
  // A 16 x 16 square moved: the bands it covers, far fewer bytes than the whole.
  for (int y = 92; y < 108; ++y) {
    for (int x = 40; x < 56; ++x) {
      picture.pixels[static_cast<std::size_t>(y * 320 + x)] = 14;
    }
  }
  const std::string square = encoder.Update(picture, 2, 2, 400, 256);
  canvas.Feed(square);
  EXPECT_EQ(canvas.bands_painted, 6);  // rows 184-215 of the terminal's: bands 30-35
  EXPECT_LT(square.size() * 20, full.size());
  ExpectShows(canvas, picture, 2, 2);
  // A palette change alone: the bands holding that entry.
  picture.palette[3] = {255, 0, 255};
  canvas.Feed(encoder.Update(picture, 2, 2, 400, 256));
  ExpectShows(canvas, picture, 2, 2);
  // Forgotten (the terminal was cleared): all of it again.
  encoder.Forget();
  test::SixelCanvas fresh(640, 400);
  fresh.Feed(encoder.Update(picture, 2, 2, 400, 256));
  ExpectShows(fresh, picture, 2, 2);
}

TEST(SixelEncoderTest, FewRegistersNumberTheColoursAndAShortTerminalCutsThePicture) {
  // 16 colours of a 640 x 480 picture on a terminal of 16 registers: all shown exactly.
  IndexedPicture picture;
  picture.width = 640;
  picture.height = 480;
  picture.pixels.resize(640 * 480);
  for (int i = 0; i < 16; ++i) {
    picture.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 16),
                                                    static_cast<std::uint8_t>(255 - i * 16), 85};
  }
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      picture.pixels[static_cast<std::size_t>(y * 640 + x)] =
          static_cast<std::uint8_t>((x / 40 + y / 30) % 16);
    }
  }
  SixelEncoder encoder;
  test::SixelCanvas canvas(640, 480);
  // Only 400 rows fit the terminal.
  canvas.Feed(encoder.Update(picture, 1, 1, 400, 16));
  EXPECT_EQ(canvas.image_height, 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; x += 7) {
      ASSERT_EQ(canvas.At(x, y), Expected(picture, x, y, 1, 1)) << x << "," << y;
    }
  }
  EXPECT_EQ(canvas.At(0, 400), -1);
  // More colours than registers: each drawn as the nearest the image has.
  IndexedPicture many = TestPicture();
  SixelEncoder few;
  test::SixelCanvas small(320, 200);
  small.Feed(few.Update(many, 1, 1, 200, 16));
  for (int y = 0; y < 200; y += 3) {
    for (int x = 0; x < 320; x += 3) {
      ASSERT_NE(small.At(x, y), -1) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace tova
