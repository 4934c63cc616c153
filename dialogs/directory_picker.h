// The directory picker: a drive is picked, its whole directory tree is read from the root,
// and the one directory marked is stored, with its drive letter, in the field passed in.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "dialogs/picker_context.h"
#include "platform/dos_view/disk.h"

namespace tova {

// Which directory a pick is for; the launcher chooses the field by it and the mode.
enum class DirectoryKind { kQlb = 1, kKey = 2, kProgram = 3 };

// The most directories a scan lists.
inline constexpr int MaxDirectories = 150;

// Adds the current directory and, depth first in pre-order, the directories below it to
// directory_list[directory_count + 1 ...], counting in directory_count, until MaxDirectories
// are listed; subdirectories come in the file system's order. A subdirectory that cannot be
// entered is left out and the scan goes on. The list is made to hold MaxDirectories + 1
// entries (entry 0 unused). Called with directory_count 0 at a drive's root, it lists the
// drive. The current directory is left at the last directory entered.
void ScanDirectoryTree(Disk& disk, std::vector<std::string>& directory_list, int& directory_count);

// Picks a drive and one of its directories and stores the drive letter, a colon and the path
// in `field` (blank-padded or cut). A cancelled drive pick, no mark, or several marks (message
// 7) leave the field as it was. The current drive and directory are those of before.
void PickDirectory(PickerContext& context, std::span<char> field);

}  // namespace tova
