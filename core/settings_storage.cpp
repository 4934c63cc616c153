#include "core/settings_storage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host/host_file.h"

namespace tova {
namespace {

// Whether the file open as `fd`, `size` bytes long, is a copy of the executable open as `source`
// that a save was writing when it was stopped: no longer than the executable and byte for byte
// the same outside the record, which the save had changed.
bool IsPartialCopy(int fd,
                   std::uint64_t size,
                   int source,
                   std::uint64_t source_size,
                   std::uint32_t record_offset) {
  if (size > source_size) {
    return false;
  }
  const std::uint64_t record_end = std::uint64_t{record_offset} + kSettingsSize;
  std::vector<unsigned char> mine(1 << 16);
  std::vector<unsigned char> theirs(mine.size());
  // Compares in pieces of up to 65536 bytes: 150000 bytes take two full pieces and one of 18928. A
  // leftover of 0 bytes skips the loop and counts as a partial copy.
  for (std::uint64_t position = 0; position < size;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(mine.size(), size - position));
    std::size_t got_mine = 0;
    std::size_t got_theirs = 0;
    // `theirs` takes the bytes of the leftover and `mine` those of the executable. A failed or
    // short read returns false, so a file that cannot be compared in full is not taken for a
    // leftover.
    if (!ReadRange(fd, theirs.data(), want, position, got_theirs) ||
        !ReadRange(source, mine.data(), want, position, got_mine) || got_mine != want ||
        got_theirs != want) {
      return false;
    }
    for (std::size_t i = 0; i < want; ++i) {
      const std::uint64_t at = position + i;
      if ((at < record_offset || at >= record_end) && mine[i] != theirs[i]) {
        return false;
      }
    }
    position += want;
  }
  return true;
}

}  // namespace

bool LoadSettings(const std::string& self_file_name, LaunchSettings& settings, std::string& error) {
  ReadOnlyFile file;
  if (!file.Open(self_file_name)) {
    error = SettingsFailure(self_file_name, "cannot open", errno);
    return false;
  }
  const int fd = file.fd();
  std::uint32_t offset = 0;
  if (!LocateSettingsImage(fd, self_file_name, offset, error)) {
    return false;
  }
  std::vector<unsigned char> record(kSettingsSize);
  std::size_t got = 0;
  if (!ReadRange(fd, record.data(), record.size(), offset, got)) {
    error = SettingsFailure(self_file_name, "cannot read", errno);
    return false;
  }
  // The size was checked when the record was located, but the file can shrink before this read.
  if (got < record.size()) {
    error = SettingsFailure(self_file_name, "the file ended while it was being read");
    return false;
  }
  // Copied last, so `settings` keeps its old values on every failure above.
  std::memcpy(&settings, record.data(), kSettingsSize);
  return true;
}

bool SaveSettings(const std::string& self_file_name,
                  const LaunchSettings& settings,
                  std::string& error) {
  ReadOnlyFile file;
  if (!file.Open(self_file_name)) {
    error = SettingsFailure(self_file_name, "cannot open", errno);
    return false;
  }
  const int source = file.fd();
  struct stat status;
  if (fstat(source, &status) != 0) {
    error = SettingsFailure(self_file_name, "cannot examine", errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = SettingsFailure(self_file_name, "not a regular file");
    return false;
  }
  std::uint32_t offset = 0;
  if (!LocateSettingsImage(source, static_cast<std::uint64_t>(status.st_size), self_file_name,
                           offset, error)) {
    return false;
  }
  // Replacing a file the user may not write would take it over.
  if (!MayWrite(self_file_name, status.st_mode)) {
    error = SettingsFailure(self_file_name, "the file is not writable", errno);
    return false;
  }
  // Runs after the record is located, because IsPartialCopy needs its offset to know which bytes
  // may differ.
  RemoveLeftoverReplacements(self_file_name, [&](int fd, std::uint64_t size) {
    return IsPartialCopy(fd, size, source, static_cast<std::uint64_t>(status.st_size), offset);
  });

  // The running program's file cannot be written, and a torn write would ruin it: a full copy
  // with the new record replaces it. The copy keeps the permissions, the owner and the group.
  NewFileAttributes attributes;
  // The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID and
  // sticky: a mode of 0100755 gives 0755.
  attributes.permissions = status.st_mode & 07777;
  attributes.keep_owner = true;
  attributes.owner = status.st_uid;
  attributes.group = status.st_gid;
  const auto* record = reinterpret_cast<const unsigned char*>(&settings);
  const std::uint64_t record_end = std::uint64_t{offset} + kSettingsSize;
  // The failure that ReplaceFile fills in has no message text, so the copying lambda leaves its
  // own here for the kContent case.
  std::string content_error;
  const auto copy_with_record = [&](const ContentSink& sink) {
    std::vector<unsigned char> chunk(1 << 16);
    std::uint64_t position = 0;
    while (true) {
      std::size_t got = 0;
      if (!ReadRange(source, chunk.data(), chunk.size(), position, got)) {
        content_error = SettingsFailure(self_file_name, "cannot read", errno);
        return false;
      }
      if (got == 0) {
        break;
      }
      const std::uint64_t chunk_end = position + got;
      // The record may straddle two chunks, so each chunk takes just the part it shares with it.
      // If a record ran from 65500 to 66500, the first chunk would get 36 bytes and the next the
      // remaining 964, taken from `record` + 36.
      if (position < record_end && chunk_end > offset) {
        const std::uint64_t from = std::max<std::uint64_t>(position, offset);
        const std::uint64_t to = std::min<std::uint64_t>(chunk_end, record_end);
        std::memcpy(chunk.data() + (from - position), record + (from - offset), to - from);
      }
      if (!sink(chunk.data(), got)) {
        return false;
      }
      position = chunk_end;
    }
    // An end of file before record_end means that the new record was not written whole; without
    // this test the shortened copy would replace the executable.
    if (position < record_end) {
      content_error =
          SettingsFailure(self_file_name, "the file became shorter while it was being saved");
      return false;
    }
    return true;
  };
  HostFileFailure failure;
  if (ReplaceFile(self_file_name, attributes, copy_with_record, failure)) {
    return true;
  }
  switch (failure.step) {
    case HostFileFailure::Step::kCreate:
      error = SettingsFailure(self_file_name, "cannot create a temporary copy in its directory",
                              failure.error_number);
      break;
    case HostFileFailure::Step::kOwner:
      error = SettingsFailure(self_file_name, "cannot give the new copy the file's owner and group",
                              failure.error_number);
      break;
    case HostFileFailure::Step::kContent:
      error = content_error;
      break;
    case HostFileFailure::Step::kRename:
      error = SettingsFailure(self_file_name, "cannot replace it with the new copy",
                              failure.error_number);
      break;
    // By this step the new copy is already in place, so false here does not mean that the old
    // settings remain.
    case HostFileFailure::Step::kSyncDirectory:
      error =
          SettingsFailure(self_file_name, "saved, but its directory could not be flushed to disk",
                          failure.error_number);
      break;
    case HostFileFailure::Step::kNone:
    case HostFileFailure::Step::kWrite:
    case HostFileFailure::Step::kClose:
      error = SettingsFailure(self_file_name,
                              failure.temporary_path.empty()
                                  ? std::string("cannot write the temporary copy")
                                  : "cannot write the temporary copy " + failure.temporary_path,
                              failure.error_number);
      break;
  }
  return false;
}

}  // namespace tova
