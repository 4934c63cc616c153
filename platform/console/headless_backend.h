// A console backend without a terminal, for tests: input comes from a script, time is virtual,
// and what the console presents and plays is kept for inspection.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

namespace tova {

// Colour and a mouse unless told otherwise.
class HeadlessBackend : public ConsoleBackend {
 public:
  // What the screen showed when a scripted event was read, or when a tune began.
  struct Snapshot {
    VideoMemory screen;
    CursorState cursor;
    std::int64_t at_ms = 0;
  };
  struct Delivery {
    InputEvent event;
    Snapshot shown;
  };
  struct Tune {
    std::vector<Tone> tones;
    Snapshot shown;
  };

  // Script. Each event is delivered by one read, `after_ms` of virtual time after the event
  // before it was delivered (or after it was scripted, when nothing was waiting).
  HeadlessBackend& Key(int code, std::int64_t after_ms = 0);
  // Ordinary keys, one per character.
  HeadlessBackend& Keys(std::string_view text);
  // The pointer at (row, col) with `buttons` down (bit 0 left, bit 1 right).
  HeadlessBackend& Mouse(int row, int col, int buttons, std::int64_t after_ms = 0);
  HeadlessBackend& Resize(std::int64_t after_ms = 0);
  // A key typed before the program asked: DropPendingInput discards it, a plain read delivers it.
  HeadlessBackend& TypeAhead(int code);

  std::size_t PendingEvents() const { return script_.size(); }
  // Polls that find nothing scripted advance the clock 1 ms each; once this much virtual time has
  // gone by with the script exhausted, the program is taken to be stuck and the test aborts.
  void SetIdlePollLimitMs(std::int64_t limit_ms) { idle_poll_limit_ms_ = limit_ms; }

  // What was presented last, and how often.
  const VideoMemory& Screen() const { return screen_; }
  const CursorState& PresentedCursor() const { return cursor_; }
  int PresentCount() const { return present_count_; }
  // Characters of row `row` from column `col`, `length` of them (CP437 bytes).
  std::string ScreenText(int row, int col, int length) const;

  // Every scripted event read so far, in order, with the frame presented at that moment.
  const std::vector<Delivery>& Deliveries() const { return deliveries_; }

  // Every tone played, in order; and each tune with the frame presented as it began.
  const std::vector<Tone>& Tones() const { return tones_; }
  const std::vector<Tune>& Tunes() const { return tunes_; }
  int TuneCount() const { return static_cast<int>(tunes_.size()); }

  void SetHasColour(bool has_colour) { has_colour_ = has_colour; }
  void SetHasMouse(bool has_mouse) { has_mouse_ = has_mouse; }
  bool Monochrome() const { return monochrome_; }
  void AdvanceClock(std::int64_t ms) { now_ms_ += ms; }

  // ConsoleBackend.
  void Present(const VideoMemory& video, const CursorState& cursor) override;
  InputEvent ReadEvent(int timeout_ms) override;
  void DropPendingInput() override;
  std::int64_t NowMs() override { return now_ms_; }
  void PlayTones(const std::vector<Tone>& tones) override;
  bool HasColour() const override { return has_colour_; }
  bool HasMouse() const override { return has_mouse_; }
  void SetMonochrome(bool monochrome) override { monochrome_ = monochrome; }

 private:
  struct Scripted {
    InputEvent event;
    std::int64_t after_ms = 0;
    bool type_ahead = false;
  };

  HeadlessBackend& Add(const InputEvent& event, std::int64_t after_ms, bool type_ahead);
  [[noreturn]] static void Exhausted(const char* why);
  Snapshot Shown() const { return Snapshot{screen_, cursor_, now_ms_}; }

  std::deque<Scripted> script_;
  // The head of the script is due at anchor_ms_ + its after_ms.
  std::int64_t anchor_ms_ = 0;
  std::int64_t now_ms_ = 0;
  std::int64_t idle_since_ms_ = -1;
  std::int64_t idle_poll_limit_ms_ = 10 * 60 * 1000;

  VideoMemory screen_{};
  CursorState cursor_{};
  int present_count_ = 0;
  std::vector<Delivery> deliveries_;
  std::vector<Tone> tones_;
  std::vector<Tune> tunes_;
  bool has_colour_ = true;
  bool has_mouse_ = true;
  bool monochrome_ = false;
};

}  // namespace tova
