// Code page 437, the character set of the text screen, as a terminal can show it.
#pragma once

#include <cstdint>
#include <string_view>

namespace tova {

// The Unicode character that looks like `code` on a PC text screen: 1-31 and 127 are the
// symbols the video hardware draws for them (smileys, arrows, the house), 0 is a blank and 255 a
// no-break space.
char32_t Cp437ToUnicode(std::uint8_t code);

// The same character encoded in UTF-8.
std::string_view Cp437ToUtf8(std::uint8_t code);

// The CP437 code of a typed Unicode character: ASCII as it is, anything else by the table above;
// -1 when code page 437 has no such character.
int UnicodeToCp437(char32_t c);

// How to show a character on a terminal without UTF-8: `acs` is the VT100 alternate-character-set
// letter that draws it ('q' for a horizontal line, 'a' for the checker board), or 0 when it has
// none; `ascii` is the plain-ASCII stand-in, for terminals that lack that ACS character too.
struct Cp437Fallback {
  char acs = 0;
  char ascii = ' ';
};
Cp437Fallback Cp437ToAscii(std::uint8_t code);

}  // namespace tova
