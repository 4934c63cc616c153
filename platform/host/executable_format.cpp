/*
 * Tells ELF, Windows PE and DOS MZ files apart by their signatures, works out where an MZ header
 * and load image end, and finds a named section in a 64-bit little-endian ELF file. The caller
 * supplies the head of the file; other bytes are fetched by offset through ReadRange.
 * FindElfSection goes from the ELF header to the section headers, then to the name table, and
 * compares names last. Each failure on the way ends the search with an ElfFault in the result.
 */
#include "platform/host/executable_format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host/host_file.h"

namespace tova {
namespace {

// The fixed part of an MZ header; a load image that ends inside it is no load image.
constexpr std::int64_t kMzHeaderSize = 28;
constexpr std::size_t kElfSectionHeaderSize = 64;
constexpr std::uint32_t kSectionTypeStringTable = 3;
constexpr std::uint32_t kSectionTypeNoBits = 8;
constexpr std::uint16_t kSectionIndexExtended = 0xffff;
constexpr std::size_t kMzNewHeaderOffset = 0x3c;

// Built byte by byte, so neither the host's byte order nor alignment matters: bytes 34 12 give
// 0x1234.
std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(Le16(p)) | static_cast<std::uint32_t>(Le16(p + 2)) << 16;
}

std::uint64_t Le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(Le32(p)) | static_cast<std::uint64_t>(Le32(p + 4)) << 32;
}

bool HasPeSignature(int fd, std::span<const unsigned char> head) {
  if (head.size() < kMzNewHeaderOffset + 4) {
    return false;
  }
  const std::uint32_t pe_offset = Le32(head.data() + kMzNewHeaderOffset);
  unsigned char signature[4];
  std::size_t got = 0;
  // A failed or short read counts as no signature, so FormatOf then reports plain MZ.
  return ReadRange(fd, signature, sizeof signature, pe_offset, got) && got == sizeof signature &&
         std::memcmp(signature, "PE\0\0", 4) == 0;
}

struct SectionHeader {
  std::uint32_t name;
  std::uint32_t type;
  std::uint64_t offset;
  std::uint64_t size;
  std::uint32_t link;
};

SectionHeader ParseSectionHeader(const unsigned char* p) {
  return SectionHeader{Le32(p), Le32(p + 4), Le64(p + 0x18), Le64(p + 0x20), Le32(p + 0x28)};
}

// Reads exactly buffer.size() bytes at `offset`, which the caller has bounds-checked.
bool ReadExactly(int fd,
                 std::vector<unsigned char>& buffer,
                 std::uint64_t offset,
                 ElfSearch& search) {
  std::size_t got = 0;
  if (!ReadRange(fd, buffer.data(), buffer.size(), offset, got)) {
    search.fault = ElfFault::kReadFailed;
    search.error_number = errno;
    return false;
  }
  // The file ended before a range that was checked against file_size, for example because it
  // shrank meanwhile.
  if (got < buffer.size()) {
    search.fault = ElfFault::kEndedEarly;
    return false;
  }
  return true;
}

ElfSearch Fault(ElfFault fault) {
  ElfSearch search;
  search.fault = fault;
  return search;
}

}  // namespace

ExecutableFormat FormatOf(int fd, std::span<const unsigned char> head) {
  // The literal is split because "\x7fE" would take the E as another hex digit.
  if (head.size() >= 4 && std::memcmp(head.data(),
                                      "\x7f"
                                      "ELF",
                                      4) == 0) {
    return ExecutableFormat::kElf;
  }
  if (head.size() >= 2 && head[0] == 'M' && head[1] == 'Z') {
    return HasPeSignature(fd, head) ? ExecutableFormat::kWindowsPe : ExecutableFormat::kDosMz;
  }
  return ExecutableFormat::kOther;
}

// The page count includes a partly filled last page: 3 pages with 100 bytes in the last end at 2 *
// 512 + 100 = 1124. Zero last-page bytes mean a full page, giving 1536. The head must hold at
// least 6 bytes.
std::int64_t MzLoadImageEnd(std::span<const unsigned char> head) {
  const std::int64_t last_page_bytes = Le16(head.data() + 2);
  const std::int64_t pages = Le16(head.data() + 4);
  return last_page_bytes != 0 ? pages * 512 + last_page_bytes - 512 : pages * 512;
}

std::int64_t MzHeaderEnd(std::span<const unsigned char> head) {
  if (head.size() < 10) {
    return kMzHeaderSize;
  }
  // The field counts 16-byte paragraphs: 32 gives 512, while 1 gives 16 and is raised to 28.
  return std::max<std::int64_t>(kMzHeaderSize, std::int64_t{Le16(head.data() + 8)} * 16);
}

ElfSearch FindElfSection(int fd,
                         std::uint64_t file_size,
                         std::span<const unsigned char> head,
                         std::string_view name) {
  // The ELF header of a 64-bit file fills the whole head.
  if (head.size() < kExecutableHeadSize) {
    return Fault(ElfFault::kHeaderCutShort);
  }
  if (head[4] != 2) {
    return Fault(ElfFault::kNot64Bit);
  }
  if (head[5] != 1) {
    return Fault(ElfFault::kNotLittleEndian);
  }
  const std::uint64_t table_offset = Le64(head.data() + 0x28);
  const std::uint16_t entry_size = Le16(head.data() + 0x3a);
  std::uint64_t section_count = Le16(head.data() + 0x3c);
  std::uint32_t names_index = Le16(head.data() + 0x3e);
  if (table_offset == 0) {
    return Fault(ElfFault::kNoSectionHeaders);
  }
  // Entries may be larger than the 64 bytes parsed, so entry_size stays the stride; smaller ones
  // would make ParseSectionHeader read into the next entry.
  if (entry_size < kElfSectionHeaderSize || !InFile(table_offset, entry_size, file_size)) {
    return Fault(ElfFault::kSectionHeadersDamaged);
  }
  ElfSearch search;
  // Counts too large for the ELF header are kept in the first section header.
  if (section_count == 0 || names_index == kSectionIndexExtended) {
    std::vector<unsigned char> first(kElfSectionHeaderSize);
    if (!ReadExactly(fd, first, table_offset, search)) {
      return search;
    }
    const SectionHeader zero = ParseSectionHeader(first.data());
    if (section_count == 0) {
      section_count = zero.size;
    }
    if (names_index == kSectionIndexExtended) {
      names_index = zero.link;
    }
  }
  // Dividing avoids the overflow that section_count * entry_size could have: with 1000 bytes left
  // and 64-byte entries, at most 15 sections fit. This also bounds the allocation below.
  if (section_count == 0 || section_count > (file_size - table_offset) / entry_size ||
      names_index >= section_count) {
    return Fault(ElfFault::kSectionHeadersDamaged);
  }
  std::vector<unsigned char> table(static_cast<std::size_t>(section_count * entry_size));
  if (!ReadExactly(fd, table, table_offset, search)) {
    return search;
  }
  auto section = [&](std::uint64_t index) {
    return ParseSectionHeader(table.data() + index * entry_size);
  };
  const SectionHeader names_section = section(names_index);
  if (names_section.type != kSectionTypeStringTable ||
      !InFile(names_section.offset, names_section.size, file_size)) {
    return Fault(ElfFault::kNameTableDamaged);
  }
  std::vector<unsigned char> names(static_cast<std::size_t>(names_section.size));
  if (!ReadExactly(fd, names, names_section.offset, search)) {
    return search;
  }
  int found_count = 0;
  SectionHeader found{};
  for (std::uint64_t i = 0; i < section_count; ++i) {
    // In a 10-byte table, ".text" at offset 4 leaves 6 bytes, just enough for it and its
    // terminator; at offset 5 it is rejected. The offset is tested first so that the subtraction
    // cannot wrap.
    const SectionHeader candidate = section(i);
    // The name must end, with its terminator, inside the table.
    if (candidate.name >= names.size() || names.size() - candidate.name <= name.size() ||
        names[candidate.name + name.size()] != '\0' ||
        std::memcmp(names.data() + candidate.name, name.data(), name.size()) != 0) {
      continue;
    }
    // The loop goes on after a match to notice duplicates; found is used only when the count is 1.
    ++found_count;
    found = candidate;
  }
  if (found_count == 0) {
    return Fault(ElfFault::kNoSuchSection);
  }
  if (found_count > 1) {
    return Fault(ElfFault::kSeveralSections);
  }
  // A no-bits section takes no space in the file, hence false for it.
  search.section = {found.offset, found.size, found.type != kSectionTypeNoBits};
  // Entry size times entry count, widened to 64 bits before multiplying: 56 * 13 gives 728 bytes.
  search.program_table = {Le64(head.data() + 0x20),
                          std::uint64_t{Le16(head.data() + 0x36)} * Le16(head.data() + 0x38), true};
  search.header_table = {table_offset, table.size(), true};
  search.name_table = {names_section.offset, names_section.size, true};
  return search;
}

}  // namespace tova
