// Random TOVA_DRIVES values into the drive table and the disk's start-up, random DOSBox
// configurations into the reading of their mounts, and random command tails into the DOSBox
// run built on the table. A value is taken or refused with a message naming TOVA_DRIVES; a drive
// that is taken has an absolute, tidy root, is found again by its own root, and the start
// directory lands on the drive that holds it; a mount read from a configuration is a drive
// letter other than Z:, once, with an absolute directory; a DOS variable is no longer than
// DOSBox's line; and the batch file of a DOSBox run keeps its lines whatever the tail holds.
#include <string>
#include <string_view>

#include "dos/dosbox_config.h"
#include "dos/dosbox_runner.h"
#include "fuzz_support.h"
#include "platform/dos_view/batch_line.h"
#include "platform/dos_view/disk.h"
#include "platform/dos_view/drive_table.h"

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

void CheckDosboxMounts(std::string_view config, const std::string& home) {
  bool seen[DriveTable::kDriveCount] = {};
  for (const DosboxMount& mount : ReadDosboxMounts(config, home)) {
    FUZZ_CHECK(mount.drive >= 0 && mount.drive < DriveTable::kDriveCount - 1,
               "a DOSBox mount of drive " + std::to_string(mount.drive));
    FUZZ_CHECK(!seen[mount.drive], "a DOSBox mount of the same drive twice");
    seen[mount.drive] = true;
    FUZZ_CHECK(!mount.directory.empty() && mount.directory[0] == '/',
               "a DOSBox mount of \"" + mount.directory + "\"");
  }
  for (const DosVariable& variable : ReadDosboxEnvironment(config)) {
    FUZZ_CHECK(!variable.name.empty() && !variable.value.empty() &&
                   variable.name.find('=') == std::string::npos,
               "a DOS variable \"" + variable.name + "=" + variable.value + "\"");
    FUZZ_CHECK(variable.value.size() <= kDosboxLineLimit,
               "a DOS variable " + variable.name + " longer than DOSBox's line");
  }
  // What is left of the configuration has no [autoexec] of its own.
  FUZZ_CHECK(ReadDosboxMounts(WithoutAutoexec(config), home).empty() &&
                 ReadDosboxEnvironment(WithoutAutoexec(config)).size() == 1,
             "the configuration without its [autoexec] still has one");
}

// RUN.BAT: "@echo off", a line per mount and per variable, the drive, "cd", the mark that the
// batch ran, "cls", the program, "set", 255 errorlevel lines and the echo of the exit code, each
// ended by CR LF.
void CheckDosRun(const DriveTable& table, std::string_view tail) {
  // In the root, whose DOS form any drive mapped to "/" gives (the default D: does).
  DosRunPlan plan;
  std::string error;
  if (!PlanDosRun(table, {"/QB.EXE", std::string(tail), "/"}, plan, error)) {
    FUZZ_CHECK(!error.empty(), "a DOSBox run refused without a reason");
    return;
  }
  const std::string batch = DosRunBatchText(plan);
  std::size_t lines = 0;
  for (std::size_t at = 0; at < batch.size();) {
    const std::size_t end = batch.find('\n', at);
    FUZZ_CHECK(end != std::string::npos && end > at && batch[end - 1] == '\r',
               "RUN.BAT has a line without CR LF");
    ++lines;
    at = end + 1;
  }
  FUZZ_CHECK(lines == plan.mounts.size() + plan.variables.size() + 263,
             "RUN.BAT has " + std::to_string(lines) + " lines for " +
                 std::to_string(plan.mounts.size()) + " mounts");
}

}  // namespace
}  // namespace tova::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tova;
  using namespace tova::fuzz;
  const KeepWorkingDirectory keep;
  // An environment value ends at its first NUL; then come the home directory, a DOSBox
  // configuration and a command tail.
  const std::vector<std::string_view> parts = SplitInput(AsText(data, size), '\0', 4);
  const std::string value(parts[0]);
  const std::string home = parts.size() > 1 ? std::string(parts[1]) : "/home/fuzz";
  for (const char* given : {value.c_str(), static_cast<const char*>(nullptr)}) {
    DriveTable table;
    std::string error;
    if (table.Parse(given, home, error)) {
      CheckTable(table);
      // A tail is the rest of one batch line: it holds no line feed.
      const std::string_view tail = parts.size() > 3 ? parts[3] : std::string_view(" /RUN");
      CheckDosRun(table, tail.substr(0, tail.find('\n')));
    } else {
      FUZZ_CHECK(error.find("TOVA_DRIVES") != std::string::npos,
                 "a refusal that does not name TOVA_DRIVES: " + error);
    }
  }
  CheckDisk(value.c_str(), ScratchDirectory().string());
  CheckDosboxMounts(parts.size() > 2 ? parts[2] : std::string_view(), home);
  return 0;
}
