// The running program's own executable, found by device and inode rather than by name: the
// entry of the current directory that is that file, and whether a host path leads to it.
#pragma once

#include <string>

namespace tova {

// Finds the running program's file in the current directory: an entry of the current directory
// that is that very file (same device and inode, not merely the same name; a symbolic link does
// not count, a hard link does). False when there is none.
[[nodiscard]] bool FindSelfFileName(std::string& self_file_name);

// Whether the host file at `path` is the running program's executable: the running image, or
// the file now at the image's path (saving the settings renames a new file over the
// executable, after which the running image is no longer the file at that path).
[[nodiscard]] bool IsSelfExecutable(const std::string& path);

// The host directory that holds the running program's executable. False with `error` saying
// why when the system does not tell.
[[nodiscard]] bool FindSelfDirectory(std::string& directory, std::string& error);

}  // namespace tova
