#include "dos/dos_keyboard.h"
#include "dos/xtest_keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tova {
namespace {

// "ss cc ff": scan code, character and shift flags, as the fake DOS program records them.
std::string Describe(const DosKey& key) {
  // Three two-digit hex fields with two spaces take 8 characters plus the NUL; a wider value would
  // be cut off by snprintf, not overrun the buffer.
  char text[16];
  std::snprintf(text, sizeof text, "%02X %02X %02X", key.Scan(), key.Char(), key.shift);
  return text;
}

// The keys the bytes give (mouse reports left out), described; a stop key as "stop", a
// Ctrl-Break as "break" and a pasted key with a "p" after it.
std::vector<std::string> Decode(const std::string& bytes) {
  DosKeyDecoder decoder;
  std::vector<DosKey> keys = decoder.Feed(bytes);
  for (const DosKey& key : decoder.Flush()) {
    keys.push_back(key);
  }
  std::vector<std::string> out;
  for (const DosKey& key : keys) {
    if (key.kind == DosKey::Kind::kStop) {
      out.push_back("stop");
    } else if (key.kind == DosKey::Kind::kBreak) {
      out.push_back("break");
    } else if (key.kind == DosKey::Kind::kKey) {
      out.push_back(Describe(key) + (key.pasted ? "p" : ""));
    }
  }
  return out;
}

TEST(DosKeyDecoderTest, EachKeyGroupGivesThePcKeyboardsWordAndShiftFlags) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string key;
  };
  const Case cases[] = {
      {"letter", "x", "2D 78 00"},
      {"capital", "X", "2D 58 02"},
      {"digit", "7", "08 37 00"},
      {"shifted digit", "&", "08 26 02"},
      {"punctuation", ";", "27 3B 00"},
      {"backslash", "\\", "2B 5C 00"},
      {"space", " ", "39 20 00"},
      {"Enter", "\r", "1C 0D 00"},
      {"Esc alone", "\x1b", "01 1B 00"},
      {"Tab", "\t", "0F 09 00"},
      {"Shift-Tab", "\x1b[Z", "0F 00 02"},
      {"Backspace (DEL)", "\x7f", "0E 08 00"},
      {"Backspace (BS)", "\x08", "0E 08 00"},
      {"Up, normal mode", "\x1b[A", "48 E0 00"},
      {"Up, keypad mode", "\x1bOA", "48 E0 00"},
      {"Shift-Up", "\x1b[1;2A", "48 E0 02"},
      {"Ctrl-Left", "\x1b[1;5D", "73 E0 04"},
      {"Alt-Right", "\x1b[1;3C", "9D 00 08"},
      {"Shift-Ctrl-Right", "\x1b[1;6C", "74 E0 06"},
      {"Home", "\x1b[1~", "47 E0 00"},
      {"Home, xterm", "\x1b[H", "47 E0 00"},
      {"End, rxvt", "\x1b[8~", "4F E0 00"},
      {"Shift-End", "\x1b[1;2F", "4F E0 02"},
      {"Ctrl-Home", "\x1b[1;5H", "77 E0 04"},
      {"PgUp", "\x1b[5~", "49 E0 00"},
      {"Ctrl-PgDn", "\x1b[6;5~", "76 E0 04"},
      {"Ins", "\x1b[2~", "52 E0 00"},
      {"Shift-Ins", "\x1b[2;2~", "52 E0 02"},
      {"Del", "\x1b[3~", "53 E0 00"},
      {"Ctrl-Del", "\x1b[3;5~", "93 E0 04"},
      {"F1", "\x1bOP", "3B 00 00"},
      {"F1, Linux console", "\x1b[[A", "3B 00 00"},
      {"F5, Linux console", "\x1b[[E", "3F 00 00"},
      {"F5", "\x1b[15~", "3F 00 00"},
      {"F10", "\x1b[21~", "44 00 00"},
      {"F11", "\x1b[23~", "85 00 00"},
      {"F12", "\x1b[24~", "86 00 00"},
      {"Shift-F1", "\x1b[1;2P", "54 00 02"},
      {"Ctrl-F2", "\x1b[1;5Q", "5F 00 04"},
      {"Alt-F4", "\x1b[1;3S", "6B 00 08"},
      {"Shift-F5", "\x1b[15;2~", "58 00 02"},
      {"Ctrl-F10", "\x1b[21;5~", "67 00 04"},
      {"Alt-F11", "\x1b[23;3~", "8B 00 08"},
      {"Shift-F12", "\x1b[24;2~", "88 00 02"},
      {"Ctrl-F12", "\x1b[24;5~", "8A 00 04"},
      {"Ctrl-A", "\x01", "1E 01 04"},
      {"Ctrl-Z", "\x1a", "2C 1A 04"},
      {"Alt-F",
       "\x1b"
       "f",
       "21 00 08"},
      {"Alt-Shift-F",
       "\x1b"
       "F",
       "21 00 0A"},
      {"Alt-1",
       "\x1b"
       "1",
       "78 00 08"},
      {"Alt-0",
       "\x1b"
       "0",
       "81 00 08"},
      {"keypad Enter", "\x1bOM", "E0 0D 00"},
      {"keypad 5 in application mode", "\x1bOu", "4C 35 00"},
      {"CP437 character", "\xc3\xa9", "00 82 00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), std::vector<std::string>{c.key}) << c.what;
  }
}

TEST(DosKeyDecoderTest, StopAndBreakKeysAreTheirOwnKinds) {
  DosKeyDecoder decoder;
  // The literal is split because a hex escape takes every hex digit after it: "\x1db" would be
  // read as one escape, not as 1D followed by 'b'.
  const std::vector<DosKey> keys = decoder.Feed(
      "a\x1d"
      "b\x1c");
  ASSERT_EQ(keys.size(), 4u);
  // The word holds the scan code in its high byte and the character in its low byte: 1E and 61 for
  // 'a'.
  EXPECT_EQ(keys[0].word, 0x1E61);
  EXPECT_EQ(keys[1].kind, DosKey::Kind::kStop);
  EXPECT_EQ(keys[2].word, 0x3062);
  EXPECT_EQ(keys[3].kind, DosKey::Kind::kBreak);
  EXPECT_EQ(keys[3].shift, kDosCtrl);
}

TEST(DosKeyDecoderTest, SequencesSplitAcrossReadsAndNoiseBetweenKeys) {
  DosKeyDecoder decoder;
  // A sequence in pieces waits for its rest; a lone Esc waits for the flush.
  EXPECT_TRUE(decoder.Feed("\x1b[1;").empty());
  EXPECT_TRUE(decoder.Pending());
  std::vector<DosKey> keys = decoder.Feed("2A");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(Describe(keys[0]), "48 E0 02");
  EXPECT_TRUE(decoder.Feed("\x1b").empty());
  keys = decoder.Flush();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(Describe(keys[0]), "01 1B 00");
  // Mouse reports (SGR and X10), a focus report and an unknown sequence give no key, and the
  // keys around them still come through.
  EXPECT_EQ(Decode("a\x1b[<0;10;5Mb\x1b[M !!c\x1b[Id\x1b[99~e"),
            (std::vector<std::string>{"1E 61 00", "30 62 00", "2E 63 00", "20 64 00", "12 65 00"}));
  // A UTF-8 character in two reads.
  EXPECT_TRUE(decoder.Feed("\xc3").empty());
  keys = decoder.Feed("\xa9");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].Char(), 0x82);
  // Esc twice is Esc and then whatever follows the second; Esc twice alone is Alt-Esc.
  EXPECT_EQ(Decode("\x1b\x1b[A"), (std::vector<std::string>{"01 1B 00", "48 E0 00"}));
  EXPECT_EQ(Decode("\x1b\x1b"), (std::vector<std::string>{"01 00 08"}));
}

TEST(DosKeyDecoderTest, APasteIsTextWhateverItHolds) {
  // Its characters are pasted keys, each line end one Enter; the stop key, Ctrl-Break, Esc
  // and other control characters in it are nothing; after it the keys are keys again.
  EXPECT_EQ(Decode("\x1b[200~aB\r\nc\n\r\td\x1d\x1c\x07 \x1b"
                   "e\x1b[201~\x1c\x1d"),
            (std::vector<std::string>{"1E 61 00p", "30 42 02p", "1C 0D 00p", "2E 63 00p",
                                      "1C 0D 00p", "1C 0D 00p", "0F 09 00p", "20 64 00p",
                                      "39 20 00p", "break", "stop"}));
}

TEST(DosKeyDecoderTest, MouseReportsComeThroughAsTheTerminalSentThem) {
  DosKeyDecoder decoder;
  const std::vector<DosKey> events = decoder.Feed("a\x1b[<2;10;5Mb\x1b[<34;11;6m");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1].kind, DosKey::Kind::kMouse);
  EXPECT_EQ(events[1].mouse.Button(), 2);
  EXPECT_EQ(events[1].mouse.col, 10);
  EXPECT_EQ(events[1].mouse.row, 5);
  EXPECT_TRUE(events[1].mouse.Pressed());
  EXPECT_EQ(events[3].kind, DosKey::Kind::kMouse);
  EXPECT_TRUE(events[3].mouse.Motion());
}

// The Esc delay on the caller's clock: a lone Esc is nothing at 24 ms and the Esc key at 25 ms;
// a letter within the delay makes it Alt with the letter.
TEST(DosKeyDecoderTest, EscCountsOnceItsDelayIsOverOnTheCallersClock) {
  DosKeyDecoder decoder;
  EXPECT_EQ(decoder.MsUntilDue(0), -1);
  EXPECT_TRUE(decoder.Feed("\x1b", 100).empty());
  EXPECT_EQ(decoder.MsUntilDue(110), 15);
  EXPECT_TRUE(decoder.Due(124).empty());
  std::vector<DosKey> keys = decoder.Due(125);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(Describe(keys[0]), "01 1B 00");
  EXPECT_FALSE(decoder.Pending());

  EXPECT_TRUE(decoder.Feed("\x1b", 200).empty());
  keys = decoder.Feed("f", 224);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(Describe(keys[0]), "21 00 08");
}

// The keypad's keys through the X server would hang on DOSBox's own Num Lock: they have no
// keysym, so that they go into the BIOS's buffer as they are.
TEST(XTestKeysymTest, TheKeypadsCharactersHaveNone) {
  for (const char* bytes : {"\x1bOr", "\x1bOp", "\x1bOn", "\x1bOo", "\x1bOj", "\x1bOm"}) {
    DosKeyDecoder decoder;
    const std::vector<DosKey> keys = decoder.Feed(bytes);
    ASSERT_EQ(keys.size(), 1u) << bytes;
    EXPECT_EQ(KeysymOf(keys[0]), 0u) << bytes;
  }
}

TEST(XTestKeysymTest, EveryKeyOfTheTableHasTheKeyThatGivesIt) {
  // Through the decoder, so that each key is the one a terminal's bytes give: the keysym of the
  // key pressed, whatever Shift, Ctrl and Alt do to the code.
  struct Case {
    std::string bytes;
    unsigned long keysym;
  };
  // Shifted and unshifted forms share a keysym: "~" expects '`', and Shift-Tab the same 0xFF09 as
  // Tab. The two Enter keys carry the same character, 0D, yet expect different keysyms, 0xFF0D and
  // 0xFF8D, so the scan code has to tell them apart.
  const Case cases[] = {
      {"\x1b", 0xFF1B},
      {"1", '1'},
      {"=", '='},
      {"\x7f", 0xFF08},
      {"\t", 0xFF09},
      {"\x1b[Z", 0xFF09},
      {"Q", 'q'},
      {"]", ']'},
      {"\r", 0xFF0D},
      {"\x01", 'a'},
      {"'", '\''},
      {"~", '`'},
      {"|", '\\'},
      {"Z", 'z'},
      {"?", '/'},
      {" ", ' '},
      {"\x1bOP", 0xFFBE},
      {"\x1b[21;5~", 0xFFC7},
      {"\x1b[23;2~", 0xFFC8},
      {"\x1b[24;3~", 0xFFC9},
      {"\x1b[1;5A", 0xFF52},
      {"\x1b[1;3B", 0xFF54},
      {"\x1b[5;5~", 0xFF55},
      {"\x1b[3;3~", 0xFFFF},
      {"\x1b"
       "0",
       '0'},
      {"\x1b"
       "=",
       '='},
      {"\x1bOM", 0xFF8D},
  };
  for (const Case& c : cases) {
    DosKeyDecoder decoder;
    std::vector<DosKey> keys = decoder.Feed(c.bytes);
    const std::vector<DosKey> flushed = decoder.Flush();
    // Flushed keys go after the fed ones to keep typing order; for the lone Esc row this is where
    // the key comes from.
    keys.insert(keys.end(), flushed.begin(), flushed.end());
    // Guards the index below; a failure here leaves the test, so later rows are not run, whereas a
    // wrong keysym lets the loop go on.
    ASSERT_EQ(keys.size(), 1u) << c.bytes;
    EXPECT_EQ(KeysymOf(keys[0]), c.keysym) << c.bytes;
  }
  // A character typed that no key gives: none.
  EXPECT_EQ(KeysymOf(DosKeyOfChar(U'\u00e9')), 0u);
}

}  // namespace
}  // namespace tova
