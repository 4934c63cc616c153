// When the next key may go to DOSBox's own keyboard. A key sent through the X server waits in
// DOSBox's keyboard controller (32 scan codes, the rest dropped) and then in the BIOS's
// keyboard buffer (15 keys, the rest dropped) until the program reads it; keys sent faster than
// the program reads are lost there. So a few keys are in flight at a time, and only while the
// BIOS's buffer has room for them. A key is known to have arrived when the buffer's tail moves
// on; one the BIOS keeps no word for, or a program that reads the keyboard controller itself,
// moves nothing, and such a key counts as arrived after a while: a short while for a program
// whose keys have not been seen stored, a long one after keys that were.
#pragma once

#include <cstdint>
#include <deque>

namespace tova {

// The BIOS keyboard buffer's pointers (offsets in segment 40h), as the BIOS data area has them.
struct BiosKeyBuffer {
  int head = 0;
  int tail = 0;
  int start = 0x1E;
  int end = 0x3E;
  int Waiting() const;  // keys in it
  int Slots() const;    // keys it holds, one less than its words
};

class KeyPace {
 public:
  // Keys sent and not yet seen in the buffer, at most.
  static constexpr int kInFlight = 6;
  // The buffer kept this far from full: the program's own reading races with the count.
  static constexpr int kSpare = 3;
  // A key unseen this long counts as arrived: after keys that were not seen stored, and after
  // keys that were.
  static constexpr int kArrivalMs = 30;
  static constexpr int kStoredArrivalMs = 500;

  // The buffer as it is now.
  void Observe(const BiosKeyBuffer& buffer, std::int64_t now_ms);
  [[nodiscard]] bool MaySend() const;
  void Sent(std::int64_t now_ms);
  // Whether keys sent are still on their way.
  [[nodiscard]] bool InFlight() const { return !sent_.empty(); }

 private:
  std::deque<std::int64_t> sent_;  // when each key in flight went
  BiosKeyBuffer last_;
  bool seen_ = false;
  bool stores_ = false;  // the last key that arrived was seen stored
};

}  // namespace tova
