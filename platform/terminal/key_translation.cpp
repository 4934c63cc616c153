#include "platform/terminal/key_translation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "platform/console/console.h"
#include "platform/dos_view/cp437.h"

namespace tova {

int KeyCode(TermKey key) {
  switch (key) {
    case TermKey::kNone:
      return 0;
    case TermKey::kF1:
      return key::kF1;
    case TermKey::kF2:
      return key::kF2;
    case TermKey::kF3:
      return key::kF3;
    case TermKey::kF4:
      return key::kF4;
    case TermKey::kF5:
      return key::kF5;
    case TermKey::kF6:
      return key::kF6;
    case TermKey::kF7:
      return key::kF7;
    case TermKey::kF8:
      return key::kF8;
    case TermKey::kF9:
      return key::kF9;
    case TermKey::kF10:
      return key::kF10;
    case TermKey::kF11:
      return -133;
    case TermKey::kF12:
      return -134;
    case TermKey::kUp:
      return key::kUp;
    case TermKey::kDown:
      return key::kDown;
    case TermKey::kLeft:
      return key::kLeft;
    case TermKey::kRight:
      return key::kRight;
    case TermKey::kHome:
      return key::kHome;
    case TermKey::kEnd:
      return key::kEnd;
    case TermKey::kPgUp:
      return key::kPgUp;
    case TermKey::kPgDn:
      return key::kPgDn;
    case TermKey::kIns:
      return key::kIns;
    case TermKey::kDel:
      return key::kDel;
    case TermKey::kCentre:
      return -76;
    case TermKey::kBackTab:
      return key::kShiftTab;
    case TermKey::kBackspace:
      return key::kBackspace;
    case TermKey::kEnter:
      return key::kEnter;
    case TermKey::kCtrlLeft:
      return key::kCtrlLeft;
    case TermKey::kCtrlRight:
      return key::kCtrlRight;
    case TermKey::kCtrlUp:
      return -141;
    case TermKey::kCtrlDown:
      return -145;
    case TermKey::kCtrlHome:
      return -119;
    case TermKey::kCtrlEnd:
      return key::kCtrlEnd;
    case TermKey::kCtrlPgUp:
      return -132;
    case TermKey::kCtrlPgDn:
      return -118;
  }
  return 0;
}

int CharKeyCode(char32_t c) {
  if (c == 127) {
    return key::kBackspace;
  }
  if (c < 32) {
    return static_cast<int>(c);
  }
  const int code = UnicodeToCp437(c);
  // A glyph of the code page's control codes (the arrow of 27, the note of 13, the house of 127)
  // is a character typed or pasted, never the key with that code.
  return code < 32 || code == 127 ? 0 : code;
}

int AltKeyCode(char32_t c) {
  // Scan codes of the letter keys, by row of the keyboard.
  static constexpr int kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (c >= 'a' && c <= 'z') {
    return -kLetterScan[c - 'a'];
  }
  if (c >= 'A' && c <= 'Z') {
    return -kLetterScan[c - 'A'];
  }
  if (c >= '1' && c <= '9') {
    return -(120 + static_cast<int>(c - '1'));
  }
  switch (c) {
    case '0':
      return -129;
    case '-':
      return -130;
    case '=':
      return -131;
    default:
      return 0;
  }
}

namespace {
constexpr int kMouseMotion = 32;
constexpr int kMouseWheel = 64;
}  // namespace

bool IsWheelReport(const KeyDecoder::MouseReport& report) {
  return (report.code & kMouseWheel) != 0;
}

int MouseButtonsAfter(int buttons_down, const KeyDecoder::MouseReport& report) {
  if (IsWheelReport(report)) {
    return buttons_down;
  }
  // Bits 0-1 of the report: left, middle, right, or none (X10's release).
  static constexpr int kButtonBits[4] = {1, 4, 2, 0};
  const int bit = kButtonBits[report.code & 3];
  if ((report.code & kMouseMotion) != 0) {
    return bit == 0 ? 0 : buttons_down;
  }
  if (bit == 0) {
    return 0;
  }
  return report.release ? buttons_down & ~bit : buttons_down | bit;
}

namespace {

constexpr char kEscByte = '\x1b';
// An escape sequence longer than this is not one a terminal sends: it is dropped as it stands.
constexpr std::size_t kLongestSequence = 64;

bool IsFinalByte(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}
bool IsParameterByte(unsigned char b) {
  return b >= 0x20 && b <= 0x3F;
}

// The key of a typed character.
int KeyOfCharacter(char32_t c) {
  if (c >= 0xA0 && c <= 0xFF) {
    // Alt with a key, sent as the key's character with the high bit set.
    if (const int alt = AltKeyCode(c - 0x80); alt != 0) {
      return alt;
    }
  }
  return CharKeyCode(c);
}

// Three numbers parted by ';', each of a few digits.
std::optional<std::array<int, 3>> ThreeNumbers(std::string_view text) {
  std::array<int, 3> values{};
  std::size_t field = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      values[field] = std::min(values[field] * 10 + (c - '0'), 100000);
    } else if (c == ';' && field < 2) {
      ++field;
    } else {
      return std::nullopt;
    }
  }
  if (field != 2) {
    return std::nullopt;
  }
  return values;
}

// The character at the front of `bytes`: its length (0 while incomplete) and value (-1 when
// malformed, with length 1 so that the byte is dropped).
std::pair<std::size_t, long> FirstChar(std::string_view bytes, bool utf8) {
  const std::size_t at = 0;
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (!utf8 || lead < 0x80) {
    return {1, lead};
  }
  std::size_t length = 0;
  long value = 0;
  long least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    least = 0x10000;
  } else {
    return {1, -1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) {
      return {0, 0};
    }
    const auto next = static_cast<unsigned char>(bytes[at + i]);
    if ((next & 0xC0) != 0x80) {
      return {1, -1};
    }
    value = (value << 6) | (next & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {1, -1};
  }
  return {length, value};
}

}  // namespace

KeyDecoder::KeyDecoder(std::vector<KeySequence> keys, bool utf8)
    : keys_(std::move(keys)), utf8_(utf8) {}

void KeyDecoder::Feed(std::string_view bytes, std::int64_t now_ms) {
  if (bytes.empty()) {
    return;
  }
  if (held_.empty()) {
    held_since_ms_ = now_ms;
  } else {
    arrivals_.emplace_back(held_.size(), now_ms);
  }
  held_.append(bytes);
}

void KeyDecoder::Clear() {
  held_.clear();
  arrivals_.clear();
}

void KeyDecoder::Drop(std::size_t n) {
  held_.erase(0, n);
  while (!arrivals_.empty() && arrivals_.front().first <= n) {
    held_since_ms_ = arrivals_.front().second;
    arrivals_.pop_front();
  }
  for (auto& arrival : arrivals_) {
    arrival.first -= n;
  }
  if (held_.empty()) {
    arrivals_.clear();
  }
}

bool KeyDecoder::Due(std::int64_t now_ms) const {
  return now_ms - held_since_ms_ >= kEscDelayMs;
}

std::size_t KeyDecoder::SequenceLength() const {
  if (held_[0] != kEscByte) {
    return FirstChar(held_, utf8_).first;
  }
  if (held_.size() < 2) {
    return 0;
  }
  const char introducer = held_[1];
  if (introducer == kEscByte) {
    // Esc pressed twice: the first is Esc alone.
    return 1;
  }
  if (introducer == 'O') {
    return held_.size() >= 3 ? 3 : 0;
  }
  if (introducer != '[') {
    const std::size_t n = FirstChar(std::string_view(held_).substr(1), utf8_).first;
    return n == 0 ? 0 : 1 + n;
  }
  if (held_.size() >= 3 && held_[2] == 'M') {
    // X10 mouse report: three bytes follow.
    return held_.size() >= 6 ? 6 : 0;
  }
  if (held_.size() >= 3 && held_[2] == '[') {
    // The Linux console's F1-F5: one letter follows.
    return held_.size() >= 4 ? 4 : 0;
  }
  for (std::size_t i = 2; i < held_.size(); ++i) {
    const auto b = static_cast<unsigned char>(held_[i]);
    if (IsFinalByte(b)) {
      return i + 1;
    }
    if (!IsParameterByte(b) || i >= kLongestSequence) {
      // Not a control sequence: what came before this byte is dropped.
      return i;
    }
  }
  // Unfinished, unless it is a key that ends without a final byte (rxvt's "\E[7$").
  for (const KeySequence& k : keys_) {
    if (held_.compare(0, k.bytes.size(), k.bytes) == 0 && k.bytes.size() > 2) {
      return k.bytes.size();
    }
  }
  return 0;
}

KeyDecoder::Result KeyDecoder::Decode(std::string_view sequence) const {
  auto as_key = [](int code) {
    return code == 0 ? Result{} : Result{Result::Kind::kKey, code, {}};
  };
  if (sequence[0] != kEscByte || sequence.size() == 1) {
    if (sequence[0] == kEscByte) {
      return as_key(key::kEsc);
    }
    const std::pair<std::size_t, long> c = FirstChar(sequence, utf8_);
    if (c.first != sequence.size() || c.second < 0) {
      return {};
    }
    return as_key(KeyOfCharacter(static_cast<char32_t>(c.second)));
  }
  for (const KeySequence& k : keys_) {
    if (k.bytes == sequence) {
      return as_key(KeyCode(k.key));
    }
  }
  if (sequence.size() == 6 && sequence.substr(0, 3) == "\x1b[M") {
    int values[3] = {};
    for (int i = 0; i < 3; ++i) {
      const auto b = static_cast<unsigned char>(sequence[3 + static_cast<std::size_t>(i)]);
      if (b < 32) {
        return {};
      }
      values[i] = b - 32;
    }
    Result r;
    r.kind = Result::Kind::kMouse;
    r.mouse = {values[0], values[1], values[2], false};
    return r;
  }
  if (sequence.size() > 3 && sequence.substr(0, 3) == "\x1b[<" &&
      (sequence.back() == 'M' || sequence.back() == 'm')) {
    if (const auto values = ThreeNumbers(sequence.substr(3, sequence.size() - 4))) {
      Result r;
      r.kind = Result::Kind::kMouse;
      r.mouse = {(*values)[0], (*values)[1], (*values)[2], sequence.back() == 'm'};
      return r;
    }
    return {};
  }
  if (sequence.size() > 4 && sequence.substr(0, 4) == "\x1b[8;" && sequence.back() == 't') {
    // The answer to a question for the window's size: ESC [ 8 ; rows ; columns t.
    if (const auto values = ThreeNumbers(sequence.substr(2, sequence.size() - 3))) {
      Result r;
      r.kind = Result::Kind::kWindowSize;
      r.rows = (*values)[1];
      r.cols = (*values)[2];
      return r;
    }
    return {};
  }
  if (sequence[1] == '[' || sequence[1] == 'O') {
    return {};
  }
  // Esc and a character at once: Alt with it.
  const std::pair<std::size_t, long> c = FirstChar(sequence.substr(1), utf8_);
  if (c.first != sequence.size() - 1 || c.second < 0) {
    return {};
  }
  return as_key(AltKeyCode(static_cast<char32_t>(c.second)));
}

KeyDecoder::Result KeyDecoder::Next(std::int64_t now_ms) {
  while (!held_.empty()) {
    std::size_t length = SequenceLength();
    if (length == 0) {
      if (!Due(now_ms)) {
        return {};
      }
      // Nothing more came in time: what is held counts as it stands.
      length = held_.size();
    }
    const std::string sequence = held_.substr(0, length);
    Drop(length);
    const Result r = Decode(sequence);
    if (r.kind != Result::Kind::kNothing) {
      return r;
    }
  }
  return {};
}

int KeyDecoder::MsUntilDue(std::int64_t now_ms) const {
  if (held_.empty()) {
    return -1;
  }
  if (SequenceLength() > 0) {
    return 0;
  }
  return static_cast<int>(std::max<std::int64_t>(0, held_since_ms_ + kEscDelayMs - now_ms));
}

}  // namespace tova
