/*
 * Drives the headless backend, mostly through a Console, with scripted keys and a virtual clock
 * instead of real input and time. Keys are queued first, then polls, waits, timed reads and tunes
 * move the clock forward and deliver what has fallen due. The backend also records presented
 * frames, deliveries and tunes, which the tests inspect afterwards. A script that runs dry aborts
 * the process, so those cases are death tests.
 */
#include "platform/console/headless_backend.h"

#include <gtest/gtest.h>

#include "platform/console/console.h"

namespace tova {
namespace {

TEST(HeadlessBackend, DelayedEventsArriveOnTheVirtualClock) {
  HeadlessBackend backend;
  // Delays add up in script order: "a" is due at 500 and "b" 100 ms after it, at 600, although its
  // own delay is shorter.
  backend.Key('a', 500).Key('b', 100);
  Console console(backend);

  int empty_polls = 0;
  while (console.PollKey().empty()) {
    ++empty_polls;
  }
  EXPECT_EQ(empty_polls, 500);  // each empty poll is 1 ms
  EXPECT_EQ(backend.NowMs(), 500);

  EXPECT_EQ(console.WaitForKey(), 'b');  // a wait jumps to the event
  EXPECT_EQ(backend.NowMs(), 600);
}

TEST(HeadlessBackend, ReadsWithATimeoutAdvanceTheClockByIt) {
  HeadlessBackend backend;
  EXPECT_EQ(backend.ReadEvent(30).kind, InputEvent::Kind::kNone);
  EXPECT_EQ(backend.NowMs(), 30);
  // Queued at 30 with a delay of 50, the key is due at 80. The read of 20 ms stops at 50 with
  // nothing; the read of 40 could last until 90 but returns at 80.
  backend.Key('x', 50);
  EXPECT_EQ(backend.ReadEvent(20).kind, InputEvent::Kind::kNone);
  EXPECT_EQ(backend.NowMs(), 50);
  const InputEvent event = backend.ReadEvent(40);
  EXPECT_EQ(event.kind, InputEvent::Kind::kKey);
  EXPECT_EQ(event.key, 'x');
  EXPECT_EQ(backend.NowMs(), 80);
}

TEST(HeadlessBackend, DropDiscardsOnlyTypeAheadAtTheFront) {
  HeadlessBackend backend;
  backend.TypeAhead('1').TypeAhead('2').Key('3').TypeAhead('4');
  // The drop stops at the first ordinary key, so "1" and "2" go while "4" survives behind "3".
  backend.DropPendingInput();
  EXPECT_EQ(backend.PendingEvents(), 2u);
  EXPECT_EQ(backend.ReadEvent(0).key, '3');
  EXPECT_EQ(backend.ReadEvent(0).key, '4');  // read without a drop, it is an ordinary key
}

TEST(HeadlessBackend, KeepsTheLastFrameAndCountsPresents) {
  HeadlessBackend backend;
  Console console(backend);
  console.WriteTextAt("one", 2, 3, 0x1F);
  console.SetCursor(2, 4, 0);
  console.Refresh();
  console.WriteTextAt("two", 2, 3, 0x1F);  // not presented yet
  EXPECT_EQ(backend.PresentCount(), 1);
  EXPECT_EQ(backend.ScreenText(2, 3, 3), "one");
  EXPECT_EQ(CellAttr(backend.Screen().At(2, 3)), 0x1F);
  EXPECT_EQ(backend.PresentedCursor().col, 4);
  EXPECT_FALSE(backend.PresentedCursor().visible);
}

TEST(HeadlessBackend, RemembersWhatWasShownAtEachReadAndTune) {
  HeadlessBackend backend;
  Console console(backend);
  backend.Key(key::kEsc, 40).Key(key::kEnter);
  console.WriteTextAt("box", 9, 22, 0x4F);
  // Two sixteenth notes at tempo 120 take 128 ms each, which puts the clock at 256. No Refresh
  // came before, yet the tune's record holds the box, so playing presents pending text.
  console.PlayTune("L16O3EC");
  EXPECT_EQ(console.WaitForKey(), key::kEsc);
  console.ClearScreen();
  EXPECT_EQ(console.WaitForKey(), key::kEnter);

  ASSERT_EQ(backend.Tunes().size(), 1u);
  EXPECT_EQ(CellChar(backend.Tunes()[0].shown.screen.At(9, 22)), 'b');
  EXPECT_EQ(backend.Tunes()[0].tones.size(), 2u);
  ASSERT_EQ(backend.Deliveries().size(), 2u);
  EXPECT_EQ(backend.Deliveries()[0].event.key, key::kEsc);
  EXPECT_EQ(CellAttr(backend.Deliveries()[0].shown.screen.At(9, 22)), 0x4F);
  EXPECT_EQ(backend.Deliveries()[0].shown.at_ms, 256);  // due at 40, during the tune
  EXPECT_EQ(CellChar(backend.Deliveries()[1].shown.screen.At(9, 22)), ' ');
}

TEST(HeadlessBackend, PlayingAdvancesTheClockByTheTunesLength) {
  HeadlessBackend backend;
  // Silence counts too: 100 + 20 for the tone and 30 for the rest at frequency 0 make 150.
  backend.PlayTones({{440, 100, 20}, {0, 30, 0}});
  EXPECT_EQ(backend.NowMs(), 150);
  EXPECT_EQ(backend.Tones().size(), 2u);
  EXPECT_EQ(backend.TuneCount(), 1);
}

TEST(HeadlessBackendDeathTest, AWaitWithNothingScriptedAborts) {
  HeadlessBackend backend;
  Console console(backend);
  backend.Key('a');
  console.WaitForKey();
  EXPECT_DEATH(console.WaitForKey(), "headless: input script exhausted");
}

TEST(HeadlessBackendDeathTest, EndlessPollingWithNothingScriptedAborts) {
  HeadlessBackend backend;
  backend.SetIdlePollLimitMs(1000);
  Console console(backend);
  // These polls use up the whole allowance of 1000 ms at 1 ms each, and still return an empty key.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(console.PollKey(), "");
  }
  EXPECT_DEATH(
      for (;;) { console.PollKey(); }, "headless: input script exhausted");
}

}  // namespace
}  // namespace tova
