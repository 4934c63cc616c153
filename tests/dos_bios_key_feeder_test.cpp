/*
 * Drives a KeyFeeder against a fake low memory and checks what it leaves in the BIOS keyboard
 * ring, the shift flags and the break flag. Keys are queued with Add, Feed moves them into the
 * ring at a time given by the caller, and the tests play the reading program by moving the ring's
 * head. The feeder and the tests share one byte array, so each effect is read back from memory.
 * The main test runs tables of steps and compares the whole ring and both flag bytes after each
 * one, because many steps are expected to change nothing yet.
 */
#include "dos/bios_key_feeder.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tova {
namespace {

// The first 1280 bytes of a PC, up to the end of the BIOS data area, or memory out of reach.
class FakeMemory : public GuestMemory {
 public:
  // Succeeds or fails as a whole: a range that runs past the array copies nothing, so `out` keeps
  // what it held.
  bool Read(std::uint32_t address, std::span<std::uint8_t> out) const override {
    if (refused || address + out.size() > bytes.size()) {
      return false;
    }
    std::copy_n(bytes.begin() + address, out.size(), out.begin());
    return true;
  }
  bool Write(std::uint32_t address, std::span<const std::uint8_t> in) const override {
    if (refused || address + in.size() > bytes.size()) {
      return false;
    }
    std::copy(in.begin(), in.end(), bytes.begin() + address);
    return true;
  }
  std::uint16_t Word(std::uint32_t address) const {
    // Low byte first, as the PC stores words. The shift binds tighter than the `|`, so only the
    // second byte moves up.
    return static_cast<std::uint16_t>(bytes[address] | bytes[address + 1] << 8);
  }
  void SetWord(std::uint32_t address, int word) {
    bytes[address] = static_cast<std::uint8_t>(word & 0xFF);
    bytes[address + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  // The ring's limits as the feeder takes them.
  void Limits(int& start, int& end) const {
    start = Word(kBiosBufferStart);
    end = Word(kBiosBufferStart + 2);
    if (start == 0 || end <= start) {
      start = kBiosStandardBufferStart;
      end = kBiosStandardBufferEnd;
    }
  }
  // The words waiting in the buffer, from the head to the tail.
  std::vector<std::uint16_t> Buffered() const {
    // Walks the ring as the reading program would. Equal head and tail mean empty; with limits 1Eh
    // and 3Eh, the slot after 3Ch is 1Eh again. The cap of 32 words ends the walk if a wrong tail
    // is never met.
    int start = 0, end = 0;
    Limits(start, end);
    std::vector<std::uint16_t> words;
    for (int at = Word(kBiosBufferHead); at != Word(kBiosBufferHead + 2) && words.size() < 32;) {
      words.push_back(Word(0x400 + static_cast<std::uint32_t>(at)));
      at = at + 2 >= end ? start : at + 2;
    }
    return words;
  }
  // The program reads a key: the head moves on.
  void TakeKey() {
    // Doesn't look whether a word is waiting: on an empty ring the head would pass the tail and
    // old slots would count as waiting. Steps take a key only after one was put.
    int start = 0, end = 0;
    Limits(start, end);
    const int head = Word(kBiosBufferHead) + 2;
    SetWord(kBiosBufferHead, head >= end ? start : head);
  }

  // Mutable because Write is const in the interface yet has to change the bytes.
  mutable std::array<std::uint8_t, 0x500> bytes{};
  // Affects Read and Write alone; the helpers still reach the bytes, so a test can set up and
  // inspect memory while the feeder is refused.
  bool refused = false;
};

// The words have the BIOS form, scan code in the high byte and character in the low one: 1E61h is
// the A key giving 61h, 'a'. Alt-X has no character, hence the low byte 0.
constexpr DosKey kA{DosKey::Kind::kKey, 0x1E61, 0, false};
constexpr DosKey kB{DosKey::Kind::kKey, 0x3062, 0, false};
constexpr DosKey kCtrlA{DosKey::Kind::kKey, 0x1E01, kDosCtrl, false};
constexpr DosKey kAltX{DosKey::Kind::kKey, 0x2D00, kDosAlt, false};
constexpr DosKey kCtrlBreak{DosKey::Kind::kBreak, 0, kDosCtrl, false};

struct Step {
  enum class Op { kAdd, kFeed, kTake, kAck, kIdle };
  Op op;
  DosKey key = {};
  std::int64_t at = 0;  // kFeed's time
  bool result = true;   // kAck's and kIdle's
  // After the step: the words in the buffer, and the shift flags (0418h << 8 | 0417h).
  std::vector<std::uint16_t> buffered;
  // Both bytes are compared whole, so a step must also list the lock bits that should survive it.
  int shift_flags = 0;
};

Step Add(DosKey key, std::vector<std::uint16_t> buffered, int flags) {
  return {Step::Op::kAdd, key, 0, true, std::move(buffered), flags};
}
Step Feed(std::int64_t at, std::vector<std::uint16_t> buffered, int flags) {
  return {Step::Op::kFeed, {}, at, true, std::move(buffered), flags};
}
Step Take(std::vector<std::uint16_t> buffered, int flags) {
  return {Step::Op::kTake, {}, 0, true, std::move(buffered), flags};
}
Step Ack(bool put, std::vector<std::uint16_t> buffered, int flags) {
  return {Step::Op::kAck, {}, 0, put, std::move(buffered), flags};
}
Step Idle(bool idle, std::vector<std::uint16_t> buffered, int flags) {
  return {Step::Op::kIdle, {}, 0, idle, std::move(buffered), flags};
}

// `n` words of 0 and then `last`: a buffer that was full.
std::vector<std::uint16_t> ZerosThen(std::size_t n, std::uint16_t last) {
  // The fake memory starts zeroed, so slots counted as waiting but never written read as 0.
  std::vector<std::uint16_t> words(n, 0);
  words.push_back(last);
  return words;
}

struct Case {
  const char* name;
  int head, tail;   // the buffer's pointers at the start
  int start, end;   // its limits, 0 for none kept
  int shift_flags;  // at the start
  std::vector<Step> steps;
  // Left at 0, it means the flag must still hold the 01h it was given before the steps.
  int break_flag = 0;  // 0471h at the end
};

TEST(KeyFeeder, KeysFlagsAndTheAcknowledgementReachTheBiosDataArea) {
  // The lock keys' and Insert's bits (0417h's high nibble, 0418h's high bits) are the user's.
  const int locks = 0x8020;
  // Times are worked from the feeds. Ctrl-A is first seen at 0, so 14 is too early and 15 puts it
  // with its flags; they stay through 134 and go at 135, 120 after the put. Alt-X can't start its
  // wait until A is taken: seen at 31, it is put at 46. The full ring has head 1Eh and tail 3Ch,
  // 15 words in 16 slots, since one more would make the tail equal the head and look empty.
  const Case cases[] = {
      {"the tail wraps at the end of the buffer",
       0x3C,
       0x3C,
       0x1E,
       0x3E,
       0,
       {Add(kA, {}, 0), Add(kB, {}, 0), Feed(0, {kA.word, kB.word}, 0), Take({kB.word}, 0)}},
      {"a BIOS that keeps no limits has the standard buffer",
       0x3C,
       0x3C,
       0,
       0,
       0,
       {Add(kA, {}, 0), Add(kB, {}, 0), Feed(0, {kA.word, kB.word}, 0)}},
      {"a full buffer keeps the key until the program reads one",
       0x1E,
       0x3C,
       0x1E,
       0x3E,
       0,
       {Add(kA, std::vector<std::uint16_t>(15, 0), 0),
        Feed(0, std::vector<std::uint16_t>(15, 0), 0),
        Idle(false, std::vector<std::uint16_t>(15, 0), 0),
        Ack(false, std::vector<std::uint16_t>(15, 0), 0),
        Take(std::vector<std::uint16_t>(14, 0), 0), Feed(1, ZerosThen(14, kA.word), 0),
        Idle(true, ZerosThen(14, kA.word), 0)}},
      {"a key's shift flags wait for the buffer to settle, are held, then released",
       0x1E,
       0x1E,
       0x1E,
       0x3E,
       locks,
       {Add(kCtrlA, {}, locks), Feed(0, {}, locks), Feed(14, {}, locks),
        Feed(15, {kCtrlA.word}, locks | 0x0104), Take({}, locks | 0x0104),
        Feed(134, {}, locks | 0x0104), Feed(135, {}, locks)}},
      {"another key's flags wait until the keys before it are read",
       0x1E,
       0x1E,
       0x1E,
       0x3E,
       0,
       {Add(kA, {}, 0), Add(kAltX, {}, 0), Feed(0, {kA.word}, 0), Feed(30, {kA.word}, 0),
        Take({}, 0), Feed(31, {}, 0), Feed(45, {}, 0), Feed(46, {kAltX.word}, 0x0208),
        Idle(false, {kAltX.word}, 0x0208), Take({}, 0x0208), Idle(false, {}, 0x0208),
        Feed(61, {}, 0x0208), Idle(true, {}, 0)}},
      {"Ctrl-Break raises the break flag and puts a word of 0",
       0x1E,
       0x1E,
       0x1E,
       0x3E,
       0,
       {Add(kCtrlBreak, {}, 0), Feed(0, {}, 0), Feed(15, {0x0000}, 0x0104)},
       0x81},
      {"the marker's acknowledgement goes past the keys waiting",
       0x1E,
       0x1E,
       0x1E,
       0x3E,
       0,
       {Add(kCtrlA, {}, 0), Ack(true, {kMarkerAck}, 0), Feed(0, {kMarkerAck}, 0), Take({}, 0),
        Feed(1, {}, 0), Feed(16, {kCtrlA.word}, 0x0104)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMemory memory;
    memory.SetWord(kBiosBufferHead, c.head);
    memory.SetWord(kBiosBufferHead + 2, c.tail);
    memory.SetWord(kBiosBufferStart, c.start);
    memory.SetWord(kBiosBufferStart + 2, c.end);
    memory.SetWord(kBiosShiftFlags, c.shift_flags);
    // Not zero, so that the Ctrl-Break case, ending at 81h, shows the top bit being added and the
    // others kept.
    memory.bytes[kBiosBreakFlag] = 0x01;
    // New memory and a new feeder for each case, so no queued key, held flag or earlier time
    // carries over into the next one.
    KeyFeeder feeder(memory);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      switch (step.op) {
        case Step::Op::kAdd:
          feeder.Add(step.key);
          break;
        case Step::Op::kFeed:
          feeder.Feed(step.at);
          break;
        case Step::Op::kTake:
          memory.TakeKey();
          break;
        case Step::Op::kAck:
          EXPECT_EQ(feeder.PutMarkerAck(), step.result);
          break;
        case Step::Op::kIdle:
          // The call can change memory too: in the Alt-X case the flags are still 0208h after the
          // feed at 61 and 0 once this has returned true.
          EXPECT_EQ(feeder.Idle(), step.result);
          break;
      }
      // Checked after the call's own result, so a refused acknowledgement must also have left the
      // ring as it was.
      EXPECT_EQ(memory.Buffered(), step.buffered);
      EXPECT_EQ(memory.Word(kBiosShiftFlags), step.shift_flags);
    }
    EXPECT_EQ(memory.bytes[kBiosBreakFlag], c.break_flag == 0 ? 0x01 : c.break_flag);
  }
}

// Where the words land: the slot at the tail, then the tail moves on, wrapping to the start.
TEST(KeyFeeder, TheWordsLandAtTheTailAndTheTailWraps) {
  // The limits stay 0 here, so the standard buffer applies. Fixed addresses are read instead of
  // walking the ring: offset 3Ch is 43Ch, the next word wraps to 41Eh, and the tail ends at 20h.
  FakeMemory memory;
  memory.SetWord(kBiosBufferHead, 0x3C);
  memory.SetWord(kBiosBufferHead + 2, 0x3C);
  KeyFeeder feeder(memory);
  feeder.Add(kA);
  feeder.Add(kB);
  feeder.Feed(0);
  EXPECT_EQ(memory.Word(0x43C), kA.word);
  EXPECT_EQ(memory.Word(0x41E), kB.word);
  EXPECT_EQ(memory.Word(kBiosBufferHead + 2), 0x20);
}

TEST(KeyFeeder, MemoryOutOfReachTakesNothingAndKeepsTheKeys) {
  FakeMemory memory;
  memory.SetWord(kBiosBufferHead, 0x1E);
  memory.SetWord(kBiosBufferHead + 2, 0x1E);
  memory.refused = true;
  KeyFeeder feeder(memory);
  feeder.Add(kA);
  feeder.Feed(0);
  // With memory refused, the acknowledgement reports that it was not put, and the feeder is not
  // idle while A is still queued.
  EXPECT_FALSE(feeder.PutMarkerAck());
  EXPECT_FALSE(feeder.Idle());
  memory.refused = false;
  // A carries no shift flags, so the first feed that reaches memory puts it at once, with no
  // settling time.
  feeder.Feed(1);
  EXPECT_EQ(memory.Buffered(), std::vector<std::uint16_t>{kA.word});
}

}  // namespace
}  // namespace tova
