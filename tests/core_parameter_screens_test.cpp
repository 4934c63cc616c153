/*
 * Renders the two parameter screens, QuickBasic (QB) and QBX, through the launcher and compares
 * the resulting video memory with literal expected cells. Each test hands a settings record to
 * StartWith, scripts a single F10 with RunKeys, and then inspects the screen captured when that
 * key was delivered. The two AsShipped tests cover a whole screen from background to key help,
 * expressing rows as offsets inside the window. The parameterized test instead changes one field
 * per case and looks only at that value's cells and the one after them, in absolute screen
 * coordinates.
 */
#include "core/parameter_screens.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/launch_settings.h"
#include "tests/core_launcher_fixture.h"

namespace tova {
namespace {

using testing_support::AttrAt;
using testing_support::LauncherFixture;
using testing_support::QbxSettings;
using testing_support::TextAt;

// The shade and frame characters are code page 437 codes: 176 is the light shade, and 186 to 188,
// 200, 201 and 205 are double-line box pieces.
constexpr int kShade = 176;
// The high digit of an attribute is the background and the low digit the foreground. kFill equals
// kValue and kDim equals kLabel, so a blank in kValue cannot be told from bare window fill, while
// a blank in kDim can.
constexpr int kFill = 0x1F;       // bright white on blue
constexpr int kLabel = 0x1B;      // light cyan on blue
constexpr int kHeader = 0x1E;     // yellow on blue
constexpr int kValue = 0x1F;      // bright white on blue
constexpr int kDim = 0x1B;        // light cyan on blue
constexpr int kHighlight = 0x70;  // black on light grey
constexpr int kTitle = 0x1D;      // light magenta on blue

// Text expected on one window row. Offset 0 is the border itself, so the interior starts at 1;
// offset 20 is screen column 30 in the QB window (left border 10) and 26 in the QBX window (left
// border 6).
struct Placed {
  int window_col;  // offset from the window's left border
  std::string text;
  int attr;
};

// Checks one interior row of a window cell by cell: the texts where given, the window's fill
// everywhere else.
void ExpectInteriorRow(const VideoMemory& video,
                       int screen_row,
                       int left,
                       int right,
                       const std::vector<Placed>& texts) {
  // Both borders are left out: 70 - 10 - 1 gives 59 interior cells for QB, and 74 - 6 - 1 gives 67
  // for QBX.
  std::string chars(static_cast<std::size_t>(right - left - 1), ' ');
  std::vector<int> attrs(chars.size(), kFill);
  for (const Placed& p : texts) {
    for (std::size_t i = 0; i < p.text.size(); ++i) {
      // Offset 1 maps to index 0. The checked at() calls below throw if an expected text runs past
      // the interior, so a mistyped row fails instead of writing out of bounds.
      const std::size_t at = static_cast<std::size_t>(p.window_col - 1) + i;
      chars.at(at) = p.text[i];
      attrs.at(at) = p.attr;
    }
  }
  // Walking every interior cell, not just the placed texts, also catches stray characters or
  // colours left between and after them.
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const int col = left + 1 + static_cast<int>(i);
    const Cell cell = video.At(screen_row, col);
    // The cast keeps characters from 128 up from comparing as negative numbers where char is
    // signed.
    EXPECT_EQ(CellChar(cell), static_cast<std::uint8_t>(chars[i]))
        << "row " << screen_row << " col " << col;
    EXPECT_EQ(CellAttr(cell), attrs[i]) << "row " << screen_row << " col " << col;
  }
}

// Rows 1 and 24 are shaded across the full width and row 25 is blank in plain 0x07. On rows 2 to
// 23 the columns from left to right belong to the window, so only those outside it are compared.
void ExpectBackgroundAround(const VideoMemory& video, int left, int right) {
  for (int col = 1; col <= kScreenCols; ++col) {
    EXPECT_EQ(video.At(1, col), MakeCell(kShade, kFill)) << "row 1 col " << col;
    EXPECT_EQ(video.At(24, col), MakeCell(kShade, kFill)) << "row 24 col " << col;
    EXPECT_EQ(video.At(25, col), MakeCell(' ', 0x07)) << "row 25 col " << col;
  }
  for (int row = 2; row <= 23; ++row) {
    for (int col = 1; col < left; ++col) {
      EXPECT_EQ(video.At(row, col), MakeCell(kShade, kFill)) << row << "," << col;
    }
    for (int col = right + 1; col <= kScreenCols; ++col) {
      EXPECT_EQ(video.At(row, col), MakeCell(kShade, kFill)) << row << "," << col;
    }
  }
}

// The frame spans rows 2 to 23 on both screens. Between its corners the top edge carries the
// title, so that stretch is left to the calling test.
void ExpectDoubleFrame(const VideoMemory& video, int left, int right) {
  EXPECT_EQ(video.At(2, left), MakeCell(201, kFill));
  EXPECT_EQ(video.At(2, right), MakeCell(187, kFill));
  EXPECT_EQ(video.At(23, left), MakeCell(200, kFill));
  EXPECT_EQ(video.At(23, right), MakeCell(188, kFill));
  for (int row = 3; row <= 22; ++row) {
    EXPECT_EQ(video.At(row, left), MakeCell(186, kFill)) << row;
    EXPECT_EQ(video.At(row, right), MakeCell(186, kFill)) << row;
  }
  // One cell stands for the whole bottom edge.
  EXPECT_EQ(video.At(23, left + 1), MakeCell(205, kFill));
}

class ParameterScreensTest : public LauncherFixture {};

TEST_F(ParameterScreensTest, QbScreenAsShipped) {
  StartWith(ShippedSettings());
  // F10 ends the run, and ShownAtKey(0) is the screen as that first key found it, so it shows the
  // initial state before any key has had an effect.
  RunKeys({key::kF10});
  const VideoMemory& shown = ShownAtKey(0);

  ExpectBackgroundAround(shown, 10, 70);
  ExpectDoubleFrame(shown, 10, 70);
  const std::string title = "[TOVA for QuickBasic 4.5]";
  EXPECT_EQ(TextAt(shown, 2, 27, 25), title);
  EXPECT_EQ(AttrAt(shown, 2, 27, 25), kTitle);
  // The 25-character title fills columns 27 to 51. Double-line cells at 26 and 52 show that it
  // replaces no more of the border than its own length.
  EXPECT_EQ(CellChar(shown.At(2, 26)), 205);
  EXPECT_EQ(CellChar(shown.At(2, 52)), 205);

  auto row = [&](int window_row, std::vector<Placed> texts) {
    // The top border is on screen row 2, so window row 1 is screen row 3 and window row 20 is
    // screen row 22, the last one above the bottom border.
    ExpectInteriorRow(shown, 2 + window_row, 10, 70, texts);
  };
  row(1, {{2, "Parameters", kHeader}, {20, "Status", kHeader}});
  // The first entry starts as the current one. Its highlight covers just the four cells of the
  // name; the gap up to the status column must still be fill.
  row(2, {{2, "/RUN", kHighlight}, {20, "OFF", kDim}});
  row(3, {{2, "Programname", kLabel}, {20, std::string(12, ' '), kValue}});
  row(4, {{2, "/B", kLabel}, {20, "OFF", kDim}});
  row(5, {{2, "/G", kLabel}, {20, "OFF", kDim}});
  row(6, {{2, "/H", kLabel}, {20, "OFF", kDim}});
  row(7, {{2, "/NOHI", kLabel}, {20, "OFF", kDim}});
  // An unset buffer size is five blanks in kDim rather than nothing, so the attribute check sees
  // the width of the value.
  row(8, {{2, "/C:", kLabel}, {20, "     ", kDim}});
  row(9, {{2, "/L", kLabel}, {20, "OFF", kDim}});
  row(10, {{2, "Libraryname", kLabel}, {20, std::string(12, ' '), kValue}});
  row(11, {{2, "/MBF", kLabel}, {20, "OFF", kDim}});
  row(12, {{2, "/AH", kLabel}, {20, "OFF", kDim}});
  row(13, {{2, "/CMD", kLabel}, {20, std::string(32, ' '), kValue}});
  // An empty list demands plain fill across the entire row.
  row(14, {});
  row(15, {{2, "QLB Directory", kDim}, {20, std::string(39, ' '), kValue}});
  row(16, {{2, "Program Mask", kDim}, {20, std::string(12, ' '), kValue}});
  row(17, {{2, "Program Directory", kDim}, {20, std::string(39, ' '), kValue}});
  row(18, {});
  row(19, {{2, "F1-About  F2-QLB Dir   F3-Pgm Mask   F4-Pgm Dir   F5-Load", kHeader}});
  row(20, {{2, "F6-Save   F7-Run QB    F9-QB/QBX     F10-Exit", kHeader}});
}

TEST_F(ParameterScreensTest, QbxScreenAsShipped) {
  StartWith(QbxSettings());
  RunKeys({key::kF10});
  const VideoMemory& shown = ShownAtKey(0);

  ExpectBackgroundAround(shown, 6, 74);
  ExpectDoubleFrame(shown, 6, 74);
  EXPECT_EQ(TextAt(shown, 2, 28, 24), "[TOVA for Basic 7.1 PDS]");
  EXPECT_EQ(AttrAt(shown, 2, 28, 24), kTitle);

  auto row = [&](int window_row, std::vector<Placed> texts) {
    ExpectInteriorRow(shown, 2 + window_row, 6, 74, texts);
  };
  const std::string name(12, ' ');
  row(1, {{2, "Parameters", kHeader},
          {20, "Status", kHeader},
          {34, "Parameters", kHeader},
          {52, "Status", kHeader}});
  // QBX places two entries on a row, with values at offsets 20 and 52, which are screen columns 26
  // and 58. Only the left entry of the first row is highlighted at the start.
  row(2, {{2, "/AH", kHighlight}, {20, "OFF", kDim}, {34, "/K:", kLabel}, {52, name, kValue}});
  row(3, {{2, "/B", kLabel}, {20, "OFF", kDim}, {34, "/L", kLabel}, {52, "OFF", kDim}});
  row(4,
      {{2, "/C:", kLabel}, {20, "     ", kDim}, {34, "/Libraryname", kLabel}, {52, name, kValue}});
  row(5, {{2, "/Ea", kLabel}, {20, "OFF", kDim}, {34, "/MBF", kLabel}, {52, "OFF", kDim}});
  row(6, {{2, "/Es", kLabel}, {20, "OFF", kDim}, {34, "/NOF", kLabel}, {52, "OFF", kDim}});
  row(7, {{2, "/E:", kLabel}, {20, "     ", kDim}, {34, "/NOHI", kLabel}, {52, "OFF", kDim}});
  row(8, {{2, "/G", kLabel}, {20, "OFF", kDim}, {34, "/RUN", kLabel}, {52, "OFF", kDim}});
  row(9, {{2, "/H", kLabel}, {20, "OFF", kDim}, {34, "/Programname", kLabel}, {52, name, kValue}});
  // The 32 cells of this value reach from offset 20 to 51, across the right-hand name column,
  // which is why no second entry shares the row.
  row(10, {{2, "/CMD", kLabel}, {20, std::string(32, ' '), kValue}});
  row(11, {});
  row(12, {});
  row(13, {});
  // The shipped directories end in "1234" after 60 blanks: the first 39 characters are blank.
  row(14, {{2, "Key Directory", kDim}, {20, std::string(39, ' '), kValue}});
  row(15, {{2, "QLB Directory", kDim}, {20, std::string(39, ' '), kValue}});
  row(16, {{2, "Program Mask", kDim}, {20, name, kValue}});
  row(17, {{2, "Program Directory", kDim}, {20, std::string(39, ' '), kValue}});
  row(18, {});
  row(19, {{2, "F1-About    F2-QLB Dir    F3-Pgm Mask    F4-Pgm Dir    F5-Load", kHeader}});
  row(20, {{2, "F6-Save     F7-Run QBX    F8-Key Dir     F9-QB/QBX     F10-Exit", kHeader}});
}

// One value in one of its display forms.
struct ValueCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  char mode;
  // Applied to the shipped record after the mode is set; what it leaves alone keeps its shipped
  // value.
  std::function<void(LaunchSettings&)> set;
  // Row and column are screen positions, unlike the window offsets in Placed.
  int screen_row;
  int screen_col;
  // Includes the padding, because its length is also the width compared: "ON " takes three cells,
  // the same as "OFF".
  std::string text;
  int attr;
};

// A failure names the case it was.
void PrintTo(const ValueCase& c, std::ostream* out) {
  *out << c.name;
}

class ValueFormTest : public LauncherFixture, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueFormTest, ShowsTheFieldInItsForm) {
  const ValueCase& c = GetParam();
  LaunchSettings settings = ShippedSettings();
  settings.ModeFlag[0] = c.mode;
  // The record must be complete before StartWith receives it.
  c.set(settings);
  StartWith(settings);
  RunKeys({key::kF10});
  const VideoMemory& shown = ShownAtKey(0);
  EXPECT_EQ(TextAt(shown, c.screen_row, c.screen_col, static_cast<int>(c.text.size())), c.text);
  EXPECT_EQ(AttrAt(shown, c.screen_row, c.screen_col, static_cast<int>(c.text.size())), c.attr);
  // The cell after the value's width is the window's fill: nothing runs over.
  const int after = c.screen_col + static_cast<int>(c.text.size());
  // For "512  " at column 30 this is column 35. A directory of 39 cells at column 30 ends at 68,
  // leaving 69 as the last fill cell before the border at 70.
  EXPECT_EQ(shown.At(c.screen_row, after), MakeCell(' ', kFill));
}

std::string ValueCaseName(const ::testing::TestParamInfo<ValueCase>& param_info) {
  return param_info.param.name;
}

// At 59 characters it fits a 64-character directory field but not the 39 cells shown, so the cut
// comes from the display and not from storing it. The visible part ends in "THAN-TH".
const std::string kLongDir = "C:\\QB45\\A-DIRECTORY-NAME-LONGER-THAN-THIRTY-NINE\\CHARACTERS";

// The cases pin down how stored bytes select a form. A switch holding '1' shows ON, while a blank
// or 'Y' shows OFF. The two numeric fields treat opposite contents as unset: in the buffer size
// "00000" is unset and shows dim blanks, whereas stored blanks appear in the value colour; in the
// "/E:" value blanks are unset and "00000" is displayed as it stands. Text fields are padded to
// their width, and directories are cut at 39 characters, including one that is exactly that long.
INSTANTIATE_TEST_SUITE_P(
    Forms,
    ValueFormTest,
    ::testing::Values(
        ValueCase{"QbSwitchOn", 'Q', [](LaunchSettings& s) { s.QbSwitchRun[0] = '1'; }, 4, 30,
                  "ON ", kValue},
        ValueCase{"QbSwitchBlankIsOff", 'Q', [](LaunchSettings& s) { s.QbSwitchAh[0] = ' '; }, 14,
                  30, "OFF", kDim},
        ValueCase{"QbSwitchOtherByteIsOff", 'Q', [](LaunchSettings& s) { s.QbSwitchNoHi[0] = 'Y'; },
                  9, 30, "OFF", kDim},
        ValueCase{"QbBufferSet", 'Q', [](LaunchSettings& s) { StoreField(s.QbBufferSize, "512"); },
                  10, 30, "512  ", kValue},
        ValueCase{"QbBufferBlanksShowAsStored", 'Q',
                  [](LaunchSettings& s) { StoreField(s.QbBufferSize, "     "); }, 10, 30, "     ",
                  kValue},
        ValueCase{"QbProgramName", 'Q',
                  [](LaunchSettings& s) { StoreField(s.QbProgramName, "GAME.BAS"); }, 5, 30,
                  "GAME.BAS    ", kValue},
        ValueCase{
            "QbCmdTextFullWidth", 'Q',
            [](LaunchSettings& s) { StoreField(s.QbCmdText, "12345678901234567890123456789012"); },
            15, 30, "12345678901234567890123456789012", kValue},
        ValueCase{"QbLongDirectoryCutAt39", 'Q',
                  [](LaunchSettings& s) { StoreField(s.QbProgramDir, kLongDir); }, 19, 30,
                  kLongDir.substr(0, 39), kValue},
        ValueCase{"QbMask", 'Q', [](LaunchSettings& s) { StoreField(s.QbProgramMask, "*.BAS"); },
                  18, 30, "*.BAS       ", kValue},
        ValueCase{"QbxBufferUnset", 'B',
                  [](LaunchSettings& s) { StoreField(s.QbxBufferSize, "00000"); }, 6, 26, "     ",
                  kDim},
        ValueCase{"QbxBufferSet", 'B',
                  [](LaunchSettings& s) { StoreField(s.QbxBufferSize, "32767"); }, 6, 26, "32767",
                  kValue},
        ValueCase{"QbxEValueZerosShow", 'B',
                  [](LaunchSettings& s) { StoreField(s.QbxEValue, "00000"); }, 9, 26, "00000",
                  kValue},
        ValueCase{"QbxEValueBlanksAreUnset", 'B',
                  [](LaunchSettings& s) { StoreField(s.QbxEValue, "     "); }, 9, 26, "     ",
                  kDim},
        ValueCase{"QbxRightSwitchOn", 'B', [](LaunchSettings& s) { s.QbxSwitchRun[0] = '1'; }, 10,
                  58, "ON ", kValue},
        ValueCase{"QbxKeyFile", 'B', [](LaunchSettings& s) { StoreField(s.QbxKeyFile, "MY.KEY"); },
                  4, 58, "MY.KEY      ", kValue},
        ValueCase{"QbxProgramName", 'B',
                  [](LaunchSettings& s) { StoreField(s.QbxProgramName, "ABCDEFGH.BAS"); }, 11, 58,
                  "ABCDEFGH.BAS", kValue},
        ValueCase{"QbxCmdText", 'B', [](LaunchSettings& s) { StoreField(s.QbxCmdText, "a b"); }, 12,
                  26, "a b" + std::string(29, ' '), kValue},
        ValueCase{"QbxKeyDirectoryCutAt39", 'B',
                  [](LaunchSettings& s) { StoreField(s.QbxKeyDir, kLongDir); }, 16, 26,
                  kLongDir.substr(0, 39), kValue},
        ValueCase{"QbxExactly39", 'B',
                  [](LaunchSettings& s) { StoreField(s.QbxQlbDir, kLongDir.substr(0, 39)); }, 17,
                  26, kLongDir.substr(0, 39), kValue}),
    ValueCaseName);

}  // namespace
}  // namespace tova
