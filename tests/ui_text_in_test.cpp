/*
 * Drives the one-line text editor TextIn on a headless console and checks what it leaves behind:
 * the text, the exit code, the screen cells, the cursor and the alert tune. Keys are queued on the
 * backend first, then Edit runs the field until it ends, and the assertions read the results. One
 * table of cases covers the editing keys and a second the cursor shapes of two adapters; single
 * tests cover overlong text, the tune, redrawing and control codes. Checks made during an edit use
 * the backend's record of the screen and cursor at each key read.
 */
#include "ui/text_in.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "platform/console/headless_backend.h"

namespace tova {
namespace {

// Edit opens the field here and the checks count cells from kCol, so kCol + 2 is the third cell of
// the field.
constexpr int kRow = 10;
constexpr int kCol = 20;
constexpr int kAttribute = 0x1E;

class TextInTest : public ::testing::Test {
 protected:
  // Edits `text` in a field at (kRow, kCol) with the keys scripted so far.
  int Edit(std::string& text, int max_length, bool digits_only = false, bool capitals = false) {
    // TextIn takes the place of its field from the cursor, so the cursor must be set before the
    // call.
    console_.SetCursor(kRow, kCol, 0);
    // No case expects -1, so a return that left the exit code unset would fail the comparison.
    int exit_code = -1;
    TextIn(console_, text, max_length, digits_only, capitals, exit_code, kAttribute);
    return exit_code;
  }
  // Reads the live screen, so after Edit it gives what the field left there; states during the
  // edit come from the backend's deliveries instead.
  std::string FieldText(int length) const {
    std::string text;
    for (int i = 0; i < length; ++i) {
      text += static_cast<char>(CellChar(console_.Video().At(kRow, kCol + i)));
    }
    return text;
  }

  // Must stay declared before console_, which is constructed from it: members are initialised in
  // the order of their declaration.
  HeadlessBackend backend_;
  Console console_{backend_};
};

// One scripted edit. In want_exit, 0 stands for leaving forward or by Enter, 1 for leaving back
// and 2 for Esc.
struct EditCase {
  const char* name;
  std::string text;
  int max_length;
  bool digits_only;
  bool capitals;
  std::vector<int> keys;
  std::string want_text;
  int want_exit;
  // Defaults to no tune, so that a case names a count only when it expects a refused key to sound.
  int want_tunes = 0;
};

// A failure names the case it was.
void PrintTo(const EditCase& c, std::ostream* out) {
  *out << c.name;
}

// Takes WithParamInterface rather than TestWithParam, because TextInTest already derives from
// ::testing::Test and a second Test base would be ambiguous.
class TextInEditTest : public TextInTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(TextInEditTest, KeysGiveTheTextAndTheExitCode) {
  const EditCase& c = GetParam();
  for (int k : c.keys) {
    backend_.Key(k);
  }
  // A key after the last one of the case shows that the field was left exactly there.
  backend_.Key(key::kF10);
  // TextIn edits its argument in place, while the case is const and shared, so the edit works on a
  // copy.
  std::string text = c.text;
  EXPECT_EQ(Edit(text, c.max_length, c.digits_only, c.capitals), c.want_exit);
  EXPECT_EQ(text, c.want_text);
  // Only F10 may remain. A larger count means the field ended before the case's last key; zero
  // means it read on past it.
  EXPECT_EQ(backend_.PendingEvents(), 1u) << "the field must end on the case's last key";
  EXPECT_EQ(backend_.TuneCount(), c.want_tunes);
  // What the field shows is the text it returns, padded to its width.
  std::string shown = c.want_text;
  // Blanks fill the cells after the text: "X1Y" in a field of 5 must show as "X1Y" and two blanks.
  shown.resize(static_cast<std::size_t>(c.max_length), ' ');
  EXPECT_EQ(FieldText(c.max_length), shown);
  for (int i = 0; i < c.max_length; ++i) {
    EXPECT_EQ(CellAttr(console_.Video().At(kRow, kCol + i)), kAttribute) << i;
  }
  EXPECT_FALSE(console_.Cursor().visible);
}

using K = std::vector<int>;
// Short names keep the key lists of the table below readable.
const int kRight = key::kRight, kLeft = key::kLeft, kEnd = key::kEnd, kHome = key::kHome,
          kIns = key::kIns, kDel = key::kDel, kEnter = key::kEnter, kEsc = key::kEsc;

// Each case starts on the first cell in overwrite mode. In InsertUntilFullLeavesAtThatMoment,
// Right moves to the b of "abcd", Ins starts inserting, and six x's bring 4 characters to the full
// 10, which ends the field without Enter. In BackspaceDeletesBeforeTheCursor, End and Backspace
// give "abc", Backspace after Home does nothing, and after Right it deletes the a, leaving "bc".
// The final lambda makes `name` part of the test's name, so it must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys,
    TextInEditTest,
    ::testing::Values(
        EditCase{"FiveDigitsOverZerosLeaveTheField", "00000", 5, true, false,
                 K{'1', '2', '3', '4', '5'}, "12345", 0},
        EditCase{"OneDigitReplacesTheFirst", "00000", 5, true, false, K{'1', kEnter}, "10000", 0},
        EditCase{"LetterInDigitsOnlyIsRefusedWithTheTune", "00000", 5, true, false,
                 K{'a', '7', kEnter}, "70000", 0, 1},
        EditCase{"RightThreeTimesOnAnEmptyField", "", 3, false, false, K{kRight, kRight, kRight},
                 "", 0},
        EditCase{"LeftAtOnceGoesBack", "", 3, false, false, K{kLeft}, "", 1},
        EditCase{"LeftOnTheFirstCellAfterMoving", "abc", 5, false, false, K{kRight, kLeft, kLeft},
                 "abc", 1},
        EditCase{"InsertUntilFullLeavesAtThatMoment", "abcd", 10, false, false,
                 K{kRight, kIns, 'x', 'x', 'x', 'x', 'x', 'x'}, "axxxxxxbcd", 0},
        EditCase{"InsOnAFullTextDoesNothing", "abc", 3, false, false, K{kIns, 'x', kEnter}, "xbc",
                 0},
        EditCase{"InsAfterTheTextDoesNothing", "ab", 5, false, false,
                 K{kEnd, kIns, 'x', kHome, 'y', kEnter}, "ybx", 0},
        EditCase{"InsertEndsWhenTheCursorPassesTheText", "abc", 10, false, false,
                 K{kHome, kIns, 'x', kEnd, 'y', kHome, 'z', kEnter}, "zabcy", 0},
        EditCase{"EscReturnsTheEditedText", "hello", 10, false, false, K{'J', kEsc}, "Jello", 2},
        EditCase{"AltCClears", "hello", 10, false, false, K{'x', key::kAltC, 'a', 'b', kEnter},
                 "ab", 0},
        EditCase{"AltRAfterAltCBringsBackTheCallersText", "hello", 10, false, false,
                 K{'x', key::kAltC, 'a', key::kAltR, kEnd, '!', kEnter}, "hello!", 0},
        EditCase{"CtrlRightGoesToTheNextWordButNotOutOfTheLast", "one two three", 20, false, false,
                 K{key::kCtrlRight, 'T', key::kCtrlRight, key::kCtrlRight, 'T', kEnter},
                 "one Two Three", 0},
        EditCase{"CtrlLeftFromInsideAWordGoesToItsStart", "one two three", 20, false, false,
                 K{kEnd, kLeft, kLeft, key::kCtrlLeft, 'T', key::kCtrlLeft, key::kCtrlLeft,
                   key::kCtrlLeft, 'O', kEnter},
                 "One two Three", 0},
        EditCase{"CtrlLeftPassesBlanksThenTheWord", "ab   cd", 10, false, false,
                 K{kEnd, kLeft, kLeft, key::kCtrlLeft, 'X', kEnter}, "Xb   cd", 0},
        EditCase{"CapitalsTurnSmallLettersOnly", "", 5, false, true, K{'x', '1', 'Y', kEnter},
                 "X1Y", 0},
        EditCase{"TrailingBlanksTypedAreKept", "ab", 6, false, false, K{kEnd, ' ', ' ', kEnter},
                 "ab  ", 0},
        EditCase{"TypingAfterSkippedCellsLeavesThemBlank", "", 5, false, false,
                 K{kRight, kRight, 'x', kEnter}, "  x", 0},
        EditCase{"OverwriteOnTheLastCellOfAFullTextLeaves", "abc", 3, false, false,
                 K{kRight, kRight, 'z'}, "abz", 0},
        EditCase{"EndOnAFullTextLeaves", "abc", 3, false, false, K{kEnd}, "abc", 0},
        EditCase{"BackspaceDeletesBeforeTheCursor", "abcd", 10, false, false,
                 K{kEnd, key::kBackspace, kHome, key::kBackspace, kRight, key::kBackspace, kEnter},
                 "bc", 0},
        EditCase{"DelPullsTheRestLeft", "abcd", 10, false, false,
                 K{kRight, kDel, kEnd, kDel, kEnter}, "acd", 0},
        EditCase{"CtrlEndCutsTheRest", "abcdef", 10, false, false,
                 K{kRight, kRight, key::kCtrlEnd, 'Z', kEnter}, "abZ", 0},
        EditCase{"TabIsForward", "a", 3, false, false, K{key::kTab}, "a", 0},
        EditCase{"DownIsForward", "a", 3, false, false, K{key::kDown}, "a", 0},
        EditCase{"ShiftTabIsBack", "a", 3, false, false, K{key::kShiftTab}, "a", 1},
        EditCase{"UpIsBack", "a", 3, false, false, K{key::kUp}, "a", 1},
        EditCase{"ControlCharactersAndOtherKeysAreIgnored", "a", 3, false, false,
                 K{1, 31, key::kF1, key::kPgDn, kEnter}, "a", 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Seven characters do not fit a field of 3, so TextIn must return before it draws or reads: the
// queued x stays pending and the screen equals the copy taken beforehand.
TEST_F(TextInTest, TextLongerThanTheFieldReturnsAtOnceUntouched) {
  const VideoMemory before = console_.Video();
  backend_.Key('x');
  std::string text = "toolong";
  EXPECT_EQ(Edit(text, 3), text_in_exit::kForward);
  EXPECT_EQ(text, "toolong");
  EXPECT_EQ(backend_.PendingEvents(), 1u) << "no key was read";
  EXPECT_EQ(console_.Video().cells, before.cells);
}

// The q is refused in a digits-only field and sounds the tune; Enter then ends the edit. The tune
// is two tones, the second lower.
TEST_F(TextInTest, RefusedDigitPlaysTheAlertTune) {
  backend_.Key('q').Key(key::kEnter);
  std::string text = "12";
  Edit(text, 4, true);
  ASSERT_EQ(backend_.TuneCount(), 1);
  const auto& tones = backend_.Tunes()[0].tones;
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].frequency_hz, 659);
  EXPECT_EQ(tones[1].frequency_hz, 523);
}

struct ShapeCase {
  const char* name;
  bool monochrome;
  int overwrite_first, overwrite_last, insert_first, insert_last;
};

// A failure names the case it was.
void PrintTo(const ShapeCase& c, std::ostream* out) {
  *out << c.name;
}

class TextInShapeTest : public TextInTest, public ::testing::WithParamInterface<ShapeCase> {};

// The cursor is shown while editing, underline-high in overwrite and full-cell in insert, by
// the adapter that the BIOS byte names; it is hidden on return, back in the overwrite shape.
TEST_P(TextInShapeTest, CursorShowsTheModeForTheAdapter) {
  const ShapeCase& c = GetParam();
  // Set before the field opens, since the very first delivery is already checked for this
  // adapter's shape.
  console_.SetMonochrome(c.monochrome);
  // Five keys give five deliveries. Delivery i holds the state when key i was read, so it shows
  // the effect of the keys before it: d[2] follows the first Ins, d[3] the x and d[4] the second
  // Ins.
  backend_.Key(key::kRight).Key(key::kIns).Key('x').Key(key::kIns).Key(key::kEnter);
  std::string text = "abcd";
  Edit(text, 8);
  const auto& d = backend_.Deliveries();
  // An ASSERT, because the checks below index up to d[4].
  ASSERT_EQ(d.size(), 5u);
  // Before Right: at the first cell, overwrite.
  EXPECT_TRUE(d[0].shown.cursor.visible);
  EXPECT_EQ(d[0].shown.cursor.row, kRow);
  EXPECT_EQ(d[0].shown.cursor.col, kCol);
  EXPECT_EQ(d[0].shown.cursor.first_scan_line, c.overwrite_first);
  EXPECT_EQ(d[0].shown.cursor.last_scan_line, c.overwrite_last);
  // After Ins and after typing in insert mode.
  for (std::size_t i : {2u, 3u}) {
    EXPECT_EQ(d[i].shown.cursor.first_scan_line, c.insert_first) << i;
    EXPECT_EQ(d[i].shown.cursor.last_scan_line, c.insert_last) << i;
  }
  // Right moved the cursor to the second cell, and inserting the x there moved it on to the third.
  EXPECT_EQ(d[3].shown.cursor.col, kCol + 2);
  EXPECT_EQ(d[4].shown.cursor.first_scan_line, c.overwrite_first);
  EXPECT_EQ(text, "axbcd");
  EXPECT_FALSE(console_.Cursor().visible);
  EXPECT_EQ(console_.Cursor().first_scan_line, c.overwrite_first);
}

INSTANTIATE_TEST_SUITE_P(Adapters,
                         TextInShapeTest,
                         ::testing::Values(ShapeCase{"Colour", false, 6, 7, 0, 7},
                                           ShapeCase{"Monochrome", true, 12, 13, 0, 13}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(TextInTest, FieldIsPrintedAtTheCursorAndFollowsTheEdits) {
  backend_.Key(key::kRight).Key(key::kIns).Key('X').Key(key::kEnter);
  std::string text = "abc";
  Edit(text, 6);
  const auto& d = backend_.Deliveries();
  // Reads the six cells as they stood when key i was read, not as they are after the edit.
  auto shown = [&](std::size_t i) {
    std::string s;
    for (int c = 0; c < 6; ++c) {
      s += static_cast<char>(CellChar(d[i].shown.screen.At(kRow, kCol + c)));
    }
    return s;
  };
  EXPECT_EQ(shown(0), "abc   ");
  // By the fourth read, Right, Ins and X have taken effect: the X went in before the b and pushed
  // "bc" one cell right.
  EXPECT_EQ(shown(3), "aXbc  ");
  EXPECT_EQ(CellChar(d[0].shown.screen.At(kRow, kCol + 6)), ' ') << "nothing past the field";
}

// The control codes that are no keys of the editor, and DEL, are not typed into the field.
TEST_F(TextInTest, ControlCodesAreNotTyped) {
  backend_.Keys("AB");
  for (int code = 1; code < 32; ++code) {
    // These four act on the field: Backspace would delete the B, and Tab, Enter or Esc would end
    // the edit before the C.
    if (code != key::kBackspace && code != key::kTab && code != key::kEnter && code != key::kEsc) {
      backend_.Key(code);
    }
  }
  // The C shows that the field was still open and its cursor still right after the B, once all the
  // ignored codes had been read.
  backend_.Key(127).Keys("C").Key(key::kEnter);
  std::string text;
  EXPECT_EQ(Edit(text, 10), text_in_exit::kForward);
  EXPECT_EQ(text, "ABC");
}

}  // namespace
}  // namespace tova
