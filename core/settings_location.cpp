#include "core/settings_location.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

#include "core/launch_settings.h"
#include "core/settings_image.h"
#include "platform/host/executable_format.h"
#include "platform/host/host_file.h"

namespace tova {
namespace {

bool LocateInElf(int fd,
                 const std::string& file_name,
                 std::uint64_t file_size,
                 std::span<const unsigned char> head,
                 std::uint64_t& offset,
                 std::string& error) {
  const std::string section_name(kSettingsSectionName);
  const ElfSearch search = FindElfSection(fd, file_size, head, section_name);
  switch (search.fault) {
    case ElfFault::kNone:
      break;
    case ElfFault::kReadFailed:
      error = SettingsFailure(file_name, "cannot read", search.error_number);
      return false;
    case ElfFault::kEndedEarly:
      error = SettingsFailure(file_name, "the file ended while it was being read");
      return false;
    case ElfFault::kHeaderCutShort:
      error = SettingsFailure(file_name, "the ELF header is cut short");
      return false;
    case ElfFault::kNot64Bit:
      error = SettingsFailure(file_name, "only 64-bit ELF executables can hold the settings");
      return false;
    case ElfFault::kNotLittleEndian:
      error =
          SettingsFailure(file_name, "only little-endian ELF executables can hold the settings");
      return false;
    case ElfFault::kNoSectionHeaders:
      error = SettingsFailure(file_name, "the ELF file has no section headers");
      return false;
    case ElfFault::kSectionHeadersDamaged:
      error = SettingsFailure(file_name, "the ELF section headers are damaged");
      return false;
    case ElfFault::kNameTableDamaged:
      error = SettingsFailure(file_name, "the ELF section name table is damaged");
      return false;
    case ElfFault::kNoSuchSection:
      error = SettingsFailure(file_name, "the executable has no " + section_name + " section");
      return false;
    case ElfFault::kSeveralSections:
      error = SettingsFailure(file_name,
                              "the executable has more than one " + section_name + " section");
      return false;
  }
  const ElfSection& found = search.section;
  // A save writes the record where it is found: over the ELF header, the program headers or the
  // tables that find the record, it would leave no program, or one whose record is lost.
  const auto overlaps = [&found](std::uint64_t start, std::uint64_t size) {
    // Both ranges are half-open, so touching is allowed: with a table of 56 bytes at 64, a record
    // at 120 passes and one at 119 is refused.
    return found.offset < start + size && start < found.offset + kSettingsSize;
  };
  // A section longer than the record is accepted, since the trailer follows it; a shorter one, or
  // one without bytes in the file, is not. The in-file test stands before the overlap tests so
  // that they add to an offset already known to be inside the file.
  if (!found.has_file_bytes || found.size < kSettingsSize ||
      !InFile(found.offset, found.size, file_size) || overlaps(0, kExecutableHeadSize) ||
      overlaps(search.program_table.offset, search.program_table.size) ||
      overlaps(search.header_table.offset, search.header_table.size) ||
      overlaps(search.name_table.offset, search.name_table.size)) {
    error = SettingsFailure(file_name, "the " + section_name + " section is damaged");
    return false;
  }
  offset = found.offset;
  return true;
}

bool LocateInMz(const std::string& file_name,
                std::span<const unsigned char> head,
                std::uint64_t& offset,
                std::string& error) {
  // The first six bytes of an MZ header hold the signature, the size of the last page and the page
  // count, which give the end of the load image.
  if (head.size() < 6) {
    error = SettingsFailure(file_name, "the MZ header is cut short");
    return false;
  }
  const std::int64_t image_end = MzLoadImageEnd(head);
  // Checked before the cast below, so an end that lies before the header's end never becomes an
  // offset.
  if (image_end < MzHeaderEnd(head)) {
    error = SettingsFailure(file_name, "the MZ header declares no load image");
    return false;
  }
  offset = static_cast<std::uint64_t>(image_end);
  return true;
}

}  // namespace

// The caller's errno arrives by value, so nothing done while the text is built can change the
// reason reported.
std::string SettingsFailure(const std::string& file_name, std::string_view what, int error_number) {
  std::string text = file_name + ": " + std::string(what);
  if (error_number != 0) {
    text += ": ";
    text += std::strerror(error_number);
  }
  return text;
}

bool LocateSettingsImage(int fd,
                         const std::string& file_name,
                         std::uint32_t& offset,
                         std::string& error) {
  struct stat status;
  if (fstat(fd, &status) != 0) {
    error = SettingsFailure(file_name, "cannot examine", errno);
    return false;
  }
  return LocateSettingsImage(fd, static_cast<std::uint64_t>(status.st_size), file_name, offset,
                             error);
}

bool LocateSettingsImage(int fd,
                         std::uint64_t file_size,
                         const std::string& file_name,
                         std::uint32_t& offset,
                         std::string& error) {
  unsigned char header[kExecutableHeadSize];
  std::size_t got = 0;
  if (!ReadRange(fd, header, sizeof header, 0, got)) {
    error = SettingsFailure(file_name, "cannot read", errno);
    return false;
  }
  // A file shorter than kExecutableHeadSize is not an error here: `head` covers just the `got`
  // bytes read, so the rest of the array, never initialised, stays out of reach.
  const std::span<const unsigned char> head(header, got);
  std::uint64_t found = 0;
  switch (FormatOf(fd, head)) {
    case ExecutableFormat::kElf:
      if (!LocateInElf(fd, file_name, file_size, head, found, error)) {
        return false;
      }
      break;
    case ExecutableFormat::kDosMz:
      if (!LocateInMz(file_name, head, found, error)) {
        return false;
      }
      break;
    case ExecutableFormat::kWindowsPe:
      error = SettingsFailure(file_name, "a Windows (PE) executable cannot hold the settings");
      return false;
    case ExecutableFormat::kOther:
      error = SettingsFailure(file_name, "neither an ELF nor an MZ executable");
      return false;
  }
  // LocateInMz does not look at the file size, so this is the check that turns away an MZ file
  // with nothing after its load image.
  if (!InFile(found, kSettingsSize, file_size)) {
    error = SettingsFailure(file_name, "the file ends before the end of the settings record");
    return false;
  }
  // The offset is handed back in 32 bits: 4294967295 still fits, while 4294967296 would turn into
  // 0 in the cast and send a save to the start of the file.
  if (found > std::numeric_limits<std::uint32_t>::max()) {
    error = SettingsFailure(file_name, "the settings record lies beyond 4 GiB");
    return false;
  }
  offset = static_cast<std::uint32_t>(found);
  return true;
}

}  // namespace tova
