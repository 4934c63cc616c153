// What the fuzz targets share: a check that stops the run with a reason, a scratch directory
// that lives as long as the process, and the splitting of one input into several.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tova::fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: %s\n", file, line, what.c_str());
  std::fflush(stderr);
  std::abort();
}

// Unlike assert, holds in every build type.
#define FUZZ_CHECK(condition, what)                   \
  do {                                                \
    if (!(condition)) {                               \
      ::tova::fuzz::Fail(__FILE__, __LINE__, (what)); \
    }                                                 \
  } while (false)

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The parts of `input` between `separator` bytes; at most `limit` parts, the last one keeping
// any further separators.
inline std::vector<std::string_view> SplitInput(std::string_view input,
                                                char separator,
                                                std::size_t limit) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < limit) {
    const std::size_t end = input.find(separator);
    if (end == std::string_view::npos) {
      break;
    }
    parts.push_back(input.substr(0, end));
    input.remove_prefix(end + 1);
  }
  parts.push_back(input);
  return parts;
}

// A directory of this process's own, on a memory file system where there is one (the targets
// write files on every run), removed when the process ends normally.
inline const std::filesystem::path& ScratchDirectory() {
  static const std::filesystem::path directory = [] {
    std::error_code error;
    std::string base = "/dev/shm";
    if (!std::filesystem::is_directory(base, error) || access(base.c_str(), W_OK) != 0) {
      const char* tmp = std::getenv("TMPDIR");
      base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string pattern = base + "/tova-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      Fail(__FILE__, __LINE__, "cannot create a scratch directory in " + base);
    }
    // The canonical form, so that host paths the code under test builds compare equal.
    return std::filesystem::canonical(pattern);
  }();
  static const bool cleanup_registered = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(directory, ignored);
    });
    return true;
  }();
  (void)cleanup_registered;
  return directory;
}

// The code under test changes the process's directory; libFuzzer reads its corpus by relative
// paths and writes what it finds there, so every run puts the directory back.
class KeepWorkingDirectory {
 public:
  KeepWorkingDirectory() : fd_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    FUZZ_CHECK(fd_ >= 0, "cannot open the working directory");
  }
  KeepWorkingDirectory(const KeepWorkingDirectory&) = delete;
  KeepWorkingDirectory& operator=(const KeepWorkingDirectory&) = delete;
  ~KeepWorkingDirectory() {
    FUZZ_CHECK(fchdir(fd_) == 0, "cannot return to the working directory");
    close(fd_);
  }

 private:
  int fd_;
};

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  FUZZ_CHECK(out.good(), "cannot write " + path.string());
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace tova::fuzz
