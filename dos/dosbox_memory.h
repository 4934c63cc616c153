// The memory of the PC that a DOSBox child process emulates, read and written from outside
// through /proc/PID/mem (which the kernel allows a parent unless ptrace is restricted further).
// DOSBox keeps the emulated conventional memory in one block of its own memory, found by the
// BIOS date DOSBox writes at F000:FFF5, and the video memory in another, found by a pattern that
// TOVA's own marker program writes to the text screen, and its VGA palette in a third, found by
// the palette the marker loads.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tova {

class DosboxMemory {
 public:
  DosboxMemory() = default;
  ~DosboxMemory();
  DosboxMemory(const DosboxMemory&) = delete;
  DosboxMemory& operator=(const DosboxMemory&) = delete;

  // Opens the memory of process `pid` (forgetting another's). False with `error` naming the file
  // and the reason. A process that has ended opens with nothing to read.
  [[nodiscard]] bool Open(pid_t pid, std::string& error);

  // Looks for the emulated conventional memory (again, each call, until it is found): true once
  // its base is known. Quicker once the video memory is found, which lies near it.
  bool FindConventionalMemory();
  bool HasConventionalMemory() const { return conventional_ != 0; }

  // Looks through DOSBox's writable memory for `pattern`; true with the address of its first
  // byte as the video memory's base.
  bool FindVideoMemory(std::span<const std::uint8_t> pattern);
  // Looks through DOSBox's writable memory (its own data too) for `pattern`, the palette the
  // marker loaded as DOSBox keeps it; true with the address `head` bytes before it as the
  // palette's.
  bool FindPalette(std::span<const std::uint8_t> pattern, std::uint32_t head);
  bool HasPalette() const { return palette_ != 0; }

  // Reads or writes emulated memory: conventional memory at a linear address (segment * 16 +
  // offset), video memory at an offset from where the pattern was found. False when the process
  // is gone or refuses.
  bool ReadLinear(std::uint32_t address, std::span<std::uint8_t> out) const;
  bool WriteLinear(std::uint32_t address, std::span<const std::uint8_t> bytes) const;
  bool ReadVideo(std::uint32_t offset, std::span<std::uint8_t> out) const;
  bool ReadPalette(std::span<std::uint8_t> out) const;

 private:
  struct Mapping {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool own_data = false;  // the executable's data
  };
  // The anonymous ones (and the heap); with `data`, those of the executable's own file too.
  std::vector<Mapping> WritableMappings(bool data = false) const;
  bool Read(std::uint64_t address, std::span<std::uint8_t> out) const;
  // The address of the first `pattern` in [from, to), or 0.
  std::uint64_t Search(std::uint64_t from,
                       std::uint64_t to,
                       std::span<const std::uint8_t> pattern) const;

  pid_t pid_ = -1;
  int fd_ = -1;
  std::uint64_t conventional_ = 0;
  std::uint64_t video_ = 0;
  std::uint64_t palette_ = 0;
};

// The text-screen pattern TOVA's marker program writes: `cells` character/attribute words, each
// five times the last plus 3B29h, from 1234h; a full-period sequence that no program draws.
std::vector<std::uint8_t> ScreenMarkerPattern(int cells);

}  // namespace tova
