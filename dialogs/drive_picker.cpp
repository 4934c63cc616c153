#include "dialogs/drive_picker.h"

#include <string>
#include <vector>

#include "dialogs/picker_steps.h"

namespace tova {
namespace {

constexpr std::string_view kDrivePrompt =
    "Use the space bar or enter key to mark the drive you want.";
constexpr int kDriveListColumn = 34;

// The box's own colours, not the screen colours: bright white on red.
constexpr int kErrorFore = 15;
constexpr int kErrorBack = 4;

std::vector<std::string> DriveList(int count) {
  std::vector<std::string> items(static_cast<std::size_t>(count) + 1);
  for (int d = 1; d <= count; ++d) {
    items[static_cast<std::size_t>(d)] =
        "Drive " + std::string(1, static_cast<char>('@' + d)) + "   ";
  }
  return items;
}

// The red box that names the disk error `error_number` and waits for any key.
void ShowDriveError(PickerContext& context, int error_number) {
  Window& window = context.window;
  window.OpenWindow(11, 24, 16, 57, kDoubleFrame, kErrorFore, kErrorBack, kNoShadow, "", kNoTitle,
                    kErrorFore);
  window.WindowPrint(2, 2, Disk::DiskErrorText(error_number), -1, -1);
  window.WindowPrint(3, 2, "Press any key to continue... ", -1, -1);
  context.console.WaitForKey();
  window.CloseWindow();
}

}  // namespace

int PickDrive(PickerContext& context) {
  Disk& disk = context.disk;
  for (;;) {
    const int count = disk.HighestDriveCode() - '@';
    if (count < 1) {
      return kDrivePickCancelled;
    }
    std::vector<std::string> items = DriveList(count);
    std::vector<int> picked;
    const int marked = PickFromList(context, kDrivePrompt, kDriveListColumn, items, picked);
    if (marked == 0) {
      return kDrivePickCancelled;
    }
    if (marked > 1) {
      context.host.ShowMessage(kSeveralDrivesMessage);
      continue;
    }
    context.PickedDrive = std::string(1, static_cast<char>('@' + picked[1]));
    if (disk.DriveIsReady(context.PickedDrive) == 0) {
      ShowDriveError(context, disk.LastDiskErrorNumber());
      continue;
    }
    // The root is entered before the drive is made current, so that a root that cannot be
    // entered leaves the current drive as it was.
    disk.ChangeDirectory(context.PickedDrive + ":\\");
    if (disk.LastDiskError() != DosError::kNone) {
      ShowDriveError(context, disk.LastDiskErrorNumber());
      continue;
    }
    disk.SelectDrive(context.PickedDrive);
    return kDrivePicked;
  }
}

}  // namespace tova
