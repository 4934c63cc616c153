#include "dialogs/file_pickers.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/picker_steps.h"
#include "platform/host/string_helpers.h"

namespace tova {
namespace {

constexpr int kFileListColumn = 30;
// Name slots hold the longest 8.3 name and three blanks for the list's divider and mark.
constexpr std::size_t kNameEntryWidth = 15;

// What one file picker lists, asks and says.
struct FilePick {
  std::string_view pattern;
  std::string_view prompt;
  MessageNumber no_file_message;
  MessageNumber several_message;
};

// Lets the user pick one of the files that `pick` lists in `directory_field`. True with the
// marked name in `name`, or an empty one when nothing was marked; false when there was nothing
// to list or several were marked (the message has been shown).
bool PickName(PickerContext& context,
              std::string_view directory_field,
              const FilePick& pick,
              std::string& name) {
  Disk& disk = context.disk;
  const DiskLocation location = RememberLocation(disk);
  const std::string directory(WithoutTrailingBlanks(directory_field));
  // The drive the stored directory names is made current, so that its names are what is
  // listed; a directory without a drive stays on the drive picked last.
  const bool names_drive = directory.size() >= 2 && directory[1] == ':';
  disk.SelectDrive(names_drive ? directory.substr(0, 1) : context.PickedDrive);
  disk.ChangeDirectory(directory);
  // A directory that cannot be entered lists nothing, rather than whatever is current.
  const int count =
      disk.LastDiskError() == DosError::kNone ? disk.CountMatchingFiles(pick.pattern) : 0;

  std::vector<std::string> names;
  if (count > 0) {
    names.assign(static_cast<std::size_t>(count) + 1, std::string(kNameEntryWidth, ' '));
    names[0] = std::string(pick.pattern);
    disk.ReadMatchingFileNames(names);
    // Slots left blank belong to files that went between the count and the read.
    names.erase(std::remove_if(
                    names.begin() + 1, names.end(),
                    [](const std::string& entry) { return WithoutTrailingBlanks(entry).empty(); }),
                names.end());
    SortStringRange(names, 1, static_cast<int>(names.size()) - 1, false);
  }
  bool chosen = true;
  name.clear();
  if (names.size() < 2) {
    context.host.ShowMessage(pick.no_file_message);
    chosen = false;
  } else {
    std::vector<int> picked;
    const int marked = PickFromList(context, pick.prompt, kFileListColumn, names, picked);
    if (marked > 1) {
      context.host.ShowMessage(pick.several_message);
      chosen = false;
    } else if (marked == 1) {
      name = names[static_cast<std::size_t>(picked[1])];
    }
  }
  RestoreLocation(disk, location);
  return chosen;
}

}  // namespace

void PickProgramFile(PickerContext& context,
                     std::string_view program_dir,
                     std::string_view program_mask,
                     std::span<char> program_name) {
  const std::string mask(WithoutTrailingBlanks(program_mask));
  const FilePick pick{mask, "Use the space bar or enter key to mark the basic module you want.",
                      kNoProgramsMessage, kSeveralProgramsMessage};
  std::string name;
  if (PickName(context, program_dir, pick, name)) {
    StoreInField(program_name, name);
  }
}

void PickQuickLibrary(PickerContext& context,
                      std::string_view qlb_dir,
                      std::span<char> library_name,
                      std::span<char> switch_l) {
  const FilePick pick{"*.QLB", "Use the space bar or enter key to mark the QuickLibrary you want.",
                      kNoLibrariesMessage, kSeveralLibrariesMessage};
  std::string name;
  if (PickName(context, qlb_dir, pick, name)) {
    StoreInField(library_name, name);
    StoreInField(switch_l, name.empty() ? "0" : "1");
  }
}

void PickKeyFile(PickerContext& context, std::string_view key_dir, std::span<char> key_file) {
  const FilePick pick{"*.KEY", "Use the space bar or enter key to mark the Key file you want.",
                      kNoKeyFilesMessage, kSeveralKeyFilesMessage};
  std::string name;
  if (PickName(context, key_dir, pick, name)) {
    StoreInField(key_file, name);
  }
}

}  // namespace tova
