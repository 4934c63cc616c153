// The least a walk of a directory tree does: what the directory picker's scan is held to. From a
// directory open for reading, each directory's subdirectories are read whole (directories by
// the type readdir gives, fstatat when it gives none; links are not followed; names beginning
// with "." are passed over), then each is opened with openat and walked the same way, depth
// first in pre-order, until `limit` directories are listed. The last one listed is not read.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

namespace walker {

// Lists below the directory open on `fd` (closed here), whose path is `path` ("\" for the root);
// returns false once `limit` are listed.
inline bool WalkBelow(int fd,
                      const std::string& path,
                      std::size_t limit,
                      std::vector<std::string>& listed) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return true;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat status;
      if (fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISDIR(status.st_mode)) {
        type = DT_DIR;
      }
    }
    if (type == DT_DIR) {
      names.emplace_back(entry->d_name);
    }
  }
  const std::string prefix = path == "\\" ? std::string() : path;
  for (const std::string& name : names) {
    listed.push_back(prefix + "\\" + name);
    if (listed.size() >= limit) {
      closedir(dir);
      return false;
    }
    const int below = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (below >= 0 && !WalkBelow(below, listed.back(), limit, listed)) {
      closedir(dir);
      return false;
    }
  }
  closedir(dir);
  return true;
}

// The directory `root` and those below it, at most `limit`, as "\", "\A", "\A\B", ...
inline std::vector<std::string> Walk(const std::string& root, std::size_t limit) {
  std::vector<std::string> listed = {"\\"};
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 && listed.size() < limit) {
    WalkBelow(fd, "\\", limit, listed);
  }
  return listed;
}

}  // namespace walker
