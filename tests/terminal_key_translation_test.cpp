#include "platform/terminal/key_translation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos_view/cp437.h"

namespace tova {
namespace {

TEST(KeyCodeTest, NamedKeysGiveTheirDosCodes) {
  struct Case {
    TermKey key;
    int code;
  };
  const Case cases[] = {
      {TermKey::kF1, -59},        {TermKey::kF2, -60},         {TermKey::kF5, -63},
      {TermKey::kF9, -67},        {TermKey::kF10, -68},        {TermKey::kUp, -72},
      {TermKey::kDown, -80},      {TermKey::kLeft, -75},       {TermKey::kRight, -77},
      {TermKey::kHome, -71},      {TermKey::kEnd, -79},        {TermKey::kPgUp, -73},
      {TermKey::kPgDn, -81},      {TermKey::kIns, -82},        {TermKey::kDel, -83},
      {TermKey::kBackTab, -15},   {TermKey::kBackspace, 8},    {TermKey::kEnter, 13},
      {TermKey::kCtrlLeft, -115}, {TermKey::kCtrlRight, -116}, {TermKey::kCtrlEnd, -117},
      {TermKey::kNone, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyCode(c.key), c.code) << "TermKey " << static_cast<int>(c.key);
  }
}

TEST(KeyCodeTest, CharactersAndAltCombinations) {
  EXPECT_EQ(CharKeyCode(13), 13);
  EXPECT_EQ(CharKeyCode(9), 9);
  EXPECT_EQ(CharKeyCode(8), 8);    // Ctrl-H
  EXPECT_EQ(CharKeyCode(127), 8);  // what Backspace sends as a character
  EXPECT_EQ(CharKeyCode(27), 27);
  EXPECT_EQ(CharKeyCode(' '), 32);
  EXPECT_EQ(CharKeyCode('a'), 'a');
  EXPECT_EQ(CharKeyCode(U'\u00E9'), 130);  // typed e acute is its CP437 code
  EXPECT_EQ(CharKeyCode(U'\u00C7'), 128);
  EXPECT_EQ(CharKeyCode(U'\u20AC'), 0);  // no euro sign in CP437

  EXPECT_EQ(AltKeyCode('r'), -19);
  EXPECT_EQ(AltKeyCode('R'), -19);
  EXPECT_EQ(AltKeyCode('c'), -46);
  EXPECT_EQ(AltKeyCode('C'), -46);
  EXPECT_EQ(AltKeyCode('q'), -16);
  EXPECT_EQ(AltKeyCode('a'), -30);
  EXPECT_EQ(AltKeyCode('m'), -50);
  EXPECT_EQ(AltKeyCode('1'), -120);
  EXPECT_EQ(AltKeyCode('0'), -129);
  EXPECT_EQ(AltKeyCode(';'), 0);
}

// Bytes and when they arrive, in milliseconds.
struct Arrival {
  std::string bytes;
  std::int64_t at_ms = 0;
};

constexpr int kMouseMarker = 5000;

// Every key (a mouse report as kMouseMarker) decoded from the arrivals, reading as each arrives
// and once more when every delay is over.
std::vector<int> DecodeAll(const std::vector<Arrival>& arrivals,
                           const std::vector<KeySequence>& keys = {}) {
  KeyDecoder decoder(keys, true);
  std::vector<int> out;
  auto drain = [&](std::int64_t now) {
    for (KeyDecoder::Result r = decoder.Next(now); r.kind != KeyDecoder::Result::Kind::kNothing;
         r = decoder.Next(now)) {
      out.push_back(r.kind == KeyDecoder::Result::Kind::kKey ? r.key : kMouseMarker);
    }
  };
  std::int64_t now = 0;
  for (const Arrival& a : arrivals) {
    drain(a.at_ms);
    now = a.at_ms;
    decoder.Feed(a.bytes, now);
    drain(now);
  }
  drain(now + 1000);
  return out;
}

const std::vector<KeySequence> kSomeKeys = {{"\x1b[A", TermKey::kUp},
                                            {"\x1b[21~", TermKey::kF10},
                                            {"\x1b[Z", TermKey::kBackTab},
                                            {"\x1b[B", TermKey::kDown}};

TEST(KeyDecoderTest, EscAloneAltLetterAndSequences) {
  struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"lone Esc", {{"\x1b", 0}}, {27}},
      {"Esc, pause, letter", {{"\x1b", 0}, {"r", 100}}, {27, 'r'}},
      {"Alt-r arrives as Esc r at once", {{"\x1br", 0}}, {-19}},
      {"Alt-r with the letter just inside the delay", {{"\x1b", 0}, {"r", 24}}, {-19}},
      {"Alt-C (capital)",
       {{"\x1b"
         "C",
         0}},
       {-46}},
      {"Esc then a key of its own", {{"\x1b\x1b[A", 0}}, {27, -72}},
      {"Esc Esc", {{"\x1b\x1b", 0}}, {27, 27}},
      {"Esc Esc letter is Esc then Alt-letter",
       {{"\x1b\x1b"
         "c",
         0}},
       {27, -46}},
      {"unknown CSI sequence is dropped", {{"\x1b[1;7Dx", 0}}, {'x'}},
      {"unknown SS3 sequence is dropped", {{"\x1bOMy", 0}}, {'y'}},
      {"a sequence split over two reads", {{"\x1b[2", 0}, {"1~", 3}}, {-68}},
      {"a sequence cut short is dropped once the delay is over", {{"\x1b[2", 0}, {"z", 60}}, {'z'}},
      {"SGR mouse report, then a key", {{"\x1b[<0;5;9Mz", 0}}, {kMouseMarker, 'z'}},
      {"mouse report right after Esc", {{"\x1b\x1b[<0;5;9M", 0}}, {27, kMouseMarker}},
      {"keys and characters in order", {{"\x1b[21~a\r\x7f\x1b[Z", 0}}, {-68, 'a', 13, 8, -15}},
      {"Alt with a character DOS has no code for", {{"\x1b;b", 0}}, {'b'}},
      {"UTF-8 character split over two reads", {{"\xc3", 0}, {"\xbc", 2}}, {129}},
      {"eight-bit Alt-c and Alt-R beside the Esc-prefixed forms",
       {{"\xc3\xa3\x1b"
         "c\xc3\x92\x1bR",
         0}},
       {-46, -46, -19, -19}},
      {"eight-bit Alt-c split over two reads", {{"\xc3", 0}, {"\xa3", 3}}, {-46}},
      {"a character with the high bit set and no Alt key is itself",
       {{"\xc2\xa3\xc3\x9f", 0}},
       {156, 225}},
      {"malformed UTF-8 is dropped", {{"\xc3(", 0}}, {'('}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeAll(c.arrivals, kSomeKeys), c.keys) << c.name;
  }
}

// The Esc delay on the decoder's clock: nothing at 24 ms, Esc at 25 ms, and how long a caller
// may wait before asking again.
TEST(KeyDecoderTest, EscCountsOnceItsDelayIsOver) {
  struct Case {
    std::int64_t asked_at_ms;
    int key;         // 0: nothing yet
    int ms_to_wait;  // what MsUntilDue says before the read
  };
  const Case cases[] = {{0, 0, 25}, {10, 0, 15}, {24, 0, 1}, {25, 27, 0}, {90, 27, 0}};
  for (const Case& c : cases) {
    KeyDecoder decoder(kSomeKeys, true);
    decoder.Feed("\x1b", 0);
    EXPECT_EQ(decoder.MsUntilDue(c.asked_at_ms), c.ms_to_wait) << "at " << c.asked_at_ms;
    const KeyDecoder::Result r = decoder.Next(c.asked_at_ms);
    EXPECT_EQ(r.kind == KeyDecoder::Result::Kind::kKey ? r.key : 0, c.key)
        << "at " << c.asked_at_ms;
  }
  KeyDecoder decoder(kSomeKeys, true);
  EXPECT_EQ(decoder.MsUntilDue(0), -1);
  decoder.Feed("a", 0);
  EXPECT_EQ(decoder.MsUntilDue(0), 0);
  // The delay runs from the Esc's own arrival, not from the bytes before it.
  decoder.Feed("\x1b", 100);
  EXPECT_EQ(decoder.Next(100).key, 'a');
  EXPECT_EQ(decoder.Next(124).kind, KeyDecoder::Result::Kind::kNothing);
  EXPECT_EQ(decoder.Next(125).key, 27);
}

std::string X10(int code, int col, int row) {
  return std::string("\x1b[M") + static_cast<char>(32 + code) + static_cast<char>(32 + col) +
         static_cast<char>(32 + row);
}

// Each report as it came, however many arrive together (the terminal library's own decoder
// merges a double click into one event and loses a press that motion follows at once).
TEST(KeyDecoderTest, MouseReportsAreDecodedOneByOne) {
  using R = KeyDecoder::MouseReport;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<R> reports;
    std::vector<int> keys;  // what else came out, in order
  };
  const Case cases[] = {
      {"SGR press and release",
       "\x1b[<0;36;8M\x1b[<0;36;8m",
       {{0, 36, 8, false}, {0, 36, 8, true}},
       {}},
      {"SGR double click in one read",
       "\x1b[<0;36;8M\x1b[<0;36;8m\x1b[<0;36;8M\x1b[<0;36;8m",
       {{0, 36, 8, false}, {0, 36, 8, true}, {0, 36, 8, false}, {0, 36, 8, true}},
       {}},
      {"SGR press, drag and release in one read",
       "\x1b[<0;48;7M\x1b[<32;48;11M\x1b[<32;48;15M\x1b[<0;48;15m",
       {{0, 48, 7, false}, {32, 48, 11, false}, {32, 48, 15, false}, {0, 48, 15, true}},
       {}},
      {"SGR right button beyond column 223", "\x1b[<2;300;10M", {{2, 300, 10, false}}, {}},
      {"X10 press, drag, release",
       X10(0, 36, 8) + X10(32, 36, 9) + X10(3, 36, 9),
       {{0, 36, 8, false}, {32, 36, 9, false}, {3, 36, 9, false}},
       {}},
      {"keys around a report", "a" + X10(2, 1, 1) + "b", {{2, 1, 1, false}}, {'a', 'b'}},
      {"malformed SGR report is dropped", "\x1b[<0;5xz", {}, {'z'}},
      {"SGR report with too many fields is dropped", "\x1b[<0;5;6;7Mz", {}, {'z'}},
      {"X10 report cut short gives nothing", "\x1b[M ", {}, {}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder(kSomeKeys, true);
    decoder.Feed(c.bytes, 0);
    std::vector<R> reports;
    std::vector<int> keys;
    for (std::int64_t now : {0, 1000}) {
      for (KeyDecoder::Result r = decoder.Next(now); r.kind != KeyDecoder::Result::Kind::kNothing;
           r = decoder.Next(now)) {
        if (r.kind == KeyDecoder::Result::Kind::kMouse) {
          reports.push_back(r.mouse);
        } else {
          keys.push_back(r.key);
        }
      }
    }
    ASSERT_EQ(reports.size(), c.reports.size()) << c.name;
    for (std::size_t i = 0; i < reports.size(); ++i) {
      EXPECT_EQ(reports[i].code, c.reports[i].code) << c.name << " " << i;
      EXPECT_EQ(reports[i].col, c.reports[i].col) << c.name << " " << i;
      EXPECT_EQ(reports[i].row, c.reports[i].row) << c.name << " " << i;
      EXPECT_EQ(reports[i].release, c.reports[i].release) << c.name << " " << i;
    }
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

// The characters (and control keys) among decoded keys: what an editor would take in.
std::vector<int> Characters(const std::vector<int>& keys) {
  std::vector<int> out;
  for (int k : keys) {
    if (k > 0) {
      out.push_back(k);
    }
  }
  return out;
}

// A character typed or pasted is never a control key: the glyph that the code page draws for a
// control code (the arrow of Esc, the note of Enter, the house of DEL) is no key at all, while
// the control codes themselves stay keys. (The pilcrow of 20, U+00B6, is also what a terminal
// sends for Alt-6, and counts as that.)
TEST(KeyDecoderTest, GlyphsOfControlCodesAreNoKeys) {
  std::vector<int> codes;
  for (int code = 1; code < 32; ++code) {
    codes.push_back(code);
  }
  codes.push_back(127);
  for (int code : codes) {
    const std::string glyph(Cp437ToUtf8(static_cast<std::uint8_t>(code)));
    EXPECT_EQ(CharKeyCode(Cp437ToUnicode(static_cast<std::uint8_t>(code))), 0) << code;
    // Typed alone, pasted between letters, and right after Esc (Alt with it).
    EXPECT_EQ(Characters(DecodeAll({{glyph, 0}}, kSomeKeys)), std::vector<int>{}) << code;
    EXPECT_EQ(Characters(DecodeAll({{"a" + glyph + "b", 0}}, kSomeKeys)),
              (std::vector<int>{'a', 'b'}))
        << code;
    EXPECT_EQ(DecodeAll({{"\x1b" + glyph, 0}}, kSomeKeys), std::vector<int>{}) << code;
  }
  // The control codes as the keyboard sends them.
  EXPECT_EQ(DecodeAll({{"\r\t\x08\x7f\x01", 0}, {"\x1b", 10}}, kSomeKeys),
            (std::vector<int>{13, 9, 8, 8, 1, 27}));
}

TEST(MouseButtonsAfterTest, PressReleaseMotionAndWheel) {
  using R = KeyDecoder::MouseReport;
  struct Case {
    const char* name;
    int before;
    R report;
    int after;
  };
  const Case cases[] = {
      {"left press", 0, {0, 1, 1, false}, 1},
      {"right press while left is down", 1, {2, 1, 1, false}, 3},
      {"middle press", 0, {1, 1, 1, false}, 4},
      {"SGR release of the right only", 3, {2, 1, 1, true}, 1},
      {"X10 release lets go of all", 3, {3, 1, 1, false}, 0},
      {"drag keeps the buttons", 1, {32, 5, 5, false}, 1},
      {"motion with none down", 1, {35, 5, 5, false}, 0},
      {"wheel is no button", 0, {64, 5, 5, false}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MouseButtonsAfter(c.before, c.report), c.after) << c.name;
  }
  EXPECT_TRUE(IsWheelReport({65, 1, 1, false}));
  EXPECT_FALSE(IsWheelReport({32, 1, 1, false}));
}

TEST(KeyDecoderTest, ClearDropsWhatIsHeld) {
  KeyDecoder decoder(kSomeKeys, true);
  decoder.Feed("\x1b\x1b[B", 0);
  EXPECT_EQ(decoder.Next(0).key, 27);
  decoder.Clear();
  EXPECT_EQ(decoder.Next(1000).kind, KeyDecoder::Result::Kind::kNothing);
  EXPECT_EQ(decoder.MsUntilDue(1000), -1);
}

}  // namespace
}  // namespace tova
