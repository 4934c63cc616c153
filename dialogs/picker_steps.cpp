/*
 * Holds the steps that the pickers run around their own work. RememberLocation and RestoreLocation
 * bracket a pick, PickFromList shows the prompt window and the list and returns the marks, and
 * StoreInField writes the result. None of them keeps state of its own; what they share comes in
 * through the context.
 */
#include "dialogs/picker_steps.h"

#include <algorithm>

namespace tova {
namespace {

constexpr int kListTop = 5;
constexpr std::string_view kEscapePrompt = "Press the escape key when done.";

}  // namespace

DiskLocation RememberLocation(Disk& disk) {
  DiskLocation location;
  location.drive = std::string(1, static_cast<char>(disk.CurrentDriveCode()));
  location.directory = std::string(WithoutTrailingBlanks(disk.CurrentDirectoryOf(location.drive)));
  return location;
}

void RestoreLocation(Disk& disk, const DiskLocation& location) {
  // The drive comes first, so that a directory without a drive letter is looked up on the
  // remembered drive.
  disk.SelectDrive(location.drive);
  disk.ChangeDirectory(location.directory);
}

int PickFromList(PickerContext& context,
                 std::string_view prompt,
                 int column,
                 std::vector<std::string>& items,
                 std::vector<int>& picked) {
  context.window.OpenWindow(1, 2, 4, 79, kDoubleFrame, context.colors.PickerFore,
                            context.colors.PickerBack, kNoShadow, "", kNoTitle, 0);
  context.window.WindowPrintCentered(1, prompt, context.colors.PickerFore,
                                     context.colors.PickerBack);
  context.window.WindowPrintCentered(2, kEscapePrompt, context.colors.PickerFore,
                                     context.colors.PickerBack);
  context.console.SetCursor(kListTop, column, 0);
  SetPickerColors(context.display_config);
  // One slot for each item, entry 0 included, lets every item be marked at once.
  picked.assign(items.size(), 0);
  int count = 0;
  context.pick_list.Run(items, picked, count, context.display_config);
  context.console.SetCursor(-1, -1, 0);
  context.window.CloseWindow();
  return count;
}

void StoreInField(std::span<char> field, std::string_view text) {
  // A 15-character name slot put in a 12-character field loses its last three characters, which
  // are blanks for an 8.3 name; an empty text blanks the whole field.
  const std::size_t length = std::min(field.size(), text.size());
  std::copy_n(text.begin(), length, field.begin());
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(length), field.end(), ' ');
}

}  // namespace tova
