// Which configuration file the DOSBox in use reads, kept between starts. Asking DOSBox
// (-printconf) costs tens of milliseconds before the first frame, so its answer is kept in a
// small file of the user's cache under a key of all that the answer depends on, and DOSBox is
// asked again only when the key changes. The cache is a convenience: one that cannot be read,
// written or understood counts as none, and is never an error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tova {

// The environment variables that decide where DOSBox looks, by name and value (empty = unset).
using DosboxConfigCacheEnvironment = std::vector<std::pair<std::string, std::string>>;

// The largest cache file read; anything longer is no cache of ours.
inline constexpr std::size_t kDosboxConfigCacheLimit = 16 * 1024;

// The cache file: `cache_home` (XDG_CACHE_HOME, when absolute), else `home`/.cache, then
// tova/dosbox-config; empty when neither is absolute.
std::string DosboxConfigCachePath(const std::string& cache_home, const std::string& home);

// The key of the answer of the program `dosbox`: the path it is started by, the device, inode,
// size and modification time (to the nanosecond) of the file it names, and `environment`. Empty,
// and nothing to be cached, when the program cannot be examined or a value holds a line end or
// a NUL.
std::string DosboxConfigCacheKey(const std::string& dosbox,
                                 const DosboxConfigCacheEnvironment& environment);

// The value kept in the file `cache_path` after `key` and then `field` ("config="), up to the
// line end that ends the file; empty when the cache is missing, cannot be read, is not a regular
// file, is longer than kDosboxConfigCacheLimit, was kept under another key or another field.
std::string ReadCachedField(const std::string& cache_path,
                            const std::string& key,
                            std::string_view field);

// Keeps `value` (one line) under `key` and `field`: the cache file (mode 0600, its directories
// made as needed, 0700) is replaced in one step. A cache that cannot be written stays as it was.
void KeepCachedField(const std::string& cache_path,
                     const std::string& key,
                     std::string_view field,
                     const std::string& value);

// The configuration path kept in the file `cache_path` under `key`; empty when the cache is
// missing, cannot be read, is not a regular file, is longer than kDosboxConfigCacheLimit, was
// kept under another key, or holds anything but one absolute path after the key.
std::string ReadCachedDosboxConfig(const std::string& cache_path, const std::string& key);

// Keeps the absolute `config_path` under `key`: the cache file (mode 0600, its directories made
// as needed, 0700) is replaced in one step. A cache that cannot be written stays as it was.
void KeepDosboxConfig(const std::string& cache_path,
                      const std::string& key,
                      const std::string& config_path);

}  // namespace tova
