/*
 * Checks the modal message box cell by cell: where it stands, what it covers, how it waits and
 * that it puts the screen back. The fixture fills the screen with a pattern and keeps a copy; a
 * test queues the keys first, because showing a message returns only after Esc. The frame recorded
 * at the first key shows the box, and the screen after the call is compared with the copy. The
 * message table and the text wrapping are tested on their own.
 */
#include "core/message_box.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "platform/console/headless_backend.h"
#include "tests/support/case_name.h"
#include "tests/support/screen.h"
#include "ui/window.h"

namespace tova {
namespace {

using testing_support::TextAt;

constexpr int kFrame = 0x4F;  // bright white on red
constexpr int kText = 0x4E;   // yellow on red

class MessageBoxTest : public ::testing::Test {
 protected:
  // Neighbouring cells get different letters and neighbouring rows different attributes, so a
  // block restored one cell off does not pass for the original. Row 1, column 1 holds 'c' with
  // attribute 0x20.
  void SetUp() override {
    FillMessageTable(table_);
    // A screen with something in every cell, so that restoring and the shadow can be seen.
    for (int row = 1; row <= kScreenRows; ++row) {
      std::string line;
      for (int col = 1; col <= kScreenCols; ++col) {
        line += static_cast<char>('a' + (row + col) % 26);
      }
      console_.WriteTextAt(line, row, 1, 0x1F + row % 3);
    }
    before_ = console_.Video();
  }

  // The frame that the message box shows while it waits.
  const VideoMemory& ShownWhileWaiting() const { return backend_.Deliveries().at(0).shown.screen; }

  // The order of these members matters: the console is built on the backend and the window on the
  // console, and members are constructed in the order of their declaration.
  HeadlessBackend backend_;
  Console console_{backend_};
  Window window_{console_};
  ScreenColors colors_;
  MessageTable table_;
  VideoMemory before_;
};

// `top` and `bottom` are the rows of the frame itself. The box has a blank row above and below its
// text, so bottom = top + lines + 3.
struct GeometryCase {
  MessageNumber message;
  int lines;
  int top;
  int bottom;
};

// A failure names the case it was.
void PrintTo(const GeometryCase& c, std::ostream* out) {
  *out << "message " << c.message;
}

class MessageGeometryTest : public MessageBoxTest,
                            public ::testing::WithParamInterface<GeometryCase> {};

// The frame spans columns 22 to 58 and the text starts in column 24. The 19 characters of the
// title fill columns 24 to 42, so columns 23 and 43 must show the frame line again.
TEST_P(MessageGeometryTest, CentresTheBoxForItsLineCount) {
  const GeometryCase& c = GetParam();
  backend_.Key(key::kEsc);
  ShowMessage(window_, console_, table_, colors_, c.message);
  const VideoMemory& shown = ShownWhileWaiting();
  const auto& message = table_[static_cast<std::size_t>(c.message)];
  // Ties the case to the table: a message that gains or loses a line stops here instead of failing
  // in many cells below.
  ASSERT_EQ(message[0], std::to_string(c.lines));

  EXPECT_EQ(shown.At(c.top, 22), MakeCell(201, kFrame));
  EXPECT_EQ(shown.At(c.top, 58), MakeCell(187, kFrame));
  EXPECT_EQ(shown.At(c.bottom, 22), MakeCell(200, kFrame));
  EXPECT_EQ(shown.At(c.bottom, 58), MakeCell(188, kFrame));
  EXPECT_EQ(TextAt(shown, c.top, 24, 19), "[Press Esc To Exit]");
  EXPECT_EQ(CellAttr(shown.At(c.top, 24)), kFrame);
  EXPECT_EQ(CellChar(shown.At(c.top, 23)), 205);
  EXPECT_EQ(CellChar(shown.At(c.top, 43)), 205);

  for (int row = c.top + 1; row < c.bottom; ++row) {
    const int i = row - c.top - 1;  // text line i on row top + 1 + i
    // With i = 0 and i = lines + 1 the row is one of the two blank ones, so an empty string is
    // expected there.
    const std::string line = i >= 1 && i <= c.lines ? message[static_cast<std::size_t>(i)] : "";
    for (int col = 23; col <= 57; ++col) {
      // Column 23 gives -1, the blank margin left of the text.
      const int at = col - 24;
      if (at >= 0 && at < static_cast<int>(line.size())) {
        EXPECT_EQ(shown.At(row, col),
                  MakeCell(static_cast<std::uint8_t>(line[static_cast<std::size_t>(at)]), kText))
            << row << "," << col;
      } else {
        EXPECT_EQ(shown.At(row, col), MakeCell(' ', kFrame)) << row << "," << col;
      }
    }
  }
  // The shadow: right of the box from its second row down, and the row below it.
  for (int row = c.top + 1; row <= c.bottom + 1; ++row) {
    for (int col : {59, 60}) {
      // The shadow keeps the character underneath and changes only its attribute to 8.
      EXPECT_EQ(shown.At(row, col), MakeCell(CellChar(before_.At(row, col)), 8)) << row;
    }
  }
  for (int col = 24; col <= 59; ++col) {
    EXPECT_EQ(shown.At(c.bottom + 1, col), MakeCell(CellChar(before_.At(c.bottom + 1, col)), 8))
        << col;
  }
  // The shadow is shifted two columns right and one row down, so these two cells beside its ends
  // stay untouched.
  EXPECT_EQ(shown.At(c.bottom + 1, 23), before_.At(c.bottom + 1, 23));
  EXPECT_EQ(shown.At(c.top, 59), before_.At(c.top, 59));
  // Nothing changes outside the box and its shadow, so nothing else is sent to the terminal.
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      if (row < c.top || row > c.bottom + 1 || col < 22 || col > 60) {
        EXPECT_EQ(shown.At(row, col), before_.At(row, col)) << row << "," << col;
      }
    }
  }

  // By now Esc has closed the box, and the box and its shadow must both be gone.
  EXPECT_EQ(console_.Video().cells, before_.cells);
}

// The top row follows (21 - lines) / 2, rounded down: 2 and 3 lines give 9, 4 give 8 and 7 give 7.
INSTANTIATE_TEST_SUITE_P(LineCounts,
                         MessageGeometryTest,
                         ::testing::Values(GeometryCase{kSeveralLibrariesMessage, 2, 9, 14},
                                           GeometryCase{kSeveralDrivesMessage, 2, 9, 14},
                                           GeometryCase{kSeveralKeyFilesMessage, 2, 9, 14},
                                           GeometryCase{kSeveralProgramsMessage, 3, 9, 15},
                                           GeometryCase{kNoLibrariesMessage, 4, 8, 15},
                                           GeometryCase{kNoQlbDirectoryMessage, 4, 8, 15},
                                           GeometryCase{kNoProgramsMessage, 7, 7, 17},
                                           GeometryCase{kControlCharacterMessage, 4, 8, 15}),
                         [](const ::testing::TestParamInfo<GeometryCase>& param_info) {
                           return "Message" + std::to_string(param_info.param.message);
                         });

// Six keys must lead to six deliveries, each with the box still on show, so the first five did not
// close it. The frame stored with the tune shows that the box was drawn before the sound.
TEST_F(MessageBoxTest, OnlyEscClosesAndTheAlertSoundsOnceBeforeTheWait) {
  const std::vector<int> keys = {key::kEnter, key::kSpace, 'x', key::kF10, key::kUp, key::kEsc};
  for (int k : keys) {
    backend_.Key(k);
  }
  ShowMessage(window_, console_, table_, colors_, kBufferTooLargeMessage);
  EXPECT_EQ(backend_.PendingEvents(), 0u);
  ASSERT_EQ(backend_.Deliveries().size(), keys.size());
  for (const auto& delivery : backend_.Deliveries()) {
    EXPECT_EQ(TextAt(delivery.shown.screen, 11, 24, 31), "The maximum size for the buffer");
  }
  ASSERT_EQ(backend_.TuneCount(), 1);
  const auto& tune = backend_.Tunes()[0];
  ASSERT_EQ(tune.tones.size(), 2u);
  EXPECT_NEAR(tune.tones[0].frequency_hz, 659, 2);
  EXPECT_NEAR(tune.tones[1].frequency_hz, 523, 2);
  EXPECT_EQ(TextAt(tune.shown.screen, 11, 24, 31), "The maximum size for the buffer")
      << "the box is up before the alert";
  EXPECT_EQ(window_.OpenCount(), 0);
  EXPECT_EQ(console_.Video().cells, before_.cells);
}

// An Esc typed before the box opened has to be discarded. Only 'q' and the second Esc are then
// read, which makes two deliveries.
TEST_F(MessageBoxTest, AKeyHeldOverFromBeforeDoesNotCloseTheBox) {
  backend_.TypeAhead(key::kEsc).Key('q').Key(key::kEsc);
  ShowMessage(window_, console_, table_, colors_, kNoProgramNameMessage);
  EXPECT_EQ(backend_.Deliveries().size(), 2u);
}

// Printing at 1, 1 after the message must land on screen row 3, column 11, just inside the frame
// of the main window. That shows output going to this window again and not to the closed box.
TEST_F(MessageBoxTest, OpensAboveTheCurrentWindowAndLeavesItCurrent) {
  window_.OpenWindow(2, 10, 23, 70, kDoubleFrame, 15, 1, kNoShadow, "Main", kTitleCentred, 13);
  const VideoMemory under = console_.Video();
  backend_.Key(key::kEsc);
  ShowMessage(window_, console_, table_, colors_, kEaWithEsMessage);
  EXPECT_EQ(console_.Video().cells, under.cells);
  EXPECT_EQ(window_.OpenCount(), 1);
  window_.WindowPrint(1, 1, "still the main window", -1, -1);
  EXPECT_EQ(TextAt(console_.Video(), 3, 11, 21), "still the main window");
}

TEST_F(MessageBoxTest, TableHoldsFifteenMessagesOfShortLines) {
  EXPECT_EQ(table_[kNoMessage][0], "");
  for (int n = 1; n <= kLastMessage; ++n) {
    const auto& message = table_[static_cast<std::size_t>(n)];
    // std::stoi below throws on an empty string, so a message without a count ends the test here.
    ASSERT_FALSE(message[0].empty()) << "message " << n;
    const int count = std::stoi(message[0]);
    for (int i = 1; i < 8; ++i) {
      const std::string& line = message[static_cast<std::size_t>(i)];
      EXPECT_EQ(line.empty(), i > count) << "message " << n << " line " << i;
      EXPECT_LE(line.size(), 31u) << "message " << n << " line " << i;
    }
  }
  EXPECT_EQ(table_[kNoProgramsMessage][2], "the Program Mask in the speci-");
  EXPECT_EQ(table_[kEaWithEsMessage][1], "The /Ea and /Es parameters can-");
  EXPECT_EQ(table_[kSeveralKeyFilesMessage][1], "Only one Key file may be");
  EXPECT_EQ(table_[kSeveralKeyFilesMessage][2], "selected.");
  EXPECT_EQ(table_[kNoQlbDirectoryMessage][1], "There is no QLB Directory");
  EXPECT_EQ(table_[kNoQlbDirectoryMessage][3], "by pressing F2 after escaping");
  EXPECT_EQ(table_[kControlCharacterMessage][1], "A setting or the name of this");
  EXPECT_EQ(table_[kBlankInNumberMessage][1], "A number may not hold a blank");
  EXPECT_EQ(table_[kBlankInNumberMessage][2], "before or between its digits.");
}

// The queued Esc serves as the probe: a box that opened by mistake would read it, and the number
// of pending events would drop from 1 to 0.
TEST_F(MessageBoxTest, NumbersWithoutAMessageDoNothing) {
  MessageTable partial = table_;
  partial[kSeveralKeyFilesMessage] = {};
  backend_.Key(key::kEsc);
  // A number outside the table, or a message without its text.
  for (int n : {-1, 0, static_cast<int>(kSeveralKeyFilesMessage), kLastMessage + 1, 1000}) {
    ShowMessage(window_, console_, partial, colors_, static_cast<MessageNumber>(n));
    EXPECT_EQ(backend_.PendingEvents(), 1u) << n;
  }
  EXPECT_EQ(backend_.TuneCount(), 0);
  EXPECT_EQ(window_.OpenCount(), 0);
  EXPECT_EQ(console_.Video().cells, before_.cells);
}

// Three lines give top row 9, text on rows 11 to 13 and the bottom on row 15, as for a table
// message of three lines.
TEST_F(MessageBoxTest, LinesOfTheCallersOwnUseTheSameBox) {
  backend_.Key(key::kEnter).Key(key::kEsc);
  ShowMessageLines(window_, console_, colors_, {"first line", "second line", "third"});
  const VideoMemory& shown = ShownWhileWaiting();
  EXPECT_EQ(TextAt(shown, 9, 24, 19), "[Press Esc To Exit]");
  EXPECT_EQ(TextAt(shown, 11, 24, 10), "first line");
  EXPECT_EQ(TextAt(shown, 13, 24, 5), "third");
  EXPECT_EQ(CellAttr(shown.At(13, 24)), kText);
  EXPECT_EQ(shown.At(15, 22), MakeCell(200, kFrame));
  EXPECT_EQ(backend_.TuneCount(), 1);
  EXPECT_EQ(console_.Video().cells, before_.cells);
}

// Of the 40 lines only 19 can be shown: 19 + 4 = 23 rows for the box and one for the shadow, so
// row 25 keeps its old content.
TEST_F(MessageBoxTest, TooManyLinesStillFitTheScreen) {
  backend_.Key(key::kEsc);
  ShowMessageLines(window_, console_, colors_, std::vector<std::string>(40, "line"));
  const VideoMemory& shown = ShownWhileWaiting();
  // 19 lines: 23 rows from row 1, the shadow on row 24.
  EXPECT_EQ(shown.At(1, 22), MakeCell(201, kFrame));
  EXPECT_EQ(shown.At(23, 22), MakeCell(200, kFrame));
  EXPECT_EQ(CellAttr(shown.At(24, 30)), 8);
  EXPECT_EQ(shown.At(25, 30), before_.At(25, 30));
  EXPECT_EQ(console_.Video().cells, before_.cells);
}

// `want` lists the lines without the blanks at which the text was broken.
struct WrapCase {
  const char* text;
  std::size_t width;
  std::vector<std::string> want;
};

// A failure names the case it was.
void PrintTo(const WrapCase& c, std::ostream* out) {
  *out << "\"" << c.text << "\" in " << c.width;
}

class WrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, BreaksAtBlanksAndSplitsLongWords) {
  EXPECT_EQ(WrapText(GetParam().text, GetParam().width), GetParam().want);
}

// In width 9, "one two" fits, but "three four" needs 10 and is broken. Runs of blanks shrink to
// one, and empty text gives no line at all. A word longer than the width starts on a line of its
// own and is cut into full pieces, so "x" stays alone before "abcde" and "fghij".
INSTANTIATE_TEST_SUITE_P(
    Texts,
    WrapTest,
    ::testing::Values(
        WrapCase{"", 10, {}},
        WrapCase{"short", 10, {"short"}},
        WrapCase{"exactly ten", 11, {"exactly ten"}},
        WrapCase{"one two three four", 9, {"one two", "three", "four"}},
        WrapCase{"  blanks   between  ", 20, {"blanks between"}},
        WrapCase{"/a/very/long/path/name: gone", 8, {"/a/very/", "long/pat", "h/name:", "gone"}},
        WrapCase{"x abcdefghij", 5, {"x", "abcde", "fghij"}}),
    [](const ::testing::TestParamInfo<WrapCase>& param_info) {
      // The width is added to the name because the same text may be tested with different widths,
      // and gtest requires unique names.
      return testing_support::CaseName(param_info.param.text) + "_In" +
             std::to_string(param_info.param.width);
    });

}  // namespace
}  // namespace tova
