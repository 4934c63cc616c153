#include "platform/terminal/key_translation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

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

// Units as a terminal library hands them out; a gap stands for a pause longer than any read
// with timeout 0 waits.
struct Feed {
  std::vector<std::optional<TermInput>> units;
  size_t next = 0;
  std::optional<TermInput> Read(int timeout_ms) {
    if (next >= units.size()) {
      return std::nullopt;
    }
    std::optional<TermInput> unit = units[next];
    if (!unit && timeout_ms == 0) {
      return std::nullopt;  // a pause: nothing waits yet
    }
    ++next;
    if (!unit) {
      return Read(timeout_ms);  // waited through the pause
    }
    return unit;
  }
};

const std::optional<TermInput> kPause = std::nullopt;
std::optional<TermInput> C(char32_t c) {
  return TermInput::Char(c);
}
std::optional<TermInput> K(TermKey k) {
  return TermInput::Key(k);
}

constexpr int kMouseMarker = 5000;

// Every key (or "other" as 1000 + its code, a mouse report as kMouseMarker) decoded until the
// feed runs dry.
std::vector<int> DecodeAll(std::vector<std::optional<TermInput>> units) {
  Feed feed{std::move(units)};
  KeyDecoder decoder;
  std::vector<int> out;
  auto read = [&](int timeout_ms) { return feed.Read(timeout_ms); };
  for (int guard = 0; guard < 100; ++guard) {
    if (feed.next >= feed.units.size()) {
      // Drain what the decoder holds back.
      KeyDecoder::Result r = decoder.Read(read, 0);
      if (r.kind == KeyDecoder::Result::Kind::kNothing) {
        break;
      }
      out.push_back(r.kind == KeyDecoder::Result::Kind::kKey     ? r.key
                    : r.kind == KeyDecoder::Result::Kind::kMouse ? kMouseMarker
                                                                 : 1000 + r.other);
      continue;
    }
    KeyDecoder::Result r = decoder.Read(read, -1);
    if (r.kind == KeyDecoder::Result::Kind::kKey) {
      out.push_back(r.key);
    } else if (r.kind == KeyDecoder::Result::Kind::kOther) {
      out.push_back(1000 + r.other);
    } else if (r.kind == KeyDecoder::Result::Kind::kMouse) {
      out.push_back(kMouseMarker);
    }
  }
  return out;
}

TEST(KeyDecoderTest, EscAloneAltLetterAndSequences) {
  struct Case {
    const char* name;
    std::vector<std::optional<TermInput>> units;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"lone Esc", {C(27)}, {27}},
      {"Esc, pause, letter", {C(27), kPause, C('r')}, {27, 'r'}},
      {"Alt-r arrives as Esc r at once", {C(27), C('r')}, {-19}},
      {"Alt-C (capital)", {C(27), C('C')}, {-46}},
      {"Esc then a key of its own", {C(27), K(TermKey::kUp)}, {27, -72}},
      {"Esc Esc", {C(27), C(27)}, {27, 27}},
      {"Esc Esc letter is Esc then Alt-letter", {C(27), C(27), C('c')}, {27, -46}},
      {"unknown CSI sequence is dropped",
       {C(27), C('['), C('1'), C(';'), C('7'), C('D'), C('x')},
       {'x'}},
      {"unknown SS3 sequence is dropped", {C(27), C('O'), C('M'), C('y')}, {'y'}},
      {"SGR mouse report, then a key",
       {C(27), C('['), C('<'), C('0'), C(';'), C('5'), C(';'), C('9'), C('M'), C('z')},
       {kMouseMarker, 'z'}},
      {"mouse event right after Esc", {C(27), TermInput::Other(7)}, {27, 1007}},
      {"keys and characters in order",
       {K(TermKey::kF10), C('a'), C(13), C(127), K(TermKey::kBackTab)},
       {-68, 'a', 13, 8, -15}},
      {"Alt with a character DOS has no code for", {C(27), C(';'), C('b')}, {'b'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeAll(c.units), c.keys) << c.name;
  }
}

std::vector<std::optional<TermInput>> Units(std::u32string_view text) {
  std::vector<std::optional<TermInput>> units;
  for (char32_t c : text) {
    units.push_back(C(c));
  }
  return units;
}

std::u32string X10(int code, int col, int row) {
  return std::u32string(U"\x1b[M") + static_cast<char32_t>(32 + code) +
         static_cast<char32_t>(32 + col) + static_cast<char32_t>(32 + row);
}

// Each report as it came, however many arrive together (the terminal library's own decoder
// merges a double click into one event and loses a press that motion follows at once).
TEST(KeyDecoderTest, MouseReportsAreDecodedOneByOne) {
  using R = KeyDecoder::MouseReport;
  struct Case {
    const char* name;
    std::u32string bytes;
    std::vector<R> reports;
    std::vector<int> keys;  // what else came out, in order
  };
  const Case cases[] = {
      {"SGR press and release",
       U"\x1b[<0;36;8M\x1b[<0;36;8m",
       {{0, 36, 8, false}, {0, 36, 8, true}},
       {}},
      {"SGR double click in one read",
       U"\x1b[<0;36;8M\x1b[<0;36;8m\x1b[<0;36;8M\x1b[<0;36;8m",
       {{0, 36, 8, false}, {0, 36, 8, true}, {0, 36, 8, false}, {0, 36, 8, true}},
       {}},
      {"SGR press, drag and release in one read",
       U"\x1b[<0;48;7M\x1b[<32;48;11M\x1b[<32;48;15M\x1b[<0;48;15m",
       {{0, 48, 7, false}, {32, 48, 11, false}, {32, 48, 15, false}, {0, 48, 15, true}},
       {}},
      {"SGR right button beyond column 223", U"\x1b[<2;300;10M", {{2, 300, 10, false}}, {}},
      {"X10 press, drag, release",
       X10(0, 36, 8) + X10(32, 36, 9) + X10(3, 36, 9),
       {{0, 36, 8, false}, {32, 36, 9, false}, {3, 36, 9, false}},
       {}},
      {"keys around a report", U"a" + X10(2, 1, 1) + U"b", {{2, 1, 1, false}}, {'a', 'b'}},
      {"malformed SGR report is dropped", U"\x1b[<0;5xz", {}, {'z'}},
      {"SGR report with too many fields is dropped", U"\x1b[<0;5;6;7Mz", {}, {'z'}},
      {"X10 report cut short gives nothing", U"\x1b[M ", {}, {}},
  };
  for (const Case& c : cases) {
    Feed feed{Units(c.bytes)};
    KeyDecoder decoder;
    auto read = [&](int timeout_ms) { return feed.Read(timeout_ms); };
    std::vector<R> reports;
    std::vector<int> keys;
    for (int guard = 0; guard < 50; ++guard) {
      const KeyDecoder::Result r = decoder.Read(read, 0);
      if (r.kind == KeyDecoder::Result::Kind::kMouse) {
        reports.push_back(r.mouse);
      } else if (r.kind == KeyDecoder::Result::Kind::kKey) {
        keys.push_back(r.key);
      } else if (feed.next >= feed.units.size()) {
        break;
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

TEST(KeyDecoderTest, TimeoutWithNothingWaitingGivesNothing) {
  KeyDecoder decoder;
  int reads = 0;
  KeyDecoder::Result r = decoder.Read(
      [&](int timeout_ms) {
        ++reads;
        EXPECT_EQ(timeout_ms, 30);
        return std::optional<TermInput>();
      },
      30);
  EXPECT_EQ(r.kind, KeyDecoder::Result::Kind::kNothing);
  EXPECT_EQ(reads, 1);
}

TEST(KeyDecoderTest, ClearDropsAKeyHeldBack) {
  Feed feed{{C(27), K(TermKey::kDown)}};
  KeyDecoder decoder;
  auto read = [&](int timeout_ms) { return feed.Read(timeout_ms); };
  EXPECT_EQ(decoder.Read(read, -1).key, 27);
  decoder.Clear();
  EXPECT_EQ(decoder.Read(read, 0).kind, KeyDecoder::Result::Kind::kNothing);
}

}  // namespace
}  // namespace tova
