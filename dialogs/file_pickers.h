// The file pickers: the matching files of a stored directory, sorted by character codes, one to
// be marked and stored in the field passed in. Directory fields hold a drive letter, a colon and
// a path, blank-padded; name fields are 12 characters. Afterwards the current drive and
// directory are those of before, whatever happened.
#pragma once

#include <span>
#include <string_view>

#include "dialogs/picker_context.h"

namespace tova {

// The files matching `program_mask` (trailing blanks ignored) in `program_dir`. One marked:
// its name goes into `program_name`; none: `program_name` is cleared; several: message 1. No
// matching file, or a directory that cannot be entered: message 5.
void PickProgramFile(PickerContext& context,
                     std::string_view program_dir,
                     std::string_view program_mask,
                     std::span<char> program_name);

// The "*.QLB" files of `qlb_dir`. One marked: its name goes into `library_name` and
// `switch_l` (the "/L" switch) is set to "1"; none: the name is cleared and the switch set to
// "0"; several: message 3. No library: message 4.
void PickQuickLibrary(PickerContext& context,
                      std::string_view qlb_dir,
                      std::span<char> library_name,
                      std::span<char> switch_l);

// The "*.KEY" files of `key_dir`. One marked: its name goes into `key_file`; none: it is
// cleared; several: message 13. No key file: message 10.
void PickKeyFile(PickerContext& context, std::string_view key_dir, std::span<char> key_file);

}  // namespace tova
