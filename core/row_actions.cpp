#include "core/row_actions.h"

#include <cstddef>
#include <string_view>

#include "core/launch_settings.h"
#include "core/launcher.h"
#include "core/value_editors.h"
#include "dialogs/file_pickers.h"
#include "dialogs/picker_context.h"
#include "platform/host/string_helpers.h"

namespace tova {
namespace {

constexpr std::string_view kQbDefaultLibrary = "QB.QLB";
constexpr std::string_view kQbxDefaultLibrary = "QBX.QLB";

// A program or key directory is missing when its first ten characters are blank; a QLB directory
// only when all of it is.
constexpr std::size_t kDirectoryTestWidth = 10;

bool IsBlank(std::string_view text) {
  return WithoutTrailingBlanks(text).empty();
}

bool DirectoryMissing(const char (&dir)[64]) {
  return IsBlank(FieldText(dir).substr(0, kDirectoryTestWidth));
}

bool IsOn(const Launcher& launcher, const char (&field)[1]) {
  return FieldText(field) == launcher.SwitchOnValue;
}

void SetSwitch(const Launcher& launcher, char (&field)[1], bool on) {
  StoreField(field, on ? launcher.SwitchOnValue : launcher.SwitchOffValue);
}

// "1" becomes "0"; anything else, a damaged byte included, becomes "1".
void ToggleSwitch(const Launcher& launcher, char (&field)[1]) {
  SetSwitch(launcher, field, !IsOn(launcher, field));
}

// "/RUN" runs the program to load, so it goes ON only when there is one; it always goes OFF.
void ToggleRun(Launcher& launcher, char (&run)[1], const char (&program_name)[12]) {
  if (!IsOn(launcher, run) && IsBlank(FieldText(program_name))) {
    launcher.ShowMessage(kNoProgramNameMessage);
    return;
  }
  ToggleSwitch(launcher, run);
}

// "/Ea" and "/Es" exclude each other: either goes ON only while the other is OFF. Both ON (a
// record saved elsewhere) can still be switched OFF one by one.
void ToggleExclusive(Launcher& launcher, char (&mine)[1], const char (&other)[1]) {
  if (!IsOn(launcher, mine) && IsOn(launcher, other)) {
    launcher.ShowMessage(kEaWithEsMessage);
    return;
  }
  ToggleSwitch(launcher, mine);
}

// "/L" ON loads the environment's own Quick library, whatever was picked before; OFF loads none.
void ToggleLibrary(const Launcher& launcher,
                   char (&library)[1],
                   char (&library_name)[12],
                   std::string_view default_name) {
  const bool on = !IsOn(launcher, library);
  SetSwitch(launcher, library, on);
  StoreField(library_name, on ? default_name : std::string_view());
}

// The program name row: the program picker, once a program directory is set.
void ProgramNameRow(Launcher& launcher,
                    const char (&program_dir)[64],
                    const char (&program_mask)[12],
                    char (&program_name)[12]) {
  if (DirectoryMissing(program_dir)) {
    launcher.ShowMessage(kNoProgramDirectoryMessage);
    return;
  }
  PickerContext context = launcher.Pickers();
  PickProgramFile(context, FieldText(program_dir), FieldText(program_mask), program_name);
}

// The library name row: the Quick library picker, once a QLB directory is set.
void LibraryNameRow(Launcher& launcher,
                    const char (&qlb_dir)[64],
                    char (&library_name)[12],
                    char (&library)[1]) {
  if (IsBlank(FieldText(qlb_dir))) {
    launcher.ShowMessage(kNoQlbDirectoryMessage);
    return;
  }
  PickerContext context = launcher.Pickers();
  PickQuickLibrary(context, FieldText(qlb_dir), library_name, library);
}

// The "/K:" row: the key file picker, once a key directory is set.
void KeyFileRow(Launcher& launcher, const char (&key_dir)[64], char (&key_file)[12]) {
  if (DirectoryMissing(key_dir)) {
    launcher.ShowMessage(kNoKeyDirectoryMessage);
    return;
  }
  PickerContext context = launcher.Pickers();
  PickKeyFile(context, FieldText(key_dir), key_file);
}

}  // namespace

void QbRowAction(Launcher& launcher) {
  LaunchSettings& s = launcher.settings;
  switch (launcher.CurrentRow - 1) {
    case 1:
      ToggleRun(launcher, s.QbSwitchRun, s.QbProgramName);
      break;
    case 2:
      ProgramNameRow(launcher, s.QbProgramDir, s.QbProgramMask, s.QbProgramName);
      break;
    case 3:
      ToggleSwitch(launcher, s.QbSwitchB);
      break;
    case 4:
      ToggleSwitch(launcher, s.QbSwitchG);
      break;
    case 5:
      ToggleSwitch(launcher, s.QbSwitchH);
      break;
    case 6:
      ToggleSwitch(launcher, s.QbSwitchNoHi);
      break;
    case 7:
      EditBufferSize(launcher);
      break;
    case 8:
      ToggleLibrary(launcher, s.QbSwitchL, s.QbLibraryName, kQbDefaultLibrary);
      break;
    case 9:
      LibraryNameRow(launcher, s.QbQlbDir, s.QbLibraryName, s.QbSwitchL);
      break;
    case 10:
      ToggleSwitch(launcher, s.QbSwitchMbf);
      break;
    case 11:
      ToggleSwitch(launcher, s.QbSwitchAh);
      break;
    case 12:
      EditCmdText(launcher);
      break;
    default:
      // An entry outside the table does nothing.
      break;
  }
}

void QbxRowAction(Launcher& launcher, int entry) {
  LaunchSettings& s = launcher.settings;
  switch (entry) {
    case 1:
      ToggleSwitch(launcher, s.QbxSwitchAh);
      break;
    case 2:
      ToggleSwitch(launcher, s.QbxSwitchB);
      break;
    case 3:
      EditBufferSize(launcher);
      break;
    case 4:
      ToggleExclusive(launcher, s.QbxSwitchEa, s.QbxSwitchEs);
      break;
    case 5:
      ToggleExclusive(launcher, s.QbxSwitchEs, s.QbxSwitchEa);
      break;
    case 6:
      EditEValue(launcher);
      break;
    case 7:
      ToggleSwitch(launcher, s.QbxSwitchG);
      break;
    case 8:
      ToggleSwitch(launcher, s.QbxSwitchH);
      break;
    case 9:
      EditCmdText(launcher);
      break;
    case 10:
      KeyFileRow(launcher, s.QbxKeyDir, s.QbxKeyFile);
      break;
    case 11:
      ToggleLibrary(launcher, s.QbxSwitchL, s.QbxLibraryName, kQbxDefaultLibrary);
      break;
    case 12:
      LibraryNameRow(launcher, s.QbxQlbDir, s.QbxLibraryName, s.QbxSwitchL);
      break;
    case 13:
      ToggleSwitch(launcher, s.QbxSwitchMbf);
      break;
    case 14:
      ToggleSwitch(launcher, s.QbxSwitchNoF);
      break;
    case 15:
      ToggleSwitch(launcher, s.QbxSwitchNoHi);
      break;
    case 16:
      ToggleRun(launcher, s.QbxSwitchRun, s.QbxProgramName);
      break;
    case 17:
      ProgramNameRow(launcher, s.QbxProgramDir, s.QbxProgramMask, s.QbxProgramName);
      break;
    default:
      // An entry outside the table does nothing.
      break;
  }
}

}  // namespace tova
