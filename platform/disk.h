// Drive, directory and file-search services: the DOS view of the host file system.
// Drive letters map to host directories (TOVA_DRIVES); each drive keeps its own current
// directory; the process's host current directory follows the current drive's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tova {

class Disk {
 public:
  // Builds the drive table from a TOVA_DRIVES value (nullptr = unset: C: = home, D: = "/") and
  // makes current the drive and directory that hold the host's current directory. On failure
  // returns false and sets `error` to a message naming TOVA_DRIVES (and the bad entry).
  bool Configure(const char* tova_drives, const std::string& home, std::string& error);

  int CurrentDriveCode();
  int HighestDriveCode();
  void SelectDrive(std::string_view drive);
  int DriveIsReady(std::string_view drive);
  std::string CurrentDirectoryOf(std::string_view drive);
  void ChangeDirectory(std::string_view path);
  int FileExists(std::string_view spec);
  int CountMatchingFiles(std::string_view spec);
  // list[0] holds the spec; names go into list[1], list[2], ...
  void ReadMatchingFileNames(std::vector<std::string>& list);
  int CountSubdirectories(std::string_view spec);
  // Names go into list[1], list[2], ... (12-character slots).
  void ReadSubdirectoryNames(std::string_view spec, std::vector<std::string>& list);
  int DosVersionNumber();
  int LastDiskErrorNumber() const;
  static std::string DiskErrorText(int number);

  // The host path that a DOS path (drive and directory optional) names, resolved without regard
  // to case; nullopt when it cannot be resolved. For the launcher's own file operations and the
  // command interpreter.
  std::optional<std::string> HostPathOf(std::string_view dos_path);

  // Implementation adds the drive table, per-drive current directories and the error number.
};

}  // namespace tova
