#include "core/settings_storage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host_file.h"

namespace tova {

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
  if (got < record.size()) {
    error = SettingsFailure(self_file_name, "the file ended while it was being read");
    return false;
  }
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
  if (!LocateSettingsImage(source, self_file_name, offset, error)) {
    return false;
  }

  // The running program's file cannot be written, and a torn write would ruin it: a full copy
  // with the new record replaces it. The copy keeps the permissions, and the owner where the
  // user may give it.
  const NewFileAttributes attributes{status.st_mode & 07777, true, status.st_uid, status.st_gid};
  const auto* record = reinterpret_cast<const unsigned char*>(&settings);
  const std::uint64_t record_end = std::uint64_t{offset} + kSettingsSize;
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
    case HostFileFailure::Step::kContent:
      error = content_error;
      break;
    case HostFileFailure::Step::kRename:
      error = SettingsFailure(self_file_name, "cannot replace it with the new copy",
                              failure.error_number);
      break;
    case HostFileFailure::Step::kSyncDirectory:
      error =
          SettingsFailure(self_file_name, "saved, but its directory could not be flushed to disk",
                          failure.error_number);
      break;
    case HostFileFailure::Step::kNone:
    case HostFileFailure::Step::kWrite:
    case HostFileFailure::Step::kClose:
      error = SettingsFailure(self_file_name,
                              "cannot write the temporary copy " + failure.temporary_path,
                              failure.error_number);
      break;
  }
  return false;
}

}  // namespace tova
