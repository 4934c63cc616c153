// A temporary tree for the tests that read and write real files: a directory of its own under
// $TMPDIR (/tmp without it), with helpers to put directories, files and links in it and take
// permissions away, and removed with everything in it when the tree goes, also where a test left
// a directory that cannot be listed or changed.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tova::testing_support {

// $TMPDIR, or /tmp when it is not set.
inline std::string TemporaryDirectory() {
  const char* set = getenv("TMPDIR");
  return set != nullptr && set[0] != '\0' ? set : "/tmp";
}

class TempTree {
 public:
  // A new directory named "<prefix>-XXXXXX"; its path is resolved, so that it compares equal to
  // what the system reports for the current directory inside it.
  explicit TempTree(std::string_view prefix = "tova") {
    std::string pattern = TemporaryDirectory() + "/" + std::string(prefix) + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a directory like " + pattern + ": " +
                               std::strerror(errno));
    }
    char resolved[PATH_MAX];
    root_ = realpath(pattern.c_str(), resolved) != nullptr ? resolved : pattern;
  }
  ~TempTree() { Remove(root_); }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& Root() const { return root_; }
  std::string Path(std::string_view relative) const {
    return relative.empty() ? root_ : root_ + "/" + std::string(relative);
  }

  // The directory, and those above it that are missing.
  void Dir(std::string_view relative) const {
    std::error_code error;
    std::filesystem::create_directories(Path(relative), error);
    EXPECT_FALSE(error) << Path(relative) << ": " << error.message();
  }
  // A file holding `content`, in directories made as needed.
  void File(std::string_view relative, std::string_view content = "", mode_t mode = 0644) const {
    const std::string path = Path(relative);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    const bool written =
        write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    close(fd);
    EXPECT_TRUE(written) << path;
  }
  // A symbolic link at `relative` that holds `target` as given.
  void Link(std::string_view target, std::string_view relative) const {
    std::error_code error;
    std::filesystem::create_symlink(std::string(target), Path(relative), error);
    EXPECT_FALSE(error) << Path(relative) << ": " << error.message();
  }
  void Mode(std::string_view relative, mode_t mode) const {
    EXPECT_EQ(chmod(Path(relative).c_str(), mode), 0)
        << Path(relative) << ": " << std::strerror(errno);
  }

 private:
  // Gives each directory back the permissions that removing it needs before going into it.
  static void Remove(const std::string& root) {
    std::error_code ignored;
    MakeRemovable(root);
    std::filesystem::remove_all(root, ignored);
  }
  static void MakeRemovable(const std::filesystem::path& dir) {
    chmod(dir.c_str(), 0700);
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
      std::error_code ignored;
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        MakeRemovable(it->path());
      }
    }
  }

  std::string root_;
};

}  // namespace tova::testing_support
