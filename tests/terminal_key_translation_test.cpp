#include "platform/terminal/key_translation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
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

// Every key (or "other" as 1000 + its code) decoded until the feed runs dry.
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
      out.push_back(r.kind == KeyDecoder::Result::Kind::kKey ? r.key : 1000 + r.other);
      continue;
    }
    KeyDecoder::Result r = decoder.Read(read, -1);
    if (r.kind == KeyDecoder::Result::Kind::kKey) {
      out.push_back(r.key);
    } else if (r.kind == KeyDecoder::Result::Kind::kOther) {
      out.push_back(1000 + r.other);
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
      {"raw SGR mouse report is dropped",
       {C(27), C('['), C('<'), C('0'), C(';'), C('5'), C(';'), C('9'), C('M'), C('z')},
       {'z'}},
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
