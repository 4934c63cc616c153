/*
 * Lets the user choose one directory of a drive and writes it to a settings field. PickDirectory
 * notes the current location, has PickDrive make a drive current, fills a list counted from 1
 * through ScanDirectoryTree and hands it to PickFromList. Exactly one mark reaches the field, and
 * the noted location is put back once the list has closed.
 */
#include "dialogs/directory_picker.h"

#include "dialogs/drive_picker.h"
#include "dialogs/picker_steps.h"

namespace tova {
namespace {

constexpr std::string_view kDirectoryPrompt =
    "Use the space bar or enter key to mark the directory you want.";
constexpr std::string_view kReadingText = "Reading directories...";
constexpr int kDirectoryListColumn = 5;
// Entries are the 64 characters of a field and three blanks for the list's divider and mark.
constexpr std::size_t kEntryPathWidth = 64;

}  // namespace

void ScanDirectoryTree(Disk& disk, std::vector<std::string>& directory_list, int& directory_count) {
  if (directory_list.size() < static_cast<std::size_t>(MaxDirectories) + 1) {
    directory_list.resize(static_cast<std::size_t>(MaxDirectories) + 1);
  }
  // The callback below counts up before it tests the limit, so a count already at 150 would write
  // entry 151, past the end of a list of 151 entries.
  if (directory_count >= MaxDirectories) {
    return;
  }
  disk.WalkDirectoryTree([&](const std::string& path) {
    directory_list[static_cast<std::size_t>(++directory_count)] = path;
    // Once the list is full nothing below is read.
    return directory_count < MaxDirectories;
  });
}

void PickDirectory(PickerContext& context, std::span<char> field) {
  Disk& disk = context.disk;
  const DiskLocation location = RememberLocation(disk);
  // A cancelled drive pick has changed no drive or directory, so there is nothing to put back
  // here.
  if (PickDrive(context) != kDrivePicked) {
    return;
  }
  Window& window = context.window;
  window.OpenWindow(8, 20, 10, 60, kDoubleFrame, context.colors.ScanFore, context.colors.ScanBack,
                    kShadowRight, "", kNoTitle, 0);
  window.WindowPrintCentered(1, kReadingText, context.colors.ScanFore, context.colors.ScanBack);
  // The window must be seen while the tree is read.
  context.console.Refresh();

  std::vector<std::string> directory_list(static_cast<std::size_t>(MaxDirectories) + 1);
  int directory_count = 0;
  disk.ChangeDirectory("/");
  ScanDirectoryTree(disk, directory_list, directory_count);
  // Drops the unused tail, so that the list offers no empty entries; entry 0 stays as the unused
  // one.
  directory_list.resize(static_cast<std::size_t>(directory_count) + 1);
  for (std::size_t i = 1; i < directory_list.size(); ++i) {
    std::string& entry = directory_list[i];
    entry.resize(kEntryPathWidth, ' ');
    entry += "   ";
  }
  window.CloseWindow();

  std::vector<int> picked;
  const int marked =
      PickFromList(context, kDirectoryPrompt, kDirectoryListColumn, directory_list, picked);
  if (marked > 1) {
    context.host.ShowMessage(kSeveralDirectoriesMessage);
  } else if (marked == 1) {
    // The marks are counted from 1 like the items, so picked[1] is the first. The entry's trailing
    // blanks do no harm, since the field is blank-padded anyway.
    StoreInField(field,
                 context.PickedDrive + ":" + directory_list[static_cast<std::size_t>(picked[1])]);
  }
  RestoreLocation(disk, location);
}

}  // namespace tova
