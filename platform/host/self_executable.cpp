#include "platform/host/self_executable.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/host/host_file.h"

namespace tova {
namespace {

constexpr const char* kSelfLink = "/proc/self/exe";

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The host path of the running image, without the " (deleted)" the kernel adds once the file
// at that path has been replaced. False with errno set when it cannot be read.
bool SelfPath(std::string& path) {
  std::array<char, 4096> link{};
  const ssize_t n = readlink(kSelfLink, link.data(), link.size() - 1);
  if (n <= 0) {
    if (n == 0) {
      errno = ENOENT;
    }
    return false;
  }
  path.assign(link.data(), static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) {
    path.resize(path.size() - kDeleted.size());
  }
  return true;
}

}  // namespace

bool FindSelfFileName(std::string& self_file_name) {
  struct stat self;
  if (stat(kSelfLink, &self) != 0) {
    return false;
  }
  auto is_self = [&self](const char* name) {
    struct stat entry;
    return lstat(name, &entry) == 0 && S_ISREG(entry.st_mode) && SameFile(entry, self);
  };
  if (std::string path; SelfPath(path)) {
    const std::string name = BaseNameOf(path);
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

bool IsSelfExecutable(const std::string& path) {
  struct stat found {};
  if (stat(path.c_str(), &found) != 0) {
    return false;
  }
  struct stat self {};
  if (stat(kSelfLink, &self) == 0 && SameFile(self, found)) {
    return true;
  }
  std::string self_path;
  return SelfPath(self_path) && stat(self_path.c_str(), &self) == 0 && SameFile(self, found);
}

bool FindSelfDirectory(std::string& directory, std::string& error) {
  std::string path;
  if (!SelfPath(path)) {
    error = std::string("cannot read ") + kSelfLink + ": " + std::strerror(errno);
    return false;
  }
  directory = DirectoryOf(path);
  return true;
}

}  // namespace tova
