// Host files as the layers above see them: reading a range or a whole file, writing all of a
// buffer, writing a file whole, replacing a directory entry with a new file in one step, and
// deleting. Every failure keeps the errno of the call that failed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tova {

// A host file open for reading only, closed when it goes out of scope.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // False, with errno set, when the file cannot be opened.
  bool Open(const std::string& path);
  // -1 until Open has succeeded.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Reads up to `size` bytes at `offset` of the file open as `fd`; `got` < `size` only at the end
// of the file. False, with errno set, when a read fails.
bool ReadRange(int fd, void* buffer, std::size_t size, std::uint64_t offset, std::size_t& got);

// Reads the whole file at `path` into `text`. False, with errno set, on failure.
bool ReadWholeFile(const std::string& path, std::string& text);

// Writes all `size` bytes to `fd`, through interruptions and short writes. False, with errno
// set, when a write fails.
bool WriteAll(int fd, const void* bytes, std::size_t size);

// The step of a file operation below that failed, with the errno it gave.
struct HostFileFailure {
  enum class Step {
    kNone,
    // Opening or creating the file (for a replacement: the new file beside the target).
    kCreate,
    // Setting the new file's mode, writing it or flushing it to disk.
    kWrite,
    kClose,
    // The caller's content writer gave up on its own; error_number is 0.
    kContent,
    kRename,
    // The replacement is in place, but its directory could not be flushed to disk.
    kSyncDirectory,
  };
  Step step = Step::kNone;
  int error_number = 0;
  // A replacement's new file, while it was being written.
  std::string temporary_path;
};

// Creates the file at `path` (with `permissions`) or empties the one there, writes `content`
// and closes it.
bool WriteWholeFile(const std::string& path,
                    std::string_view content,
                    mode_t permissions,
                    HostFileFailure& failure);

// How the new file of a replacement is made: its permission bits, and the owner and group to
// try to give it (a user may lack the privilege; that is not a failure).
struct NewFileAttributes {
  mode_t permissions = 0644;
  bool keep_owner = false;
  uid_t owner = 0;
  gid_t group = 0;
};

// Hands bytes to the new file; false when the write failed.
using ContentSink = std::function<bool(const void* bytes, std::size_t size)>;
// Produces the whole content through the sink; false when the sink refused or the content could
// not be produced.
using ContentWriter = std::function<bool(const ContentSink& sink)>;

// Replaces the directory entry `target` with a new file: writes the content into a new file
// beside it (".NAME.XXXXXX", created exclusively, so nothing at `target` or elsewhere is
// written through), flushes it to disk, renames it over the entry and flushes the directory. A
// failure before the rename leaves the entry as it was and removes the new file.
bool ReplaceFile(const std::string& target,
                 const NewFileAttributes& attributes,
                 const ContentWriter& write_content,
                 HostFileFailure& failure);
bool ReplaceFile(const std::string& target,
                 const NewFileAttributes& attributes,
                 std::string_view content,
                 HostFileFailure& failure);

// Removes the directory entry at `path`. False, with errno set, on failure.
bool DeleteHostFile(const std::string& path);

// The name under which `name` is an entry of `directory`, compared without regard to ASCII
// case: `name` itself when that entry exists or none matches.
std::string ExistingSpellingOf(const std::string& directory, std::string_view name);

}  // namespace tova
