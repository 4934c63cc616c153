/*
 * Plays a scripted queue of input events against a virtual clock that moves only when a read, a
 * tune or the caller advances it. Scripting calls append to the queue and ReadEvent takes from its
 * front; each delivery and each tune is stored with a copy of the frame presented last. Delays
 * chain from one delivery to the next, so the order of the scripting calls is the order of the
 * input.
 */
#include "platform/console/headless_backend.h"

#include <cstdio>
#include <cstdlib>

namespace tova {

HeadlessBackend& HeadlessBackend::Add(const InputEvent& event,
                                      std::int64_t after_ms,
                                      bool type_ahead) {
  // With an empty queue there is no earlier delivery to wait for, so the delay counts from the
  // present virtual time.
  if (script_.empty()) {
    anchor_ms_ = now_ms_;
  }
  script_.push_back(Scripted{event, after_ms, type_ahead});
  idle_since_ms_ = -1;
  return *this;
}

HeadlessBackend& HeadlessBackend::Key(int code, std::int64_t after_ms) {
  InputEvent event;
  event.kind = InputEvent::Kind::kKey;
  event.key = code;
  return Add(event, after_ms, false);
}

HeadlessBackend& HeadlessBackend::Keys(std::string_view text) {
  for (char c : text) {
    Key(static_cast<unsigned char>(c));
  }
  return *this;
}

HeadlessBackend& HeadlessBackend::Mouse(int row, int col, int buttons, std::int64_t after_ms) {
  InputEvent event;
  event.kind = InputEvent::Kind::kMouse;
  event.row = row;
  event.col = col;
  event.buttons = buttons;
  return Add(event, after_ms, false);
}

HeadlessBackend& HeadlessBackend::Resize(std::int64_t after_ms) {
  InputEvent event;
  event.kind = InputEvent::Kind::kResize;
  return Add(event, after_ms, false);
}

HeadlessBackend& HeadlessBackend::TypeAhead(int code) {
  InputEvent event;
  event.kind = InputEvent::Kind::kKey;
  event.key = code;
  return Add(event, 0, true);
}

std::string HeadlessBackend::ScreenText(int row, int col, int length) const {
  std::string text;
  for (int i = 0; i < length; ++i) {
    text.push_back(static_cast<char>(CellChar(screen_.At(row, col + i))));
  }
  return text;
}

void HeadlessBackend::Present(const VideoMemory& video, const CursorState& cursor) {
  screen_ = video;
  cursor_ = cursor;
  ++present_count_;
}

void HeadlessBackend::Exhausted(const char* why) {
  std::fprintf(stderr, "headless: input script exhausted (%s)\n", why);
  std::abort();
}

InputEvent HeadlessBackend::ReadEvent(int timeout_ms) {
  if (script_.empty()) {
    if (timeout_ms < 0) {
      Exhausted("a read would wait forever");
    }
    if (idle_since_ms_ < 0) {
      idle_since_ms_ = now_ms_;
    }
    // A poll with timeout 0 still costs 1 ms; without that a polling loop would never reach the
    // idle limit.
    now_ms_ += timeout_ms > 0 ? timeout_ms : 1;
    if (now_ms_ - idle_since_ms_ > idle_poll_limit_ms_) {
      Exhausted("polled with nothing scripted past the idle limit");
    }
    return {};
  }
  const Scripted& head = script_.front();
  const std::int64_t due_ms = head.type_ahead ? now_ms_ : anchor_ms_ + head.after_ms;
  if (due_ms > now_ms_) {
    // An event due at 50 and reads of 20 ms from time 0: two reads return nothing, at 20 and 40,
    // and the third jumps to 50, not 60.
    if (timeout_ms >= 0 && due_ms > now_ms_ + timeout_ms) {
      now_ms_ += timeout_ms > 0 ? timeout_ms : 1;
      return {};
    }
    now_ms_ = due_ms;
  }
  const InputEvent event = head.event;
  script_.pop_front();
  // A late read pushes the rest of the script back, because the next delay counts from here and
  // not from the due time.
  anchor_ms_ = now_ms_;
  deliveries_.push_back(Delivery{event, Shown()});
  return event;
}

void HeadlessBackend::DropPendingInput() {
  bool dropped = false;
  // Stops at the first ordinary event, so type-ahead scripted behind one survives.
  while (!script_.empty() && script_.front().type_ahead) {
    script_.pop_front();
    dropped = true;
  }
  if (dropped) {
    anchor_ms_ = now_ms_;
  }
}

void HeadlessBackend::PlayTones(const std::vector<Tone>& tones) {
  // Recorded before the clock moves, so the snapshot carries the time the tune began.
  tunes_.push_back(Tune{tones, Shown()});
  for (const Tone& tone : tones) {
    tones_.push_back(tone);
    now_ms_ += tone.on_ms + tone.off_ms;
  }
}

}  // namespace tova
