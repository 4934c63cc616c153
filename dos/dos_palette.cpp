/*
 * Builds the colour state of a DOS screen in two ways, from fixed tables or from a block of raw
 * bytes, and turns its entries into eight-bit colours. Both ways store DAC values at six bits;
 * widening happens only when Dac looks an entry up. The marker pattern has the same order as the
 * block after its head: 16 combined colours, then red, green and blue of each entry.
 */
#include "dos/dos_palette.h"

namespace tova {
namespace {

// The 16 colours of the text screen, at six bits.
constexpr std::uint8_t kTextColours[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},
};
constexpr std::uint8_t kGreys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                     0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
// The five levels of each of the nine blocks of 24 hues: three intensities, each of three
// saturations.
constexpr std::uint8_t kHueLevels[9][5] = {
    {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
};
// Which level red, green and blue take round the wheel, from blue through red and green.
constexpr std::uint8_t kWheel[3][24] = {
    {0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1},
    {4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4},
};

// Repeats the top two of the six bits at the bottom, so the range's ends stay exact: 3Fh gives
// 255, where a plain shift would stop at 252, and 2Ah gives 170.
std::uint8_t Eight(std::uint8_t six) {
  return static_cast<std::uint8_t>((six & 0x3F) << 2 | (six & 0x3F) >> 4);
}

}  // namespace

DosPalette DosPalette::Default() {
  DosPalette palette;
  for (int i = 0; i < 16; ++i) {
    palette.combine[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    for (int c = 0; c < 3; ++c) {
      palette.dac[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] = kTextColours[i][c];
      palette.dac[static_cast<std::size_t>(16 + i)][static_cast<std::size_t>(c)] = kGreys[i];
    }
  }
  // The hues fill entries 32 to 247; 248 to 255 stay black from the array's initialisation. Block
  // 1, hue 4 is entry 60: wheel levels 4, 0, 4 give 3Fh, 1Fh, 3Fh, a magenta.
  for (int block = 0; block < 9; ++block) {
    for (int hue = 0; hue < 24; ++hue) {
      for (int c = 0; c < 3; ++c) {
        palette.dac[static_cast<std::size_t>(32 + block * 24 + hue)][static_cast<std::size_t>(c)] =
            kHueLevels[block][kWheel[c][hue]];
      }
    }
  }
  return palette;
}

Rgb DosPalette::Dac(int entry) const {
  const auto& e = dac[static_cast<std::size_t>(entry & 0xFF)];
  return {Eight(e[0]), Eight(e[1]), Eight(e[2])};
}

// Both checks come before the first write, so a false return leaves `palette` as it was.
bool PaletteFromBytes(std::span<const std::uint8_t> bytes, DosPalette& palette) {
  if (bytes.size() < static_cast<std::size_t>(kPaletteBytes)) {
    return false;
  }
  // The head: the DAC's width in bits, then the pixel mask.
  if (bytes[0] != 6 && bytes[0] != 8) {
    return false;
  }
  palette.pel_mask = bytes[1];
  for (std::size_t i = 0; i < 16; ++i) {
    palette.combine[i] = bytes[kPaletteHeadBytes + i];
  }
  for (std::size_t i = 0; i < 256; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      palette.dac[i][c] =
          static_cast<std::uint8_t>(bytes[kPaletteHeadBytes + 16 + i * 3 + c] & 0x3F);
    }
  }
  return true;
}

std::vector<std::uint8_t> PaletteMarkerPattern(int dac_entries) {
  std::vector<std::uint8_t> bytes;
  // The mask makes the values wrap: the seventh is 3Fh, the eighth 06h.
  for (int i = 0; i < 16; ++i) {
    bytes.push_back(static_cast<std::uint8_t>((0x15 + i * 7) & 0x3F));
  }
  std::uint16_t word = 0x2468;
  for (int i = 0; i < dac_entries * 3; ++i) {
    // The top six of 16 bits, so 0 to 63: 2468h gives 9, the next word F131h gives 60.
    bytes.push_back(static_cast<std::uint8_t>(word >> 10));
    word = static_cast<std::uint16_t>(word * 5 + 0x3B29);
  }
  return bytes;
}

}  // namespace tova
