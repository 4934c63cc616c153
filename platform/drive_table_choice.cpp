/*
 * Picks the drive table from the first source that applies: the TOVA_DRIVES value, the mounts in
 * the DOSBox configuration under an absolute home, or the defaults of DriveTable::Parse. A
 * configuration that does not exist or yields no mounts passes the choice on, while one that
 * cannot be read for another reason stops it with an error.
 */
#include "platform/drive_table_choice.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dosbox_config.h"

namespace tova {
namespace {

// Reads the whole file; false with errno set when it cannot.
bool ReadFile(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      // close may change errno, and ChooseDriveTable reads it to tell a missing file from a failed
      // read.
      const int failure = errno;
      close(fd);
      errno = failure;
      return false;
    }
    if (n == 0) {
      break;
    }
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

}  // namespace

bool ChooseDriveTable(const char* tova_drives,
                      const std::string& home,
                      DriveTableChoice& choice,
                      std::string& error) {
  if (tova_drives == nullptr && !home.empty() && home.front() == '/') {
    const std::string path = DosboxUserConfigPath(home);
    std::string text;
    if (!ReadFile(path, text)) {
      if (errno != ENOENT && errno != ENOTDIR) {
        error = "Cannot read the DOSBox configuration " + path + ": " + std::strerror(errno) +
                " (set TOVA_DRIVES to choose the drives without it)";
        return false;
      }
    } else if (const std::vector<DosboxMount> mounts = ReadDosboxMounts(text, home);
               !mounts.empty()) {
      // Starting from an empty table drops earlier mappings. If two mounts name the same drive,
      // the later one stays, because Map replaces.
      choice.table = DriveTable();
      for (const DosboxMount& mount : mounts) {
        choice.table.Map(mount.drive, mount.directory);
      }
      choice.origin = "the mounts in " + path;
      choice.table.SetOrigin(choice.origin);
      return true;
    }
  }
  if (!choice.table.Parse(tova_drives, home, error)) {
    return false;
  }
  choice.origin = tova_drives == nullptr ? "the defaults" : "TOVA_DRIVES";
  return true;
}

}  // namespace tova
