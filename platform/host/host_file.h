// Host files as the layers above see them: paths joined and search paths split, the kind of a
// file, listing a directory, reading a range or a whole file, writing all of a buffer, writing a
// new file, replacing a directory entry with a new file in one step, and deleting. Every failure
// keeps the errno of the call that failed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tova {

// A host file open for reading only, closed when it goes out of scope.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // False, with errno set, when the file cannot be opened.
  [[nodiscard]] bool Open(const std::string& path);
  // -1 until Open has succeeded.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// The directory part of a host path ("." when it has none, "/" for a name in the root) and its
// last name.
std::string DirectoryOf(const std::string& path);
std::string BaseNameOf(const std::string& path);

// `name` inside `directory`, with one "/" between them.
std::string JoinPath(std::string_view directory, std::string_view name);

// The directories of a search path such as PATH, in order; empty entries are passed over.
std::vector<std::string> SplitSearchPath(std::string_view search_path);

// What a path names, links followed.
enum class FileKind { kMissing, kRegular, kDirectory, kOther };
FileKind KindOf(const std::string& path);
// A regular file the user may execute.
[[nodiscard]] bool IsExecutableFile(const std::string& path);

// The absolute path with no link, "." or ".." in it; nullopt, with errno set, on failure.
[[nodiscard]] std::optional<std::string> CanonicalPath(const std::string& path);

// The names in `directory`, without "." and "..", in directory order. False, with errno set,
// when it cannot be listed.
[[nodiscard]] bool ListDirectory(const std::string& directory, std::vector<std::string>& names);

// Reads up to `size` bytes at `offset` of the file open as `fd`; `got` < `size` only at the end
// of the file. False, with errno set, when a read fails.
[[nodiscard]] bool ReadRange(int fd,
                             void* buffer,
                             std::size_t size,
                             std::uint64_t offset,
                             std::size_t& got);

// Reads the whole of the regular file at `path` into `text`, at most `limit` bytes: a FIFO, a
// device or a file larger than that is refused, and nothing waits for a writer. False, with
// `reason` saying why ("it is not a regular file", "it is larger than N bytes" or the system's
// word) and errno set, on failure: EISDIR for a directory, EINVAL for anything else that is no
// regular file, EFBIG for one too large, the open's or the read's otherwise (ENOENT for a file
// that is not there).
[[nodiscard]] bool ReadWholeFile(const std::string& path,
                                 std::size_t limit,
                                 std::string& text,
                                 std::string& reason);

// Writes all `size` bytes to `fd`, through interruptions, short writes and a descriptor that is
// not ready yet. False, with errno set, when a write fails.
bool WriteAll(int fd, const void* bytes, std::size_t size);
bool WriteAll(int fd, std::string_view bytes);

// Creates the file at `path`, which must not exist yet, with `permissions`, and writes `text`
// into it. False, with errno set, on failure (a file that was created stays).
[[nodiscard]] bool WriteNewFile(const std::string& path, std::string_view text, mode_t permissions);

// The step of a file operation below that failed, with the errno it gave.
struct HostFileFailure {
  enum class Step {
    kNone,
    // Opening or creating the file (for a replacement: the new file beside the target).
    kCreate,
    // Giving the new file of a replacement the target's owner and group.
    kOwner,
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
  // A replacement's new file, while it was being written; empty while it had no name yet.
  std::string temporary_path;
};

// How the new file of a replacement is made: its permission bits (less the file mode creation
// mask when `follow_umask`, as for any file created anew), and the owner and group it must have.
struct NewFileAttributes {
  mode_t permissions = 0644;
  bool follow_umask = false;
  // When set, a replacement that cannot give the new file `owner` and `group` fails
  // (Step::kOwner) instead of taking the file over.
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
// beside it, flushes it to disk, renames it over the entry and flushes the directory. Whatever
// the entry was (a symbolic link, a hard link, a FIFO), the entry is replaced and nothing it
// points at or shares its data with is written. The new file has no name while it is written
// where the file system allows that (so a process killed meanwhile leaves nothing behind);
// otherwise, and just before the rename, it is ".NAME.XXXXXX". A failure before the rename
// leaves the entry as it was and removes the new file.
[[nodiscard]] bool ReplaceFile(const std::string& target,
                               const NewFileAttributes& attributes,
                               const ContentWriter& write_content,
                               HostFileFailure& failure);
[[nodiscard]] bool ReplaceFile(const std::string& target,
                               const NewFileAttributes& attributes,
                               std::string_view content,
                               HostFileFailure& failure);

// Whether the user may write the file at `path`, whose mode is `mode`, by the effective user and
// group. Root may write any file; one that grants nobody write permission has been made
// read-only on purpose and counts as not writable then too. False, with errno set, when not.
[[nodiscard]] bool MayWrite(const std::string& path, mode_t mode);

// Tells from its descriptor and size whether a file is a leftover copy of the caller's own.
using LeftoverTest = std::function<bool(int fd, std::uint64_t size)>;

// Removes what replacements of `target` left behind when they were killed before their rename:
// entries ".NAME.XXXXXX" beside it that are regular files of the user's own with no other link
// and that `is_ours` recognises. Returns how many were removed; one that cannot be removed is
// left as it is.
int RemoveLeftoverReplacements(const std::string& target, const LeftoverTest& is_ours);

// Removes the directory entry at `path`. False, with errno set, on failure.
[[nodiscard]] bool DeleteHostFile(const std::string& path);

// Removes the entry `name` of the current directory in every spelling that differs from it only
// in the case of ASCII letters, the spelling given first, by name alone: the directory is never
// listed, so one that may not be read or whose path is longer than the system takes is no
// obstacle. A spelling that names nothing, or names a directory, is passed over. False, with
// errno set and `spelling` the entry that could not be removed, when a removal fails; the
// spellings after it are then not tried.
[[nodiscard]] bool RemoveInEveryCase(std::string_view name, std::string& spelling);

// The name under which `name` is an entry of `directory`, compared without regard to ASCII
// case: `name` itself when that entry exists or none matches.
std::string ExistingSpellingOf(const std::string& directory, std::string_view name);

}  // namespace tova
