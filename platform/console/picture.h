// A picture of at most 256 colours, as a graphics mode of a PC shows it: one palette index per
// pixel, row by row, and the colour each index stands for.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tova {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height
  std::array<Rgb, 256> palette{};
  // The colour the picture shows at (x, y).
  Rgb At(int x, int y) const { return palette[pixels[static_cast<std::size_t>(y * width + x)]]; }
};

}  // namespace tova
