// Random TOVA_DRIVES values into the drive table and the disk's start-up: a value is taken or
// refused with a message naming TOVA_DRIVES; a drive that is taken has an absolute, tidy root,
// is found again by its own root, and the start directory lands on the drive that holds it.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/disk.h"
#include "platform/drive_table.h"

namespace tova::fuzz {
namespace {

void CheckRoot(const std::string& root) {
  FUZZ_CHECK(!root.empty() && root[0] == '/', "a drive root \"" + root + "\" that is not absolute");
  FUZZ_CHECK(root == "/" || root.back() != '/', "a drive root \"" + root + "\" ending in /");
  FUZZ_CHECK(root.find("//") == std::string::npos, "a drive root \"" + root + "\" with //");
  FUZZ_CHECK(root.find("/./") == std::string::npos && !root.ends_with("/."),
             "a drive root \"" + root + "\" with a . component");
}

void CheckTable(const DriveTable& table) {
  int mapped = 0;
  for (int drive = 0; drive < DriveTable::kDriveCount; ++drive) {
    if (!table.IsMapped(drive)) {
      continue;
    }
    ++mapped;
    const std::string& root = table.RootOf(drive);
    CheckRoot(root);
    const int found = table.DriveContaining(root);
    FUZZ_CHECK(found >= 0 && found <= drive && table.RootOf(found) == root,
               "drive " + std::string(1, static_cast<char>('A' + drive)) +
                   ": is not found by its own root " + root);
  }
  FUZZ_CHECK(mapped > 0, "a drive table that maps no drive was taken");
  FUZZ_CHECK(!table.IsMapped(-1) && !table.IsMapped(DriveTable::kDriveCount),
             "a drive outside A: to Z: is mapped");
}

void CheckDisk(const char* value, const std::string& start) {
  Disk disk;
  std::string error;
  if (!disk.Configure(value, start, start, error)) {
    FUZZ_CHECK(error.find("TOVA_DRIVES") != std::string::npos,
               "a refusal that does not name TOVA_DRIVES: " + error);
    return;
  }
  const int drive = disk.CurrentDriveCode();
  FUZZ_CHECK(drive >= 'A' && drive <= 'Z', "a current drive that is no letter");
  FUZZ_CHECK(disk.HostCurrentDirectory() == start,
             "the start directory " + start + " came out as " + disk.HostCurrentDirectory());
  const std::string dos = disk.CurrentDirectoryOf("");
  FUZZ_CHECK(!dos.empty() && dos[0] == '\\', "the start directory in DOS form is \"" + dos + "\"");
  FUZZ_CHECK(disk.HighestDriveCode() >= drive, "the highest drive lies below the current one");
}

}  // namespace
}  // namespace tova::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tova;
  using namespace tova::fuzz;
  const KeepWorkingDirectory keep;
  // An environment value ends at its first NUL; what follows is the home directory.
  const std::vector<std::string_view> parts = SplitInput(AsText(data, size), '\0', 2);
  const std::string value(parts[0]);
  const std::string home = parts.size() > 1 ? std::string(parts[1]) : "/home/fuzz";
  for (const char* given : {value.c_str(), static_cast<const char*>(nullptr)}) {
    DriveTable table;
    std::string error;
    if (table.Parse(given, home, error)) {
      CheckTable(table);
    } else {
      FUZZ_CHECK(error.find("TOVA_DRIVES") != std::string::npos,
                 "a refusal that does not name TOVA_DRIVES: " + error);
    }
  }
  CheckDisk(value.c_str(), ScratchDirectory().string());
  return 0;
}
