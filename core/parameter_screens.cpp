/*
 * Draws the QB and QBX parameter screens into the current window, which must be open by then. The
 * label functions print the fixed texts, while the value functions turn fields of the settings
 * record into a text and a colour and print them beside their labels. Labels, values and Enter
 * actions are tied together only by position: entry n of a label table, the row literal in the
 * value function and case n in QbRowAction or QbxRowAction must agree.
 */
#include "core/parameter_screens.h"

#include <string_view>

namespace tova {
namespace {

// Values start 18 columns right of their labels: 2 + 18 = 20 on the left, 34 + 18 = 52 on the
// right. DrawHeaders adds the same 18 to put "Status" over them.
constexpr int kValueColumn = 20;
constexpr int kQbxRightValueColumn = 52;
// A directory field has 64 characters, too many for the row: 39 of them from column 20 end at
// column 58, while the QB window spans 61 screen columns (10 to 70).
constexpr int kDirectoryWidth = 39;

// The screens' windows: rows 2..23, a double frame, no shadow, the title centred.
constexpr int kWindowTop = 2;
constexpr int kWindowBottom = 23;

// A text with its colour, on the way to Print. The text is a view, not a copy, so the field it
// looks at must outlive the print.
struct Shown {
  std::string_view text;
  int fg;
};

// Only '1' counts as ON; any other byte shows as OFF. "ON " carries a blank so that it is as wide
// as "OFF" and wipes out its last letter after a toggle.
Shown Switch(const ScreenColors& colors, const char (&field)[1]) {
  return field[0] == '1' ? Shown{"ON ", colors.ValueFore} : Shown{"OFF", colors.DimFore};
}

// The field "00000" is shown as five blanks, which also erase digits printed there before. Any
// other content is printed as stored, so "00512" keeps its leading zeros.
Shown BufferSize(const ScreenColors& colors, const char (&field)[5]) {
  const std::string_view text = FieldText(field);
  return text == "00000" ? Shown{"     ", colors.DimFore} : Shown{text, colors.ValueFore};
}

Shown EValue(const ScreenColors& colors, const char (&field)[5]) {
  const std::string_view text = FieldText(field);
  return text == "     " ? Shown{"     ", colors.DimFore} : Shown{text, colors.ValueFore};
}

// N is deduced from the field, so names, masks and command texts share this function. Nothing is
// trimmed here: trailing blanks overwrite what a longer earlier value left on the row.
template <std::size_t N>
Shown Full(const ScreenColors& colors, const char (&field)[N]) {
  return {FieldText(field), colors.ValueFore};
}

Shown Directory(const ScreenColors& colors, const char (&field)[64]) {
  return {FieldText(field).substr(0, kDirectoryWidth), colors.ValueFore};
}

void Print(Window& window, const ScreenColors& colors, int row, int col, Shown value) {
  window.WindowPrint(row, col, value.text, value.fg, colors.WindowBack);
}

void DrawHeaders(Window& window, const ScreenColors& colors, int col) {
  window.WindowPrint(1, col, "Parameters", colors.HeaderFore, colors.HeaderBack);
  window.WindowPrint(1, col + 18, "Status", colors.HeaderFore, colors.HeaderBack);
}

void Dim(Window& window, const ScreenColors& colors, int row, std::string_view text) {
  window.WindowPrint(row, kLabelColumn, text, colors.DimFore, colors.WindowBack);
}

void KeyBar(Window& window, const ScreenColors& colors, int row, std::string_view text) {
  window.WindowPrint(row, kLabelColumn, text, colors.KeyBarFore, colors.WindowBack);
}

}  // namespace

// An entry's index is the number QbRowAction switches on: "/C:" is entry 7, and case 7 edits the
// buffer size. Moving a label means moving its case and its row in DrawQbValues too.
void FillQbParameterLabels(QbLabelTable& labels) {
  labels = {"",    "/RUN", "Programname", "/B",   "/G",  "/H",  "/NOHI",
            "/C:", "/L",   "Libraryname", "/MBF", "/AH", "/CMD"};
}

void FillQbxParameterLabels(QbxLabelTable& labels) {
  labels = {"",     "/AH", "/B", "/C:",          "/Ea",  "/Es",  "/E:",   "/G",   "/H",
            "/CMD", "/K:", "/L", "/Libraryname", "/MBF", "/NOF", "/NOHI", "/RUN", "/Programname"};
}

void OpenQbWindow(Window& window, const ScreenColors& colors) {
  window.OpenWindow(kWindowTop, 10, kWindowBottom, 70, kDoubleFrame, colors.WindowFore,
                    colors.WindowBack, kNoShadow, kQbTitle, kTitleCentred, colors.TitleFore);
}

void OpenQbxWindow(Window& window, const ScreenColors& colors) {
  window.OpenWindow(kWindowTop, 6, kWindowBottom, 74, kDoubleFrame, colors.WindowFore,
                    colors.WindowBack, kNoShadow, kQbxTitle, kTitleCentred, colors.TitleFore);
}

void DrawQbLabels(Window& window, const ScreenColors& colors, const QbLabelTable& labels) {
  DrawHeaders(window, colors, kLabelColumn);
  // Entry 0 is skipped. The headers take row 1, so entry 1 lands on row 2 and entry 12 on row 13;
  // QbRowAction undoes this with CurrentRow - 1.
  for (int entry = 1; entry <= kQbParameterCount; ++entry) {
    window.WindowPrint(entry + 1, kLabelColumn, labels[static_cast<std::size_t>(entry)],
                       colors.LabelFore, colors.WindowBack);
  }
  Dim(window, colors, 15, "QLB Directory");
  Dim(window, colors, 16, "Program Mask");
  Dim(window, colors, 17, "Program Directory");
  KeyBar(window, colors, 19, "F1-About  F2-QLB Dir   F3-Pgm Mask   F4-Pgm Dir   F5-Load");
  KeyBar(window, colors, 20, "F6-Save   F7-Run QB    F9-QB/QBX     F10-Exit");
}

void DrawQbxLabels(Window& window, const ScreenColors& colors, const QbxLabelTable& labels) {
  DrawHeaders(window, colors, kLabelColumn);
  DrawHeaders(window, colors, kQbxRightLabelColumn);
  for (int entry = 1; entry <= 9; ++entry) {
    window.WindowPrint(entry + 1, kLabelColumn, labels[static_cast<std::size_t>(entry)],
                       colors.LabelFore, colors.WindowBack);
  }
  // Subtracting 8 starts the right column at the top again: entry 10 goes to row 2 and entry 17 to
  // row 9.
  for (int entry = 10; entry <= kQbxParameterCount; ++entry) {
    window.WindowPrint(entry - 8, kQbxRightLabelColumn, labels[static_cast<std::size_t>(entry)],
                       colors.LabelFore, colors.WindowBack);
  }
  Dim(window, colors, 14, "Key Directory");
  Dim(window, colors, 15, "QLB Directory");
  Dim(window, colors, 16, "Program Mask");
  Dim(window, colors, 17, "Program Directory");
  KeyBar(window, colors, 19, "F1-About    F2-QLB Dir    F3-Pgm Mask    F4-Pgm Dir    F5-Load");
  KeyBar(window, colors, 20, "F6-Save     F7-Run QBX    F8-Key Dir     F9-QB/QBX     F10-Exit");
}

void DrawQbValues(Window& window, const ScreenColors& colors, const LaunchSettings& s) {
  const int col = kValueColumn;
  Print(window, colors, 2, col, Switch(colors, s.QbSwitchRun));
  Print(window, colors, 3, col, Full(colors, s.QbProgramName));
  Print(window, colors, 4, col, Switch(colors, s.QbSwitchB));
  Print(window, colors, 5, col, Switch(colors, s.QbSwitchG));
  Print(window, colors, 6, col, Switch(colors, s.QbSwitchH));
  Print(window, colors, 7, col, Switch(colors, s.QbSwitchNoHi));
  Print(window, colors, 8, col, BufferSize(colors, s.QbBufferSize));
  Print(window, colors, 9, col, Switch(colors, s.QbSwitchL));
  Print(window, colors, 10, col, Full(colors, s.QbLibraryName));
  Print(window, colors, 11, col, Switch(colors, s.QbSwitchMbf));
  Print(window, colors, 12, col, Switch(colors, s.QbSwitchAh));
  Print(window, colors, 13, col, Full(colors, s.QbCmdText));
  Print(window, colors, 15, col, Directory(colors, s.QbQlbDir));
  Print(window, colors, 16, col, Full(colors, s.QbProgramMask));
  Print(window, colors, 17, col, Directory(colors, s.QbProgramDir));
}

void DrawQbxValues(Window& window, const ScreenColors& colors, const LaunchSettings& s) {
  const int left = kValueColumn;
  const int right = kQbxRightValueColumn;
  Print(window, colors, 2, left, Switch(colors, s.QbxSwitchAh));
  Print(window, colors, 3, left, Switch(colors, s.QbxSwitchB));
  Print(window, colors, 4, left, BufferSize(colors, s.QbxBufferSize));
  Print(window, colors, 5, left, Switch(colors, s.QbxSwitchEa));
  Print(window, colors, 6, left, Switch(colors, s.QbxSwitchEs));
  Print(window, colors, 7, left, EValue(colors, s.QbxEValue));
  Print(window, colors, 8, left, Switch(colors, s.QbxSwitchG));
  Print(window, colors, 9, left, Switch(colors, s.QbxSwitchH));
  Print(window, colors, 2, right, Full(colors, s.QbxKeyFile));
  Print(window, colors, 3, right, Switch(colors, s.QbxSwitchL));
  Print(window, colors, 4, right, Full(colors, s.QbxLibraryName));
  Print(window, colors, 5, right, Switch(colors, s.QbxSwitchMbf));
  Print(window, colors, 6, right, Switch(colors, s.QbxSwitchNoF));
  Print(window, colors, 7, right, Switch(colors, s.QbxSwitchNoHi));
  Print(window, colors, 8, right, Switch(colors, s.QbxSwitchRun));
  Print(window, colors, 9, right, Full(colors, s.QbxProgramName));
  // Entry 9, the last of the left column. The right column ends on row 9, so this text has row 10
  // to itself.
  Print(window, colors, 10, left, Full(colors, s.QbxCmdText));
  Print(window, colors, 14, left, Directory(colors, s.QbxKeyDir));
  Print(window, colors, 15, left, Directory(colors, s.QbxQlbDir));
  Print(window, colors, 16, left, Full(colors, s.QbxProgramMask));
  Print(window, colors, 17, left, Directory(colors, s.QbxProgramDir));
}

}  // namespace tova
