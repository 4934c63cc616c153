/*
 * Turns a mapping string into one host directory per drive letter and answers which drive, if any,
 * leads to a host path. Parse comes first, because it clears the table; Map and MapOwnDrive then
 * add to it. Directories given to them pass through CanonicalRoot, so that HostPathIsWithin can
 * compare roots as plain text for DriveContaining. DosReaches measures the path as DOS would see
 * it, and MapOwnDrive assigns a letter only when that test fails.
 */
#include "platform/dos_view/drive_table.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/dos_view/dos_name.h"

namespace tova {

namespace {

constexpr std::string_view kExample = "C=/home/me/dos;D=/mnt/cdrom";

// The canonical form of an existing directory; a missing one is only tidied (doubled and
// trailing slashes, "." components), since it may appear later.
std::string CanonicalRoot(const std::string& path) {
  // realpath also resolves symbolic links and allocates its result with malloc, hence std::free as
  // the deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (resolved) {
    return resolved.get();
  }
  // Here "//mnt/./cdrom/" becomes "/mnt/cdrom"; a ".." component is kept as it stands.
  std::string tidy;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    const std::string_view part(path.data() + start, end - start);
    if (!part.empty() && part != ".") {
      tidy += '/';
      tidy += part;
    }
    start = end + 1;
  }
  return tidy.empty() ? "/" : tidy;
}

std::string Quoted(std::string_view entry) {
  return "\"" + std::string(entry) + "\"";
}

}  // namespace

bool HostPathIsWithin(std::string_view host_path, std::string_view root) {
  // The general test below would fail for "/": in "/mnt" the character after the root is "m", not
  // a slash.
  if (root == "/") {
    return !host_path.empty() && host_path[0] == '/';
  }
  if (host_path.substr(0, root.size()) != root) {
    return false;
  }
  // With root "/home/me", the path "/home/menu" shares the prefix but goes on with "n", so it is
  // outside.
  return host_path.size() == root.size() || host_path[root.size()] == '/';
}

bool DriveTable::Parse(const char* tova_drives, const std::string& home, std::string& error) {
  roots_ = {};
  own_drive_ = -1;
  origin_ = "TOVA_DRIVES";
  if (tova_drives == nullptr) {
    if (home.empty() || home[0] != '/') {
      error =
          "TOVA_DRIVES is not set and there is no home directory for drive C: (HOME is empty or "
          "not absolute); set TOVA_DRIVES, for example TOVA_DRIVES='" +
          std::string(kExample) + "'";
      return false;
    }
    roots_['C' - 'A'] = CanonicalRoot(home);
    roots_['D' - 'A'] = "/";
    return true;
  }
  const std::string_view value(tova_drives);
  bool any = false;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string_view::npos) {
      end = value.size();
    }
    const std::string_view entry = value.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) {
      continue;
    }
    const char letter = entry[0];
    const bool letter_ok = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    if (!letter_ok || entry.size() < 2 || entry[1] != '=') {
      error = "TOVA_DRIVES entry " + Quoted(entry) +
              " is malformed: write a drive letter, \"=\" and an absolute directory, as in "
              "TOVA_DRIVES='" +
              std::string(kExample) + "'";
      return false;
    }
    const std::string directory(entry.substr(2));
    if (directory.empty() || directory[0] != '/') {
      error = "TOVA_DRIVES entry " + Quoted(entry) +
              " is malformed: the directory must be an absolute path, as in TOVA_DRIVES='" +
              std::string(kExample) + "'";
      return false;
    }
    // Clearing bit 0x20 capitalizes an ASCII letter: "d" (0x64) becomes "D" (0x44), drive 3.
    const int drive = (letter & ~0x20) - 'A';
    if (roots_[drive]) {
      error = "TOVA_DRIVES entry " + Quoted(entry) + " maps drive " +
              static_cast<char>('A' + drive) + ": a second time";
      return false;
    }
    roots_[drive] = CanonicalRoot(directory);
    any = true;
  }
  // Reached by an empty value or one of semicolons alone: set but empty is an error, while unset
  // takes the defaults.
  if (!any) {
    error = "TOVA_DRIVES maps no drive; write entries such as TOVA_DRIVES='" +
            std::string(kExample) + "'";
    return false;
  }
  return true;
}

void DriveTable::Map(int drive, const std::string& directory) {
  roots_[drive] = CanonicalRoot(directory);
}

bool DriveTable::IsMapped(int drive) const {
  return drive >= 0 && drive < kDriveCount && roots_[drive].has_value();
}

// Call only for a mapped drive: the optional is dereferenced unchecked.
const std::string& DriveTable::RootOf(int drive) const {
  return *roots_[drive];
}

int DriveTable::DriveContaining(std::string_view host_path) const {
  int best = -1;
  size_t best_length = 0;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    if (!roots_[drive] || !HostPathIsWithin(host_path, *roots_[drive])) {
      continue;
    }
    // With C=/home/me and D=/, both contain /home/me/x, and the longer root makes it C:. Equal
    // lengths keep the earlier letter.
    if (best < 0 || roots_[drive]->size() > best_length) {
      best = drive;
      best_length = roots_[drive]->size();
    }
  }
  return best;
}

bool DriveTable::DosReaches(std::string_view directory) const {
  const int drive = DriveContaining(directory);
  if (drive < 0) {
    return false;
  }
  const std::string& root = *roots_[drive];
  // The root "/" is not cut off, so that the rest starts with a slash, as the loop expects.
  std::string_view rest = directory.substr(root == "/" ? 0 : root.size());
  size_t dos_length = 3;  // "C:\"
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the "/"
    const std::string_view name = rest.substr(0, rest.find('/'));
    rest.remove_prefix(name.size());
    if (name.empty()) {
      continue;
    }
    if (!IsValidDosName(name)) {
      return false;
    }
    // Below root /home/me, /home/me/SUB/GAMES counts 3 + 3 + 1 + 5 = 12, the length of
    // C:\SUB\GAMES. The first name adds no separator, as the initial 3 includes it.
    dos_length += name.size() + (dos_length == 3 ? 0 : 1);
  }
  return dos_length <= static_cast<size_t>(kMaxDosPathLength);
}

int DriveTable::MapOwnDrive(const std::string& directory) {
  if (DosReaches(directory)) {
    return -1;
  }
  for (int drive = 'C' - 'A'; drive < 'Z' - 'A'; ++drive) {
    if (!roots_[drive]) {
      roots_[drive] = CanonicalRoot(directory);
      own_drive_ = drive;
      return drive;
    }
  }
  return -1;
}

}  // namespace tova
