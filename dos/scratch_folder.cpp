/*
 * Creates, locks and deletes the folder of one run. Make gives up a folder held before, sweeps out
 * stale ones, then creates its own and locks it.
 */
#include "dos/scratch_folder.h"

#include <ftw.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/host/host_file.h"

namespace tova {
namespace {

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  remove(path);
  return 0;
}

}  // namespace

bool ScratchFolder::Make(const std::string& temporary_directory, std::string& error) {
  Remove();
  std::string base = temporary_directory;
  if (base.empty() || base.front() != '/') {
    base = "/tmp";
  }
  RemoveStaleScratchFolders(base);
  std::string path = JoinPath(base, std::string(kScratchFolderPrefix) + "XXXXXX");
  if (mkdtemp(path.data()) == nullptr) {
    error = "cannot make a scratch folder in " + base + ": " + std::strerror(errno);
    return false;
  }
  // Stored before the lock is taken, so that Remove can delete the folder when Take fails.
  path_ = std::move(path);
  if (!lock_.Take(path_)) {
    error = "cannot mark the scratch folder " + path_ + " as in use: " + std::strerror(errno);
    Remove();
    return false;
  }
  return true;
}

void ScratchFolder::Remove() {
  if (!path_.empty()) {
    // FTW_DEPTH visits a directory's contents before the directory, which must be empty to be
    // removed; FTW_PHYS keeps the walk from following links out of the folder.
    nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    path_.clear();
  }
  // Only once the folder is gone: until then another run must not take it for left behind.
  lock_.Release();
}

std::string ScratchFolder::File(std::string_view name) const {
  return JoinPath(path_, name);
}

}  // namespace tova
