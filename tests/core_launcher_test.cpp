/*
 * Drives a launcher through scripted keys on a headless console and compares the frames, settings
 * and files that result. A test puts its settings into an executable in a temporary directory,
 * starts the launcher on it and runs the key loop until the script is used up or the loop ends.
 * The backend keeps the frame on show when a key is read, so frame i is the screen left by the
 * keys before key i, counting from 0. The count runs on over several RunKeys calls within one
 * test. Helpers turn a frame into highlighted cells or message text for the assertions.
 */
#include "core/launcher.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/launch_script.h"
#include "core/launch_settings.h"
#include "tests/core_launcher_fixture.h"
#include "tests/support/file_text.h"

namespace tova {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing_support::AttrAt;
using testing_support::LauncherFixture;
using testing_support::QbxSettings;
using testing_support::ReadRecord;
using testing_support::TextAt;
using testing_support::WriteMzExecutable;

// HighlightedCells takes a cell with this attribute for part of the highlight, so these tests need
// it to appear nowhere else on the parameter screens.
constexpr int kHighlight = 0x70;
// The attribute of a label while another entry is the current one.
constexpr int kLabel = 0x1B;

// The order is that of the rows: index n belongs to CurrentRow n + 2, so "/RUN" is row 2 and
// "/CMD", index 11, is row 13.
const std::vector<std::string> kQbLabels = {"/RUN",        "Programname", "/B",  "/G",
                                            "/H",          "/NOHI",       "/C:", "/L",
                                            "Libraryname", "/MBF",        "/AH", "/CMD"};
// The left column comes first, nine labels for rows 2 to 10, then the right column, eight labels
// for rows 2 to 9. Index 9, "/K:", is therefore row 2 on the right.
const std::vector<std::string> kQbxLabels = {
    "/AH", "/B", "/C:",          "/Ea",  "/Es",  "/E:",   "/G",   "/H",          "/CMD",
    "/K:", "/L", "/Libraryname", "/MBF", "/NOF", "/NOHI", "/RUN", "/Programname"};

// Every highlighted cell of the screen, as (row, col).
std::vector<std::pair<int, int>> HighlightedCells(const VideoMemory& video) {
  std::vector<std::pair<int, int>> cells;
  // The scan goes row by row from the left. ExpectOnlyHighlight builds its list in the same order,
  // because the two vectors are compared element by element.
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      if (CellAttr(video.At(row, col)) == kHighlight) {
        cells.emplace_back(row, col);
      }
    }
  }
  return cells;
}

// The highlight shown: exactly the label of (row, column) and nothing else.
void ExpectOnlyHighlight(const VideoMemory& video, char mode, int current_row, bool left_column) {
  int screen_col = 0;
  std::string label;
  // The QB screen has a single column, so `left_column` plays no part in this branch.
  if (mode == 'Q') {
    screen_col = 12;
    label = kQbLabels.at(static_cast<std::size_t>(current_row - 2));
  } else {
    screen_col = left_column ? 8 : 40;
    // The right column starts at index 9, hence + 7 for its first row 2: row 9 gives index 16,
    // "/Programname". An impossible row makes at() throw instead of reading past the list.
    label =
        kQbxLabels.at(static_cast<std::size_t>(left_column ? current_row - 2 : current_row + 7));
  }
  // CurrentRow 2, the first entry, is drawn on screen row 4.
  const int screen_row = 2 + current_row;
  EXPECT_EQ(TextAt(video, screen_row, screen_col, static_cast<int>(label.size())), label);
  std::vector<std::pair<int, int>> expected;
  for (int i = 0; i < static_cast<int>(label.size()); ++i) {
    expected.emplace_back(screen_row, screen_col + i);
  }
  // Comparing the whole list also catches a highlight left behind on the previous label, or one
  // that is longer or shorter than the label.
  EXPECT_EQ(HighlightedCells(video), expected);
}

// `keys` start from row 2 of the left column. `want_left` is compared only for mode 'B'; the 'Q'
// cases fill it in with true because the aggregate needs a value.
struct MoveCase {
  const char* name;
  char mode;
  std::vector<int> keys;
  int want_row;
  bool want_left;
};

// A failure names the case it was.
void PrintTo(const MoveCase& c, std::ostream* out) {
  *out << c.name;
}

// The name becomes part of the test's name in gtest, so it has to be unique within the table and
// made of letters and digits.
std::string MoveCaseName(const ::testing::TestParamInfo<MoveCase>& param_info) {
  return param_info.param.name;
}

class MovementTest : public LauncherFixture, public ::testing::WithParamInterface<MoveCase> {};

// Checks a move twice: in the launcher's own state, and in the frame, where the highlight must
// have followed that state.
TEST_P(MovementTest, LandsOnTheRingsNextEntryAndMovesTheHighlight) {
  const MoveCase& c = GetParam();
  LaunchSettings settings = ShippedSettings();
  settings.ModeFlag[0] = c.mode;
  StartWith(settings);
  for (int key : c.keys) {
    backend_.Key(key);
  }
  // The case's keys are already queued, so F10 comes last and has the index c.keys.size(). Reading
  // it records the frame that the last move left behind.
  RunKeys({key::kF10});
  EXPECT_EQ(launcher().CurrentRow, c.want_row);
  if (c.mode == 'B') {
    EXPECT_EQ(launcher().LeftColumnActive, c.want_left);
  }
  // The frame shown when F10 was read: the old highlight is gone, the new one drawn.
  ExpectOnlyHighlight(ShownAtKey(c.keys.size()), c.mode, c.want_row, c.want_left);
}

// Repeat(key::kDown, 3, {key::kRight}) gives Down, Down, Down, Right.
std::vector<int> Repeat(int key, int times, std::vector<int> then = {}) {
  std::vector<int> keys(static_cast<std::size_t>(times), key);
  keys.insert(keys.end(), then.begin(), then.end());
  return keys;
}

// The QB ring has 12 entries, so 11 times Down from row 2 reaches row 13 and the 12th wraps to row
// 2. The QBX ring has 9 + 8 = 17: 8 times Down ends on left row 10, the 9th enters the right
// column at row 2, and the 17th is back at the start. Right keeps the row where it can; left row
// 10 has no partner, so it lands on right row 9.
INSTANTIATE_TEST_SUITE_P(
    Rings,
    MovementTest,
    ::testing::Values(
        MoveCase{"QbDownOnce", 'Q', {key::kDown}, 3, true},
        MoveCase{"QbUpFromFirstRowWrapsToLast", 'Q', {key::kUp}, 13, true},
        MoveCase{"QbDownToLastRow", 'Q', Repeat(key::kDown, 11), 13, true},
        MoveCase{"QbDownFromLastRowWrapsToFirst", 'Q', Repeat(key::kDown, 12), 2, true},
        MoveCase{"QbUpTwice", 'Q', {key::kUp, key::kUp}, 12, true},
        MoveCase{"QbLeftAndRightDoNothing", 'Q', {key::kDown, key::kRight, key::kLeft}, 3, true},
        MoveCase{"QbxDownToLeftRow10", 'B', Repeat(key::kDown, 8), 10, true},
        MoveCase{"QbxDownFromLeftRow10ToRightRow2", 'B', Repeat(key::kDown, 9), 2, false},
        MoveCase{"QbxDownFromRightRow9ToLeftRow2", 'B', Repeat(key::kDown, 17), 2, true},
        MoveCase{"QbxUpFromLeftRow2ToRightRow9", 'B', {key::kUp}, 9, false},
        MoveCase{"QbxUpFromRightRow2ToLeftRow10", 'B', Repeat(key::kDown, 9, {key::kUp}), 10, true},
        MoveCase{"QbxUpAroundTheWholeRing", 'B', Repeat(key::kUp, 17), 2, true},
        MoveCase{"QbxRightKeepsRow", 'B', Repeat(key::kDown, 3, {key::kRight}), 5, false},
        MoveCase{"QbxRightOnLeftRow10LandsOnRightRow9", 'B', Repeat(key::kDown, 8, {key::kRight}),
                 9, false},
        MoveCase{"QbxRightInRightColumnDoesNothing",
                 'B',
                 {key::kRight, key::kDown, key::kRight},
                 3,
                 false},
        MoveCase{"QbxLeftKeepsRow",
                 'B',
                 {key::kRight, key::kDown, key::kDown, key::kLeft},
                 4,
                 true},
        MoveCase{"QbxLeftInLeftColumnDoesNothing", 'B', {key::kDown, key::kLeft}, 3, true}),
    MoveCaseName);

class LauncherTest : public LauncherFixture {};

TEST_F(LauncherTest, StartsWithDriveDirectoryAndTables) {
  StartWith(ShippedSettings(), false, "SUB/DIR");
  EXPECT_EQ(launcher().StartDrive, "C");
  // The directory is given relative to the drive's root, in DOS form with a leading backslash and
  // without the drive letter.
  EXPECT_EQ(launcher().StartDir, "\\SUB\\DIR");
  EXPECT_EQ(launcher().SwitchOnValue, "1");
  EXPECT_EQ(launcher().SwitchOffValue, "0");
  // Element 0 of a message is its number of lines, as text.
  EXPECT_EQ(launcher().message_table[5][0], "7");
  EXPECT_EQ(launcher().CurrentRow, 2);
  EXPECT_EQ(launcher().window.OpenCount(), 1);
  EXPECT_FALSE(console_.Cursor().visible);
}

TEST_F(LauncherTest, StartsInTheRootAsBackslash) {
  StartWith(ShippedSettings());
  EXPECT_EQ(launcher().StartDir, "\\");
}

// The mode is corrected in the settings themselves, not just on the screen. Frame 0 already shows
// the QB title, and Down then moves along the QB ring to row 3.
TEST_F(LauncherTest, UnknownModeShowsTheQbScreenAndBecomesQ) {
  LaunchSettings settings = ShippedSettings();
  settings.ModeFlag[0] = 'X';
  StartWith(settings);
  RunKeys({key::kDown, key::kF10});
  EXPECT_EQ(launcher().settings.ModeFlag[0], 'Q');
  EXPECT_EQ(TextAt(ShownAtKey(0), 2, 27, 25), "[TOVA for QuickBasic 4.5]");
  ExpectOnlyHighlight(ShownAtKey(1), 'Q', 3, true);
  EXPECT_EQ(loop_state_, kLeave);
}

// Two Downs lead to row 4 before the first F9, so frame 3 shows that the switch puts the highlight
// back on row 2 instead of keeping the row. Frame 4, after the second F9, must then equal frame 0
// cell for cell.
TEST_F(LauncherTest, F9TwiceComesBackToTheSameScreen) {
  StartWith(ShippedSettings());
  RunKeys({key::kDown, key::kDown, key::kF9, key::kF9, key::kF10});
  EXPECT_EQ(TextAt(ShownAtKey(3), 2, 28, 24), "[TOVA for Basic 7.1 PDS]");
  ExpectOnlyHighlight(ShownAtKey(3), 'B', 2, true);
  // Back on the QB screen with the highlight on row 2: the very frame of the start.
  EXPECT_EQ(ShownAtKey(4).cells, ShownAtKey(0).cells);
  EXPECT_EQ(launcher().settings.ModeFlag[0], 'Q');
}

// Twelve Downs pass left row 10 after 8 and end on right row 5. The two F9 are keys 12 and 13, so
// key 14, F10, sees the QBX screen again with the column and row reset.
TEST_F(LauncherTest, F9TwiceFromTheRightColumnReturnsToTheLeftColumn) {
  StartWith(QbxSettings());
  RunKeys(std::initializer_list<int>{});
  for (int i = 0; i < 12; ++i) {
    backend_.Key(key::kDown);
  }
  RunKeys({key::kF9, key::kF9, key::kF10});
  EXPECT_TRUE(launcher().LeftColumnActive);
  EXPECT_EQ(launcher().CurrentRow, 2);
  EXPECT_EQ(ShownAtKey(14).cells, ShownAtKey(0).cells);
}

// The columns tested lie beside the narrower QB screen. Any cell there that is not background
// would be a remnant of the QBX screen.
TEST_F(LauncherTest, QbScreenOverTheWiderQbxScreenShowsTheBackgroundAgain) {
  StartWith(QbxSettings());
  RunKeys({key::kF9, key::kF10});
  const VideoMemory& shown = ShownAtKey(1);
  for (int row = 2; row <= 23; ++row) {
    for (int col : {6, 7, 8, 9, 71, 72, 73, 74}) {
      EXPECT_EQ(shown.At(row, col), MakeCell(176, 0x1F)) << row << "," << col;
    }
  }
  EXPECT_EQ(launcher().settings.ModeFlag[0], 'Q');
  // The switch is not saved by itself.
  EXPECT_EQ(ReadRecord(exe_)[0], 'B');
}

// Frames 1 to 3 follow F8, Left and Right in turn. The settings in memory are compared byte for
// byte with the record in the file, so a change that the screen does not show is found as well.
TEST_F(LauncherTest, F8LeftAndRightChangeNothingOnTheQbScreen) {
  StartWith(ShippedSettings());
  const std::string before = ReadRecord(exe_);
  RunKeys({key::kF8, key::kLeft, key::kRight, key::kF10});
  for (std::size_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(ShownAtKey(i).cells, ShownAtKey(0).cells) << "after key " << i;
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&launcher().settings), kSettingsSize),
            before);
}

// RunKeys stops as soon as the state is no longer kKeepLooping. The second half calls a single
// pass directly, with a fresh state, to see what F10 alone reports.
TEST_F(LauncherTest, F7AndF10EndTheLoop) {
  StartWith(ShippedSettings());
  RunKeys({key::kF7});
  EXPECT_EQ(loop_state_, kLaunch);
  backend_.Key(key::kF10);
  int loop_state = kKeepLooping;
  launcher().RunParameterScreen(loop_state);
  EXPECT_EQ(loop_state, kLeave);
}

// F7 with a value that would break the batch file, or a launcher directory whose host name
// would: the message instead of a launch, and the loop goes on.
struct RefusedLaunchCase {
  const char* name;
  // Applied to the shipped settings before they are written to the executable, so the launcher
  // loads the bad value from the file. The directory cases leave the settings alone and use
  // `start_subdir`.
  std::function<void(LaunchSettings&)> damage;
  std::string start_subdir;
};

void PrintTo(const RefusedLaunchCase& refused, std::ostream* out) {
  *out << refused.name;
}

class RefusedLaunchTest : public LauncherFixture,
                          public ::testing::WithParamInterface<RefusedLaunchCase> {};

// F7 is key 0 and opens the box, so frame 1, taken at Enter, shows it. Frame 2 shows it still open
// after Enter, and frame 3, after Esc, must equal the screen before F7. The final kLeave comes
// from F10: a launch would have ended RunKeys with kLaunch.
TEST_P(RefusedLaunchTest, ShowsTheMessageAndStays) {
  LaunchSettings settings = ShippedSettings();
  GetParam().damage(settings);
  StartWith(settings, false, GetParam().start_subdir);
  RunKeys({key::kF7, key::kEnter, key::kEsc, key::kF10});
  EXPECT_EQ(loop_state_, kLeave);
  const VideoMemory& shown = ShownAtKey(1);
  EXPECT_EQ(TextAt(shown, 8, 24, 19), "[Press Esc To Exit]");
  EXPECT_EQ(TextAt(shown, 10, 24, 29), "A setting or the name of this");
  EXPECT_EQ(TextAt(shown, 11, 24, 25), "directory holds a control");
  EXPECT_EQ(TextAt(shown, 12, 24, 22), "character. Nothing was");
  EXPECT_EQ(TextAt(shown, 13, 24, 9), "launched.");
  EXPECT_EQ(AttrAt(shown, 13, 24, 9), 0x4E);
  EXPECT_EQ(CellChar(shown.At(15, 22)), 200);
  EXPECT_EQ(ShownAtKey(2).cells, shown.cells) << "only Esc closes the box";
  EXPECT_EQ(ShownAtKey(3).cells, ShownAtKey(0).cells) << "the box is gone";
  // One box sounds one alert, and Enter does not repeat it.
  EXPECT_EQ(backend_.TuneCount(), 1);
}

// The four cases cover a field of each mode, the launcher's own directory name and the name of a
// directory above it.
INSTANTIATE_TEST_SUITE_P(
    Values,
    RefusedLaunchTest,
    ::testing::Values(
        RefusedLaunchCase{"LineFeedInTheQbCommandText",
                          [](LaunchSettings& s) { StoreField(s.QbCmdText, "x\nDEL *.*"); }, ""},
        RefusedLaunchCase{"CtrlZInTheQbxProgramName",
                          [](LaunchSettings& s) {
                            s.ModeFlag[0] = 'B';
                            StoreField(s.QbxProgramName, "A\x1a.BAS");
                          },
                          ""},
        RefusedLaunchCase{"LineFeedInTheDirectorysName", [](LaunchSettings&) {}, "a\nrm -rf x"},
        RefusedLaunchCase{"EscapeInADirectoryAboveIt", [](LaunchSettings&) {}, "e\x1b[2J/TOVA"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A name that is merely not 8.3 is the command interpreter's to find, as before.
TEST_F(LauncherTest, F7LaunchesFromADirectoryWhoseNameIsNotADosName) {
  StartWith(ShippedSettings(), false, "My Launcher Dir.long");
  RunKeys({key::kF7});
  EXPECT_EQ(loop_state_, kLaunch);
  // No alert sounded, so no message box came up on the way to the launch.
  EXPECT_EQ(backend_.TuneCount(), 0);
}

// F9 switches to QBX and F6 stores that mode. After the second F9 the QB screen is up while the
// file still says 'B', so F5 has to replace the screen and not just its values. F10 is key 7, and
// its frame shows the result.
TEST_F(LauncherTest, F6SavesTheModeAndF5LoadsTheOtherModesScreen) {
  StartWith(ShippedSettings());
  RunKeys({key::kF9, key::kF6, key::kDown, key::kDown, key::kF9, key::kDown, key::kF5, key::kF10});
  // F6 on the QBX screen stored "B"; F5 on the QB screen loaded it back.
  EXPECT_EQ(ReadRecord(exe_)[0], 'B');
  EXPECT_EQ(launcher().settings.ModeFlag[0], 'B');
  EXPECT_EQ(launcher().CurrentRow, 2);
  EXPECT_TRUE(launcher().LeftColumnActive);
  const VideoMemory& shown = ShownAtKey(7);
  EXPECT_EQ(TextAt(shown, 2, 28, 24), "[TOVA for Basic 7.1 PDS]");
  EXPECT_EQ(TextAt(shown, 4, 40, 3), "/K:");
  EXPECT_EQ(shown.At(5, 10), MakeCell(' ', 0x1F)) << "no QB frame left over";
  // The QBX window has taken the place of the QB window instead of being stacked on top of it.
  EXPECT_EQ(launcher().window.OpenCount(), 1);
  ExpectOnlyHighlight(shown, 'B', 2, true);
}

// The file is rewritten between two runs of the loop, so the new value can only come from F5. Two
// Downs give row 4, which is "/B" on screen row 6, and the row survives because the mode stays the
// same. F5 is key 2, so frame 3 shows the loaded value.
TEST_F(LauncherTest, F5OfTheSameModeKeepsTheScreenAndShowsTheLoadedValues) {
  StartWith(ShippedSettings());
  RunKeys({key::kDown, key::kDown});
  LaunchSettings on_disk = ShippedSettings();
  on_disk.QbSwitchB[0] = '1';
  WriteMzExecutable(exe_, on_disk);
  RunKeys({key::kF5, key::kF10});
  EXPECT_EQ(launcher().CurrentRow, 4);
  EXPECT_EQ(TextAt(ShownAtKey(3), 6, 30, 3), "ON ");
  ExpectOnlyHighlight(ShownAtKey(3), 'Q', 4, true);
}

TEST_F(LauncherTest, F5OfAnUnknownModeShowsTheQbScreen) {
  StartWith(QbxSettings());
  LaunchSettings on_disk = ShippedSettings();
  on_disk.ModeFlag[0] = '?';
  WriteMzExecutable(exe_, on_disk);
  RunKeys({key::kF5, key::kF10});
  EXPECT_EQ(launcher().settings.ModeFlag[0], 'Q');
  EXPECT_EQ(TextAt(ShownAtKey(1), 2, 27, 25), "[TOVA for QuickBasic 4.5]");
}

// The text of the message box on the screen, its lines joined by blanks; empty without a box.
std::string MessageBoxText(const VideoMemory& video) {
  // The box is centred by its number of lines, so its top row is searched for by the title in the
  // frame.
  for (int top = 1; top <= kScreenRows; ++top) {
    if (TextAt(video, top, 24, 19) != "[Press Esc To Exit]") {
      continue;
    }
    std::string text;
    // The text starts two rows below the title, after a blank row. The loop runs while column 22
    // holds the side of the frame (186) and so ends at the bottom corner, which is a different
    // character.
    for (int row = top + 2; row <= kScreenRows && CellChar(video.At(row, 22)) == 186; ++row) {
      std::string line = TextAt(video, row, 24, 33);
      while (!line.empty() && line.back() == ' ') {
        line.pop_back();
      }
      // Column 57 is the margin before the right side of the frame; text in it would mean that a
      // line is too long.
      EXPECT_EQ(CellChar(video.At(row, 57)), ' ') << "row " << row;
      if (!line.empty()) {
        EXPECT_EQ(AttrAt(video, row, 24, static_cast<int>(line.size())), 0x4E) << "row " << row;
        // A word split over two lines gets a blank at the split, so a long path need not come back
        // unchanged. The tests on paths therefore match only pieces of the text.
        text += (text.empty() ? "" : " ") + line;
      }
    }
    return text;
  }
  return "";
}

// Truncates the file and leaves neither an MZ nor an ELF signature at its start.
void BreakExecutable(const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "not an executable";
}

// The Down in the first run is key 0, which makes F5 key 1 and the box visible in frames 2 and 3.
// Frame 4 must equal frame 1, the screen just before F5, with the row and the switch as they were.
TEST_F(LauncherTest, FailingLoadShowsTheReasonAndChangesNothing) {
  LaunchSettings settings = ShippedSettings();
  settings.QbSwitchG[0] = '1';
  StartWith(settings);
  RunKeys({key::kDown});
  BreakExecutable(exe_);
  RunKeys({key::kF5, key::kEnter, key::kEsc, key::kF10});
  const std::string text = MessageBoxText(ShownAtKey(2));
  EXPECT_THAT(text, ::testing::StartsWith("The settings could not be loaded. /"));
  EXPECT_THAT(text, HasSubstr("TOVA.EXE: neither an ELF nor an MZ executable"));
  EXPECT_EQ(MessageBoxText(ShownAtKey(3)), text) << "Enter left the box open";
  EXPECT_EQ(ShownAtKey(4).cells, ShownAtKey(1).cells) << "the box is gone";
  EXPECT_EQ(launcher().settings.QbSwitchG[0], '1');
  EXPECT_EQ(launcher().CurrentRow, 3);
  EXPECT_EQ(backend_.TuneCount(), 1);
}

TEST_F(LauncherTest, FailingSaveShowsTheReasonAndLeavesTheFile) {
  StartWith(ShippedSettings());
  BreakExecutable(exe_);
  RunKeys({key::kF6, key::kEsc, key::kF10});
  const std::string text = MessageBoxText(ShownAtKey(1));
  EXPECT_THAT(text, ::testing::StartsWith("The settings could not be saved. /"));
  EXPECT_THAT(text, HasSubstr("neither an ELF nor an MZ executable"));
  EXPECT_EQ(testing_support::ReadText(exe_), "not an executable");
}

// The default of fs::permissions replaces the whole mode, so only the read bits remain and
// ReadRecord still works. Checking the mode afterwards shows that the refused save did not make
// the file writable.
TEST_F(LauncherTest, SaveOfAReadOnlyExecutableIsRefusedInTheBox) {
  StartWith(ShippedSettings());
  fs::permissions(exe_, fs::perms(0444));
  const std::string before = ReadRecord(exe_);
  RunKeys({key::kF6, key::kEsc, key::kF10});
  const std::string text = MessageBoxText(ShownAtKey(1));
  EXPECT_THAT(text, ::testing::StartsWith("The settings could not be saved. /"));
  EXPECT_THAT(text, HasSubstr("TOVA.EXE: the file is not writable: Permission denied"));
  EXPECT_EQ(ReadRecord(exe_), before);
  EXPECT_EQ(fs::status(exe_).permissions(), fs::perms(0444));
}

// StartWith asserts success, so this test configures the disk and builds a launcher of its own.
// The failure must come before a window is opened.
TEST_F(LauncherTest, StartFailsWithTheFileAndTheReasonWhenTheSettingsCannotBeLoaded) {
  WriteMzExecutable(exe_, ShippedSettings());
  BreakExecutable(exe_);
  std::string error;
  ASSERT_TRUE(disk_.Configure(("C=" + dir_.string()).c_str(), dir_.string(), dir_.string(), error));
  Launcher launcher(console_, disk_);
  EXPECT_FALSE(launcher.Start(exe_.string(), false, error));
  EXPECT_THAT(error, HasSubstr(exe_.string()));
  EXPECT_THAT(error, HasSubstr("neither an ELF nor an MZ"));
  EXPECT_EQ(launcher.window.OpenCount(), 0);
}

TEST_F(LauncherTest, F7RefusesAScriptThatALineBreakWouldSplitAndKeepsTheSettings) {
  LaunchSettings settings = QbxSettings();
  StoreField(settings.QbxCmdText, "x\nrm -rf ~");
  StartWith(settings);
  RunKeys({key::kF7, key::kEsc, key::kF10});
  EXPECT_EQ(MessageBoxText(ShownAtKey(1)),
            "A setting or the name of this directory holds a control character. Nothing was "
            "launched.");
  // kLeave is the answer to F10, which the loop reaches only if F7 did not end it with kLaunch.
  EXPECT_EQ(loop_state_, kLeave) << "F7 ended the loop";
  EXPECT_EQ(FieldText(launcher().settings.QbxCmdText), FieldText(settings.QbxCmdText));
  EXPECT_FALSE(fs::exists(dir_ / "QBXBAT.BAT"));
}

// DOS's shell would read "<", ">" and "|" in the command line as redirections and pipes: a text
// holding one, wherever it stands, is refused with the message, and no script is written.
TEST_F(LauncherTest, F7RefusesARedirectionInTheSettingsAndWritesNoScript) {
  // Each character stands alone, at the start, in the middle and at the end of a text, with and
  // without blanks around it.
  const std::vector<std::string> texts = {">",
                                          ">>",
                                          "<",
                                          "|",
                                          ">C:\\PROGS\\GAME.BAS",
                                          ">>LOG",
                                          "<IN.TXT",
                                          "|MORE",
                                          "X >C:\\GAME.BAS",
                                          "X >>C:\\GAME.BAS",
                                          "X <IN",
                                          "X | SORT",
                                          "A>B",
                                          "X>",
                                          "X>>",
                                          "X<",
                                          "X|",
                                          "A|B<C>D"};
  struct Mode {
    char flag;
    const char* script;
  };
  // StartWith writes a fresh executable and replaces the launcher for each pair of mode and text.
  for (const Mode mode : {Mode{'Q', "QBBAT.BAT"}, Mode{'B', "QBXBAT.BAT"}}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::string(1, mode.flag) + " /CMD " + text);
      LaunchSettings settings = mode.flag == 'Q' ? ShippedSettings() : QbxSettings();
      StoreField(mode.flag == 'Q' ? settings.QbCmdText : settings.QbxCmdText, text);
      StartWith(settings);
      RunKeys({key::kF7, key::kEsc, key::kF10});
      EXPECT_EQ(MessageBoxText(ShownAtKey(1)),
                "A setting holds <, > or |, which DOS would take for a redirection. Nothing was "
                "launched.");
      EXPECT_EQ(loop_state_, kLeave) << "F7 did not end the loop";
      std::string error;
      // The script writers are also called directly, past the launcher, and must refuse the same
      // settings by themselves.
      EXPECT_FALSE(mode.flag == 'Q' ? WriteQbScript(settings, "C", "\\", error)
                                    : WriteQbxScript(settings, "C", "\\", error));
      EXPECT_THAT(error, HasSubstr("<, > or |"));
      EXPECT_FALSE(fs::exists(dir_ / mode.script));
    }
  }
}

// Another setting than the command text is refused the same way.
TEST_F(LauncherTest, F7RefusesARedirectionInAProgramName) {
  LaunchSettings settings = ShippedSettings();
  StoreField(settings.QbProgramName, "A>B.BAS");
  StartWith(settings);
  RunKeys({key::kF7, key::kEsc, key::kF10});
  EXPECT_THAT(MessageBoxText(ShownAtKey(1)), HasSubstr("<, > or |"));
  EXPECT_EQ(loop_state_, kLeave);
}

// If the two typed-ahead keys reached the loop, F9 would change the mode to 'B' and Down would
// move to row 3. The mode and row of the start show that both were dropped.
TEST_F(LauncherTest, KeysTypedDuringAnActionAreDropped) {
  StartWith(ShippedSettings());
  backend_.Key(key::kF1).Key(key::kEnter).TypeAhead(key::kF9).TypeAhead(key::kDown);
  RunKeys({key::kF10});
  EXPECT_EQ(launcher().settings.ModeFlag[0], 'Q');
  EXPECT_EQ(launcher().CurrentRow, 2);
  EXPECT_EQ(loop_state_, kLeave);
}

TEST_F(LauncherTest, PickerColoursSetTheThreeMenuAttributes) {
  StartWith(ShippedSettings());
  // A copy, since the next call changes the launcher's configuration in place; `after` below is a
  // reference to it.
  const DisplayConfig before = launcher().display_config;
  SetPickerColors(launcher().display_config);
  const DisplayConfig& after = launcher().display_config;
  EXPECT_EQ(after.MenuFrameColor, 0x5F);
  EXPECT_EQ(after.MenuItemColor, 0x5F);
  EXPECT_EQ(after.MenuBarColor, 0x70);
  EXPECT_EQ(after.display_type, before.display_type);
  EXPECT_EQ(after.cursor_scan_line, before.cursor_scan_line);
}

// The monochrome option reaches the backend and the menu colours, while the parameter screen keeps
// its attributes: "/RUN" on row 4 is highlighted, and "Programname" on row 5 has the ordinary
// label attribute.
TEST_F(LauncherTest, BlackAndWhiteKeepsTheScreenColours) {
  StartWith(ShippedSettings(), /*monochrome=*/true);
  RunKeys({key::kF10});
  EXPECT_TRUE(backend_.Monochrome());
  EXPECT_EQ(launcher().display_config.MenuFrameColor, 0x70);
  EXPECT_EQ(AttrAt(ShownAtKey(0), 4, 12, 4), kHighlight);
  EXPECT_EQ(AttrAt(ShownAtKey(0), 5, 12, 11), kLabel);
}

}  // namespace
}  // namespace tova
