// The drive table: which host directory each drive letter stands for.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tova {

class DriveTable {
 public:
  static constexpr int kDriveCount = 26;

  // Parses a TOVA_DRIVES value such as "C=/home/me/dos;D=/mnt/cdrom" (nullptr = unset: C: is
  // `home`, D: is "/"). Empty entries are skipped. On a malformed entry returns false and sets
  // `error` to a message naming TOVA_DRIVES and the entry. Directories need not exist: a missing
  // one is a drive that is not ready.
  [[nodiscard]] bool Parse(const char* tova_drives, const std::string& home, std::string& error);

  // Maps `drive` to the absolute `directory`, replacing an earlier mapping of the letter.
  void Map(int drive, const std::string& directory);
  // What messages call the table: "TOVA_DRIVES" after Parse, or whatever SetOrigin last gave.
  const std::string& Origin() const { return origin_; }
  void SetOrigin(std::string origin) { origin_ = std::move(origin); }

  // `drive` is 0 for A: to 25 for Z:.
  [[nodiscard]] bool IsMapped(int drive) const;
  // The host directory of a mapped drive, without a trailing slash except for "/" itself.
  const std::string& RootOf(int drive) const;

  // The mapped drive whose directory contains the absolute, canonical `host_path` most closely
  // (the longest such directory; the lower letter on a tie), or -1.
  int DriveContaining(std::string_view host_path) const;

  // Whether DOS reaches the absolute, canonical `directory` through the drive that holds it:
  // every name below the drive's root an 8.3 name, and the whole DOS path no longer than DOS
  // allows. A hidden host name (".local") is no way in: DOSBox does not show it by its DOS name.
  [[nodiscard]] bool DosReaches(std::string_view directory) const;

  // Gives the absolute, canonical `directory` a drive of its own when DOS cannot reach it
  // through the table (the launcher installed outside a DOSBox user's mounts, or below a name
  // that is not 8.3): the first free letter from C: up, Z: excepted (DOSBox keeps it for
  // itself). Returns that drive, or -1 when DOS reaches the directory already or no letter is
  // free.
  int MapOwnDrive(const std::string& directory);
  // The drive MapOwnDrive gave, or -1.
  int OwnDrive() const { return own_drive_; }

 private:
  std::array<std::optional<std::string>, kDriveCount> roots_;
  std::string origin_ = "TOVA_DRIVES";
  int own_drive_ = -1;
};

// Whether `host_path` is `root` or lies below it (whole components only).
[[nodiscard]] bool HostPathIsWithin(std::string_view host_path, std::string_view root);

}  // namespace tova
