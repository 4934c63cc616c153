/*
 * Checks the text PrintableText makes of input that may hold control bytes, for a UTF-8 screen
 * (second argument true) and for plain ASCII (false). One test runs a table of inputs through both
 * forms and compares whole results. The other feeds in the 256 byte values at once and checks the
 * output byte by byte.
 */
#include "platform/console/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tova {
namespace {

struct Case {
  const char* what;
  std::string input;
  std::string utf8;
  std::string ascii;
};

// Each control a hostile name or batch line could carry, and the text it must become.
const Case kCases[] = {
    {"plain text", "C:\\TOOLS>ECHO hi", "C:\\TOOLS>ECHO hi", "C:\\TOOLS>ECHO hi"},
    {"tab", "a\tb", "a\tb", "a\tb"},
    {"title sequence", "\x1b]0;owned\x07", "\xe2\x86\x90]0;owned\xe2\x80\xa2", "<]0;ownedo"},
    {"mouse reporting on", "\x1b[?1000h", "\xe2\x86\x90[?1000h", "<[?1000h"},
    {"line feed and carriage return", "a\nb\rc",
     "a\xe2\x97\x99"
     "b\xe2\x99\xaa"
     "c",
     "aobdc"},
    {"backspace and bell", "x\b\a", "x\xe2\x97\x98\xe2\x80\xa2", "xoo"},
    {"nul", std::string("a\0b", 3), "a b", "a b"},
    {"delete", "\x7f", "\xe2\x8c\x82", "^"},
    // U+009B, CSI in UTF-8: each byte is shown as the console shows it.
    {"C1 CSI in UTF-8",
     "\xc2\x9b"
     "2J",
     "\xe2\x94\xac\xc2\xa2"
     "2J",
     "+c2J"},
    // A lone 0x9B is CSI to an 8-bit terminal.
    {"8-bit CSI",
     "\x9b"
     "2J",
     "\xc2\xa2"
     "2J",
     "c2J"},
    {"UTF-8 letters", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac", "caf+- Ge%"},
    {"cut-short UTF-8", "\xe2\x82", "\xce\x93\xc3\xa9", "Ge"},
    {"overlong slash", "\xc0\xaf", "\xe2\x94\x94\xc2\xbb", "+>"},
    {"surrogate", "\xed\xa0\x80", "\xcf\x86\xc3\xa1\xc3\x87", "faC"},
};

TEST(PrintableTextTest, ShowsEveryControlAsItsGlyph) {
  for (const Case& c : kCases) {
    EXPECT_EQ(PrintableText(c.input, true), c.utf8) << c.what;
    EXPECT_EQ(PrintableText(c.input, false), c.ascii) << c.what;
  }
}

TEST(PrintableTextTest, LeavesNoEscapeOrControlByte) {
  std::string every_byte;
  // The counter is an int because an 8-bit one could never reach 256. In ascending order no UTF-8
  // lead byte is followed by a continuation byte, so each byte from 0x80 up is met as malformed
  // input.
  for (int b = 0; b < 256; ++b) {
    every_byte += static_cast<char>(b);
  }
  for (bool utf8 : {true, false}) {
    const std::string shown = PrintableText(every_byte, utf8);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const auto byte = static_cast<unsigned char>(shown[i]);
      EXPECT_TRUE(byte == '\t' || (byte >= 0x20 && byte != 0x7f)) << "byte " << i;
      // U+0080 to U+009F are encoded as 0xc2 and a byte from 0x80 to 0x9f, so CSI is c2 9b; from
      // 0xa0 up the pair is no C1 control.
      if (utf8 && byte == 0xc2 && i + 1 < shown.size()) {
        EXPECT_GE(static_cast<unsigned char>(shown[i + 1]), 0xa0) << "C1 control at " << i;
      }
      if (!utf8) {
        EXPECT_LT(byte, 0x80) << "byte " << i;
      }
    }
  }
}

}  // namespace
}  // namespace tova
