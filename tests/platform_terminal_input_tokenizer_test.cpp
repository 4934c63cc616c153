/*
 * Checks how TerminalInputTokenizer cuts terminal input into tokens: characters, Esc forms,
 * control sequences, mouse reports, size answers, paste markers and dropped bytes. Feed takes
 * bytes with their arrival time, Next gives a token or nothing, and MsUntilDue tells how long an
 * unfinished one is still held. Time comes in as plain numbers, so no test sleeps. The table tests
 * go through Units, which drains the tokenizer before and after the delay; the Esc test calls it
 * directly with chosen times.
 */
#include "platform/console/terminal_input_tokenizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tova {
namespace {

using Kind = InputToken::Kind;

// Every unit of `bytes` fed at once, read as they come and once every delay is over.
std::vector<InputToken> Units(const std::string& bytes, bool utf8 = true) {
  // The described key ends in '$', which in a CSI sequence is an intermediate byte. Only the table
  // entry makes ESC [ 7 $ whole; by the general form a following x would be its final byte.
  TerminalInputTokenizer tokenizer({{"\x1b[7$", TermKey::kHome}}, utf8);
  tokenizer.Feed(bytes, 0);
  std::vector<InputToken> out;
  // At 0 only tokens already complete come out; at 1000 the delay of whatever is still held, such
  // as a last Esc, is over.
  for (const std::int64_t now : {std::int64_t{0}, std::int64_t{1000}}) {
    while (const std::optional<InputToken> t = tokenizer.Next(now)) {
      out.push_back(*t);
    }
  }
  return out;
}

TEST(TerminalInputTokenizerTest, EachFormIsFramedWholeAndNothingIsLostOrAdded) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Kind> kinds;
  };
  // Where a sequence breaks off, the offending byte is not swallowed: ESC [ 1 is dropped and 0x01
  // is read as a character. The longest input has 2 + 70 + 1 = 73 bytes; 9 come out as characters,
  // so 64 were dropped as one token.
  const Case cases[] = {
      {"characters",
       "a\xc3\xa9\xe2\x86\x90",
       {Kind::kCharacter, Kind::kCharacter, Kind::kCharacter}},
      {"Esc alone", "\x1b", {Kind::kEsc}},
      {"Esc twice", "\x1b\x1b", {Kind::kEscEsc}},
      {"Esc before a sequence", "\x1b\x1b[A", {Kind::kEsc, Kind::kControlSequence}},
      {"Esc three times", "\x1b\x1b\x1b", {Kind::kEsc, Kind::kEscEsc}},
      {"Alt with a character",
       "\x1b"
       "x\x1b\xc3\xa9",
       {Kind::kAltCharacter, Kind::kAltCharacter}},
      {"SS3", "\x1bOP\x1bO2P", {Kind::kSs3, Kind::kSs3}},
      {"CSI with parameters and an intermediate",
       "\x1b[1;5A\x1b[2 q",
       {Kind::kControlSequence, Kind::kControlSequence}},
      {"Linux console F1", "\x1b[[A", {Kind::kLinuxFunctionKey}},
      {"a described key without a final byte, then a letter",
       "\x1b[7$x",
       {Kind::kControlSequence, Kind::kCharacter}},
      {"X10 and SGR mouse reports", "\x1b[M !!\x1b[<0;5;9m", {Kind::kMouse, Kind::kMouse}},
      {"size answer", "\x1b[8;25;80t", {Kind::kWindowSize}},
      {"paste markers",
       "\x1b[200~a\x1b[201~",
       {Kind::kPasteStart, Kind::kCharacter, Kind::kPasteEnd}},
      {"overlong, surrogate and stray bytes",
       "\xc0\x80\xed\xa0\x80\x80",
       {Kind::kDropped, Kind::kDropped, Kind::kDropped, Kind::kDropped, Kind::kDropped,
        Kind::kDropped}},
      {"a control byte inside a sequence", "\x1b[1\x01", {Kind::kDropped, Kind::kCharacter}},
      {"a sequence cut short", "\x1b[1;", {Kind::kDropped}},
      {"SGR report with a fourth field", "\x1b[<0;5;6;7M", {Kind::kDropped}},
      {"a sequence longer than any terminal sends",
       "\x1b[" + std::string(70, '1') + "A",
       {Kind::kDropped, Kind::kCharacter, Kind::kCharacter, Kind::kCharacter, Kind::kCharacter,
        Kind::kCharacter, Kind::kCharacter, Kind::kCharacter, Kind::kCharacter, Kind::kCharacter}},
  };
  for (const Case& c : cases) {
    const std::vector<InputToken> units = Units(c.bytes);
    std::vector<Kind> kinds;
    // Dropped tokens carry their bytes too, so joining the tokens must give back the input
    // exactly.
    std::string joined;
    for (const InputToken& t : units) {
      kinds.push_back(t.kind);
      joined += t.bytes;
    }
    EXPECT_EQ(kinds, c.kinds) << c.name;
    EXPECT_EQ(joined, c.bytes) << c.name;
  }
}

TEST(TerminalInputTokenizerTest, PartsOfUnitsAreThereForTheirReaders) {
  const std::vector<InputToken> units = Units(
      "\x1b[1;5A\x1b[2 q\x1bO2P\x1b"
      "\xc3\xa9\xe2\x86\x90");
  ASSERT_EQ(units.size(), 5u);
  EXPECT_EQ(units[0].parameters, "1;5");
  EXPECT_EQ(units[0].final_byte, 'A');
  EXPECT_EQ(units[0].Numbers(), (std::vector<int>{1, 5}));
  EXPECT_EQ(units[1].parameters, "2");
  EXPECT_EQ(units[1].intermediates, " ");
  EXPECT_EQ(units[1].final_byte, 'q');
  EXPECT_EQ(units[2].Numbers(), std::vector<int>{2});
  EXPECT_EQ(units[3].character, U'\u00e9');
  EXPECT_EQ(units[4].character, U'\u2190');

  const std::vector<InputToken> size = Units("\x1b[8;30;100t");
  ASSERT_EQ(size.size(), 1u);
  EXPECT_EQ(size[0].rows, 30);
  EXPECT_EQ(size[0].cols, 100);

  // Without UTF-8 each byte is its Latin-1 character.
  const std::vector<InputToken> latin1 = Units("\xe9\x1b\xe9", false);
  ASSERT_EQ(latin1.size(), 2u);
  EXPECT_EQ(latin1[0].kind, Kind::kCharacter);
  EXPECT_EQ(latin1[0].character, U'\u00e9');
  EXPECT_EQ(latin1[1].kind, Kind::kAltCharacter);
  EXPECT_EQ(latin1[1].character, U'\u00e9');
}

TEST(TerminalInputTokenizerTest, MouseReportsSayButtonPlaceAndWhatHappened) {
  struct Case {
    const char* name;
    std::string bytes;
    int button, col, row;
    // Of pressed, released, motion and wheel just one is true in each case: a drag or wheel step
    // is not also a press.
    bool pressed, released, motion, wheel, shift, meta, ctrl;
  };
  // SGR adds flags to the button: 77 = 64 (wheel) + 8 (Meta) + 4 (Shift) + 1, and 48 = 32 (motion)
  // + 16 (Ctrl) + 0; a final m means release. X10 sends each value plus 32, so '!' (33) is button
  // 1 and "$%" (36, 37) is column 4, row 5. Its button value 3 ('#') is a release that does not
  // name the button.
  const Case cases[] = {
      {"SGR left press", "\x1b[<0;36;8M", 0, 36, 8, true, false, false, false, false, false, false},
      {"SGR right release beyond column 223", "\x1b[<2;300;10m", 2, 300, 10, false, true, false,
       false, false, false, false},
      {"SGR drag with Ctrl", "\x1b[<48;5;6M", 0, 5, 6, false, false, true, false, false, false,
       true},
      {"SGR wheel down with Shift and Meta", "\x1b[<77;1;2M", 1, 1, 2, false, false, false, true,
       true, true, false},
      {"X10 middle press", "\x1b[M!$%", 1, 4, 5, true, false, false, false, false, false, false},
      {"X10 release", "\x1b[M#$%", 3, 4, 5, false, true, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    const std::vector<InputToken> units = Units(c.bytes);
    ASSERT_EQ(units.size(), 1u) << c.name;
    ASSERT_EQ(units[0].kind, Kind::kMouse) << c.name;
    const TerminalMouseReport& m = units[0].mouse;
    EXPECT_EQ(m.Button(), c.button) << c.name;
    EXPECT_EQ(m.col, c.col) << c.name;
    EXPECT_EQ(m.row, c.row) << c.name;
    EXPECT_EQ(m.Pressed(), c.pressed) << c.name;
    EXPECT_EQ(m.Released(), c.released) << c.name;
    EXPECT_EQ(m.Motion(), c.motion) << c.name;
    EXPECT_EQ(m.Wheel(), c.wheel) << c.name;
    EXPECT_EQ(m.Shift(), c.shift) << c.name;
    EXPECT_EQ(m.Meta(), c.meta) << c.name;
    EXPECT_EQ(m.Ctrl(), c.ctrl) << c.name;
  }
}

// Esc alone and Esc as a prefix, on the caller's clock: what follows within the delay belongs
// to it, nothing at 24 ms, the Esc at 25 ms, and the delay runs from the Esc's own arrival.
TEST(TerminalInputTokenizerTest, EscCountsAloneOnceItsDelayIsOver) {
  struct Case {
    std::int64_t asked_at_ms;
    bool esc;
    int ms_to_wait;
  };
  for (const Case& c :
       {Case{0, false, 25}, Case{24, false, 1}, Case{25, true, 0}, Case{90, true, 0}}) {
    // A new tokenizer for each case, since Next takes the Esc out once it is due.
    TerminalInputTokenizer tokenizer;
    tokenizer.Feed("\x1b", 0);
    EXPECT_EQ(tokenizer.MsUntilDue(c.asked_at_ms), c.ms_to_wait) << c.asked_at_ms;
    const std::optional<InputToken> t = tokenizer.Next(c.asked_at_ms);
    EXPECT_EQ(t.has_value() && t->kind == Kind::kEsc, c.esc) << c.asked_at_ms;
    EXPECT_EQ(t.has_value(), c.esc) << c.asked_at_ms;
  }

  TerminalInputTokenizer tokenizer;
  // -1 means that nothing is held and no delay is running.
  EXPECT_EQ(tokenizer.MsUntilDue(0), -1);
  // A sequence in pieces: its delay runs from its first byte.
  tokenizer.Feed("\x1b", 0);
  // The second piece does not restart the delay: at 25 ms the unfinished ESC [ is dropped, and the
  // A that comes at 26 ms is a plain character.
  tokenizer.Feed("[", 24);
  EXPECT_FALSE(tokenizer.Next(24).has_value());
  EXPECT_EQ(tokenizer.Next(25)->kind, Kind::kDropped);
  tokenizer.Feed("A", 26);
  EXPECT_EQ(tokenizer.Next(26)->kind, Kind::kCharacter);

  tokenizer.Feed("a", 100);
  tokenizer.Feed("\x1b", 110);
  EXPECT_EQ(tokenizer.Next(110)->kind, Kind::kCharacter);
  EXPECT_FALSE(tokenizer.Next(134).has_value());
  EXPECT_EQ(tokenizer.Next(135)->kind, Kind::kEsc);

  // Two Escs are held as well, because a sequence may still follow; then the first would be an Esc
  // of its own, as in the table of forms above.
  tokenizer.Feed("\x1b\x1b", 200);
  EXPECT_FALSE(tokenizer.Next(224).has_value());
  EXPECT_EQ(tokenizer.Next(225)->kind, Kind::kEscEsc);

  tokenizer.Feed("\x1b[", 300);
  tokenizer.Clear();
  EXPECT_FALSE(tokenizer.Holding());
  EXPECT_EQ(tokenizer.MsUntilDue(1000), -1);
}

}  // namespace
}  // namespace tova
