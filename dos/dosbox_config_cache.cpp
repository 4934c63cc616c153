/*
 * Keeps one answer in a small text file, a key of several lines followed by one field line, and
 * gives it back only while the key matches byte for byte. A caller makes the path and the key
 * first, reads with them, and on a miss stores the new answer under the same two. Failures end as
 * an empty string or a silent return. There is room for one entry: storing under another key
 * replaces the last.
 */
#include "dos/dosbox_config_cache.h"

#include <sys/stat.h>

#include <string_view>

#include "platform/host/host_file.h"

namespace tova {
namespace {

// The first line of every cache file; a new layout takes a new number, so that an old file
// is simply a miss.
constexpr std::string_view kHeader = "tova dosbox-config 1\n";
constexpr std::string_view kConfigField = "config=";

// A line end inside a value would shift the lines after it, and a NUL would cut a path short at
// c_str().
bool FitsOnALine(std::string_view value) {
  return value.find('\n') == std::string_view::npos && value.find('\0') == std::string_view::npos;
}

}  // namespace

std::string DosboxConfigCachePath(const std::string& cache_home, const std::string& home) {
  std::string base;
  // A relative directory would change with the working directory, so it is passed over like an
  // unset one.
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
  // stat() follows symbolic links, so the key changes when the program behind a link is replaced.
  // A bare command name is not searched for in PATH.
  if (dosbox.empty() || !FitsOnALine(dosbox) || stat(dosbox.c_str(), &status) != 0) {
    return std::string();
  }
  std::string key(kHeader);
  key += "program=" + dosbox + "\n";
  key += "file=" + std::to_string(status.st_dev) + " " + std::to_string(status.st_ino) + " " +
         std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
         std::to_string(status.st_mtim.tv_nsec) + "\n";
  // The order counts: the same variables listed differently make a different key, and so a miss.
  for (const auto& [name, value] : environment) {
    if (!FitsOnALine(name) || !FitsOnALine(value)) {
      return std::string();
    }
    key += name + "=" + value + "\n";
  }
  return key;
}

std::string ReadCachedField(const std::string& cache_path,
                            const std::string& key,
                            std::string_view field) {
  std::string text;
  std::string reason;
  // A FIFO in its place is refused unread: it must not hold up the start.
  if (cache_path.empty() || key.empty() ||
      !ReadWholeFile(cache_path, kDosboxConfigCacheLimit, text, reason)) {
    return std::string();
  }
  std::string_view rest(text);
  if (!rest.starts_with(key)) {
    return std::string();
  }
  rest.remove_prefix(key.size());
  // The field must follow at once, which tells this key from a longer one that merely begins with
  // it. The final line end shows that the value is complete.
  if (!rest.starts_with(field) || !rest.ends_with('\n')) {
    return std::string();
  }
  rest.remove_prefix(field.size());
  rest.remove_suffix(1);
  return FitsOnALine(rest) ? std::string(rest) : std::string();
}

void KeepCachedField(const std::string& cache_path,
                     const std::string& key,
                     std::string_view field,
                     const std::string& value) {
  if (cache_path.empty() || key.empty() || !FitsOnALine(value)) {
    return;
  }
  const std::string text = key + std::string(field) + value + "\n";
  // The reader refuses files over this limit, so a longer one could never be read back.
  if (text.size() > kDosboxConfigCacheLimit) {
    return;
  }
  // Starts at 1 to skip the root. For /home/u/.cache/tova/dosbox-config it tries /home, /home/u,
  // /home/u/.cache and then /home/u/.cache/tova. Directories that exist make mkdir fail, which is
  // ignored; a real failure shows when the file is written.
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

std::string ReadCachedDosboxConfig(const std::string& cache_path, const std::string& key) {
  std::string config = ReadCachedField(cache_path, key, kConfigField);
  return config.starts_with('/') ? config : std::string();
}

void KeepDosboxConfig(const std::string& cache_path,
                      const std::string& key,
                      const std::string& config_path) {
  // A relative path would be refused by ReadCachedDosboxConfig, so it is not allowed to replace an
  // entry that may still be good.
  if (config_path.starts_with('/')) {
    KeepCachedField(cache_path, key, kConfigField, config_path);
  }
}

}  // namespace tova
