// The terminal colour nearest to a colour of the DOS program's palette: among the 8 or 16 a
// terminal names (taken to look as a VGA's text colours do, which is what they stand for), or
// among the fixed entries 16-255 of a 256-colour terminal.
#pragma once

#include <array>

#include "platform/console/picture.h"

namespace tova {

// The 16 colours of a VGA's text screen, in DOS order (black, blue, green, cyan, red, ...).
const std::array<Rgb, 16>& VgaTextColours();
// The DOS colour (0-15) that ANSI colour `ansi` (0-15) stands for, and back.
int DosColourOfAnsi(int ansi);
int AnsiOfDosColour(int dos);

// The nearest of the first `count` (8 or 16) ANSI colours.
int NearestAnsiColour(Rgb colour, int count);
// The nearest of the 256-colour terminal's fixed entries (the 6 x 6 x 6 cube and the greys).
int Nearest256Colour(Rgb colour);

}  // namespace tova
