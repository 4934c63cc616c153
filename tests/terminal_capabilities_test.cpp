// What each common terminal type can do, worked out from the machine's terminfo entries, and the
// pieces the working-out rests on.
#include "platform/terminal/terminal_capabilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/terminal/key_translation.h"
#include "platform/terminal/terminfo_database.h"

namespace tova {
namespace {

// Reads the entry of `term` from the machine's terminfo database and hands it to
// WorkOutCapabilities. A failed read is recorded with EXPECT, not ASSERT, so the function still
// returns a value: the caller's own checks go on, working from whatever the description then
// holds. The failure names the terminal and the reader's error.
TerminalCapabilities CapabilitiesOf(const std::string& term, bool utf8 = true) {
  TerminalDescription description;
  std::string error;
  EXPECT_TRUE(ReadTerminalDescription(term, TerminfoEnvironment{}, description, error))
      << term << ": " << error;
  return WorkOutCapabilities(description, utf8);
}

// The key the terminal's keys make of `bytes`, 0 for none.
int KeyOf(const TerminalCapabilities& caps, const std::string& bytes) {
  KeyDecoder decoder(caps.keys, true);
  decoder.Feed(bytes, 0);
  // The bytes arrive at 0 ms and the decoder is asked at 1000, long after the Esc delay, so a held
  // Esc or an unfinished sequence is settled and not still waited for.
  const KeyDecoder::Result r = decoder.Next(1000);
  // Just the first result counts. A mouse report gives 0 just as silence does, so a check against
  // a key code fails for both.
  return r.kind == KeyDecoder::Result::Kind::kKey ? r.key : 0;
}

// The expectations hold for the entries installed on the machine, so a missing or unusual terminfo
// entry fails here as well as a wrong rule.
TEST(TerminalCapabilitiesTest, CommonTerminalTypes) {
  struct Case {
    const char* term;
    bool cursor_addressing;
    int colours;
    bool mouse;
    bool own_screen;  // an alternate screen, left on the way out
    bool keypad_mode;
    bool xterm_controls;
    bool deferred_wrap;
    bool back_colour_erase;
    bool cursor_shape;
    bool linux_cursor_shape;
  };
  const Case cases[] = {
      {"xterm-256color", true, 256, true, true, true, true, true, true, true, false},
      {"xterm", true, 8, true, true, true, true, true, true, true, false},
      {"tmux-256color", true, 256, true, true, true, false, true, false, true, false},
      {"screen-256color", true, 256, true, true, true, false, true, false, false, false},
      {"screen", true, 8, true, true, true, false, true, false, false, false},
      {"linux", true, 8, true, false, false, false, true, true, false, true},
      {"rxvt-unicode-256color", true, 256, true, true, true, false, true, true, false, false},
      {"vt220", true, 0, false, false, false, false, true, false, false, false},
      {"vt100", true, 0, false, false, true, false, true, false, false, false},
      {"dumb", false, 0, false, false, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    // Adds the terminal's name to each failure of this pass; the checks below don't print it
    // themselves.
    SCOPED_TRACE(c.term);
    const TerminalCapabilities caps = CapabilitiesOf(c.term);
    EXPECT_EQ(caps.cursor_addressing, c.cursor_addressing);
    EXPECT_EQ(caps.screen.colours, c.colours);
    EXPECT_EQ(caps.mouse, c.mouse);
    // Counted as a screen of its own only if there is a string to enter it and one to leave it:
    // entering without a way back would not do.
    EXPECT_EQ(!caps.alternate_on.empty() && !caps.alternate_off.empty(), c.own_screen);
    EXPECT_EQ(!caps.keypad_on.empty(), c.keypad_mode);
    EXPECT_EQ(caps.xterm_controls, c.xterm_controls);
    EXPECT_EQ(caps.screen.deferred_wrap, c.deferred_wrap);
    EXPECT_EQ(caps.screen.back_colour_erase, c.back_colour_erase);
    EXPECT_EQ(caps.screen.cursor_shape, c.cursor_shape);
    EXPECT_EQ(caps.screen.linux_cursor_shape, c.linux_cursor_shape);
    // The flag and the string that turns reports on must agree, so that code testing one may rely
    // on the other.
    EXPECT_EQ(caps.mouse, !caps.mouse_on.empty());
    // Whatever the description says, the keys that tmux, xterm and the console send.
    EXPECT_EQ(KeyOf(caps, "\x1b[1~"), key::kHome);
    EXPECT_EQ(KeyOf(caps, "\x1bOF"), key::kEnd);
    EXPECT_EQ(KeyOf(caps, "\x1b[1;5D"), key::kCtrlLeft);
    EXPECT_EQ(KeyOf(caps, "\x1b[21~"), key::kF10);
    EXPECT_EQ(KeyOf(caps, "\x1bOP"), key::kF1);
  }
}

TEST(TerminalCapabilitiesTest, KeysOfTheDescriptionItself) {
  // The Linux console's F1 and rxvt's Home, End and Shift-Home (which ends without a final byte).
  EXPECT_EQ(KeyOf(CapabilitiesOf("linux"), "\x1b[[A"), key::kF1);
  // Worked out once and asked three times, each time through a new decoder, so no bytes are left
  // over from the key before.
  const TerminalCapabilities rxvt = CapabilitiesOf("rxvt-unicode-256color");
  EXPECT_EQ(KeyOf(rxvt, "\x1b[7~"), key::kHome);
  EXPECT_EQ(KeyOf(rxvt, "\x1b[8~"), key::kEnd);
  // The `$` is an intermediate byte in ECMA-48, so a general CSI parser would wait for more. The
  // sequence can be told only by its entry in the key list, and Shift is dropped: it counts as
  // plain Home.
  EXPECT_EQ(KeyOf(rxvt, "\x1b[7$"), key::kHome);
  // The mouse report's introducer is no key.
  for (const KeySequence& k : CapabilitiesOf("xterm-256color").keys) {
    // SGR mouse reports begin with these bytes; taken as a key, they would cut each report off
    // before its numbers.
    EXPECT_NE(k.bytes, "\x1b[<");
  }
}

TEST(TerminalCapabilitiesTest, LineDrawingWithoutUtf8) {
  const TerminalCapabilities utf8 = CapabilitiesOf("vt220", true);
  // The table is indexed by the VT100 line-drawing letter, `q` being the horizontal line; 0 means
  // that no letter is mapped.
  EXPECT_EQ(utf8.screen.acs['q'], 0);
  EXPECT_TRUE(utf8.screen.enter_acs.empty());
  const TerminalCapabilities ascii = CapabilitiesOf("vt220", false);
  EXPECT_FALSE(ascii.screen.utf8);
  EXPECT_EQ(ascii.screen.acs['q'], 'q');
  // Selects the DEC line-drawing set as G0; the string below selects ASCII again.
  EXPECT_EQ(ascii.screen.enter_acs, "\x1b(0");
  EXPECT_EQ(ascii.screen.exit_acs, "\x1b(B");
}

// What the terminal library used to send on taking the terminal, byte for byte.
TEST(TerminalCapabilitiesTest, TakeOverBytesOfCommonTerminals) {
  struct Case {
    const char* term;
    int rows;
    std::string bytes;
  };
  const Case cases[] = {
      {"xterm-256color", 25,
       "\x1b[?1049h\x1b[22;0;0t\x1b[1;25r\x1b(B\x1b[m\x1b[4l\x1b[?7h\x1b[?1h\x1b=\x1b[?1034h"
       "\x1b[H\x1b[2J"},
      {"tmux-256color", 25,
       "\x1b(B\x1b)0\x1b[?1049h\x1b[1;25r\x1b[m\x0f\x1b[4l\x1b[?1h\x1b=\x1b[H\x1b[J"},
      {"linux", 30, "\x1b)0\x1b[1;30r\x1b[m\x0f\x1b[4l\x1b[?7h\x1b[H\x1b[J"},
      // Padding ($<2>, $<50>) is a delay, not text.
      {"vt100", 25, "\x1b(B\x1b)0\x1b[1;25r\x1b[m\x0f\x1b[?7h\x1b[?1h\x1b=\x1b[H\x1b[J"},
  };
  for (const Case& c : cases) {
    // The row count ends up in the scrolling region: 30 rows give `\x1b[1;30r`, 25 give
    // `\x1b[1;25r`. The clear comes last, after the switch to the alternate screen, so it wipes
    // that screen and not the user's.
    EXPECT_EQ(TakeOverBytes(CapabilitiesOf(c.term), c.rows), c.bytes) << c.term;
  }
}

// A description made by hand: the working-out needs no database.
TEST(TerminalCapabilitiesTest, DescriptionFixture) {
  TerminalDescription d;
  d.name = "fixture";
  // F2 has a sequence of no common terminal, so the decoder can know it only from this
  // description. The cursor string carries padding, which must be gone from the result.
  d.strings = {{"cup", "\x1b[%i%p1%d;%p2%dH"},
               {"setaf", "\x1b[3%p1%dm"},
               {"kf2", "\x1b[99~"},
               {"kmous", "\x1b[M"},
               {"civis", "\x1b[?25l$<5>"}};
  // Automatic margins without `xenl`, the flag for a wrap that waits for the next character.
  d.flags = {"am"};
  d.numbers = {{"colors", 16}};
  const TerminalCapabilities caps = WorkOutCapabilities(d, true);
  EXPECT_TRUE(caps.cursor_addressing);
  EXPECT_EQ(caps.screen.colours, 16);
  EXPECT_FALSE(caps.screen.deferred_wrap);  // wraps at once in the last column
  EXPECT_EQ(caps.screen.cursor_invisible, "\x1b[?25l");
  EXPECT_TRUE(caps.mouse);
  EXPECT_EQ(KeyOf(caps, "\x1b[99~"), key::kF2);

  // The rest of the description stays, `colors` at 16 included, so the changed results come from
  // the two missing strings alone.
  d.strings.erase("setaf");
  d.strings.erase("cup");
  const TerminalCapabilities plain = WorkOutCapabilities(d, true);
  EXPECT_EQ(plain.screen.colours, 0);  // colours without a way to set them are none
  EXPECT_FALSE(plain.cursor_addressing);
}

TEST(TerminalCapabilitiesTest, DirectColourFromTheDescriptionOrTheTerminalsWord) {
  TerminalDescription d;
  d.name = "fixture";
  d.strings = {{"cup", "\x1b[%i%p1%d;%p2%dH"}, {"setaf", "\x1b[3%p1%dm"}};
  d.numbers = {{"colors", 256}};
  EXPECT_FALSE(WorkOutCapabilities(d, true).screen.direct_colour);
  // The third argument is the terminal's own word on colour. `yes` is neither of the two words
  // accepted below and changes nothing.
  EXPECT_FALSE(WorkOutCapabilities(d, true, "yes").screen.direct_colour);
  EXPECT_TRUE(WorkOutCapabilities(d, true, "truecolor").screen.direct_colour);
  EXPECT_TRUE(WorkOutCapabilities(d, true, "24bit").screen.direct_colour);
  for (const char* flag : {"RGB", "Tc"}) {
    // Assignment replaces the set, so each flag is tried alone, and without the third argument.
    d.flags = {flag};
    EXPECT_TRUE(WorkOutCapabilities(d, true).screen.direct_colour) << flag;
  }
  // No colour at all: none directly either.
  d.strings.erase("setaf");
  // `Tc` is still set from the loop's last pass, so a flag and the word both speak for direct
  // colour, and the missing `setaf` overrules both.
  EXPECT_FALSE(WorkOutCapabilities(d, true, "truecolor").screen.direct_colour);
  EXPECT_FALSE(CapabilitiesOf("xterm-256color").screen.direct_colour);
}

TEST(TerminalCapabilitiesTest, ParametersAndPadding) {
  // `%i` adds one to the first two parameters, turning zero-based 0 and 24 into 1 and 25. The next
  // string has no `%i` and prints 3 and 9 as given.
  EXPECT_EQ(ExpandParameters("\x1b[%i%p1%d;%p2%dr", {0, 24}), "\x1b[1;25r");
  EXPECT_EQ(ExpandParameters("\x1b[%p1%d;%p2%dr", {3, 9}), "\x1b[3;9r");
  // A stack at work: push 41, push 1, add, print 42; `%%` is a plain percent sign.
  EXPECT_EQ(ExpandParameters("%p1%{1}%+%d%%", {41}), "42%");
  EXPECT_EQ(ExpandParameters("\x1b[%p1%s", {1}), "");  // an operation it lacks
  // Cut off inside an operation: the result is empty, not the `\x1b[` that came before it, since
  // half a sequence would upset the terminal.
  EXPECT_EQ(ExpandParameters("\x1b[%p", {1}), "");
  EXPECT_EQ(WithoutPadding("\x1b[H\x1b[J$<50>"), "\x1b[H\x1b[J");
  // The `*` and `/` are terminfo's marks for proportional and mandatory delays; they belong to the
  // padding and go with it.
  EXPECT_EQ(WithoutPadding("a$<2*/>b"), "ab");
  EXPECT_EQ(WithoutPadding("price $<x>"), "price $<x>");  // not padding: kept
}

TEST(TerminalCapabilitiesTest, UnknownTerminalIsNamed) {
  TerminalDescription d;
  std::string error;
  // The message must name the variable as well as its value, so that the user can see what to
  // change.
  EXPECT_FALSE(ReadTerminalDescription("no-such-terminal-here", TerminfoEnvironment{}, d, error));
  EXPECT_NE(error.find("TERM=no-such-terminal-here"), std::string::npos) << error;
}

}  // namespace
}  // namespace tova
