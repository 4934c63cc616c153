#include "dos/key_pace.h"

#include <gtest/gtest.h>

namespace tova {
namespace {

// The standard buffer with `waiting` keys in it, its tail at `tail` words past the start.
BiosKeyBuffer Buffer(int tail_words, int waiting) {
  BiosKeyBuffer buffer;
  const int slots = (buffer.end - buffer.start) / 2;
  buffer.tail = buffer.start + tail_words % slots * 2;
  buffer.head = buffer.start + ((tail_words - waiting) % slots + slots) % slots * 2;
  return buffer;
}

TEST(BiosKeyBufferTest, CountsTheKeysWaitingAcrossItsEnd) {
  struct Case {
    int tail_words, waiting;
  } cases[] = {{0, 0}, {3, 3}, {15, 15}, {17, 4}, {2, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(Buffer(c.tail_words, c.waiting).Waiting(), c.waiting) << c.tail_words;
  }
  EXPECT_EQ(BiosKeyBuffer().Slots(), 15);
}

TEST(KeyPaceTest, KeysGoAFewAtATimeAndOnlyWhileTheBufferHasRoom) {
  KeyPace pace;
  pace.Observe(Buffer(0, 0), 0);
  int sent = 0;
  while (pace.MaySend()) {
    pace.Sent(0);
    ++sent;
  }
  EXPECT_EQ(sent, KeyPace::kInFlight);
  // Two of them stored and read: two more may go.
  pace.Observe(Buffer(2, 0), 1);
  EXPECT_TRUE(pace.MaySend());
  pace.Sent(1);
  pace.Sent(1);
  EXPECT_FALSE(pace.MaySend());
  // All stored, none read: the buffer is nearly full.
  pace.Observe(Buffer(8, 8), 2);
  int more = 0;
  while (pace.MaySend()) {
    pace.Sent(2);
    ++more;
  }
  EXPECT_EQ(8 + more + KeyPace::kSpare, BiosKeyBuffer().Slots());
  // The program reads them (the head moves on, the tail stays): room again, for as many as
  // may be in flight.
  pace.Observe(Buffer(8, 0), 3);
  EXPECT_EQ(pace.MaySend(), more < KeyPace::kInFlight);
  pace.Observe(Buffer(8 + more, more), 4);
  EXPECT_TRUE(pace.MaySend());
  EXPECT_FALSE(pace.InFlight());
}

TEST(KeyPaceTest, AfterKeysSeenStoredALateOneIsWaitedForLonger) {
  // A DOSBox that has not run for a while: its keys are still on their way.
  KeyPace pace;
  pace.Observe(Buffer(0, 0), 0);
  pace.Sent(0);
  pace.Observe(Buffer(1, 1), 1);
  for (int i = 0; i < KeyPace::kInFlight; ++i) {
    pace.Sent(2);
  }
  pace.Observe(Buffer(1, 1), 2 + KeyPace::kArrivalMs);
  EXPECT_FALSE(pace.MaySend());
  pace.Observe(Buffer(1, 1), 2 + KeyPace::kStoredArrivalMs);
  EXPECT_TRUE(pace.MaySend());
  // Those were not seen stored: the next that is not comes after the short while.
  pace.Sent(600);
  pace.Observe(Buffer(1, 1), 600 + KeyPace::kArrivalMs);
  EXPECT_FALSE(pace.InFlight());
}

TEST(KeyPaceTest, AKeyTheBiosKeepsNothingForCountsAsArrivedAfterAWhile) {
  KeyPace pace;
  pace.Observe(Buffer(0, 0), 0);
  for (int i = 0; i < KeyPace::kInFlight; ++i) {
    pace.Sent(0);
  }
  pace.Observe(Buffer(0, 0), KeyPace::kArrivalMs - 1);
  EXPECT_FALSE(pace.MaySend());
  EXPECT_TRUE(pace.InFlight());
  pace.Observe(Buffer(0, 0), KeyPace::kArrivalMs);
  EXPECT_TRUE(pace.MaySend());
  EXPECT_FALSE(pace.InFlight());
}

}  // namespace
}  // namespace tova
