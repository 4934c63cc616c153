#include "platform/terminal/terminal_replies.h"

#include <gtest/gtest.h>

#include <string>

namespace tova {
namespace {

TEST(TerminalRepliesTest, AnswersAreTakenAndWhatWasTypedStaysInOrder) {
  // xterm as a VT340 answering every question, with keys typed between the answers.
  std::string buffer =
      "a\x1b[>41;379;0c\x1b[Ab\x1b[?1;0;256S\x1b[6;20;10t\x1b[4;500;800t"
      "\x1b[?63;1;2;3;4;6;9;15;16;22;29c\x1b[1;5Dq";
  TerminalReplies replies;
  EXPECT_EQ(TakeReplies(buffer, replies), "a\x1b[Ab\x1b[1;5Dq");
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(replies.primary, 1);
  EXPECT_TRUE(replies.Sixel());
  EXPECT_EQ(replies.secondary_kind, kXtermKind);
  EXPECT_EQ(replies.cell_width, 10);
  EXPECT_EQ(replies.cell_height, 20);
  EXPECT_EQ(replies.text_width, 800);
  EXPECT_EQ(replies.text_height, 500);
  EXPECT_EQ(replies.colour_registers, 256);
  EXPECT_FALSE(replies.DoubleWidthLines());
  // Its name, in a DCS string, possibly in two reads.
  buffer = "z\x1bP>|XTer";
  EXPECT_EQ(TakeReplies(buffer, replies), "z");
  buffer += "m(379)\x1b\\y";
  EXPECT_EQ(TakeReplies(buffer, replies), "y");
  EXPECT_EQ(replies.version, "XTerm(379)");
  EXPECT_TRUE(replies.DoubleWidthLines());
  buffer = "\x1bP>|tmux 3.3a\x1b\\";
  EXPECT_EQ(TakeReplies(buffer, replies), "");
  EXPECT_FALSE(replies.DoubleWidthLines());
  // Another DCS string is no answer.
  buffer = "\x1bPq#0!5~\x1b\\";
  EXPECT_EQ(TakeReplies(buffer, replies), "\x1bPq#0!5~\x1b\\");
}

TEST(TerminalRepliesTest, AnAnswerCutShortWaitsForTheRest) {
  TerminalReplies replies;
  std::string buffer = "x\x1b[?6";
  EXPECT_EQ(TakeReplies(buffer, replies), "x");
  EXPECT_EQ(buffer, "\x1b[?6");
  buffer += "2;1;6c\x1b";
  EXPECT_EQ(TakeReplies(buffer, replies), "");
  EXPECT_EQ(buffer, "\x1b");
  EXPECT_EQ(replies.primary, 1);
  // A VT220 without sixel; a lone Esc followed by a letter is typed.
  EXPECT_FALSE(replies.Sixel());
  buffer += "r";
  EXPECT_EQ(TakeReplies(buffer, replies), "\x1br");
}

TEST(TerminalRepliesTest, OnlyTerminalsOfLevelTwoNameSixel) {
  struct Case {
    const char* answer;
    bool sixel;
  };
  for (const Case& c : {Case{"\x1b[?62;4c", true}, Case{"\x1b[?64;1;2;4;6;17;18;21;22c", true},
                        Case{"\x1b[?1;2c", false},  // a VT100: 2 is its advanced video
                        Case{"\x1b[?6c", false},    // the Linux console
                        Case{"\x1b[?1;4c", false}, Case{"\x1b[?65;1;9c", false}}) {
    std::string buffer = c.answer;
    TerminalReplies replies;
    EXPECT_EQ(TakeReplies(buffer, replies), "") << c.answer;
    EXPECT_EQ(replies.Sixel(), c.sixel) << c.answer;
  }
  // Not answers: mouse reports and other sequences pass as typed.
  std::string buffer = "\x1b[<0;5;5M\x1b[15~\x1b[2;3t\x1b[c";
  TerminalReplies replies;
  EXPECT_EQ(TakeReplies(buffer, replies), "\x1b[<0;5;5M\x1b[15~\x1b[2;3t\x1b[c");
  EXPECT_EQ(replies.primary, 0);
}

}  // namespace
}  // namespace tova
