// Scratch folders that outlived their run: a run killed outright (SIGKILL leaves it no time)
// leaves its folder behind, with a copy of the user's DOSBox configuration in it. Each run holds
// a lock on a file in its folder for as long as its process lives (the system drops a process's
// locks however it ends), and a later run removes the user's folders that no process holds.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tova {

// A scratch folder is this and six characters of mkdtemp's.
inline constexpr std::string_view kScratchFolderPrefix = "tova-dos-";
inline constexpr std::string_view kScratchLockName = "TOVA.LCK";

// A run's hold on its folder.
class ScratchFolderLock {
 public:
  ScratchFolderLock() = default;
  ~ScratchFolderLock() { Release(); }
  ScratchFolderLock(const ScratchFolderLock&) = delete;
  ScratchFolderLock& operator=(const ScratchFolderLock&) = delete;

  // Locks a new file in `folder` and only then gives it its name, so that the name is never seen
  // unlocked while the run lives. False with errno set.
  [[nodiscard]] bool Take(const std::string& folder);
  void Release();

 private:
  int fd_ = -1;
};

// Removes the scratch folders in `base` that are the effective user's own directories (not
// links), whose lock file no process holds, or that have none and were last changed longer than
// `young` ago (one being made has none yet; an older TOVA made none). Returns how many it removed.
int RemoveStaleScratchFolders(const std::string& base,
                              std::chrono::seconds young = std::chrono::seconds(60));

}  // namespace tova
