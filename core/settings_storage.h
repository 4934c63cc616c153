// Loading and saving the settings record inside the launcher's own executable. The record's
// place is found through settings_location.h; the running program's file through
// platform/self_executable.h.
#pragma once

#include <string>

#include "core/launch_settings.h"
#include "core/settings_location.h"
#include "platform/host/self_executable.h"

namespace tova {

// Read / write the 503 bytes. A failure changes nothing (neither `settings` nor the file) and
// sets `error` to a message naming the file and the reason. A load opens the file read-only; a
// save writes a copy with the new record beside the file, with its mode, and renames it over
// the entry.
[[nodiscard]] bool LoadSettings(const std::string& self_file_name,
                                LaunchSettings& settings,
                                std::string& error);
[[nodiscard]] bool SaveSettings(const std::string& self_file_name,
                                const LaunchSettings& settings,
                                std::string& error);

}  // namespace tova
