#include "core/settings_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "core/settings_image.h"

namespace tova {
namespace {

constexpr std::size_t kElfHeaderSize = 64;
constexpr std::size_t kElfSectionHeaderSize = 64;
constexpr std::uint32_t kSectionTypeStringTable = 3;
constexpr std::uint32_t kSectionTypeNoBits = 8;
constexpr std::uint16_t kSectionIndexExtended = 0xffff;
// The fixed part of an MZ header; a load image that ends inside it is no load image.
constexpr std::int64_t kMzHeaderSize = 28;

std::string Failure(const std::string& file_name, const std::string& what) {
  return file_name + ": " + what;
}

std::string Failure(const std::string& file_name, const std::string& what, int error_number) {
  return file_name + ": " + what + ": " + std::strerror(error_number);
}

std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(Le16(p)) | static_cast<std::uint32_t>(Le16(p + 2)) << 16;
}

std::uint64_t Le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(Le32(p)) | static_cast<std::uint64_t>(Le32(p + 4)) << 32;
}

// Reads up to `size` bytes at `offset`; `got` < `size` only at the end of the file.
bool ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset, std::size_t& got) {
  got = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (got < size) {
    ssize_t n = pread(fd, bytes + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (n == 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// True when [offset, offset + length) lies inside a file of `file_size` bytes.
bool InFile(std::uint64_t offset, std::uint64_t length, std::uint64_t file_size) {
  return offset <= file_size && length <= file_size - offset;
}

// Reads exactly `size` bytes at `offset`, which the caller has bounds-checked.
bool ReadExactly(int fd,
                 const std::string& file_name,
                 std::vector<unsigned char>& buffer,
                 std::uint64_t offset,
                 std::string& error) {
  std::size_t got = 0;
  if (!ReadAt(fd, buffer.data(), buffer.size(), offset, got)) {
    error = Failure(file_name, "cannot read", errno);
    return false;
  }
  if (got < buffer.size()) {
    error = Failure(file_name, "the file ended while it was being read");
    return false;
  }
  return true;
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

bool LocateInElf(int fd,
                 const std::string& file_name,
                 std::uint64_t file_size,
                 const unsigned char* header,
                 std::size_t header_size,
                 std::uint64_t& offset,
                 std::string& error) {
  if (header_size < kElfHeaderSize) {
    error = Failure(file_name, "the ELF header is cut short");
    return false;
  }
  if (header[4] != 2) {
    error = Failure(file_name, "only 64-bit ELF executables can hold the settings");
    return false;
  }
  if (header[5] != 1) {
    error = Failure(file_name, "only little-endian ELF executables can hold the settings");
    return false;
  }
  const std::uint64_t table_offset = Le64(header + 0x28);
  const std::uint16_t entry_size = Le16(header + 0x3a);
  std::uint64_t section_count = Le16(header + 0x3c);
  std::uint32_t names_index = Le16(header + 0x3e);
  if (table_offset == 0) {
    error = Failure(file_name, "the ELF file has no section headers");
    return false;
  }
  if (entry_size < kElfSectionHeaderSize || !InFile(table_offset, entry_size, file_size)) {
    error = Failure(file_name, "the ELF section headers are damaged");
    return false;
  }
  // Counts too large for the ELF header are kept in the first section header.
  if (section_count == 0 || names_index == kSectionIndexExtended) {
    std::vector<unsigned char> first(kElfSectionHeaderSize);
    if (!ReadExactly(fd, file_name, first, table_offset, error)) {
      return false;
    }
    const SectionHeader zero = ParseSectionHeader(first.data());
    if (section_count == 0) {
      section_count = zero.size;
    }
    if (names_index == kSectionIndexExtended) {
      names_index = zero.link;
    }
  }
  if (section_count == 0 || section_count > (file_size - table_offset) / entry_size ||
      names_index >= section_count) {
    error = Failure(file_name, "the ELF section headers are damaged");
    return false;
  }
  std::vector<unsigned char> table(static_cast<std::size_t>(section_count * entry_size));
  if (!ReadExactly(fd, file_name, table, table_offset, error)) {
    return false;
  }
  auto section = [&](std::uint64_t index) {
    return ParseSectionHeader(table.data() + index * entry_size);
  };
  const SectionHeader names_section = section(names_index);
  if (names_section.type != kSectionTypeStringTable ||
      !InFile(names_section.offset, names_section.size, file_size)) {
    error = Failure(file_name, "the ELF section name table is damaged");
    return false;
  }
  std::vector<unsigned char> names(static_cast<std::size_t>(names_section.size));
  if (!ReadExactly(fd, file_name, names, names_section.offset, error)) {
    return false;
  }
  const std::string_view wanted(kSettingsSectionName);
  int found_count = 0;
  SectionHeader found{};
  for (std::uint64_t i = 0; i < section_count; ++i) {
    const SectionHeader candidate = section(i);
    // The name must end, with its terminator, inside the table.
    if (candidate.name >= names.size() || names.size() - candidate.name <= wanted.size() ||
        names[candidate.name + wanted.size()] != '\0' ||
        std::memcmp(names.data() + candidate.name, wanted.data(), wanted.size()) != 0) {
      continue;
    }
    ++found_count;
    found = candidate;
  }
  const std::string section_name = std::string(wanted);
  if (found_count == 0) {
    error = Failure(file_name, "the executable has no " + section_name + " section");
    return false;
  }
  if (found_count > 1) {
    error = Failure(file_name, "the executable has more than one " + section_name + " section");
    return false;
  }
  if (found.type == kSectionTypeNoBits || found.size < kSettingsSize ||
      !InFile(found.offset, found.size, file_size)) {
    error = Failure(file_name, "the " + section_name + " section is damaged");
    return false;
  }
  offset = found.offset;
  return true;
}

bool LocateInMz(int fd,
                const std::string& file_name,
                std::uint64_t file_size,
                const unsigned char* header,
                std::size_t header_size,
                std::uint64_t& offset,
                std::string& error) {
  if (header_size < 6) {
    error = Failure(file_name, "the MZ header is cut short");
    return false;
  }
  if (header_size >= 0x40) {
    const std::uint32_t pe_offset = Le32(header + 0x3c);
    unsigned char signature[4];
    std::size_t got = 0;
    if (InFile(pe_offset, sizeof signature, file_size) &&
        ReadAt(fd, signature, sizeof signature, pe_offset, got) && got == sizeof signature &&
        std::memcmp(signature, "PE\0\0", 4) == 0) {
      error = Failure(file_name, "a Windows (PE) executable cannot hold the settings");
      return false;
    }
  }
  const std::int64_t last_page_bytes = Le16(header + 2);
  const std::int64_t pages = Le16(header + 4);
  const std::int64_t image_end =
      last_page_bytes != 0 ? pages * 512 + last_page_bytes - 512 : pages * 512;
  if (image_end < kMzHeaderSize) {
    error = Failure(file_name, "the MZ header declares no load image");
    return false;
  }
  offset = static_cast<std::uint64_t>(image_end);
  return true;
}

std::string DirectoryOf(const std::string& file_name) {
  const std::size_t slash = file_name.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : file_name.substr(0, slash);
}

std::string BaseNameOf(const std::string& file_name) {
  const std::size_t slash = file_name.rfind('/');
  return slash == std::string::npos ? file_name : file_name.substr(slash + 1);
}

// Closes a descriptor when it goes out of scope.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }

 private:
  int fd_;
};

// The temporary copy that a save writes; removed unless it has been renamed into place.
class TemporaryCopy {
 public:
  TemporaryCopy() = default;
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  ~TemporaryCopy() {
    if (fd_ >= 0) {
      close(fd_);
    }
    if (!path_.empty()) {
      unlink(path_.c_str());
    }
  }

  bool Create(const std::string& file_name) {
    const std::string directory = DirectoryOf(file_name);
    std::string pattern = (file_name.find('/') == std::string::npos ? "" : directory + "/") + "." +
                          BaseNameOf(file_name) + ".XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
      return false;
    }
    path_ = pattern;
    return true;
  }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

  // The copy now lives under the executable's name.
  void Release() { path_.clear(); }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace

bool FindSelfFileName(std::string& self_file_name) {
  struct stat self;
  if (stat("/proc/self/exe", &self) != 0) {
    return false;
  }
  auto is_self = [&self](const char* name) {
    struct stat entry;
    return lstat(name, &entry) == 0 && S_ISREG(entry.st_mode) && entry.st_dev == self.st_dev &&
           entry.st_ino == self.st_ino;
  };
  std::vector<char> link(4096);
  const ssize_t length = readlink("/proc/self/exe", link.data(), link.size());
  if (length > 0 && static_cast<std::size_t>(length) < link.size()) {
    const std::string name = BaseNameOf(std::string(link.data(), static_cast<std::size_t>(length)));
    if (!name.empty() && is_self(name.c_str())) {
      self_file_name = name;
      return true;
    }
  }
  // Started under another name, for example through a hard link.
  DIR* directory = opendir(".");
  if (directory == nullptr) {
    return false;
  }
  bool found = false;
  while (const dirent* entry = readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 &&
        is_self(entry->d_name)) {
      self_file_name = entry->d_name;
      found = true;
      break;
    }
  }
  closedir(directory);
  return found;
}

bool LocateSettingsImage(int fd,
                         const std::string& file_name,
                         std::uint32_t& offset,
                         std::string& error) {
  struct stat status;
  if (fstat(fd, &status) != 0) {
    error = Failure(file_name, "cannot examine", errno);
    return false;
  }
  const auto file_size = static_cast<std::uint64_t>(status.st_size);
  unsigned char header[kElfHeaderSize];
  std::size_t got = 0;
  if (!ReadAt(fd, header, sizeof header, 0, got)) {
    error = Failure(file_name, "cannot read", errno);
    return false;
  }
  std::uint64_t found = 0;
  if (got >= 4 && std::memcmp(header,
                              "\x7f"
                              "ELF",
                              4) == 0) {
    if (!LocateInElf(fd, file_name, file_size, header, got, found, error)) {
      return false;
    }
  } else if (got >= 2 && std::memcmp(header, "MZ", 2) == 0) {
    if (!LocateInMz(fd, file_name, file_size, header, got, found, error)) {
      return false;
    }
  } else {
    error = Failure(file_name, "neither an ELF nor an MZ executable");
    return false;
  }
  if (!InFile(found, kSettingsSize, file_size)) {
    error = Failure(file_name, "the file ends before the end of the settings record");
    return false;
  }
  if (found > std::numeric_limits<std::uint32_t>::max()) {
    error = Failure(file_name, "the settings record lies beyond 4 GiB");
    return false;
  }
  offset = static_cast<std::uint32_t>(found);
  return true;
}

bool LoadSettings(const std::string& self_file_name, LaunchSettings& settings, std::string& error) {
  const int fd = open(self_file_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = Failure(self_file_name, "cannot open", errno);
    return false;
  }
  FileCloser closer(fd);
  std::uint32_t offset = 0;
  if (!LocateSettingsImage(fd, self_file_name, offset, error)) {
    return false;
  }
  std::vector<unsigned char> record(kSettingsSize);
  if (!ReadExactly(fd, self_file_name, record, offset, error)) {
    return false;
  }
  std::memcpy(&settings, record.data(), kSettingsSize);
  return true;
}

bool SaveSettings(const std::string& self_file_name,
                  const LaunchSettings& settings,
                  std::string& error) {
  const int source = open(self_file_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) {
    error = Failure(self_file_name, "cannot open", errno);
    return false;
  }
  FileCloser closer(source);
  struct stat status;
  if (fstat(source, &status) != 0) {
    error = Failure(self_file_name, "cannot examine", errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = Failure(self_file_name, "not a regular file");
    return false;
  }
  std::uint32_t offset = 0;
  if (!LocateSettingsImage(source, self_file_name, offset, error)) {
    return false;
  }

  // The running program's file cannot be written, and a torn write would ruin it: build a full
  // copy beside it and move that into place.
  TemporaryCopy copy;
  if (!copy.Create(self_file_name)) {
    error = Failure(self_file_name, "cannot create a temporary copy in its directory", errno);
    return false;
  }
  const std::string copy_text = "cannot write the temporary copy " + copy.path();
  struct stat copy_status;
  if (fstat(copy.fd(), &copy_status) != 0) {
    error = Failure(self_file_name, copy_text, errno);
    return false;
  }
  // Keeping the owner needs privileges a user may lack; the permissions below are kept always.
  if (copy_status.st_uid != status.st_uid || copy_status.st_gid != status.st_gid) {
    [[maybe_unused]] const int ignored = fchown(copy.fd(), status.st_uid, status.st_gid);
  }
  if (fchmod(copy.fd(), status.st_mode & 07777) != 0) {
    error = Failure(self_file_name, copy_text, errno);
    return false;
  }

  const auto* record = reinterpret_cast<const unsigned char*>(&settings);
  const std::uint64_t record_end = std::uint64_t{offset} + kSettingsSize;
  std::vector<unsigned char> chunk(1 << 16);
  std::uint64_t position = 0;
  while (true) {
    std::size_t got = 0;
    if (!ReadAt(source, chunk.data(), chunk.size(), position, got)) {
      error = Failure(self_file_name, "cannot read", errno);
      return false;
    }
    if (got == 0) {
      break;
    }
    const std::uint64_t chunk_end = position + got;
    if (position < record_end && chunk_end > offset) {
      const std::uint64_t from = std::max<std::uint64_t>(position, offset);
      const std::uint64_t to = std::min<std::uint64_t>(chunk_end, record_end);
      std::memcpy(chunk.data() + (from - position), record + (from - offset), to - from);
    }
    if (!WriteAll(copy.fd(), chunk.data(), got)) {
      error = Failure(self_file_name, copy_text, errno);
      return false;
    }
    position = chunk_end;
  }
  if (position < record_end) {
    error = Failure(self_file_name, "the file became shorter while it was being saved");
    return false;
  }
  if (fsync(copy.fd()) != 0 || !copy.Close()) {
    error = Failure(self_file_name, copy_text, errno);
    return false;
  }
  if (rename(copy.path().c_str(), self_file_name.c_str()) != 0) {
    error = Failure(self_file_name, "cannot replace it with the new copy", errno);
    return false;
  }
  copy.Release();

  // Without this the rename itself may be lost on a crash.
  const std::string directory = DirectoryOf(self_file_name);
  const int directory_fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd < 0 || fsync(directory_fd) != 0) {
    error = Failure(self_file_name, "saved, but its directory could not be flushed to disk", errno);
    if (directory_fd >= 0) {
      close(directory_fd);
    }
    return false;
  }
  close(directory_fd);
  return true;
}

}  // namespace tova
