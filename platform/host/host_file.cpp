#include "platform/host/host_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace tova {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || path.back() != '/') {
    path += '/';
  }
  path += name;
  return path;
}

std::vector<std::string> SplitSearchPath(std::string_view search_path) {
  std::vector<std::string> directories;
  while (!search_path.empty()) {
    const std::size_t colon = search_path.find(':');
    const std::string_view entry = search_path.substr(0, colon);
    if (!entry.empty()) {
      directories.emplace_back(entry);
    }
    search_path.remove_prefix(colon == std::string_view::npos ? search_path.size() : colon + 1);
  }
  return directories;
}

FileKind KindOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    return FileKind::kMissing;
  }
  if (S_ISREG(info.st_mode)) {
    return FileKind::kRegular;
  }
  return S_ISDIR(info.st_mode) ? FileKind::kDirectory : FileKind::kOther;
}

bool IsExecutableFile(const std::string& path) {
  return KindOf(path) == FileKind::kRegular && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> CanonicalPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) {
    return std::nullopt;
  }
  return std::string(resolved.get());
}

bool ListDirectory(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) {
    return false;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  closedir(dir);
  return true;
}

namespace {

bool Fail(HostFileFailure& failure, HostFileFailure::Step step, int error_number) {
  failure.step = step;
  failure.error_number = error_number;
  return false;
}

// Closes a descriptor, keeping errno as the failure before it left it.
void CloseQuietly(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}

constexpr std::string_view kNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;

// ".NAME." beside the target, the start of a replacement's temporary name.
std::string TemporaryPrefixOf(const std::string& target) {
  const std::string name = "." + BaseNameOf(target) + ".";
  return target.find('/') == std::string::npos ? name : JoinPath(DirectoryOf(target), name);
}

bool IsTemporaryNameOf(std::string_view entry, std::string_view base) {
  if (entry.size() != base.size() + kSuffixLength + 2 || entry[0] != '.' ||
      entry.substr(1, base.size()) != base || entry[base.size() + 1] != '.') {
    return false;
  }
  return entry.substr(base.size() + 2).find_first_not_of(kNameCharacters) == std::string::npos;
}

std::string RandomSuffix() {
  std::array<unsigned char, kSuffixLength> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    // Only uniqueness matters here; the link below refuses a name that exists.
    std::uint64_t seed = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ULL ^
                         static_cast<std::uint64_t>(clock());
    for (unsigned char& byte : bytes) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      byte = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string suffix;
  for (unsigned char byte : bytes) {
    suffix += kNameCharacters[byte % kNameCharacters.size()];
  }
  return suffix;
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The new file of a replacement; removed unless it has been renamed into place.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (fd_ >= 0) {
      CloseQuietly(fd_);
    }
    if (!path_.empty()) {
      const int saved = errno;
      unlink(path_.c_str());
      errno = saved;
    }
  }

  bool Create(const std::string& target) {
    prefix_ = TemporaryPrefixOf(target);
#ifdef O_TMPFILE
    fd_ = open(DirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      return true;
    }
    // Other errors would stop a named file as well.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return false;
    }
#endif
    std::string pattern = prefix_ + std::string(kSuffixLength, 'X');
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
      return false;
    }
    path_ = pattern;
    return true;
  }

  // Links a file that has no name yet in under a temporary name beside the target.
  bool Name() {
    if (!path_.empty()) {
      return true;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string candidate = prefix_ + RandomSuffix();
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
          (errno == ENOENT && linkat(fd_, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0)) {
        path_ = candidate;
        return true;
      }
      if (errno != EEXIST) {
        return false;
      }
    }
    return false;
  }

  int fd() const {
    return fd_;
  }
  const std::string& path() const {
    return path_;
  }

  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

  // The file now lives under the target's name.
  void Release() {
    path_.clear();
  }

 private:
  int fd_ = -1;
  std::string prefix_;
  std::string path_;
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) {
    CloseQuietly(fd_);
  }
}

bool ReadOnlyFile::Open(const std::string& path) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd_ >= 0;
}

bool ReadRange(int fd, void* buffer, std::size_t size, std::uint64_t offset, std::size_t& got) {
  got = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (got < size) {
    const ssize_t n = pread(fd, bytes + got, size - got, static_cast<off_t>(offset + got));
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

bool ReadWholeFile(const std::string& path,
                   std::size_t limit,
                   std::string& text,
                   std::string& reason) {
  text.clear();
  const auto fail = [&](int fd, int error_number, std::string why) {
    if (fd >= 0) {
      CloseQuietly(fd);
    }
    text.clear();
    reason = std::move(why);
    errno = error_number;
    return false;
  };
  // Without waiting: a FIFO would block the open until someone writes to it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return fail(-1, errno, std::strerror(errno));
  }
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    return fail(fd, errno, std::strerror(errno));
  }
  // A device such as /dev/zero never ends.
  const std::string too_large = "it is larger than " + std::to_string(limit) + " bytes";
  if (S_ISDIR(status.st_mode)) {
    return fail(fd, EISDIR, std::strerror(EISDIR));
  }
  if (!S_ISREG(status.st_mode)) {
    return fail(fd, EINVAL, "it is not a regular file");
  }
  if (static_cast<std::uint64_t>(status.st_size) > limit) {
    return fail(fd, EFBIG, too_large);
  }
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return fail(fd, errno, std::strerror(errno));
    }
    if (n == 0) {
      break;
    }
    // It may grow while it is read, and files under /proc tell no size.
    if (text.size() + static_cast<std::size_t>(n) > limit) {
      return fail(fd, EFBIG, too_large);
    }
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

bool WriteAll(int fd, const void* bytes, std::size_t size) {
  const auto* next = static_cast<const unsigned char*>(bytes);
  while (size > 0) {
    const ssize_t n = write(fd, next, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      pollfd ready{fd, POLLOUT, 0};
      poll(&ready, 1, 100);
      continue;
    }
    if (n <= 0) {
      if (n == 0) {
        // Nothing taken and no reason given: waiting would not change that.
        errno = EIO;
      }
      return false;
    }
    next += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  return WriteAll(fd, bytes.data(), bytes.size());
}

bool WriteNewFile(const std::string& path, std::string_view text, mode_t permissions) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
  if (fd < 0) {
    return false;
  }
  if (!WriteAll(fd, text)) {
    CloseQuietly(fd);
    return false;
  }
  return close(fd) == 0;
}

bool ReplaceFile(const std::string& target,
                 const NewFileAttributes& attributes,
                 const ContentWriter& write_content,
                 HostFileFailure& failure) {
  failure = {};
  NewFile file;
  if (!file.Create(target)) {
    return Fail(failure, HostFileFailure::Step::kCreate, errno);
  }
  failure.temporary_path = file.path();
  if (attributes.keep_owner) {
    struct stat status;
    if (fstat(file.fd(), &status) != 0) {
      return Fail(failure, HostFileFailure::Step::kWrite, errno);
    }
    if ((status.st_uid != attributes.owner || status.st_gid != attributes.group) &&
        fchown(file.fd(), attributes.owner, attributes.group) != 0) {
      return Fail(failure, HostFileFailure::Step::kOwner, errno);
    }
  }
  // After the owner: a change of owner may clear the set-user-ID and set-group-ID bits.
  const mode_t permissions = (attributes.follow_umask ? attributes.permissions & ~CurrentUmask()
                                                      : attributes.permissions) &
                             07777;
  if (fchmod(file.fd(), permissions) != 0) {
    return Fail(failure, HostFileFailure::Step::kWrite, errno);
  }
  int sink_error = 0;
  const ContentSink sink = [&file, &sink_error](const void* bytes, std::size_t size) {
    if (!WriteAll(file.fd(), bytes, size)) {
      sink_error = errno;
      return false;
    }
    return true;
  };
  if (!write_content(sink)) {
    return sink_error != 0 ? Fail(failure, HostFileFailure::Step::kWrite, sink_error)
                           : Fail(failure, HostFileFailure::Step::kContent, 0);
  }
  if (fsync(file.fd()) != 0) {
    return Fail(failure, HostFileFailure::Step::kWrite, errno);
  }
  if (!file.Name()) {
    return Fail(failure, HostFileFailure::Step::kCreate, errno);
  }
  failure.temporary_path = file.path();
  if (!file.Close()) {
    return Fail(failure, HostFileFailure::Step::kClose, errno);
  }
  if (rename(file.path().c_str(), target.c_str()) != 0) {
    return Fail(failure, HostFileFailure::Step::kRename, errno);
  }
  file.Release();

  // Without this the rename itself may be lost on a crash.
  const int directory_fd = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd < 0) {
    return Fail(failure, HostFileFailure::Step::kSyncDirectory, errno);
  }
  if (fsync(directory_fd) != 0) {
    const int error_number = errno;
    close(directory_fd);
    return Fail(failure, HostFileFailure::Step::kSyncDirectory, error_number);
  }
  close(directory_fd);
  return true;
}

bool ReplaceFile(const std::string& target,
                 const NewFileAttributes& attributes,
                 std::string_view content,
                 HostFileFailure& failure) {
  return ReplaceFile(
      target, attributes,
      [content](const ContentSink& sink) { return sink(content.data(), content.size()); }, failure);
}

bool MayWrite(const std::string& path, mode_t mode) {
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return false;
  }
  if (geteuid() == 0 && (mode & 0222) == 0) {
    errno = EACCES;
    return false;
  }
  return true;
}

int RemoveLeftoverReplacements(const std::string& target, const LeftoverTest& is_ours) {
  const std::string base = BaseNameOf(target);
  const std::string prefix = TemporaryPrefixOf(target);
  std::vector<std::string> candidates;
  std::vector<std::string> entries;
  if (ListDirectory(DirectoryOf(target), entries)) {
    for (const std::string& entry : entries) {
      if (IsTemporaryNameOf(entry, base)) {
        candidates.push_back(prefix + entry.substr(base.size() + 2));
      }
    }
  }
  int removed = 0;
  const uid_t user = geteuid();
  for (const std::string& path : candidates) {
    // Not followed, and never waited on: a link or a FIFO under such a name is not ours.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    struct stat opened;
    struct stat named;
    const bool ours = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == user &&
                      opened.st_nlink == 1 &&
                      is_ours(fd, static_cast<std::uint64_t>(opened.st_size));
    close(fd);
    // The name must still be the file that was examined.
    if (ours && lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino && unlink(path.c_str()) == 0) {
      ++removed;
    }
  }
  return removed;
}

bool DeleteHostFile(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

bool RemoveInEveryCase(std::string_view name, std::string& spelling) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= 'A' && name[i] <= 'Z')) {
      letters.push_back(i);
    }
  }
  // A DOS name has at most eleven letters: 2,048 spellings. Longer names keep the first twelve
  // letters' forms only, so the count stays bounded.
  const std::size_t varied = std::min<std::size_t>(letters.size(), 12);
  for (std::uint32_t flips = 0; flips < (std::uint32_t{1} << varied); ++flips) {
    spelling.assign(name);
    for (std::size_t bit = 0; bit < varied; ++bit) {
      if ((flips & (std::uint32_t{1} << bit)) != 0) {
        // ASCII letters differ from their other case in one bit.
        spelling[letters[bit]] = static_cast<char>(spelling[letters[bit]] ^ 0x20);
      }
    }
    struct stat entry;
    if (lstat(spelling.c_str(), &entry) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) {
        continue;
      }
      return false;
    }
    if (S_ISDIR(entry.st_mode)) {
      continue;
    }
    // Gone since the look: another process removed it, which is what was wanted.
    if (unlink(spelling.c_str()) != 0 && errno != ENOENT) {
      return false;
    }
  }
  spelling.clear();
  return true;
}

std::string ExistingSpellingOf(const std::string& directory, std::string_view name) {
  std::string spelling(name);
  std::vector<std::string> entries;
  if (!ListDirectory(directory, entries)) {
    return spelling;
  }
  for (const std::string& entry : entries) {
    if (SameIgnoringCase(entry, name)) {
      spelling = entry;
      if (spelling == name) {
        break;
      }
    }
  }
  return spelling;
}

}  // namespace tova
