/*
 * Runs the launcher's screens from start-up to the key that ends them. Start loads the settings
 * and opens the window of the stored mode; each pass of the key loop then draws the values and the
 * highlight, waits for one key and looks it up in a table of handlers, which call back into the
 * launcher. The first character of the mode flag decides which window, labels, fields and handlers
 * apply, so code that changes it must also replace the open window. Start has to succeed before
 * the loop runs, because the mode switches close the window it opened.
 */
#include "core/launcher.h"

#include <span>

#include "core/about_panel.h"
#include "core/launch_script.h"
#include "core/row_actions.h"
#include "core/settings_storage.h"
#include "core/value_editors.h"
#include "platform/host/string_helpers.h"

namespace tova {
namespace {

constexpr char kShade = '\xB0';
// Rows 1 to 24; row 25 stays clear.
constexpr int kBackgroundCells = (kScreenRows - 1) * kScreenCols;

// What a key does on each screen; nullptr: nothing.
using KeyHandler = void (*)(Launcher&, int key, int& loop_state);
// The key is passed to its handler, so one handler such as Move can serve several keys. The two
// screens have separate handlers because the same key may differ between them or do nothing on
// one.
struct KeyAction {
  int key;
  KeyHandler on_qb;
  KeyHandler on_qbx;
};

void QbEnter(Launcher& launcher, int, int&) {
  QbRowAction(launcher);
}
void QbxEnter(Launcher& launcher, int, int&) {
  QbxRowAction(launcher, launcher.CurrentEntry());
}
void About(Launcher& launcher, int, int&) {
  ShowAbout(launcher.window, launcher.console);
}
void ProgramMask(Launcher& launcher, int, int&) {
  EditProgramMask(launcher);
}
void Load(Launcher& launcher, int, int&) {
  launcher.LoadFromFile();
}
void Save(Launcher& launcher, int, int&) {
  launcher.SaveToFile();
}
// Both checks come before the loop may end, and the first that fails chooses the message.
// loop_state is then left alone, so the next pass shows the parameter screen again with the
// settings unchanged.
void Launch(Launcher& launcher, int, int& loop_state) {
  if (!launcher.LaunchValuesArePrintable()) {
    launcher.ShowMessage(kControlCharacterMessage);
  } else if (!ScriptCommandLineIsPlain(launcher.settings)) {
    launcher.ShowMessage(kRedirectionMessage);
  } else {
    loop_state = kLaunch;
  }
}
void Leave(Launcher&, int, int& loop_state) {
  loop_state = kLeave;
}
void ToQb(Launcher& launcher, int, int&) {
  launcher.SwitchToQb();
}
void ToQbx(Launcher& launcher, int, int&) {
  launcher.SwitchToQbx();
}
void Move(Launcher& launcher, int key, int&) {
  launcher.MoveHighlight(key);
}
void QlbDirectory(Launcher& launcher, int, int&) {
  launcher.PickDirectory(DirectoryKind::kQlb);
}
void ProgramDirectory(Launcher& launcher, int, int&) {
  launcher.PickDirectory(DirectoryKind::kProgram);
}
void KeyDirectory(Launcher& launcher, int, int&) {
  launcher.PickDirectory(DirectoryKind::kKey);
}

// The keys of the parameter screens; any other key does nothing.
constexpr KeyAction kKeyActions[] = {
    {key::kEnter, QbEnter, QbxEnter},
    {key::kF1, About, About},
    {key::kF2, QlbDirectory, QlbDirectory},
    {key::kF3, ProgramMask, ProgramMask},
    {key::kF4, ProgramDirectory, ProgramDirectory},
    {key::kF5, Load, Load},
    {key::kF6, Save, Save},
    {key::kF7, Launch, Launch},
    {key::kF8, nullptr, KeyDirectory},
    {key::kF9, ToQbx, ToQb},
    {key::kF10, Leave, Leave},
    {key::kUp, Move, Move},
    {key::kDown, Move, Move},
    {key::kLeft, nullptr, Move},
    {key::kRight, nullptr, Move},
};

// The directory field of `kind` in the mode `settings` is in.
std::span<char> DirectoryField(LaunchSettings& settings, DirectoryKind kind) {
  // The result is a view into the settings, not a copy: what is written through it lands in the
  // field itself.
  const bool qb = settings.ModeFlag[0] == 'Q';
  switch (kind) {
    case DirectoryKind::kQlb:
      return qb ? std::span<char>(settings.QbQlbDir) : std::span<char>(settings.QbxQlbDir);
    case DirectoryKind::kKey:
      return settings.QbxKeyDir;
    // Leaves the switch, so that the return after it also covers a value outside the enumeration.
    case DirectoryKind::kProgram:
      break;
  }
  return qb ? std::span<char>(settings.QbProgramDir) : std::span<char>(settings.QbxProgramDir);
}

// What DetectDisplayType answers on a monochrome display.
constexpr int kVgaMonoDisplay = 6;

bool IsColourDisplay(int display_type) {
  switch (display_type) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 11:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The console and the disk are kept by reference and must outlive the launcher. The DOS version is
// asked for once, here.
Launcher::Launcher(Console& console_in, Disk& disk_in)
    : console(console_in),
      disk(disk_in),
      window(console_in),
      menu(console_in, disk_in.DosVersionNumber()) {}

bool Launcher::Start(const std::string& self_file_name, bool monochrome, std::string& error) {
  console.MouseDetect();
  if (monochrome) {
    console.SetMonochrome(true);
  }
  // Nothing reads these but the display type; the menu colours are set before every list.
  const int display_type = console.DetectDisplayType();
  const bool colour = IsColourDisplay(display_type) && !monochrome;
  // The console shows black and white under "/B" and on a terminal without colours alike.
  monochrome_display = display_type == kVgaMonoDisplay;
  display_config.display_type = static_cast<std::int16_t>(display_type);
  // Both sets follow the order of the seven assignments below, so an entry moved in one must be
  // moved in the other too.
  const std::int16_t colour_set[] = {0x30, 0x31, 0x30, 0x34, 0x1F, 0x40, 0x1E};
  const std::int16_t mono_set[] = {0x70, 0x70, 0x70, 0x70, 0x0F, 0x50, 0x07};
  const std::int16_t* set = colour ? colour_set : mono_set;
  display_config.colour1 = set[0];
  display_config.MenuFrameColor = set[1];
  display_config.MenuItemColor = set[2];
  display_config.colour4 = set[3];
  display_config.MenuBarColor = set[4];
  display_config.colour6 = set[5];
  display_config.colour7 = set[6];
  display_config.cursor_scan_line =
      static_cast<std::int16_t>(display_type >= 3 && display_type <= 5 ? 7 : 12);

  message_table = MessageTable{};
  SelfFileName = self_file_name;

  StartDrive = std::string(1, static_cast<char>(disk.CurrentDriveCode()));
  StartDir = std::string(WithoutTrailingBlanks(disk.CurrentDirectoryOf(StartDrive)));

  screen_colors = ScreenColors{};
  console.ClearScreen();
  console.SetCursor(-1, -1, 0);
  console.WriteTextAt(std::string(kBackgroundCells, kShade), 1, 1,
                      MakeAttribute(screen_colors.WindowFore, screen_colors.WindowBack));
  SwitchOnValue = "1";
  SwitchOffValue = "0";
  LeftColumnActive = true;
  FillQbParameterLabels(QbParameterLabels);
  FillQbxParameterLabels(QbxParameterLabels);

  // The settings come before the window because their mode flag chooses which one opens. On
  // failure no window is open yet, so the caller has none to close.
  if (!LoadSettings(SelfFileName, settings, error)) {
    return false;
  }
  TakeUnknownModeAsQb();
  OpenModeScreen();
  FillMessageTable(message_table);
  return true;
}

// OnQbxScreen tests for "B" but DirectoryField tests for "Q", so with a third value the QB window
// would be shown while the pickers wrote to the QBX directories. Forcing "Q" keeps the two tests
// exact opposites.
void Launcher::TakeUnknownModeAsQb() {
  if (settings.ModeFlag[0] != 'Q' && settings.ModeFlag[0] != 'B') {
    settings.ModeFlag[0] = 'Q';
  }
}

// Closes nothing itself: a caller with a parameter window open closes it first, and sets the mode
// flag before the call. The column is reset for QBX only, since the QB screen never reads it.
void Launcher::OpenModeScreen() {
  if (OnQbxScreen()) {
    OpenQbxWindow(window, screen_colors);
    DrawQbxLabels(window, screen_colors, QbxParameterLabels);
    LeftColumnActive = true;
  } else {
    OpenQbWindow(window, screen_colors);
    DrawQbLabels(window, screen_colors, QbParameterLabels);
  }
  CurrentRow = kFirstParameterRow;
}

// Parameters start at window row 2, hence the minus 1. The right QBX column continues the
// numbering after the nine entries on the left: its row 2 is entry 2 + 8 = 10 and its row 9 is
// entry 17.
int Launcher::CurrentEntry() const {
  if (!OnQbxScreen()) {
    return CurrentRow - 1;
  }
  return LeftColumnActive ? CurrentRow - 1 : CurrentRow + 8;
}

void Launcher::DrawHighlight() {
  PrintCurrentLabel(kHighlightFore, kHighlightBack);
}

void Launcher::RemoveHighlight() {
  PrintCurrentLabel(screen_colors.LabelFore, screen_colors.WindowBack);
}

// Works from the current row and column, so a label has to be restored before either changes;
// afterwards the old position is lost. Row 5 of the right QBX column, for example, prints entry
// 13.
void Launcher::PrintCurrentLabel(int fg, int bg) {
  const auto entry = static_cast<std::size_t>(CurrentEntry());
  if (OnQbxScreen()) {
    window.WindowPrint(CurrentRow, LeftColumnActive ? kLabelColumn : kQbxRightLabelColumn,
                       QbxParameterLabels[entry], fg, bg);
  } else {
    window.WindowPrint(CurrentRow, kLabelColumn, QbParameterLabels[entry], fg, bg);
  }
}

void Launcher::RunParameterScreen(int& loop_state) {
  const char mode = settings.ModeFlag[0];
  if (mode != 'B' && mode != 'Q') {
    // Only a damaged record loaded behind our back gets here; show it as the QB screen.
    window.CloseWindow();
    TakeUnknownModeAsQb();
    OpenModeScreen();
  }
  const bool qbx = OnQbxScreen();
  // The values are drawn afresh on each pass, so a handler that changes a setting need not redraw
  // it.
  if (qbx) {
    DrawQbxValues(window, screen_colors, settings);
  } else {
    DrawQbValues(window, screen_colors, settings);
  }
  DrawHighlight();
  const int key = console.WaitForKey();
  for (const KeyAction& action : kKeyActions) {
    if (action.key != key) {
      continue;
    }
    // The handler belongs to the screen just drawn. If it switches the mode, the next pass picks
    // up the new one.
    const KeyHandler handler = qbx ? action.on_qbx : action.on_qb;
    if (handler != nullptr) {
      handler(*this, key, loop_state);
    }
    break;
  }
}

void Launcher::RunKeyLoop() {
  // The handlers change LoopState through the reference passed here. Nothing in the loop sets it
  // back, so a call made after F7 or F10 returns at once unless the caller resets it.
  while (LoopState == kKeepLooping) {
    RunParameterScreen(LoopState);
  }
}

void Launcher::MoveHighlight(int key) {
  if (OnQbxScreen()) {
    MoveQbx(key);
  } else {
    MoveQb(key);
  }
}

void Launcher::MoveQb(int key) {
  if (key != key::kUp && key != key::kDown) {
    return;
  }
  // Must precede the row change, or the old label would stay highlighted.
  RemoveHighlight();
  if (key == key::kUp) {
    if (--CurrentRow < kFirstParameterRow) {
      CurrentRow = kQbLastRow;
    }
  } else if (++CurrentRow > kQbLastRow) {
    CurrentRow = kFirstParameterRow;
  }
}

void Launcher::MoveQbx(int key) {
  switch (key) {
    case key::kUp:
      RemoveHighlight();
      // Moving up from row 2 enters the other column at its bottom: from the left to row 9, from
      // the right to row 10. The row is worked out first because it depends on the column being
      // left.
      if (--CurrentRow < kFirstParameterRow) {
        CurrentRow = LeftColumnActive ? kQbxRightLastRow : kQbxLeftLastRow;
        LeftColumnActive = !LeftColumnActive;
      }
      break;
    case key::kDown:
      RemoveHighlight();
      // The columns end at different rows: down from row 10 on the left goes to row 2 on the
      // right, and down from row 9 on the right goes to row 2 on the left.
      if (++CurrentRow > (LeftColumnActive ? kQbxLeftLastRow : kQbxRightLastRow)) {
        CurrentRow = kFirstParameterRow;
        LeftColumnActive = !LeftColumnActive;
      }
      break;
    case key::kRight:
      if (LeftColumnActive) {
        RemoveHighlight();
        LeftColumnActive = false;
        // The right column is one row shorter. Staying on row 10 would give entry 18, past its
        // last parameter, so the highlight moves up to row 9. Going left needs no such step.
        if (CurrentRow == kQbxLeftLastRow) {
          CurrentRow = kQbxRightLastRow;
        }
      }
      break;
    case key::kLeft:
      if (!LeftColumnActive) {
        RemoveHighlight();
        LeftColumnActive = true;
      }
      break;
    default:
      break;
  }
}

// The flag is set before the new window opens because OpenModeScreen reads it. No other setting is
// touched, so the QBX values are still there on the way back.
void Launcher::SwitchToQb() {
  window.CloseWindow();
  settings.ModeFlag[0] = 'Q';
  OpenModeScreen();
}

void Launcher::SwitchToQbx() {
  window.CloseWindow();
  settings.ModeFlag[0] = 'B';
  OpenModeScreen();
}

bool Launcher::LaunchValuesArePrintable() {
  // The script goes into the current directory, which is the launcher's; its name reaches the
  // batch file through the "CD" line.
  return ScriptValuesArePrintable(settings, StartDrive, StartDir) &&
         !HoldsControlCharacter(disk.HostCurrentDirectory());
}

void Launcher::ShowMessage(MessageNumber message) {
  // The qualified name is needed: inside the class, the member of the same name hides the free
  // function.
  tova::ShowMessage(window, console, message_table, screen_colors, message);
}

void Launcher::PickDirectory(DirectoryKind kind) {
  PickerContext context = Pickers();
  tova::PickDirectory(context, DirectoryField(settings, kind));
}

PickerContext Launcher::Pickers() {
  return PickerContext{console,        disk,          window, pick_list,
                       display_config, screen_colors, *this,  PickedDrive};
}

void Launcher::ShowFailure(std::string_view text) {
  ShowMessageLines(window, console, screen_colors, WrapText(text, kMessageBoxWidth));
}

void Launcher::LoadFromFile() {
  // Loading goes into a copy, so a failure partway cannot leave the current settings half
  // replaced.
  LaunchSettings loaded = settings;
  std::string error;
  if (!LoadSettings(SelfFileName, loaded, error)) {
    ShowFailure("The settings could not be loaded. " + error);
    return;
  }
  const char shown_mode = settings.ModeFlag[0];
  settings = loaded;
  TakeUnknownModeAsQb();
  // Compared after an unknown flag has become "Q", so a damaged record loaded on the QB screen
  // keeps the window open. When the mode is the same, the highlight also stays where it was, and
  // the next pass draws the loaded values.
  if (settings.ModeFlag[0] != shown_mode) {
    // Labels and values must belong to the same mode.
    window.CloseWindow();
    OpenModeScreen();
  }
}

void Launcher::SaveToFile() {
  std::string error;
  if (!SaveSettings(SelfFileName, settings, error)) {
    ShowFailure("The settings could not be saved. " + error);
  }
}

}  // namespace tova
