// Storage of the settings record inside the launcher's own executable, and the start-up check
// that finds that executable in the current directory.
#pragma once

#include <cstdint>
#include <string>

#include "core/launch_settings.h"

namespace tova {

// Finds the running program's file in the current directory: an entry of the current directory
// that is that very file (same device and inode, not merely the same name). False when there
// is none; the caller then prints "You must start TOVA from it's directory!".
bool FindSelfFileName(std::string& self_file_name);

// Offset of the settings image in the executable open as `fd`; false with `error` naming
// `file_name` and the reason when the format is neither MZ nor ELF or the image is missing.
bool LocateSettingsImage(int fd,
                         const std::string& file_name,
                         std::uint32_t& offset,
                         std::string& error);

// Read / write the 503 bytes. A failure changes nothing (neither `settings` nor the file) and
// sets `error` to a message naming the file and the reason.
bool LoadSettings(const std::string& self_file_name, LaunchSettings& settings, std::string& error);
bool SaveSettings(const std::string& self_file_name,
                  const LaunchSettings& settings,
                  std::string& error);

}  // namespace tova
