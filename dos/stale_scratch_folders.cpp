/*
 * Tells folders in use from abandoned ones by an flock on a file inside each. ScratchFolderLock
 * keeps its descriptor open while the run lasts; RemoveStaleScratchFolders tries the same lock
 * without waiting, and getting it means that no process holds the folder.
 */
#include "dos/stale_scratch_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/host/host_file.h"

namespace tova {
namespace {

// Returns 0 even when an entry cannot be removed: any other value would end nftw's walk and leave
// the rest.
int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  remove(path);
  return 0;
}

bool IsScratchFolderName(std::string_view name) {
  // "tova-dos-a1B2c3" passes; "tova-dos-notes" has five characters after the prefix and does not.
  if (!name.starts_with(kScratchFolderPrefix) || name.size() != kScratchFolderPrefix.size() + 6) {
    return false;
  }
  for (const char c : name.substr(kScratchFolderPrefix.size())) {
    const bool letter_or_digit =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool ScratchFolderLock::Take(const std::string& folder) {
  Release();
  const std::string taking = JoinPath(folder, "TOVA.NEW");
  const int fd = open(taking.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  // The lock belongs to the open file and not to its name, so it survives the rename.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      rename(taking.c_str(), JoinPath(folder, kScratchLockName).c_str()) != 0) {
    // Saved because close and unlink can change errno, which the caller reports.
    const int error_number = errno;
    close(fd);
    unlink(taking.c_str());
    errno = error_number;
    return false;
  }
  fd_ = fd;
  return true;
}

void ScratchFolderLock::Release() {
  if (fd_ >= 0) {
    // Closing the descriptor drops the lock; the file itself stays in the folder.
    close(fd_);
    fd_ = -1;
  }
}

int RemoveStaleScratchFolders(const std::string& base, std::chrono::seconds young) {
  DIR* directory = opendir(base.c_str());
  if (directory == nullptr) {
    return 0;
  }
  // Collected first, so that no folder is deleted while readdir is still walking their parent.
  std::vector<std::string> candidates;
  while (const dirent* entry = readdir(directory)) {
    if (IsScratchFolderName(entry->d_name)) {
      candidates.push_back(JoinPath(base, entry->d_name));
    }
  }
  closedir(directory);
  int removed = 0;
  for (const std::string& folder : candidates) {
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != geteuid()) {
      continue;
    }
    const std::string lock_path = JoinPath(folder, kScratchLockName);
    // O_NONBLOCK keeps the open from waiting for a writer should the name be a FIFO.
    const int lock = open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    bool stale = false;
    if (lock >= 0) {
      // Held while this removes it, so that two later runs do not take each other's part.
      stale = flock(lock, LOCK_EX | LOCK_NB) == 0;
    } else if (errno == ENOENT) {
      // With the default of 60, an age of 60 seconds is kept and 61 is stale. If the open failed
      // for any other reason, the folder stays.
      stale = std::time(nullptr) - status.st_mtime > young.count();
    }
    if (stale) {
      nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
      ++removed;
    }
    if (lock >= 0) {
      close(lock);
    }
  }
  return removed;
}

}  // namespace tova
