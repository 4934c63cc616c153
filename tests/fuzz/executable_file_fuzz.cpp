// Random files as the launcher's executable, into the code that finds the settings record in
// it, and into the load and save built on it. A file that cannot hold the record is refused
// with a message naming it; a record that is found lies wholly in the file and clear of the
// headers that describe it; a save changes the record's 503 bytes and nothing else.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/launch_settings.h"
#include "core/settings_location.h"
#include "core/settings_storage.h"
#include "fuzz_support.h"

namespace tova::fuzz {
namespace {

namespace fs = std::filesystem;

std::uint64_t Le(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

bool Overlap(std::uint64_t a, std::uint64_t a_size, std::uint64_t b, std::uint64_t b_size) {
  return a < b + b_size && b < a + a_size;
}

// Where the record may not be: the headers of the file, as they describe themselves.
void CheckClearOfHeaders(std::string_view file, std::uint64_t offset) {
  if (file.substr(0, 4) ==
      "\x7f"
      "ELF") {
    FUZZ_CHECK(offset >= 64, "the record overlaps the ELF header");
    FUZZ_CHECK(
        !Overlap(offset, kSettingsSize, Le(file, 0x20, 8), Le(file, 0x36, 2) * Le(file, 0x38, 2)),
        "the record overlaps the ELF program headers");
    const std::uint64_t table = Le(file, 0x28, 8);
    const std::uint64_t entry_size = Le(file, 0x3a, 2);
    std::uint64_t count = Le(file, 0x3c, 2);
    if (count == 0 && table + 64 <= file.size()) {
      count = Le(file, static_cast<std::size_t>(table) + 0x20, 8);
    }
    FUZZ_CHECK(!Overlap(offset, kSettingsSize, table, count * entry_size),
               "the record overlaps the ELF section headers");
  } else {
    // MZ: the fixed header, or the header size the file declares in paragraphs.
    const std::uint64_t header = std::max<std::uint64_t>(28, Le(file, 8, 2) * 16);
    FUZZ_CHECK(offset >= header, "the record at " + std::to_string(offset) +
                                     " lies inside the MZ header of " + std::to_string(header) +
                                     " bytes");
  }
}

void CheckRefusal(const std::string& error, const std::string& file_name) {
  FUZZ_CHECK(error.starts_with(file_name + ": ") && error.size() > file_name.size() + 2,
             "a refusal that does not name the file and the reason: \"" + error + "\"");
}

// Locates the record in a file that holds exactly `file`.
bool Locate(std::string_view file, std::uint32_t& offset, std::string& error) {
  const int fd = memfd_create("executable", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0, "memfd_create failed");
  FUZZ_CHECK(write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size()),
             "cannot fill the memfd");
  const bool found = LocateSettingsImage(fd, "TOVA", offset, error);
  close(fd);
  return found;
}

}  // namespace
}  // namespace tova::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tova;
  using namespace tova::fuzz;
  const KeepWorkingDirectory keep;
  const std::string_view file = AsText(data, size);

  std::uint32_t offset = 0;
  std::string error;
  const bool found = Locate(file, offset, error);
  if (found) {
    FUZZ_CHECK(std::uint64_t{offset} + kSettingsSize <= file.size(),
               "a record at " + std::to_string(offset) + " in a file of " +
                   std::to_string(file.size()) + " bytes");
    CheckClearOfHeaders(file, offset);
  } else {
    CheckRefusal(error, "TOVA");
  }

  // Load and save agree with the search, and a save touches the record only.
  const fs::path path = ScratchDirectory() / "tova";
  std::error_code ignored;
  fs::remove(path, ignored);
  WriteFile(path, file);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec |
                            fs::perms::group_read);
  LaunchSettings loaded;
  std::memset(&loaded, '?', sizeof loaded);
  const bool load_ok = LoadSettings(path.string(), loaded, error);
  FUZZ_CHECK(load_ok == found, "load and search disagree: " + error);
  if (!load_ok) {
    CheckRefusal(error, path.string());
  } else {
    FUZZ_CHECK(std::memcmp(&loaded, file.data() + offset, kSettingsSize) == 0,
               "the record loaded is not the bytes at its offset");
  }
  LaunchSettings saved;
  for (std::size_t i = 0; i < sizeof saved; ++i) {
    reinterpret_cast<char*>(&saved)[i] = static_cast<char>(
        ~static_cast<unsigned char>(file.size() > i + offset ? file[i + offset] : 0));
  }
  const bool save_ok = SaveSettings(path.string(), saved, error);
  FUZZ_CHECK(save_ok == found, "save and search disagree: " + error);
  const std::string after = ReadFile(path);
  if (!save_ok) {
    CheckRefusal(error, path.string());
    FUZZ_CHECK(after == file, "a refused save changed the file");
  } else {
    FUZZ_CHECK(after.size() == file.size(), "a save changed the file's length");
    std::string expected(file);
    expected.replace(offset, kSettingsSize, reinterpret_cast<const char*>(&saved), kSettingsSize);
    FUZZ_CHECK(after == expected, "a save changed bytes outside the record");
    FUZZ_CHECK((fs::status(path).permissions() & fs::perms::all) ==
                   (fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec |
                    fs::perms::group_read),
               "a save changed the file's permissions");
  }
  fs::remove(path, ignored);
  return 0;
}
