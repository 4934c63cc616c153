// The colours a DOS program's screen shows, as DOSBox keeps them in its own memory (not the
// guest's): the VGA DAC's 256 entries of six bits each, and for the 16-colour, CGA and text modes
// the DAC entry each of the 16 colours stands for (the attribute controller's palette registers
// and colour select, combined as DOSBox combines them). TOVA's marker program loads a palette no
// program would, so that its place is found as the text screen's is.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/console/picture.h"

namespace tova {

struct DosPalette {
  // The DAC entry of each of the 16 colours of the text, CGA and 16-colour modes.
  std::array<std::uint8_t, 16> combine{};
  // The DAC: red, green and blue of six bits each.
  std::array<std::array<std::uint8_t, 3>, 256> dac{};
  // Anded with a 256-colour pixel before the DAC is looked up.
  std::uint8_t pel_mask = 0xFF;

  // A VGA's palette after a mode set: the 16 colours of the text screen, then the 256-colour
  // mode's default entries.
  static DosPalette Default();
  // The colour of DAC entry `entry`, at eight bits.
  Rgb Dac(int entry) const;
  // The colour a 16-colour mode shows for colour `colour` (0-15).
  Rgb Colour16(int colour) const { return Dac(combine[static_cast<std::size_t>(colour & 15)]); }
  // The colour the 256-colour mode shows for pixel value `value`.
  Rgb Colour256(int value) const { return Dac(value & pel_mask); }
};

// Where DOSBox keeps the palette, from the state it starts with: its DAC's bookkeeping (16 bytes:
// the DAC's width in bits, the pixel mask, ...), the 16 combined colours, then the 256 entries.
inline constexpr int kPaletteHeadBytes = 16;
inline constexpr int kPaletteBytes = kPaletteHeadBytes + 16 + 256 * 3;
// The palette from those bytes (at least kPaletteBytes); false when they are not one (a DAC of
// another width than six or eight bits).
bool PaletteFromBytes(std::span<const std::uint8_t> bytes, DosPalette& palette);

// What the marker program loads: 16 palette registers, each seven more than the last from 15h
// (six bits), then 256 DAC entries whose six-bit values are the top bits of a sequence of words,
// each five times the last plus 3B29h from 2468h. As DOSBox keeps them: the combined colours
// followed by the DAC's bytes. `dac_entries` says how much of the DAC to take.
std::vector<std::uint8_t> PaletteMarkerPattern(int dac_entries = 256);

}  // namespace tova
