// The folder a DOS run keeps its files in (configurations, batch file, exit code), mounted in
// DOSBox on a spare drive letter, and removed with all in it when the run ends.
#pragma once

#include <string>
#include <string_view>

#include "dos/stale_scratch_folders.h"

namespace tova {

class ScratchFolder {
 public:
  ScratchFolder() = default;
  ~ScratchFolder() { Remove(); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Makes a new folder, mode 0700, in `temporary_directory` (TMPDIR; /tmp when it is empty or
  // not absolute), held as in use while this process lives, once the folders there that their
  // runs left behind are gone (stale_scratch_folders.h). False with `error` naming the directory
  // and the reason.
  [[nodiscard]] bool Make(const std::string& temporary_directory, std::string& error);

  // Removes it with all in it (also on destruction).
  void Remove();

  // Empty until made.
  const std::string& Path() const { return path_; }
  // The path of `name` in it.
  std::string File(std::string_view name) const;

 private:
  std::string path_;
  ScratchFolderLock lock_;
};

}  // namespace tova
