/*
 * Checks the code page 437 lookups from three sides: the Unicode code point, its UTF-8 text, and
 * the ASCII and VT100 fallback for terminals that cannot show the character. Hand-written rows pin
 * down individual codes, while loops over the whole byte range check rules that must hold for the
 * table at large. DecodeOne turns the UTF-8 text back into a code point by its own arithmetic, so
 * the two Unicode lookups are compared with each other without relying on either. The tests share
 * no state and can run in any order.
 */
#include "platform/dos_view/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace tova {
namespace {

// Decodes one UTF-8 character; -1 when the text is not exactly one well-formed character.
char32_t DecodeOne(std::string_view text) {
  if (text.empty()) {
    return static_cast<char32_t>(-1);
  }
  // Plain char may be signed; without the cast a byte such as 0xE2 would be negative and the
  // shifts and comparisons below would go wrong.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // The lead byte gives the length: 0xE2 >> 4 is 14, so three bytes follow the E pattern.
  // Continuation bytes and four-byte leads give 0 and are refused.
  size_t length = byte(0) < 0x80 ? 1 : (byte(0) >> 5) == 6 ? 2 : (byte(0) >> 4) == 14 ? 3 : 0;
  if (length == 0 || text.size() != length) {
    return static_cast<char32_t>(-1);
  }
  char32_t c = length == 1 ? byte(0) : length == 2 ? (byte(0) & 0x1F) : (byte(0) & 0x0F);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) >> 6) != 2) {
      return static_cast<char32_t>(-1);
    }
    // U+2591 arrives as E2 96 91: c starts as 0x2, becomes 0x96, then 0x2591.
    c = (c << 6) | (byte(i) & 0x3F);
  }
  return c;
}

struct GlyphCase {
  int code;
  char32_t unicode;
  const char* utf8;
};

TEST(Cp437Test, CharactersTheScreensUse) {
  const GlyphCase cases[] = {
      {176, 0x2591, "\u2591"},                            // light shade, the background
      {177, 0x2592, "\u2592"},  {178, 0x2593, "\u2593"},  // dark shade, scroll bars
      {219, 0x2588, "\u2588"},  {196, 0x2500, "\u2500"}, {179, 0x2502, "\u2502"},
      {218, 0x250C, "\u250C"},  {191, 0x2510, "\u2510"}, {192, 0x2514, "\u2514"},
      {217, 0x2518, "\u2518"},  {205, 0x2550, "\u2550"}, {186, 0x2551, "\u2551"},
      {201, 0x2554, "\u2554"},  {187, 0x2557, "\u2557"}, {200, 0x255A, "\u255A"},
      {188, 0x255D, "\u255D"},  {199, 0x255F, "\u255F"}, {182, 0x2562, "\u2562"},
      {209, 0x2564, "\u2564"},  {207, 0x2567, "\u2567"}, {251, 0x221A, "\u221A"},  // check mark
      {24, 0x2191, "\u2191"},   {25, 0x2193, "\u2193"},                            // scroll arrows
      {26, 0x2192, "\u2192"},   {27, 0x2190, "\u2190"},  {16, 0x25BA, "\u25BA"},
      {17, 0x25C4, "\u25C4"},   {1, 0x263A, "\u263A"},   {127, 0x2302, "\u2302"},
      {254, 0x25A0, "\u25A0"},  {255, 0x00A0, "\u00A0"}, {225, 0x00DF, "\u00DF"},
      {0x80, 0x00C7, "\u00C7"}, {0, 0x0020, " "},        {'A', 'A', "A"},
      {'~', '~', "~"},
  };
  for (const GlyphCase& c : cases) {
    auto code = static_cast<std::uint8_t>(c.code);
    EXPECT_EQ(Cp437ToUnicode(code), c.unicode) << "code " << c.code;
    EXPECT_EQ(Cp437ToUtf8(code), c.utf8) << "code " << c.code;
  }
}

TEST(Cp437Test, TableIsOneToOneAndItsUtf8MatchesIt) {
  std::set<char32_t> seen;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int code = 0; code < 256; ++code) {
    auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(DecodeOne(Cp437ToUtf8(c)), Cp437ToUnicode(c)) << "code " << code;
    // Only 0 shares its look (a blank) with the space.
    if (code != 0) {
      // insert reports false in second when the code point is already there, so two codes sharing
      // one character fail here.
      EXPECT_TRUE(seen.insert(Cp437ToUnicode(c)).second) << "code " << code;
    }
    EXPECT_GE(Cp437ToUnicode(c), U' ') << "a control character would reach the terminal";
  }
}

TEST(Cp437Test, AsciiIsItselfInBothForms) {
  // 127 is left out: it shows the house U+2302, not its ASCII meaning.
  for (int code = 32; code < 127; ++code) {
    auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(Cp437ToUnicode(c), static_cast<char32_t>(code));
    EXPECT_EQ(Cp437ToAscii(c).ascii, static_cast<char>(code));
    EXPECT_EQ(Cp437ToAscii(c).acs, 0);
  }
}

TEST(Cp437Test, FallbackIsPrintableAsciiAndVt100LineDrawing) {
  const std::string vt100 = "`afgjklmnqtuvwxyz{|}~0-.,+";
  for (int code = 0; code < 256; ++code) {
    Cp437Fallback f = Cp437ToAscii(static_cast<std::uint8_t>(code));
    EXPECT_GE(f.ascii, ' ') << "code " << code;
    EXPECT_LE(f.ascii, '~') << "code " << code;
    // An acs of 0 means that no line-drawing letter exists and the ASCII character is all there
    // is.
    if (f.acs != 0) {
      EXPECT_NE(vt100.find(f.acs), std::string::npos) << "code " << code;
    }
  }
}

TEST(Cp437Test, FallbackKeepsTheShapeOfFramesShadesAndArrows) {
  struct Case {
    int code;
    char acs;
    char ascii;
  };
  // Double and single frames share their letters: 201 and 218 both give 'l', since VT100 has
  // single lines only.
  const Case cases[] = {
      {201, 'l', '+'}, {187, 'k', '+'}, {200, 'm', '+'}, {188, 'j', '+'}, {205, 'q', '-'},
      {186, 'x', '|'}, {196, 'q', '-'}, {179, 'x', '|'}, {218, 'l', '+'}, {197, 'n', '+'},
      {204, 't', '+'}, {185, 'u', '+'}, {176, 'a', ':'}, {178, 'a', '#'}, {219, '0', '#'},
      {24, '-', '^'},  {25, '.', 'v'},  {251, 0, 'v'},   {0, 0, ' '},     {255, 0, ' '},
  };
  for (const Case& c : cases) {
    Cp437Fallback f = Cp437ToAscii(static_cast<std::uint8_t>(c.code));
    EXPECT_EQ(f.acs, c.acs) << "code " << c.code;
    EXPECT_EQ(f.ascii, c.ascii) << "code " << c.code;
  }
}

}  // namespace
}  // namespace tova
