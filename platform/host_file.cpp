#include "platform/host_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

namespace tova {
namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  // A slash at index 0 is the root itself; cutting there would give an empty string. "/a/b" has
  // its last slash at 2 and gives "/a".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A path ending in "/" has an empty last name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Always returns false, so a caller can record the failure and return in one statement. errno is
// passed as an argument and therefore read before the caller's destructors run.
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

// The new file of a replacement; removed unless it has been renamed into place.
class NewFile {
 public:
  NewFile() = default;
  // A copy would close the same descriptor and unlink the same name a second time.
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
    std::string pattern = (target.find('/') == std::string::npos ? "" : DirectoryOf(target) + "/") +
                          "." + BaseNameOf(target) + ".XXXXXX";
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
    // Forgotten before closing, so that the destructor does not close the number again even when
    // close reports an error.
    fd_ = -1;
    return close(fd) == 0;
  }

  // The file now lives under the target's name.
  void Release() { path_.clear(); }

 private:
  int fd_ = -1;
  std::string path_;
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes must match first, since std::equal reads as many characters from b as a has. The
  // casts keep negative char values away from toupper.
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
    // pread leaves the descriptor's own position alone. After a failure `got` still tells how many
    // bytes arrived before it.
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

bool ReadWholeFile(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      CloseQuietly(fd);
      return false;
    }
    if (n == 0) {
      break;
    }
    // Appends to whatever `text` already holds; after a read error the part read so far stays in
    // it.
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

bool WriteWholeFile(const std::string& path,
                    std::string_view content,
                    mode_t permissions,
                    HostFileFailure& failure) {
  failure = {};
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, permissions);
  if (fd < 0) {
    return Fail(failure, HostFileFailure::Step::kCreate, errno);
  }
  if (!WriteAll(fd, content.data(), content.size())) {
    const int error_number = errno;
    close(fd);
    return Fail(failure, HostFileFailure::Step::kWrite, error_number);
  }
  if (close(fd) != 0) {
    return Fail(failure, HostFileFailure::Step::kClose, errno);
  }
  return true;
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
    if (status.st_uid != attributes.owner || status.st_gid != attributes.group) {
      [[maybe_unused]] const int ignored = fchown(file.fd(), attributes.owner, attributes.group);
    }
  }
  // After the owner: a change of owner may clear the set-user-ID and set-group-ID bits.
  if (fchmod(file.fd(), attributes.permissions & 07777) != 0) {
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

bool DeleteHostFile(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

std::string ExistingSpellingOf(const std::string& directory, std::string_view name) {
  std::string spelling(name);
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) {
    return spelling;
  }
  while (const dirent* entry = readdir(dir)) {
    if (SameIgnoringCase(entry->d_name, name)) {
      spelling = entry->d_name;
      if (spelling == name) {
        break;
      }
    }
  }
  closedir(dir);
  return spelling;
}

}  // namespace tova
