// Which drive table is in force: TOVA_DRIVES when it is set; otherwise the drives that the
// user's own DOSBox configuration mounts, so that they are the drives the user already knows;
// otherwise the defaults (C: is the home directory, D: is "/").
#pragma once

#include <string>

#include "dos/dosbox_plan.h"
#include "dos/dosbox_runner.h"
#include "platform/drive_table.h"

namespace tova {

// The table's Origin() says where it came from, for the user: "TOVA_DRIVES", "the mounts in
// FILE" or "the defaults".
struct DriveTableChoice {
  DriveTable table;
  DosWorld world;  // filled by ChooseDosWorld only
};

// `tova_drives` is TOVA_DRIVES (nullptr = unset). A DOSBox configuration that cannot be read for
// a reason other than its absence is an error naming the file and the reason, as is a malformed
// TOVA_DRIVES.
bool ChooseDriveTable(const char* tova_drives,
                      const std::string& home,
                      DriveTableChoice& choice,
                      std::string& error);

// The drive table as ChooseDriveTable chooses it, from the configuration that the DOSBox in use
// reads (DosboxConfigInUse), and the DOS world of that configuration: its SET and PATH lines
// and its settings without the [autoexec]. TOVA_DOS_PATH, when set, is the DOS search path in
// place of the configuration's PATH.
bool ChooseDosWorld(const DosboxEnvironment& environment,
                    const std::string& home,
                    DriveTableChoice& choice,
                    std::string& error);

}  // namespace tova
