// A small sixel decoder for the tests: paints the images of a byte stream onto a canvas of
// colours, so that what a terminal would show is compared pixel by pixel. Takes the DCS strings
// (ESC P ... q ... ESC \) and what a terminal would do with them: raster attributes, colour
// definitions in RGB percent, colour selection, repeats, carriage return ($) and next band (-);
// with P2 = 1 a sixel's clear bits leave the canvas as it was. Everything outside the strings
// is ignored; what is inside and not sixel fails the test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tova::test {

struct SixelCanvas {
  int width = 0;
  int height = 0;
  // 0xRRGGBB, or -1 where no image painted.
  std::vector<int> pixels;
  // What the last image said it holds ("Pan;Pad;Ph;Pv), and how many band lines it had data
  // in.
  int image_width = 0;
  int image_height = 0;
  int bands_painted = 0;
  int images = 0;

  SixelCanvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), -1) {}
  int At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }

  // Paints every image in `bytes`, each from (left, top).
  void Feed(const std::string& bytes, int left = 0, int top = 0) {
    for (std::size_t at = bytes.find("\x1bP"); at != std::string::npos;
         at = bytes.find("\x1bP", at)) {
      const std::size_t q = bytes.find('q', at);
      const std::size_t end = bytes.find("\x1b\\", at);
      ASSERT_NE(q, std::string::npos);
      ASSERT_NE(end, std::string::npos);
      ASSERT_LT(q, end);
      const std::vector<int> head = Numbers(bytes.substr(at + 2, q - at - 2));
      const bool transparent = head.size() > 1 && head[1] == 1;
      Image(bytes.substr(q + 1, end - q - 1), left, top, transparent);
      at = end + 2;
    }
  }

 private:
  static std::vector<int> Numbers(const std::string& text) {
    std::vector<int> numbers;
    int value = 0;
    bool any = false;
    for (const char c : text) {
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        any = true;
      } else if (c == ';') {
        numbers.push_back(value);
        value = 0;
        any = false;
      }
    }
    if (any || !numbers.empty()) {
      numbers.push_back(value);
    }
    return numbers;
  }

  // The number that starts at `i`, moving past it.
  static int Number(const std::string& s, std::size_t& i) {
    int value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      value = value * 10 + (s[i++] - '0');
    }
    return value;
  }

  void Image(const std::string& s, int left, int top, bool transparent) {
    ++images;
    bands_painted = 0;
    std::array<int, 1024> colours{};
    int colour = 0;
    int x = 0;
    int band = 0;
    bool band_painted = false;
    std::size_t i = 0;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '"') {
        ++i;
        std::vector<int> raster;
        while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
          raster.push_back(Number(s, i));
          if (i < s.size() && s[i] == ';') {
            ++i;
          }
        }
        ASSERT_EQ(raster.size(), 4u);
        EXPECT_EQ(raster[0], 1);  // square pixels
        EXPECT_EQ(raster[1], 1);
        image_width = raster[2];
        image_height = raster[3];
      } else if (c == '#') {
        ++i;
        const int n = Number(s, i);
        ASSERT_LT(n, 1024);
        if (i < s.size() && s[i] == ';') {
          ++i;
          const int kind = Number(s, i);
          ASSERT_EQ(kind, 2) << "colours in RGB";
          std::array<int, 3> rgb{};
          for (int& v : rgb) {
            ASSERT_EQ(s[i], ';');
            ++i;
            v = Number(s, i);
            ASSERT_LE(v, 100);
          }
          colours[static_cast<std::size_t>(n)] = (rgb[0] * 255 + 50) / 100 << 16 |
                                                 (rgb[1] * 255 + 50) / 100 << 8 |
                                                 (rgb[2] * 255 + 50) / 100;
        } else {
          colour = n;
        }
      } else if (c == '$') {
        x = 0;
        ++i;
      } else if (c == '-') {
        x = 0;
        ++band;
        bands_painted += band_painted ? 1 : 0;
        band_painted = false;
        ++i;
      } else if (c == '!' || (c >= '?' && c <= '~')) {
        int count = 1;
        if (c == '!') {
          ++i;
          count = Number(s, i);
          ASSERT_LT(i, s.size());
        }
        const int bits = s[i] - '?';
        ASSERT_GE(bits, 0);
        ASSERT_LE(bits, 63);
        for (int k = 0; k < count; ++k, ++x) {
          for (int r = 0; r < 6; ++r) {
            const int px = left + x;
            const int py = top + band * 6 + r;
            if (px >= width || py >= height) {
              continue;
            }
            if ((bits >> r & 1) != 0) {
              pixels[static_cast<std::size_t>(py * width + px)] =
                  colours[static_cast<std::size_t>(colour)];
              band_painted = true;
            } else if (!transparent) {
              pixels[static_cast<std::size_t>(py * width + px)] = 0;
            }
          }
        }
        ++i;
      } else {
        FAIL() << "not sixel: '" << c << "' at " << i;
      }
    }
    bands_painted += band_painted ? 1 : 0;
  }
};

}  // namespace tova::test
