// The emulated PC's memory as the parts that put things into it see it: bytes at linear
// addresses (segment * 16 + offset), read and written. DOSBox's memory is one (dosbox_memory.h,
// through an adapter); a test's array is another.
#pragma once

#include <cstdint>
#include <span>

namespace tova {

class GuestMemory {
 public:
  virtual ~GuestMemory() = default;

  // False when the memory cannot be reached (the process is gone, or refuses).
  [[nodiscard]] virtual bool Read(std::uint32_t address, std::span<std::uint8_t> out) const = 0;
  [[nodiscard]] virtual bool Write(std::uint32_t address,
                                   std::span<const std::uint8_t> bytes) const = 0;

  // Little-endian words, as the PC keeps them.
  [[nodiscard]] bool ReadWord(std::uint32_t address, std::uint16_t& word) const {
    std::uint8_t bytes[2] = {};
    if (!Read(address, bytes)) {
      return false;
    }
    word = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    return true;
  }
  [[nodiscard]] bool WriteWord(std::uint32_t address, std::uint16_t word) const {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(word & 0xFF),
                                   static_cast<std::uint8_t>(word >> 8)};
    return Write(address, bytes);
  }
};

}  // namespace tova
