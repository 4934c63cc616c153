// Where the settings record sits in an executable, and the checks that it can be read and
// rewritten there: an ELF file holds it in a section of its own, an MZ file at the end of its
// load image. Windows (PE) files and anything else cannot hold it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tova {

// "FILE: what", or "FILE: what: reason" for an errno other than 0: how every failure of the
// settings storage names the file and the reason.
std::string SettingsFailure(const std::string& file_name,
                            std::string_view what,
                            int error_number = 0);

// Offset of the settings image in the executable open as `fd`; false with `error` naming
// `file_name` and the reason when the format is neither MZ nor ELF, the image is missing, or
// the file ends before the record's last byte.
[[nodiscard]] bool LocateSettingsImage(int fd,
                                       const std::string& file_name,
                                       std::uint32_t& offset,
                                       std::string& error);
// The same for a file whose size the caller has already taken.
[[nodiscard]] bool LocateSettingsImage(int fd,
                                       std::uint64_t file_size,
                                       const std::string& file_name,
                                       std::uint32_t& offset,
                                       std::string& error);

}  // namespace tova
