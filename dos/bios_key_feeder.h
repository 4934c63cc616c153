// The keys for a DOS program put where the BIOS keeps them: its keyboard buffer, a ring of key
// words in the BIOS data area, and the shift flags beside it. Keys typed wait here until the
// buffer has room, and the shift flags are those of the key being read, held a moment after it
// was, for a program that asks for them once it has the key.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "dos/dos_keyboard.h"
#include "dos/guest_memory.h"

namespace tova {

// BIOS data area fields (linear addresses).
inline constexpr std::uint32_t kBiosShiftFlags = 0x417;   // two bytes
inline constexpr std::uint32_t kBiosBufferHead = 0x41A;   // then the tail
inline constexpr std::uint32_t kBiosBufferStart = 0x480;  // then the end
inline constexpr std::uint32_t kBiosBreakFlag = 0x471;
// The buffer's start and end (offsets in the data area) of a BIOS that keeps no limits.
inline constexpr std::uint16_t kBiosStandardBufferStart = 0x1E;
inline constexpr std::uint16_t kBiosStandardBufferEnd = 0x3E;

// A key's Shift, Ctrl and Alt flags stay set this long after it was put in the buffer.
inline constexpr std::int64_t kShiftHoldMs = 120;
// Another key's flags wait until the buffer has been empty this long: the program that read the
// last key may not have asked for the flags yet.
inline constexpr std::int64_t kShiftSettleMs = 15;

// The key word the screen marker takes as its acknowledgement: one no keyboard gives.
inline constexpr std::uint16_t kMarkerAck = 0xFFFF;

class KeyFeeder {
 public:
  explicit KeyFeeder(const GuestMemory& memory) : memory_(memory) {}

  void Add(const DosKey& key) { queue_.push_back(key); }

  // Puts in the buffer what fits, at `now` (milliseconds on any steady clock); releases the
  // shift flags once the keys are read.
  void Feed(std::int64_t now);

  // Whether every key given is read and its flags released: another way of giving keys may
  // take over.
  bool Idle();

  // The screen marker's acknowledgement, which it waits for before it ends: straight into the
  // buffer, past the keys waiting. False when the buffer is full (or out of reach).
  bool PutMarkerAck() { return PutInBuffer(kMarkerAck); }

 private:
  // The buffer's pointers, offsets in the BIOS data area.
  struct Ring {
    int head = 0;
    int tail = 0;
    int start = 0;
    int end = 0;
  };
  bool ReadRing(Ring& ring) const;
  bool BufferEmpty();
  bool EmptyForAWhile();
  bool PutInBuffer(std::uint16_t word);
  void SetShift(std::uint8_t shift);
  void RaiseBreakFlag();
  bool Put(const DosKey& key);

  const GuestMemory& memory_;
  std::deque<DosKey> queue_;
  std::uint8_t shift_ = 0;
  std::int64_t last_put_ = 0;
  std::int64_t now_ = 0;
  std::optional<std::int64_t> empty_since_;
};

}  // namespace tova
