#include "dos/drive_table_choice.h"

#include <cerrno>
#include <cstring>

#include "dos/dosbox_config.h"
#include "platform/host_file.h"

namespace tova {

bool ChooseDriveTable(const char* tova_drives,
                      const std::string& home,
                      DriveTableChoice& choice,
                      std::string& error) {
  if (tova_drives == nullptr && !home.empty() && home.front() == '/') {
    const std::string path = DosboxUserConfigPath(home);
    std::string text;
    if (!ReadWholeFile(path, text)) {
      if (errno != ENOENT && errno != ENOTDIR) {
        error = "Cannot read the DOSBox configuration " + path + ": " + std::strerror(errno) +
                " (set TOVA_DRIVES to choose the drives without it)";
        return false;
      }
    } else if (const std::vector<DosboxMount> mounts = ReadDosboxMounts(text, home);
               !mounts.empty()) {
      choice.table = DriveTable();
      for (const DosboxMount& mount : mounts) {
        choice.table.Map(mount.drive, mount.directory);
      }
      choice.table.SetOrigin("the mounts in " + path);
      return true;
    }
  }
  if (!choice.table.Parse(tova_drives, home, error)) {
    return false;
  }
  choice.table.SetOrigin(tova_drives == nullptr ? "the defaults" : "TOVA_DRIVES");
  return true;
}

}  // namespace tova
