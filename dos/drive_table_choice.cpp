/*
 * Picks the drive table and builds the DOS world that belongs to a DOSBox configuration. Both
 * choosers end in ChooseFrom, which takes the configuration's mounts when TOVA_DRIVES is unset and
 * otherwise leaves the table to Parse; they differ in how they find the configuration.
 * ChooseDosWorld passes the text that ChooseFrom read on to DosWorldOf, so drives and world come
 * from one read of the file. RefreshUserSettings later rereads the path kept in the world.
 */
#include "dos/drive_table_choice.h"

#include <cerrno>
#include <cstring>

#include "dos/dosbox_config.h"
#include "dos/dosbox_config_in_use.h"
#include "dos/dosbox_environment.h"
#include "platform/host/host_file.h"

namespace tova {

namespace {

// ChooseDriveTable with the configuration at `config_path`; its text, when it could be read,
// goes to `config_text`.
bool ChooseFrom(const char* tova_drives,
                const std::string& home,
                const std::string& config_path,
                DriveTableChoice& choice,
                std::string& config_text,
                std::string& error) {
  if (!config_path.empty()) {
    std::string reason;
    if (!ReadWholeFile(config_path, kDosboxConfigLimit, config_text, reason)) {
      // ChooseDosWorld takes an empty text to mean no configuration, so nothing of a failed read
      // may stay in it.
      config_text.clear();
      // Relies on errno as ReadWholeFile left it: put no call that could change it in between. A
      // missing file is no error and falls through to the defaults.
      if (errno != ENOENT && errno != ENOTDIR) {
        error = "Cannot read the DOSBox configuration " + config_path + ": " + reason +
                " (set TOVA_DRIVES to choose the drives without it)";
        return false;
      }
    } else if (tova_drives == nullptr) {
      if (const std::vector<DosboxMount> mounts = ReadDosboxMounts(config_text, home);
          !mounts.empty()) {
        // A new table, so that no drive mapped in `choice` earlier stays among the mounts.
        choice.table = DriveTable();
        for (const DosboxMount& mount : mounts) {
          choice.table.Map(mount.drive, mount.directory);
        }
        choice.table.SetOrigin("the mounts in " + config_path);
        return true;
      }
    }
  }
  // Reached with TOVA_DRIVES set, or without it when the configuration is absent or mounts
  // nothing; a null `tova_drives` then stands for the defaults.
  if (!choice.table.Parse(tova_drives, home, error)) {
    return false;
  }
  choice.table.SetOrigin(tova_drives == nullptr ? "the defaults" : "TOVA_DRIVES");
  return true;
}

}  // namespace

bool ChooseDriveTable(const char* tova_drives,
                      const std::string& home,
                      DriveTableChoice& choice,
                      std::string& error) {
  std::string text;
  // Without TOVA_DRIVES only: the configuration plays no other part here.
  const std::string config_path = tova_drives == nullptr && !home.empty() && home.front() == '/'
                                      ? DosboxUserConfigPath(home)
                                      : std::string();
  return ChooseFrom(tova_drives, home, config_path, choice, text, error);
}

namespace {

// Falls back to the user's own configuration under an absolute home when the DOSBox in use yields
// no path. The path may name a file that does not exist, which the callers have to cope with.
std::string ConfigInUse(const DosboxEnvironment& environment, const std::string& home) {
  std::string ignored;
  std::string config_path = DosboxConfigInUse(FindDosbox(environment, ignored), environment);
  if (config_path.empty() && !home.empty() && home.front() == '/') {
    config_path = DosboxUserConfigPath(home);
  }
  return config_path;
}

}  // namespace

bool ChooseDosWorld(const DosboxEnvironment& environment,
                    const std::string& home,
                    DriveTableChoice& choice,
                    std::string& error) {
  choice.world = DosWorld();
  std::string text;
  // Tests the flag and not the text, so a TOVA_DRIVES that is set but empty still goes to Parse.
  // The empty path keeps the configuration unread, and the world stays as reset above.
  if (environment.tova_drives_set) {
    return ChooseFrom(environment.tova_drives.c_str(), home, std::string(), choice, text, error);
  }
  const std::string config_path = ConfigInUse(environment, home);
  if (!ChooseFrom(nullptr, home, config_path, choice, text, error)) {
    return false;
  }
  choice.world = DosWorldOf(environment, text.empty() ? std::string() : config_path, text);
  return true;
}

DosWorld DosWorldOf(const DosboxEnvironment& environment,
                    const std::string& config_path,
                    std::string_view config_text) {
  DosWorld world;
  world.known = true;
  world.variables = ReadDosboxEnvironment(config_text);
  // Unset keeps the configuration's PATH, and set but empty leaves no PATH at all. The old entry
  // goes first, so that the list never holds two.
  if (environment.tova_dos_path_set) {
    std::erase_if(world.variables, [](const DosVariable& v) { return v.name == "PATH"; });
    if (!environment.tova_dos_path.empty()) {
      world.variables.insert(world.variables.begin(), {"PATH", environment.tova_dos_path});
      world.path_from_tova_dos_path = true;
    }
  }
  // DOSBox's own PATH, unchanged, is no search path of the user's: Z: is never mapped.
  if (DosVariableValue(world.variables, "PATH") == "Z:\\") {
    std::erase_if(world.variables, [](const DosVariable& v) { return v.name == "PATH"; });
  }
  // Read after both changes to the list, so that the search path and the variables agree.
  world.search_path = DosVariableValue(world.variables, "PATH");
  if (!config_text.empty()) {
    world.user_settings = WithoutAutoexec(config_text);
    world.config_path = config_path;
  }
  return world;
}

DosWorld FindDosWorld(const DosboxEnvironment& environment, const std::string& home) {
  const std::string config_path = ConfigInUse(environment, home);
  std::string text;
  std::string reason;
  if (config_path.empty() || !ReadWholeFile(config_path, kDosboxConfigLimit, text, reason)) {
    // An empty text still goes through DosWorldOf, because TOVA_DOS_PATH counts without a
    // configuration too.
    text.clear();
  }
  return DosWorldOf(environment, config_path, text);
}

void RefreshUserSettings(DosWorld& world) {
  std::string text;
  std::string reason;
  // The path is empty when the world was built from no text; such a world is left as it is.
  if (!world.config_path.empty() &&
      ReadWholeFile(world.config_path, kDosboxConfigLimit, text, reason)) {
    world.user_settings = WithoutAutoexec(text);
  }
}

}  // namespace tova
