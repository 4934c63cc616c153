#include "dos/key_pace.h"

#include <algorithm>

namespace tova {

int BiosKeyBuffer::Slots() const {
  return std::max(1, (end - start) / 2 - 1);
}

int BiosKeyBuffer::Waiting() const {
  const int size = std::max(2, end - start);
  return ((tail - head) % size + size) % size / 2;
}

void KeyPace::Observe(const BiosKeyBuffer& buffer, std::int64_t now_ms) {
  if (seen_ && buffer.start == last_.start && buffer.end == last_.end) {
    // The tail moves on only as the BIOS stores keys: those are the keys sent.
    const int size = std::max(2, buffer.end - buffer.start);
    int stored = ((buffer.tail - last_.tail) % size + size) % size / 2;
    for (; stored > 0 && !sent_.empty(); --stored) {
      sent_.pop_front();
      stores_ = true;
    }
  }
  last_ = buffer;
  seen_ = true;
  // A program whose keys were seen stored waits long for the next: only a DOSBox that has not
  // run for a while is that late, and the keys after would overflow its buffers.
  const int arrival_ms = stores_ ? kStoredArrivalMs : kArrivalMs;
  while (!sent_.empty() && now_ms - sent_.front() >= arrival_ms) {
    sent_.pop_front();
    stores_ = false;
  }
}

bool KeyPace::MaySend() const {
  const int in_flight = static_cast<int>(sent_.size());
  // Room for this one too, and the spare.
  return in_flight < kInFlight && last_.Waiting() + in_flight + 1 + kSpare <= last_.Slots();
}

void KeyPace::Sent(std::int64_t now_ms) {
  sent_.push_back(now_ms);
}

}  // namespace tova
