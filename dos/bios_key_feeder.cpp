/*
 * Moves queued keys, in order, into the BIOS keyboard ring in guest memory and keeps the BIOS
 * shift flags in step with them. Feed hands the front key to Put until one has to wait, for room
 * or for the ring to settle before other flags are set. Waits are measured by now_, which only
 * Feed advances, so Idle judges by the time of the last Feed.
 */
#include "dos/bios_key_feeder.h"

#include <array>

#include "dos/dos_screen.h"

namespace tova {

void KeyFeeder::Feed(std::int64_t now) {
  now_ = now;
  while (!queue_.empty()) {
    if (!Put(queue_.front())) {
      break;
    }
    queue_.pop_front();
    last_put_ = now;
  }
  if (queue_.empty() && shift_ != 0 && now - last_put_ >= kShiftHoldMs && BufferEmpty()) {
    SetShift(0);
  }
}

bool KeyFeeder::Idle() {
  if (!queue_.empty()) {
    return false;
  }
  if (shift_ != 0) {
    if (!EmptyForAWhile()) {
      return false;
    }
    // Needs only kShiftSettleMs of emptiness, not the longer kShiftHoldMs that Feed keeps to.
    SetShift(0);
  }
  return true;
}

bool KeyFeeder::ReadRing(Ring& ring) const {
  // Two reads, not four: each is a system call into DOSBox's memory.
  std::array<std::uint8_t, 4> pointers{};
  std::array<std::uint8_t, 4> limits{};
  if (!memory_.Read(kBiosBufferHead, pointers) || !memory_.Read(kBiosBufferStart, limits)) {
    return false;
  }
  const auto word = [](const std::uint8_t* bytes) { return bytes[0] | bytes[1] << 8; };
  ring.head = word(pointers.data());
  ring.tail = word(pointers.data() + 2);
  ring.start = word(limits.data());
  ring.end = word(limits.data() + 2);
  if (ring.start == 0 || ring.end <= ring.start) {
    ring.start = kBiosStandardBufferStart;
    ring.end = kBiosStandardBufferEnd;
  }
  return true;
}

bool KeyFeeder::BufferEmpty() {
  Ring ring;
  const bool empty = ReadRing(ring) && ring.head == ring.tail;
  if (!empty) {
    empty_since_.reset();
  } else if (!empty_since_) {
    empty_since_ = now_;
  }
  return empty;
}

bool KeyFeeder::EmptyForAWhile() {
  // BufferEmpty goes first: when it returns true, empty_since_ is set.
  return BufferEmpty() && now_ - *empty_since_ >= kShiftSettleMs;
}

bool KeyFeeder::PutInBuffer(std::uint16_t word) {
  Ring ring;
  if (!ReadRing(ring)) {
    return false;
  }
  // With the standard limits, a tail of 0x3C steps to 0x3E, the end, and wraps to 0x1E. One slot
  // stays unused, because head equal to tail means empty.
  int next = ring.tail + 2;
  if (next >= ring.end) {
    next = ring.start;
  }
  if (next == ring.head) {
    return false;  // full: the key waits for the program to read
  }
  // The settle time starts over even if the program reads this key before the next check.
  empty_since_.reset();
  // The word is written before the tail moves, so the program is not shown a slot still unfilled.
  return memory_.WriteWord(kBiosDataArea + static_cast<std::uint32_t>(ring.tail), word) &&
         memory_.WriteWord(kBiosBufferHead + 2, static_cast<std::uint16_t>(next));
}

void KeyFeeder::SetShift(std::uint8_t shift) {
  std::array<std::uint8_t, 2> flags{};
  if (!memory_.Read(kBiosShiftFlags, flags)) {
    return;
  }
  // The lock keys and Insert keep their state; left Ctrl and Alt go with Ctrl and Alt.
  flags[0] = static_cast<std::uint8_t>((flags[0] & 0xF0) | shift);
  flags[1] = static_cast<std::uint8_t>((flags[1] & 0xFC) | ((shift & kDosCtrl) != 0 ? 1 : 0) |
                                       ((shift & kDosAlt) != 0 ? 2 : 0));
  (void)memory_.Write(kBiosShiftFlags, flags);
  // Not reached when the flags cannot be read, so a failed release is tried again later.
  shift_ = shift;
}

void KeyFeeder::RaiseBreakFlag() {
  std::array<std::uint8_t, 1> flag{};
  if (memory_.Read(kBiosBreakFlag, flag)) {
    flag[0] = static_cast<std::uint8_t>(flag[0] | 0x80);
    (void)memory_.Write(kBiosBreakFlag, flag);
  }
}

bool KeyFeeder::Put(const DosKey& key) {
  if (key.shift != shift_) {
    // Another key's flags: only once the keys before it are read.
    if (!EmptyForAWhile()) {
      return false;
    }
    SetShift(key.shift);
  }
  if (key.kind == DosKey::Kind::kBreak) {
    RaiseBreakFlag();
    return PutInBuffer(0);
  }
  return PutInBuffer(key.word);
}

}  // namespace tova
