// The launcher's spine: start-up, the key loop of the parameter screens, the F9 mode switches,
// loading and saving the settings on F5 and F6. One Launcher holds the state of one run; the
// console and the disk services are handed in.
#pragma once

#include <string>
#include <string_view>

#include "core/launch_settings.h"
#include "core/message_box.h"
#include "core/parameter_screens.h"
#include "dialogs/directory_picker.h"
#include "dialogs/picker_context.h"
#include "dialogs/picker_host.h"
#include "platform/console/console.h"
#include "platform/dos_view/disk.h"
#include "ui/display_config.h"
#include "ui/pick_list.h"
#include "ui/screen_colors.h"
#include "ui/vert_menu.h"
#include "ui/window.h"

namespace tova {

// Values of LoopState.
inline constexpr int kKeepLooping = 0;
inline constexpr int kLeave = -1;
inline constexpr int kLaunch = -2;

class Launcher : public PickerHost {
 public:
  Launcher(Console& console, Disk& disk);

  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // Start-up, once the launcher is known to run from its own directory (`self_file_name` is
  // its executable, which holds the settings): remembers the start drive and directory, paints
  // the background, fills the tables, loads the settings and opens the stored mode's screen.
  // "/B" (`monochrome`) renders in black and white. False, with `error` naming the file and
  // the reason, when the settings cannot be loaded; nothing is shown then but the background.
  [[nodiscard]] bool Start(const std::string& self_file_name, bool monochrome, std::string& error);

  // One pass of the key loop: the values, the highlight, one key and what it does. May set
  // `loop_state` to kLaunch (F7) or kLeave (F10). F7 shows kControlCharacterMessage instead
  // when LaunchValuesArePrintable is false, and kRedirectionMessage when the command line would
  // hold "<", ">" or "|".
  void RunParameterScreen(int& loop_state);
  // Passes until F7 or F10 ends the loop.
  void RunKeyLoop();

  // F9 on the QBX screen and on the QB screen.
  void SwitchToQb();
  void SwitchToQbx();
  // Message n of the MessageTable in the message box; returns once Esc has closed it.
  void ShowMessage(MessageNumber message) override;
  // F2, F4 and F8: a directory of a drive's tree, stored in the field of `kind` in the current
  // mode (the key directory is QBX's in both).
  void PickDirectory(DirectoryKind kind);
  // What the pickers work with: the platform, the windows, the pick list, the colours, this
  // launcher for the messages, and PickedDrive.
  PickerContext Pickers();

  // A failure text, wrapped, in the same box.
  void ShowFailure(std::string_view text);

  // Whether the launch script can carry the settings of the current mode, the start drive and
  // directory, and whether the launcher's directory's host path is free of control characters.
  bool LaunchValuesArePrintable();

  // F5 and F6. A failure is shown in the message box and changes nothing.
  void LoadFromFile();
  void SaveToFile();

  // Up, Down, Left and Right on the current screen. Right and Left change column on the QBX
  // screen only.
  void MoveHighlight(int key);

  // The entry of the highlighted parameter: QB 1..12; QBX 1..9 left and 10..17 right.
  int CurrentEntry() const;
  bool OnQbxScreen() const { return settings.ModeFlag[0] == 'B'; }

  Console& console;
  Disk& disk;
  // The parameter window is the bottom window for the whole run.
  Window window;

  LaunchSettings settings{};
  ScreenColors screen_colors;
  DisplayConfig display_config;
  // Black and white: "/B", or a display without colours. Set by Start.
  bool monochrome_display = false;
  MessageTable message_table;
  // The one menu and pick list of the run: the list keeps its highlight from one picker to the
  // next.
  VertMenu menu;
  PickList pick_list{menu};
  // The drive letter last marked in the drive picker; empty until then.
  std::string PickedDrive;

  int LoopState = kKeepLooping;
  // Window row of the highlighted parameter: QB 2..13, QBX 2..10 left and 2..9 right.
  int CurrentRow = kFirstParameterRow;
  // QBX screen: the highlight is in the left column.
  bool LeftColumnActive = true;
  // The drive letter and DOS directory the launcher was started in.
  std::string StartDrive;
  std::string StartDir;
  std::string SelfFileName;
  std::string SwitchOnValue;
  std::string SwitchOffValue;
  QbLabelTable QbParameterLabels;
  QbxLabelTable QbxParameterLabels;

 private:
  // A mode flag other than "Q" and "B" (a damaged record) is taken as "Q".
  void TakeUnknownModeAsQb();
  // Opens the window of the current mode, draws its labels and puts the highlight on its
  // first parameter.
  void OpenModeScreen();
  void DrawHighlight();
  // Prints the label at the highlight in its ordinary colour again, before a move.
  void RemoveHighlight();
  void PrintCurrentLabel(int fg, int bg);
  void MoveQb(int key);
  void MoveQbx(int key);
};

}  // namespace tova
