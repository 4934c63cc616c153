/*
 * Finds the palette entry nearest to a colour by a weighted squared distance over red, green and
 * blue. Among the named colours it measures the distance to each candidate. For 256 colours it
 * picks one cube entry channel by channel and one grey from the mean, then measures just those
 * two.
 */
#include "platform/terminal/colour_match.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace tova {
namespace {

constexpr int kAnsiOf[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// A distance that weighs green most and blue least, as the eye does.
int Distance(Rgb a, Rgb b) {
  const int r = a.r - b.r;
  const int g = a.g - b.g;
  const int bl = a.b - b.b;
  return 2 * r * r + 4 * g * g + 3 * bl * bl;
}

// Gives the index of the level, not the level. On a tie the lower one stays, as only a strictly
// nearer level replaces it: 115 lies 20 from both 95 and 135 and gives 1.
int NearestLevel(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[best] - value)) {
      best = i;
    }
  }
  return best;
}

}  // namespace

const std::array<Rgb, 16>& VgaTextColours() {
  static const std::array<Rgb, 16> colours = {{
      {0x00, 0x00, 0x00},
      {0x00, 0x00, 0xAA},
      {0x00, 0xAA, 0x00},
      {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00},
      {0xAA, 0x00, 0xAA},
      {0xAA, 0x55, 0x00},
      {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55},
      {0x55, 0x55, 0xFF},
      {0x55, 0xFF, 0x55},
      {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55},
      {0xFF, 0x55, 0xFF},
      {0xFF, 0xFF, 0x55},
      {0xFF, 0xFF, 0xFF},
  }};
  return colours;
}

int AnsiOfDosColour(int dos) {
  return kAnsiOf[dos & 15];
}

int DosColourOfAnsi(int ansi) {
  // The mapping swaps red and blue (bits 0 and 2): its own inverse.
  return kAnsiOf[ansi & 15];
}

int NearestAnsiColour(Rgb colour, int count) {
  int best = 0;
  int best_distance = std::numeric_limits<int>::max();
  for (int ansi = 0; ansi < count; ++ansi) {
    const int d =
        Distance(colour, VgaTextColours()[static_cast<std::size_t>(DosColourOfAnsi(ansi))]);
    if (d < best_distance) {
      best = ansi;
      best_distance = d;
    }
  }
  return best;
}

int Nearest256Colour(Rgb colour) {
  const int r = NearestLevel(colour.r);
  const int g = NearestLevel(colour.g);
  const int b = NearestLevel(colour.b);
  const int cube = 16 + 36 * r + 6 * g + b;
  const Rgb cube_colour{static_cast<std::uint8_t>(kCubeLevels[r]),
                        static_cast<std::uint8_t>(kCubeLevels[g]),
                        static_cast<std::uint8_t>(kCubeLevels[b])};
  // The greys: 8, 18, ... 238.
  const int mean = (colour.r + colour.g + colour.b) / 3;
  // Adding 5 rounds to the nearest step: a mean of 100 gives 97 / 10 = 9, the grey 98. The clamp
  // holds white at step 23 (238), where the division alone gives 25.
  const int step = std::clamp((mean - 8 + 5) / 10, 0, 23);
  const auto level = static_cast<std::uint8_t>(8 + 10 * step);
  const Rgb grey{level, level, level};
  // On a tie the cube entry wins.
  return Distance(colour, grey) < Distance(colour, cube_colour) ? 232 + step : cube;
}

}  // namespace tova
