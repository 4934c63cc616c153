// Which drive table is in force: TOVA_DRIVES when it is set; otherwise the drives that the
// user's own DOSBox configuration mounts, so that they are the drives the user already knows;
// otherwise the defaults (C: is the home directory, D: is "/"). With it, the user's DOS world
// from the same configuration: the DOS search path, the variables and the settings.
#pragma once

#include <string>

#include "dos/dosbox_environment.h"
#include "dos/dosbox_plan.h"
#include "platform/dos_view/drive_table.h"

namespace tova {

// The table's Origin() says where it came from, for the user: "TOVA_DRIVES", "the mounts in
// FILE" or "the defaults".
struct DriveTableChoice {
  DriveTable table;
  DosWorld world;  // filled by ChooseDosWorld only, and there not always
};

// `tova_drives` is TOVA_DRIVES (nullptr = unset). A DOSBox configuration that cannot be read for
// a reason other than its absence is an error naming the file and the reason, as is a malformed
// TOVA_DRIVES.
[[nodiscard]] bool ChooseDriveTable(const char* tova_drives,
                                    const std::string& home,
                                    DriveTableChoice& choice,
                                    std::string& error);

// The drive table as ChooseDriveTable chooses it, but from the configuration that the DOSBox in
// use reads (DosboxConfigInUse). Without TOVA_DRIVES the world of that configuration
// (FindDosWorld) comes with it; with TOVA_DRIVES it is not known yet.
[[nodiscard]] bool ChooseDosWorld(const DosboxEnvironment& environment,
                                  const std::string& home,
                                  DriveTableChoice& choice,
                                  std::string& error);

// The DOS world of the configuration text `config_text` read from `config_path` (empty when
// there is none): its SET and PATH lines, and its settings without the [autoexec].
// TOVA_DOS_PATH, when set, is the DOS search path in place of the configuration's PATH.
DosWorld DosWorldOf(const DosboxEnvironment& environment,
                    const std::string& config_path,
                    std::string_view config_text);

// The DOS world of the configuration that the DOSBox in use reads; one that cannot be read
// counts as none.
DosWorld FindDosWorld(const DosboxEnvironment& environment, const std::string& home);

// The world's settings as its configuration holds them now: a user who changes a setting while
// the launcher is open has it for the next run. The drives and variables stay as the launcher
// showed them, and a configuration that cannot be read now keeps the settings read before.
void RefreshUserSettings(DosWorld& world);

}  // namespace tova
