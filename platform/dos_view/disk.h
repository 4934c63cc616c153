// Drive, directory and file-search services: the DOS view of the host file system.
// Drive letters map to host directories (TOVA_DRIVES); each drive keeps its own current
// directory; the process's host current directory follows the current drive's.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_view/dos_error.h"
#include "platform/dos_view/dos_name.h"
#include "platform/dos_view/drive_table.h"
#include "platform/host/string_helpers.h"

namespace tova {

class Disk {
 public:
  // Builds the drive table from a TOVA_DRIVES value (nullptr = unset: C: = home, D: = "/") and
  // makes current the drive and directory that hold the host's current directory. On failure
  // returns false and sets `error` to a message naming TOVA_DRIVES (and the bad entry).
  [[nodiscard]] bool Configure(const char* tova_drives,
                               const std::string& home,
                               std::string& error);
  // The same, started in `start_dir`: it becomes the host's current directory first.
  [[nodiscard]] bool Configure(const char* tova_drives,
                               const std::string& home,
                               const std::string& start_dir,
                               std::string& error);
  // The same with a drive table already chosen; messages name the table by its Origin().
  [[nodiscard]] bool Configure(const DriveTable& table, std::string& error);

  // Every operation below first resets the error to DosError::kNone. A drive text names its
  // drive by its first character, in either case; empty means the current drive. Specs and
  // paths are 1 to 64 characters (kBadFileName); "\" and "/" both separate names.

  // 65 = A.
  int CurrentDriveCode();
  // The last drive letter mapped without a gap upward from the current drive.
  int HighestDriveCode();
  // kNoDriveSpecified when `drive` is empty, kInvalidDrive when it is not mapped. A drive that is
  // not ready can be made current, as in DOS; the host's current directory follows when it can.
  void SelectDrive(std::string_view drive);
  // -1 when the drive's current directory (or, if that vanished, its root) can be read; else 0
  // with the error: kDriveNotReady (or another host failure) for a missing or unreadable mapped
  // directory, kInvalidDrive for no such drive.
  int DriveIsReady(std::string_view drive);
  // "\" plus the path in capitals ("\" for the root); empty with kInvalidDrive for no such drive.
  std::string CurrentDirectoryOf(std::string_view drive);
  // Changes the directory of the drive the path names; the host's current directory follows
  // when that is the current drive. Errors kBadFileName, kDriveNotReady, kPathFileAccess,
  // kPathNotFound, kInvalidDrive; nothing changes on an error.
  void ChangeDirectory(std::string_view path);
  // -1 when a file matches `spec` (wildcards allowed), else 0.
  int FileExists(std::string_view spec);
  // Files (not directories) whose names match; a bad spec or unreadable directory gives 0.
  int CountMatchingFiles(std::string_view spec);
  // list[0] holds the spec; names go into list[1], list[2], ..., in directory order, in
  // capitals, left-aligned over each item's own length. Stops at the list's end, or with
  // kStringTooShort at an item shorter than 12 characters; kFileNotFound when nothing matches.
  void ReadMatchingFileNames(std::vector<std::string>& list);
  // Plain subdirectories: not hidden, not read-only, not links, name not beginning with ".".
  int CountSubdirectories(std::string_view spec);
  // As ReadMatchingFileNames, for subdirectories, with the spec given apart.
  void ReadSubdirectoryNames(std::string_view spec, std::vector<std::string>& list);
  // Lists the current drive's current directory and, depth first in pre-order, the directories
  // below it: visit(dos_path) for each, until it returns false. Below each directory come the
  // subdirectories CountSubdirectories("*.*") finds there, in the file system's order, each
  // reached as ChangeDirectory would reach it; one whose path would be longer than DOS allows, or
  // that cannot be entered, is left out with what is below it; one that cannot be read is listed
  // without it. Each directory is read once, from an open descriptor of its parent. The current
  // directory is left at the last directory listed.
  void WalkDirectoryTree(const std::function<bool(const std::string& dos_path)>& visit);
  // 500: DOS 5.00.
  int DosVersionNumber();
  // The error of the last operation, as its DOS number and by name.
  int LastDiskErrorNumber() const;
  DosError LastDiskError() const;
  // The message of an error number ("" for 0, "Undefined error" for one not known).
  static std::string DiskErrorText(int number);

  // The host path that a DOS path (drive and directory optional) names, resolved without regard
  // to case; nullopt when it cannot be resolved. For the launcher's own file operations and the
  // command interpreter.
  std::optional<std::string> HostPathOf(std::string_view dos_path);

  // The host path of the current drive's current directory; empty before Configure.
  std::string HostCurrentDirectory() const;

  // The drive table in force.
  const DriveTable& Drives() const { return table_; }

 private:
  enum class Search { kFiles, kSubdirectories };
  // A count keeps the names it found so that the read that follows it need not read the
  // directory again; the read uses them only while the directory is unchanged.
  enum class Reuse { kNone, kRecord, kReplay };
  struct Snapshot {
    bool valid = false;
    Search search = Search::kFiles;
    std::string mask;
    std::string host_directory;
    unsigned long device = 0;
    unsigned long inode = 0;
    long long modified_ns = 0;
    long long changed_ns = 0;
    std::string names;           // the names found, one after another
    std::vector<unsigned> ends;  // where each name ends in `names`
  };

  // Drive index 0..25 named by a drive text (empty = the current drive), or -1.
  int DriveIndexOf(std::string_view drive) const;
  std::string HostDirectoryPath(int drive, const std::vector<std::string>& directory) const;
  std::string DosDirectoryOf(int drive) const;
  // Whether `directory` on `drive` is the start directory or one above it: these are reachable
  // whatever their names and length.
  bool IsStartDirectoryOrAbove(int drive, const std::vector<std::string>& directory) const;
  // Whether `path` is the start directory as CurrentDirectoryOf gives it (with or without its
  // drive): that text leads back even where its names hold separators or colons.
  bool NamesStartDirectory(std::string_view path) const;
  // kNone, or the error of a drive whose directory cannot be read.
  DosError DriveReadiness(int drive) const;
  // Steps from `directory` on `drive` into the subdirectory `component` names (".", ".." and
  // the start directory's own names included). Returns kNone or the error.
  DosError Descend(int drive,
                   std::vector<std::string>& directory,
                   const std::string& component) const;
  // Follows `path` from its drive's current directory (or root) through directories only.
  // Returns kNone or the error; sets `drive` and `directory` on success.
  DosError ResolveDirectory(const DosPath& path,
                            int& drive,
                            std::vector<std::string>& directory) const;
  // Calls on_match(dos_name) for every entry that the search finds, in directory order, until it
  // returns false. Sets error_ when the spec or its directory is bad.
  template <typename OnMatch>
  void Scan(std::string_view spec, Search search, Reuse reuse, OnMatch&& on_match);
  void ReadNames(std::string_view spec, Search search, std::vector<std::string>& list);
  // WalkDirectoryTree below the directory open for reading on `fd` (closed here), which holds
  // `directory` (host names) at `dos_path`, reading entries into `buffer`. Returns false once visit
  // has said stop; `last` is the directory last listed.
  bool WalkBelow(int fd,
                 std::vector<char>& buffer,
                 std::vector<std::string>& directory,
                 const std::string& dos_path,
                 const std::function<bool(const std::string&)>& visit,
                 std::vector<std::string>& last);

  DriveTable table_;
  // Each drive's current directory as host names below its root.
  std::array<std::vector<std::string>, DriveTable::kDriveCount> directories_;
  int current_ = -1;
  int start_drive_ = -1;
  std::vector<std::string> start_directory_;
  std::string start_dos_form_;
  DosError error_ = DosError::kNone;
  Snapshot snapshot_;
};

}  // namespace tova
