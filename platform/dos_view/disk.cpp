#include "platform/dos_view/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/dos_view/dos_name_set.h"
#include "platform/host/host_file.h"

namespace tova {

namespace {

using enum DosError;

// How long ago a directory must have changed for a count's names to be kept for the read.
constexpr long long kSettledNs = 50'000'000;

// Name slots must hold the longest 8.3 name.
constexpr size_t kNameSlotLength = 12;

// What DOS sees in a directory entry. Links to directories, dangling links and links that loop
// are nothing at all: following them could leave the drive or never end.
enum class Kind { kInvisible, kFile, kDirectory };

Kind Classify(int directory_fd, const char* name, unsigned char type) {
  struct stat status;
  switch (type) {
    case DT_REG:
      return Kind::kFile;
    case DT_DIR:
      return Kind::kDirectory;
    case DT_LNK:
      break;
    case DT_UNKNOWN:
      if (fstatat(directory_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return Kind::kInvisible;
      }
      if (S_ISDIR(status.st_mode)) {
        return Kind::kDirectory;
      }
      if (!S_ISLNK(status.st_mode)) {
        return Kind::kFile;
      }
      break;
    default:
      // FIFOs, sockets and devices: files with the system attribute.
      return Kind::kFile;
  }
  if (fstatat(directory_fd, name, &status, 0) != 0) {
    return Kind::kInvisible;
  }
  return S_ISDIR(status.st_mode) ? Kind::kInvisible : Kind::kFile;
}

// `path` is relative to the directory `at` (AT_FDCWD: the host's current directory) unless it is
// absolute.
Kind ClassifyPath(int at, const std::string& path) {
  struct stat status;
  if (fstatat(at, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return Kind::kInvisible;
  }
  if (S_ISDIR(status.st_mode)) {
    return Kind::kDirectory;
  }
  if (!S_ISLNK(status.st_mode)) {
    return Kind::kFile;
  }
  if (fstatat(at, path.c_str(), &status, 0) != 0) {
    return Kind::kInvisible;
  }
  return S_ISDIR(status.st_mode) ? Kind::kInvisible : Kind::kFile;
}

enum class Want { kDirectory, kAny };

bool Wanted(Kind kind, Want want) {
  return kind == Kind::kDirectory || (want == Want::kAny && kind == Kind::kFile);
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The usual spellings of the DOS name `name` (valid 8.3, either case) in `host_directory`
// (relative to the directory `at`): as given, in capitals, in small letters; the first wanted.
std::optional<std::string> FindSpelling(int at,
                                        const std::string& host_directory,
                                        std::string_view name,
                                        Want want) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  const std::string candidates[] = {std::string(name), DosUpper(name), lower};
  for (size_t i = 0; i < 3; ++i) {
    if (std::find(candidates, candidates + i, candidates[i]) != candidates + i) {
      continue;
    }
    if (Wanted(ClassifyPath(at, JoinPath(host_directory, candidates[i])), want)) {
      return candidates[i];
    }
  }
  return std::nullopt;
}

// The host name in `host_directory` that the DOS name `name` (valid 8.3, either case) stands
// for. A plain name wins over a hidden one; the usual spellings are tried before a scan.
// `scan_errno` is set when the directory had to be scanned and could not be read.
std::optional<std::string> FindEntry(const std::string& host_directory,
                                     std::string_view name,
                                     Want want,
                                     int& scan_errno) {
  scan_errno = 0;
  if (std::optional<std::string> spelling = FindSpelling(AT_FDCWD, host_directory, name, want)) {
    return spelling;
  }
  DirHandle dir(opendir(host_directory.c_str()));
  if (!dir) {
    scan_errno = errno;
    return std::nullopt;
  }
  std::optional<std::string> hidden;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view host_name(entry->d_name);
    const int start = DosNameStart(host_name);
    if (start < 0 || (start > 0 && hidden) ||
        !DosNamesEqual(host_name.substr(static_cast<size_t>(start)), name) ||
        !Wanted(Classify(dirfd(dir.get()), entry->d_name, entry->d_type), want)) {
      continue;
    }
    if (start == 0) {
      return std::string(host_name);
    }
    hidden = std::string(host_name);
  }
  return hidden;
}

// The entries of a directory read straight into a buffer of the caller's: a walk reads
// directory after directory and needs no stream for each.
class EntryReader {
 public:
  EntryReader(int fd, std::vector<char>& buffer) : fd_(fd), buffer_(buffer) {}

  int Error() const { return error_; }

  // The next entry; null at the end or when the read failed (then Error() says why).
  const dirent64* Next() {
    if (at_ == end_) {
      const ssize_t got = getdents64(fd_, buffer_.data(), buffer_.size());
      if (got <= 0) {
        error_ = got < 0 ? errno : 0;
        return nullptr;
      }
      at_ = 0;
      end_ = static_cast<size_t>(got);
    }
    const auto* entry = reinterpret_cast<const dirent64*>(buffer_.data() + at_);
    at_ += entry->d_reclen;
    return entry;
  }

 private:
  int fd_;
  std::vector<char>& buffer_;
  int error_ = 0;
  size_t at_ = 0;
  size_t end_ = 0;
};

// The error of an operation on a path whose drive is ready.
DosError PathErrorOf(int host_errno) {
  switch (host_errno) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EACCES:
    case EPERM:
      return kPathFileAccess;
    case EIO:
      return kDeviceIoError;
    case ENOMEDIUM:
      return kDriveNotReady;
    case EMEDIUMTYPE:
      return kDiskMediaError;
    case ENXIO:
    case ENODEV:
      return kDeviceUnavailable;
    case EROFS:
      return kWriteProtected;
    default:
      return kUndefinedError;
  }
}

// The error of a drive whose root directory cannot be read: missing or unreadable is a drive
// without a disk.
DosError DriveErrorOf(int host_errno) {
  switch (host_errno) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENAMETOOLONG:
    case ENOMEDIUM:
      return kDriveNotReady;
    case EIO:
      return kDeviceIoError;
    case EMEDIUMTYPE:
      return kDiskMediaError;
    case ENXIO:
    case ENODEV:
      return kDeviceUnavailable;
    default:
      return kUndefinedError;
  }
}

// 0 when the directory can be opened for reading, else errno.
int ReadabilityOf(const std::string& host_path) {
  const int fd = open(host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  close(fd);
  return 0;
}

void PutName(std::string& slot, std::string_view name) {
  std::fill(slot.begin(), slot.end(), ' ');
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    slot[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
}

std::vector<std::string> SplitHostPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    if (end > start) {
      parts.emplace_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return parts;
}

// chdir, also into a directory whose path is longer than the host takes whole (the launcher's
// may be): then from the root one name at a time. On failure the process stays where it was.
int ChangeHostDirectory(const std::string& path) {
  if (chdir(path.c_str()) == 0) {
    return 0;
  }
  if (errno != ENAMETOOLONG || path.empty() || path.front() != '/') {
    return -1;
  }
  const int back = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (back < 0) {
    errno = ENAMETOOLONG;
    return -1;
  }
  bool entered = chdir("/") == 0;
  for (const std::string& part : SplitHostPath(path)) {
    entered = entered && chdir(part.c_str()) == 0;
  }
  const int error_number = errno;
  if (!entered) {
    [[maybe_unused]] const int ignored = fchdir(back);
  }
  close(back);
  errno = error_number;
  return entered ? 0 : -1;
}

}  // namespace

bool Disk::Configure(const char* tova_drives, const std::string& home, std::string& error) {
  DriveTable table;
  if (!table.Parse(tova_drives, home, error)) {
    current_ = -1;
    return false;
  }
  return Configure(table, error);
}

bool Disk::Configure(const DriveTable& table, std::string& error) {
  current_ = -1;
  start_drive_ = -1;
  start_directory_.clear();
  start_dos_form_.clear();
  directories_ = {};
  snapshot_ = Snapshot();
  error_ = kNone;
  table_ = table;
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  if (!cwd) {
    error = std::string("Cannot read the current directory: ") + std::strerror(errno);
    return false;
  }
  const std::string start(cwd.get());
  const int drive = table_.DriveContaining(start);
  if (drive < 0) {
    std::string mapped;
    for (int d = 0; d < DriveTable::kDriveCount; ++d) {
      if (table_.IsMapped(d)) {
        mapped += mapped.empty() ? "" : ";";
        mapped += static_cast<char>('A' + d);
        mapped += "=" + table_.RootOf(d);
      }
    }
    error = "The current directory " + start + " is on no drive of " + table_.Origin() + " (" +
            mapped + "); map a drive to it or to a directory above it";
    return false;
  }
  const std::string& root = table_.RootOf(drive);
  directories_[drive] =
      SplitHostPath(std::string_view(start).substr(root == "/" ? 0 : root.size()));
  current_ = drive;
  start_drive_ = drive;
  start_directory_ = directories_[drive];
  start_dos_form_ = DosDirectoryOf(drive);
  return true;
}

bool Disk::Configure(const char* tova_drives,
                     const std::string& home,
                     const std::string& start_dir,
                     std::string& error) {
  if (chdir(start_dir.c_str()) != 0) {
    error = "Cannot change to the directory " + start_dir + ": " + std::strerror(errno);
    return false;
  }
  return Configure(tova_drives, home, error);
}

int Disk::DriveIndexOf(std::string_view drive) const {
  if (drive.empty()) {
    return current_;
  }
  const char letter = static_cast<char>(drive[0] & ~0x20);
  if (letter < 'A' || letter > 'Z' || !table_.IsMapped(letter - 'A')) {
    return -1;
  }
  return letter - 'A';
}

std::string Disk::HostDirectoryPath(int drive, const std::vector<std::string>& directory) const {
  std::string path = table_.RootOf(drive);
  for (const std::string& part : directory) {
    path = JoinPath(path, part);
  }
  return path;
}

std::string Disk::HostCurrentDirectory() const {
  return current_ < 0 ? std::string() : HostDirectoryPath(current_, directories_[current_]);
}

std::string Disk::DosDirectoryOf(int drive) const {
  std::string dos = "\\";
  for (const std::string& part : directories_[drive]) {
    if (dos.size() > 1) {
      dos += '\\';
    }
    dos += DosFormOf(part);
  }
  return dos;
}

bool Disk::IsStartDirectoryOrAbove(int drive, const std::vector<std::string>& directory) const {
  return drive == start_drive_ && directory.size() <= start_directory_.size() &&
         std::equal(directory.begin(), directory.end(), start_directory_.begin());
}

bool Disk::NamesStartDirectory(std::string_view path) const {
  if (start_drive_ < 0) {
    return false;
  }
  if (path.size() >= 2 && path[1] == ':') {
    if ((path[0] & ~0x20) != 'A' + start_drive_) {
      return false;
    }
    path.remove_prefix(2);
  } else if (current_ != start_drive_) {
    return false;
  }
  return DosNamesEqual(path, start_dos_form_);
}

DosError Disk::DriveReadiness(int drive) const {
  const int host_errno = ReadabilityOf(table_.RootOf(drive));
  return host_errno == 0 ? kNone : DriveErrorOf(host_errno);
}

DosError Disk::Descend(int drive,
                       std::vector<std::string>& directory,
                       const std::string& component) const {
  if (component == ".") {
    return kNone;
  }
  if (component == "..") {
    // Above the root stays at the root, as in DOS.
    if (!directory.empty()) {
      directory.pop_back();
    }
    return kNone;
  }
  if (drive == start_drive_ && directory.size() < start_directory_.size() &&
      std::equal(directory.begin(), directory.end(), start_directory_.begin()) &&
      DosUpper(component) == DosFormOf(start_directory_[directory.size()])) {
    directory.push_back(start_directory_[directory.size()]);
    return kNone;
  }
  if (!IsValidDosName(component)) {
    return kPathNotFound;
  }
  int scan_errno = 0;
  std::optional<std::string> host_name =
      FindEntry(HostDirectoryPath(drive, directory), component, Want::kDirectory, scan_errno);
  if (!host_name) {
    return scan_errno == EACCES || scan_errno == EPERM ? kPathFileAccess : kPathNotFound;
  }
  directory.push_back(std::move(*host_name));
  return kNone;
}

DosError Disk::ResolveDirectory(const DosPath& path,
                                int& drive,
                                std::vector<std::string>& directory) const {
  drive = path.drive == 0 ? current_ : path.drive - 'A';
  if (!table_.IsMapped(drive)) {
    return kInvalidDrive;
  }
  if (const DosError not_ready = DriveReadiness(drive); not_ready != kNone) {
    return not_ready;
  }
  directory = path.absolute ? std::vector<std::string>() : directories_[drive];
  for (const std::string& component : path.components) {
    if (const DosError failure = Descend(drive, directory, component); failure != kNone) {
      return failure;
    }
  }
  return kNone;
}

int Disk::CurrentDriveCode() {
  error_ = kNone;
  return current_ < 0 ? 0 : 'A' + current_;
}

int Disk::HighestDriveCode() {
  error_ = kNone;
  if (current_ < 0) {
    return 0;
  }
  // Selecting a drive has no effect on the disk, so probing needs no real change of drive.
  int highest = current_;
  while (table_.IsMapped(highest + 1)) {
    ++highest;
  }
  return 'A' + highest;
}

void Disk::SelectDrive(std::string_view drive) {
  error_ = kNone;
  if (drive.empty()) {
    error_ = kNoDriveSpecified;
    return;
  }
  const int index = DriveIndexOf(drive);
  if (index < 0) {
    error_ = kInvalidDrive;
    return;
  }
  current_ = index;
  if (ChangeHostDirectory(HostDirectoryPath(index, directories_[index])) != 0) {
    // A drive that is not ready is still made current, as DOS does; the host's directory then
    // stays where it was until the drive can be entered.
  }
}

int Disk::DriveIsReady(std::string_view drive) {
  error_ = kNone;
  const int index = DriveIndexOf(drive);
  if (index < 0) {
    error_ = kInvalidDrive;
    return 0;
  }
  if (ReadabilityOf(HostDirectoryPath(index, directories_[index])) == 0) {
    return -1;
  }
  // A current directory that was removed or locked behind the launcher's back does not make the
  // drive unusable: the medium is there when its root can be read.
  error_ = DriveReadiness(index);
  return error_ == kNone ? -1 : 0;
}

std::string Disk::CurrentDirectoryOf(std::string_view drive) {
  error_ = kNone;
  const int index = DriveIndexOf(drive);
  if (index < 0) {
    error_ = kInvalidDrive;
    return std::string();
  }
  return DosDirectoryOf(index);
}

void Disk::ChangeDirectory(std::string_view path) {
  error_ = kNone;
  int drive = -1;
  std::vector<std::string> directory;
  DosError failure = kNone;
  if (NamesStartDirectory(path)) {
    drive = start_drive_;
    directory = start_directory_;
  } else {
    const std::optional<DosPath> parsed = path.empty() ? std::nullopt : ParseDosPath(path);
    if (!parsed) {
      error_ = kBadFileName;
      return;
    }
    failure = ResolveDirectory(*parsed, drive, directory);
  }
  // Only the way back to the start directory may be longer than DOS allows.
  const bool exempt = failure == kNone && IsStartDirectoryOrAbove(drive, directory);
  if (path.size() > static_cast<size_t>(kMaxDosPathLength) && !exempt) {
    error_ = kBadFileName;
    return;
  }
  if (failure != kNone) {
    error_ = failure;
    return;
  }
  if (!exempt) {
    size_t dos_length = 1;
    for (const std::string& part : directory) {
      dos_length += DosFormOf(part).size() + 1;
    }
    if (!directory.empty()) {
      --dos_length;
    }
    if (dos_length > static_cast<size_t>(kMaxDosPathLength)) {
      error_ = kPathNotFound;
      return;
    }
  }
  const std::string host = HostDirectoryPath(drive, directory);
  const int entered = drive == current_ ? ChangeHostDirectory(host) : access(host.c_str(), X_OK);
  if (entered != 0) {
    error_ = PathErrorOf(errno);
    return;
  }
  directories_[drive] = std::move(directory);
}

template <typename OnMatch>
void Disk::Scan(std::string_view spec, Search search, Reuse reuse, OnMatch&& on_match) {
  if (spec.empty() || spec.size() > static_cast<size_t>(kMaxDosPathLength)) {
    error_ = kBadFileName;
    return;
  }
  std::string_view directory_text;
  std::string_view mask_text;
  SplitSpec(spec, directory_text, mask_text);
  const std::optional<FileMask> mask =
      mask_text.empty() ? std::nullopt : FileMask::Parse(mask_text);
  const std::optional<DosPath> path = ParseDosPath(directory_text);
  if (!mask || !path) {
    error_ = kBadFileName;
    return;
  }
  int drive = -1;
  std::vector<std::string> directory;
  if (const DosError failure = ResolveDirectory(*path, drive, directory); failure != kNone) {
    error_ = failure;
    return;
  }
  const std::string host_directory = HostDirectoryPath(drive, directory);
  DirHandle dir(opendir(host_directory.c_str()));
  if (!dir) {
    error_ = PathErrorOf(errno);
    return;
  }
  const int fd = dirfd(dir.get());
  Snapshot snapshot;
  if (reuse != Reuse::kNone) {
    struct stat status;
    if (fstat(fd, &status) == 0) {
      snapshot.valid = true;
      snapshot.search = search;
      snapshot.mask = mask_text;
      snapshot.host_directory = host_directory;
      snapshot.device = status.st_dev;
      snapshot.inode = status.st_ino;
      snapshot.modified_ns = status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec;
      snapshot.changed_ns = status.st_ctim.tv_sec * 1000000000LL + status.st_ctim.tv_nsec;
    }
  }
  if (reuse == Reuse::kReplay) {
    Snapshot recorded = std::move(snapshot_);
    snapshot_ = Snapshot();
    if (snapshot.valid && recorded.valid && recorded.search == snapshot.search &&
        recorded.mask == snapshot.mask && recorded.host_directory == snapshot.host_directory &&
        recorded.device == snapshot.device && recorded.inode == snapshot.inode &&
        recorded.modified_ns == snapshot.modified_ns &&
        recorded.changed_ns == snapshot.changed_ns) {
      unsigned begin = 0;
      for (const unsigned end : recorded.ends) {
        if (!on_match(std::string_view(recorded.names).substr(begin, end - begin))) {
          return;
        }
        begin = end;
      }
      return;
    }
  }
  // File systems stamp changes with a clock tick of some milliseconds: a directory changed
  // within the last moments could change again without a new time, so it is not kept.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long now_ns = now.tv_sec * 1000000000LL + now.tv_nsec;
  const bool record =
      reuse == Reuse::kRecord && snapshot.valid && snapshot.modified_ns < now_ns - kSettledNs;
  if (reuse == Reuse::kRecord) {
    snapshot_ = Snapshot();
  }
  // A DOS directory holds each name once; the host may hold several spellings of it (GAMES,
  // games, .games), which DOS sees as one entry: the name is listed once, and leads where
  // resolving it leads.
  DosNameSet seen;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        error_ = PathErrorOf(errno);
      } else if (record) {
        snapshot_ = std::move(snapshot);
      }
      return;
    }
    const std::string_view host_name(entry->d_name);
    const int start = DosNameStart(host_name);
    if (start < 0) {
      continue;
    }
    const std::string_view name = host_name.substr(static_cast<size_t>(start));
    if (!mask->Matches(name)) {
      continue;
    }
    const Kind kind = Classify(fd, entry->d_name, entry->d_type);
    if (search == Search::kFiles) {
      if (kind != Kind::kFile) {
        continue;
      }
    } else if (kind != Kind::kDirectory || start != 0) {
      // A subdirectory counts only with the directory attribute alone, so not hidden. Host
      // directories never carry read-only: a directory the user cannot write into is still
      // one to pick (all of a CD-ROM, most of "/").
      continue;
    }
    if (!seen.Insert(name)) {
      continue;
    }
    if (record) {
      snapshot.names += name;
      snapshot.ends.push_back(static_cast<unsigned>(snapshot.names.size()));
    }
    if (!on_match(name)) {
      return;
    }
  }
}

void Disk::WalkDirectoryTree(const std::function<bool(const std::string&)>& visit) {
  error_ = kNone;
  snapshot_ = Snapshot();
  if (current_ < 0) {
    return;
  }
  std::vector<std::string> directory = directories_[current_];
  // As the list shows it: a start directory whose name ends in blanks is shown without them.
  const std::string dos_path(WithoutTrailingBlanks(DosDirectoryOf(current_)));
  if (!visit(dos_path) || DriveReadiness(current_) != kNone) {
    return;
  }
  const int fd = openat(AT_FDCWD, HostDirectoryPath(current_, directory).c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  std::vector<std::string> last = directory;
  // Large enough for a directory's entries in a few reads; a directory is read whole before
  // those below it, so one buffer serves them all.
  std::vector<char> buffer(32768);
  WalkBelow(fd, buffer, directory, dos_path, visit, last);
  if (last != directories_[current_] &&
      ChangeHostDirectory(HostDirectoryPath(current_, last)) == 0) {
    directories_[current_] = std::move(last);
  }
}

bool Disk::WalkBelow(int fd,
                     std::vector<char>& buffer,
                     std::vector<std::string>& directory,
                     const std::string& dos_path,
                     const std::function<bool(const std::string&)>& visit,
                     std::vector<std::string>& last) {
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  // Every name is read before any is entered, as a count and a read of the names would: the
  // plain subdirectories, whose names "*.*" all matches.
  std::vector<std::string> names;
  bool small_letters = false;
  EntryReader reader(fd, buffer);
  while (const dirent64* entry = reader.Next()) {
    const std::string_view host_name(entry->d_name);
    if (DosNameStart(host_name) == 0 &&
        Classify(fd, entry->d_name, entry->d_type) == Kind::kDirectory) {
      small_letters = small_letters || std::any_of(host_name.begin(), host_name.end(),
                                                   [](char c) { return c >= 'a' && c <= 'z'; });
      names.emplace_back(host_name);
    }
  }
  if (reader.Error() != 0) {
    // What cannot be read is listed without what is below it, as a failed count would leave it.
    return true;
  }
  // Spellings of one DOS name (GAMES, games) are one directory, listed where it first comes;
  // names in capitals alone cannot be two spellings of one.
  if (small_letters) {
    DosNameSet seen;
    std::erase_if(names, [&](const std::string& name) { return !seen.Insert(name); });
  }
  const std::string prefix = dos_path == "\\" ? std::string() : dos_path;
  for (const std::string& host_name : names) {
    const std::string name = DosUpper(host_name);
    const std::string below = prefix + "\\" + name;
    if (below.size() > static_cast<size_t>(kMaxDosPathLength)) {
      continue;
    }
    // The way ChangeDirectory resolves the name: towards the start directory its own names;
    // else the usual spellings, then the first plain directory of that DOS name, which is the
    // one read.
    std::string entered = host_name;
    const size_t depth = directory.size();
    if (current_ == start_drive_ && depth < start_directory_.size() &&
        std::equal(directory.begin(), directory.end(), start_directory_.begin()) &&
        name == DosFormOf(start_directory_[depth])) {
      entered = start_directory_[depth];
    } else if (host_name != name) {
      entered = FindSpelling(fd, ".", name, Want::kDirectory).value_or(host_name);
    }
    if (faccessat(fd, entered.c_str(), X_OK, AT_EACCESS) != 0) {
      continue;
    }
    directory.push_back(entered);
    last = directory;
    if (!visit(below)) {
      return false;
    }
    const int below_fd = openat(fd, entered.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (below_fd >= 0 && !WalkBelow(below_fd, buffer, directory, below, visit, last)) {
      return false;
    }
    directory.pop_back();
  }
  return true;
}

int Disk::FileExists(std::string_view spec) {
  error_ = kNone;
  bool found = false;
  Scan(spec, Search::kFiles, Reuse::kNone, [&](std::string_view) {
    found = true;
    return false;
  });
  return found ? -1 : 0;
}

int Disk::CountMatchingFiles(std::string_view spec) {
  error_ = kNone;
  int count = 0;
  Scan(spec, Search::kFiles, Reuse::kRecord, [&](std::string_view) {
    ++count;
    return true;
  });
  return count;
}

int Disk::CountSubdirectories(std::string_view spec) {
  error_ = kNone;
  int count = 0;
  Scan(spec, Search::kSubdirectories, Reuse::kRecord, [&](std::string_view) {
    ++count;
    return true;
  });
  return count;
}

void Disk::ReadNames(std::string_view spec, Search search, std::vector<std::string>& list) {
  size_t item = 0;
  Scan(spec, search, Reuse::kReplay, [&](std::string_view name) {
    if (++item >= list.size()) {
      return false;
    }
    if (list[item].size() < kNameSlotLength) {
      error_ = kStringTooShort;
      return false;
    }
    PutName(list[item], name);
    return true;
  });
  if (error_ == kNone && item == 0) {
    error_ = kFileNotFound;
  }
}

void Disk::ReadMatchingFileNames(std::vector<std::string>& list) {
  error_ = kNone;
  if (list.empty()) {
    error_ = kBadFileName;
    return;
  }
  // The spec stays in item 0, which is never written, so a view of it stays valid.
  ReadNames(list[0], Search::kFiles, list);
}

void Disk::ReadSubdirectoryNames(std::string_view spec, std::vector<std::string>& list) {
  error_ = kNone;
  ReadNames(spec, Search::kSubdirectories, list);
}

int Disk::DosVersionNumber() {
  error_ = kNone;
  return 500;
}

int Disk::LastDiskErrorNumber() const {
  return ErrorNumber(error_);
}

DosError Disk::LastDiskError() const {
  return error_;
}

std::string Disk::DiskErrorText(int number) {
  switch (static_cast<DosError>(number)) {
    case kNone:
      return "";
    case kDeviceFault:
      return "Device fault";
    case kOutOfPaper:
      return "Out of paper";
    case kFileNotFound:
      return "File not found";
    case kDeviceIoError:
      return "Device I/O error";
    case kBadFileName:
      return "Bad file name";
    case kDeviceUnavailable:
      return "Device unavailable";
    case kWriteProtected:
      return "Write protect violation";
    case kDriveNotReady:
      return "Drive not ready";
    case kDiskMediaError:
      return "Disk media error";
    case kPathFileAccess:
      return "Path/File access error";
    case kPathNotFound:
      return "Path not found";
    case kInvalidDrive:
      return "Invalid drive spec";
    case kNoDriveSpecified:
      return "No drive specified";
    case kStringTooShort:
      return "String too short";
    case kLockingConflict:
      return "Locking conflict";
    case kSharingConflict:
      return "Sharing conflict";
    default:
      return "Undefined error";
  }
}

std::optional<std::string> Disk::HostPathOf(std::string_view dos_path) {
  error_ = kNone;
  if (NamesStartDirectory(dos_path)) {
    return HostDirectoryPath(start_drive_, start_directory_);
  }
  std::optional<DosPath> parsed = dos_path.empty() ? std::nullopt : ParseDosPath(dos_path);
  if (!parsed) {
    error_ = kBadFileName;
    return std::nullopt;
  }
  std::string last;
  if (!parsed->components.empty() && parsed->components.back() != "." &&
      parsed->components.back() != "..") {
    last = std::move(parsed->components.back());
    parsed->components.pop_back();
  }
  int drive = -1;
  std::vector<std::string> directory;
  DosError failure = ResolveDirectory(*parsed, drive, directory);
  // The last name may be a directory (a step towards the start directory included) or a file,
  // which need not exist yet.
  if (failure == kNone && !last.empty() && Descend(drive, directory, last) == kNone) {
    last.clear();
  }
  // Only the way to the start directory may be longer than DOS allows.
  if (dos_path.size() > static_cast<size_t>(kMaxDosPathLength) &&
      (failure != kNone || !last.empty() || !IsStartDirectoryOrAbove(drive, directory))) {
    failure = kBadFileName;
  }
  if (failure != kNone) {
    error_ = failure;
    return std::nullopt;
  }
  const std::string host_directory = HostDirectoryPath(drive, directory);
  if (last.empty()) {
    return host_directory;
  }
  if (!IsValidDosName(last)) {
    error_ = kBadFileName;
    return std::nullopt;
  }
  int scan_errno = 0;
  if (std::optional<std::string> host_name =
          FindEntry(host_directory, last, Want::kAny, scan_errno)) {
    return JoinPath(host_directory, *host_name);
  }
  return JoinPath(host_directory, last);
}

}  // namespace tova
