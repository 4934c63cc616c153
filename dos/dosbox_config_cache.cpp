#include "dos/dosbox_config_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "platform/host/host_file.h"

namespace tova {
namespace {

// The first line of every cache file; a new layout takes a new number, so that an old file
// is simply a miss.
constexpr std::string_view kHeader = "tova dosbox-config 1\n";
constexpr std::string_view kConfigField = "config=";

bool FitsOnALine(std::string_view value) {
  return value.find('\n') == std::string_view::npos && value.find('\0') == std::string_view::npos;
}

}  // namespace

std::string DosboxConfigCachePath(const std::string& cache_home, const std::string& home) {
  std::string base;
  if (!cache_home.empty() && cache_home.front() == '/') {
    base = cache_home;
  } else if (!home.empty() && home.front() == '/') {
    base = JoinPath(home, ".cache");
  } else {
    return std::string();
  }
  return JoinPath(base, "tova/dosbox-config");
}

std::string DosboxConfigCacheKey(const std::string& dosbox,
                                 const DosboxConfigCacheEnvironment& environment) {
  struct stat status;
  if (dosbox.empty() || !FitsOnALine(dosbox) || stat(dosbox.c_str(), &status) != 0) {
    return std::string();
  }
  std::string key(kHeader);
  key += "program=" + dosbox + "\n";
  key += "file=" + std::to_string(status.st_dev) + " " + std::to_string(status.st_ino) + " " +
         std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
         std::to_string(status.st_mtim.tv_nsec) + "\n";
  for (const auto& [name, value] : environment) {
    if (!FitsOnALine(name) || !FitsOnALine(value)) {
      return std::string();
    }
    key += name + "=" + value + "\n";
  }
  return key;
}

std::string ReadCachedDosboxConfig(const std::string& cache_path, const std::string& key) {
  if (cache_path.empty() || key.empty()) {
    return std::string();
  }
  // Never waited on: a FIFO in its place must not hold up the start.
  const int fd = open(cache_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return std::string();
  }
  struct stat status;
  std::string text(kDosboxConfigCacheLimit + 1, '\0');
  std::size_t got = 0;
  const bool read = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                    ReadRange(fd, text.data(), text.size(), 0, got);
  close(fd);
  if (!read || got > kDosboxConfigCacheLimit) {
    return std::string();
  }
  text.resize(got);
  std::string_view rest(text);
  if (!rest.starts_with(key)) {
    return std::string();
  }
  rest.remove_prefix(key.size());
  if (!rest.starts_with(kConfigField) || !rest.ends_with('\n')) {
    return std::string();
  }
  rest.remove_prefix(kConfigField.size());
  rest.remove_suffix(1);
  if (!rest.starts_with('/') || !FitsOnALine(rest)) {
    return std::string();
  }
  return std::string(rest);
}

void KeepDosboxConfig(const std::string& cache_path,
                      const std::string& key,
                      const std::string& config_path) {
  if (cache_path.empty() || key.empty() || !config_path.starts_with('/') ||
      !FitsOnALine(config_path)) {
    return;
  }
  const std::string text = key + std::string(kConfigField) + config_path + "\n";
  if (text.size() > kDosboxConfigCacheLimit) {
    return;
  }
  for (std::size_t slash = cache_path.find('/', 1); slash != std::string::npos;
       slash = cache_path.find('/', slash + 1)) {
    mkdir(cache_path.substr(0, slash).c_str(), 0700);
  }
  NewFileAttributes attributes;
  attributes.permissions = 0600;
  HostFileFailure ignored;
  // A cache that cannot be written costs only the question at the next start.
  (void)!ReplaceFile(cache_path, attributes, text, ignored);
}

}  // namespace tova
