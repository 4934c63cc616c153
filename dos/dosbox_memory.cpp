#include "dos/dosbox_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

namespace tova {
namespace {

// DOSBox's BIOS date, at F000:FFF5.
constexpr std::string_view kBiosDate = "01/01/92";
constexpr std::uint32_t kBiosDateAddress = 0xFFFF5;
// The emulated memory is one block of at least 1 MB.
constexpr std::uint64_t kMinConventionalBlock = 0x100000;
constexpr std::size_t kSearchChunk = 1 << 20;

// Moves `size` bytes through `step` (a pread or pwrite of what is left, from the `done`th byte
// on), through interruptions and short transfers; false when a step fails or moves nothing.
template <typename Step>
bool TransferAll(std::size_t size, Step step) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = step(done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> ScreenMarkerPattern(int cells) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(cells) * 2);
  std::uint16_t word = 0x1234;
  for (int i = 0; i < cells; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    word = static_cast<std::uint16_t>(word * 5 + 0x3B29);
  }
  return bytes;
}

DosboxMemory::~DosboxMemory() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

bool DosboxMemory::Open(pid_t pid, std::string& error) {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  conventional_ = 0;
  video_ = 0;
  palette_ = 0;
  pid_ = pid;
  const std::string path = "/proc/" + std::to_string(pid) + "/mem";
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  // A process that has already ended (this kernel refuses even a zombie's memory, with ESRCH)
  // has nothing to read, as on kernels that open it: its end is for the caller's wait to find,
  // not a refusal to report. Every read of it fails.
  if (fd_ < 0 && errno != ESRCH) {
    error = "cannot read DOSBox's screen from " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::vector<DosboxMemory::Mapping> DosboxMemory::WritableMappings(bool data) const {
  std::vector<Mapping> mappings;
  std::string executable;
  if (data) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid_) + "/exe";
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0) {
      executable.assign(target, static_cast<std::size_t>(n));
    }
  }
  std::ifstream maps("/proc/" + std::to_string(pid_) + "/maps");
  std::string line;
  std::uint64_t executable_end = 0;
  while (std::getline(maps, line)) {
    // start-end perms offset dev inode [path]
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, path;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields, path);
    path.erase(0, path.find_first_not_of(' '));
    if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') {
      continue;
    }
    // The emulator's memory is its own: anonymous or the heap, never a file or the stack.
    if (!path.empty() && path != "[heap]" && (executable.empty() || path != executable)) {
      continue;
    }
    const std::size_t dash = range.find('-');
    if (dash == std::string::npos) {
      continue;
    }
    Mapping mapping;
    mapping.start = std::stoull(range.substr(0, dash), nullptr, 16);
    mapping.end = std::stoull(range.substr(dash + 1), nullptr, 16);
    // The executable's data, and its zeroed data, which follows it without a name.
    mapping.own_data = !executable.empty() &&
                       (path == executable || (path.empty() && mapping.start == executable_end));
    if (path == executable) {
      executable_end = mapping.end;
    }
    mappings.push_back(mapping);
  }
  return mappings;
}

bool DosboxMemory::Read(std::uint64_t address, std::span<std::uint8_t> out) const {
  return TransferAll(out.size(), [&](std::size_t done) {
    return pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(address + done));
  });
}

bool DosboxMemory::FindConventionalMemory() {
  if (conventional_ != 0) {
    return true;
  }
  const std::span<const std::uint8_t> date(reinterpret_cast<const std::uint8_t*>(kBiosDate.data()),
                                           kBiosDate.size());
  std::vector<Mapping> mappings = WritableMappings();
  // DOSBox allocates the video memory and the conventional memory one after the other: the
  // mapping that holds the video memory is looked through first.
  std::stable_partition(mappings.begin(), mappings.end(), [this](const Mapping& mapping) {
    return video_ >= mapping.start && video_ < mapping.end;
  });
  for (const Mapping& mapping : mappings) {
    if (mapping.end - mapping.start < kMinConventionalBlock) {
      continue;
    }
    // The date may stand elsewhere too: the block is the one whose keyboard buffer limits are
    // the BIOS's (001Eh and 003Eh at 0040:0080).
    for (std::uint64_t at = mapping.start + kBiosDateAddress;
         (at = Search(at, mapping.end, date)) != 0; at += date.size()) {
      const std::uint64_t base = at - kBiosDateAddress;
      std::array<std::uint8_t, 4> limits{};
      if (Read(base + 0x480, limits) && limits[0] == 0x1E && limits[1] == 0 && limits[2] == 0x3E &&
          limits[3] == 0) {
        conventional_ = base;
        return true;
      }
    }
  }
  return false;
}

std::uint64_t DosboxMemory::Search(std::uint64_t from,
                                   std::uint64_t to,
                                   std::span<const std::uint8_t> pattern) const {
  const std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end());
  std::vector<std::uint8_t> chunk;
  // Chunks overlap by the pattern's length, so that none is missed at a border.
  for (std::uint64_t at = from; at + pattern.size() <= to;) {
    const std::uint64_t length = std::min<std::uint64_t>(to - at, kSearchChunk);
    chunk.resize(length);
    if (!Read(at, chunk)) {
      return 0;
    }
    const auto found = std::search(chunk.begin(), chunk.end(), searcher);
    if (found != chunk.end()) {
      return at + static_cast<std::uint64_t>(found - chunk.begin());
    }
    if (at + length >= to) {
      break;
    }
    at += length - pattern.size() + 1;
  }
  return 0;
}

bool DosboxMemory::FindVideoMemory(std::span<const std::uint8_t> pattern) {
  if (pattern.empty()) {
    return false;
  }
  // DOSBox allocates the video memory: its own data (tens of megabytes of zeroed tables) last.
  std::vector<Mapping> mappings = WritableMappings(true);
  std::stable_partition(mappings.begin(), mappings.end(),
                        [](const Mapping& mapping) { return !mapping.own_data; });
  for (const Mapping& mapping : mappings) {
    if (const std::uint64_t at = Search(mapping.start, mapping.end, pattern); at != 0) {
      video_ = at;
      return true;
    }
  }
  return false;
}

bool DosboxMemory::FindPalette(std::span<const std::uint8_t> pattern, std::uint32_t head) {
  if (pattern.empty()) {
    return false;
  }
  // The emulator's state lies in its own data: looked through first, then the smaller
  // mappings before the larger.
  std::vector<Mapping> mappings = WritableMappings(true);
  std::stable_sort(mappings.begin(), mappings.end(), [](const Mapping& a, const Mapping& b) {
    if (a.own_data != b.own_data) {
      return a.own_data;
    }
    return a.end - a.start < b.end - b.start;
  });
  for (const Mapping& mapping : mappings) {
    if (const std::uint64_t at = Search(mapping.start, mapping.end, pattern);
        at >= mapping.start + head) {
      palette_ = at - head;
      return true;
    }
  }
  return false;
}

bool DosboxMemory::ReadLinear(std::uint32_t address, std::span<std::uint8_t> out) const {
  return conventional_ != 0 && Read(conventional_ + address, out);
}

bool DosboxMemory::WriteLinear(std::uint32_t address, std::span<const std::uint8_t> bytes) const {
  if (conventional_ == 0) {
    return false;
  }
  return TransferAll(bytes.size(), [&](std::size_t done) {
    return pwrite(fd_, bytes.data() + done, bytes.size() - done,
                  static_cast<off_t>(conventional_ + address + done));
  });
}

bool DosboxMemory::ReadVideo(std::uint32_t offset, std::span<std::uint8_t> out) const {
  return video_ != 0 && Read(video_ + offset, out);
}

bool DosboxMemory::ReadPalette(std::span<std::uint8_t> out) const {
  return palette_ != 0 && Read(palette_, out);
}

}  // namespace tova
