// The steps every picker takes: keeping the current drive and directory to put them back
// afterwards, the instruction window with the pick list below it, and storing a text in a
// fixed-width field.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/picker_context.h"
#include "platform/dos_view/disk.h"
#include "platform/host/string_helpers.h"

namespace tova {

// A drive letter and that drive's current directory, in DOS form.
struct DiskLocation {
  std::string drive;
  std::string directory;
};

// The current drive and its current directory.
DiskLocation RememberLocation(Disk& disk);
// Makes the drive current again and changes back to its directory.
void RestoreLocation(Disk& disk, const DiskLocation& location);

// Opens the instruction window with `prompt` and "Press the escape key when done.", places the
// list's top-left corner at row 5, `column`, and runs the pick list over items 1..n with room
// for any number of marks; then closes the window. Returns the number marked, whose item
// numbers are picked[1..count].
int PickFromList(PickerContext& context,
                 std::string_view prompt,
                 int column,
                 std::vector<std::string>& items,
                 std::vector<int>& picked);

// `text` left-aligned in `field`, blank-padded or cut to its width.
void StoreInField(std::span<char> field, std::string_view text);

}  // namespace tova
