// What kind of executable a file is, and where its headers put things: the MZ test (a DOS
// program, unless its new-header offset leads to a PE header), the end of an MZ load image, and
// the sections of a 64-bit little-endian ELF file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tova {

// Enough of the file's start for every test below: the ELF header, and the MZ header up to its
// new-header offset at 0x3C.
inline constexpr std::size_t kExecutableHeadSize = 64;

enum class ExecutableFormat { kOther, kElf, kDosMz, kWindowsPe };

// The format of the file open as `fd`, whose first bytes (up to kExecutableHeadSize of them)
// are `head`. An MZ header with a "PE\0\0" signature where its offset at 0x3C points is
// kWindowsPe; a signature that cannot be read is no signature.
ExecutableFormat FormatOf(int fd, std::span<const unsigned char> head);

// Where the page counts of an MZ header end the load image: 512-byte pages, the last one
// holding the count at offset 2 (0: a whole page). `head` holds at least 6 bytes.
std::int64_t MzLoadImageEnd(std::span<const unsigned char> head);

// Where an MZ header ends: the size it declares in 16-byte paragraphs at offset 8, but never
// less than its fixed part. `head` holds at least 6 bytes; with fewer than 10 only the fixed
// part is known.
std::int64_t MzHeaderEnd(std::span<const unsigned char> head);

struct ElfSection {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  // False for a section that takes no room in the file (SHT_NOBITS).
  bool has_file_bytes = true;
};

// Why FindElfSection found nothing.
enum class ElfFault {
  kNone,
  // A read failed; error_number holds errno.
  kReadFailed,
  // The file ended inside a table its headers declare.
  kEndedEarly,
  kHeaderCutShort,
  kNot64Bit,
  kNotLittleEndian,
  kNoSectionHeaders,
  kSectionHeadersDamaged,
  kNameTableDamaged,
  kNoSuchSection,
  kSeveralSections,
};

struct ElfSearch {
  ElfFault fault = ElfFault::kNone;
  int error_number = 0;
  ElfSection section;
  // Where the program header table, the section header table and the section name table lie,
  // once they have been read.
  ElfSection program_table;
  ElfSection header_table;
  ElfSection name_table;
};

// Finds the one section called `name` in the ELF file open as `fd` (`file_size` bytes, first
// bytes `head`), through the section headers and their name table. Counts too large for the
// ELF header are taken from the first section header. Every table is checked to lie in the
// file before it is read.
ElfSearch FindElfSection(int fd,
                         std::uint64_t file_size,
                         std::span<const unsigned char> head,
                         std::string_view name);

// True when [offset, offset + length) lies inside a file of `file_size` bytes.
constexpr bool InFile(std::uint64_t offset, std::uint64_t length, std::uint64_t file_size) {
  return offset <= file_size && length <= file_size - offset;
}

}  // namespace tova
