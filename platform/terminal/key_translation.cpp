#include "platform/terminal/key_translation.h"

#include <algorithm>
#include <cctype>

#include "platform/console.h"
#include "platform/cp437.h"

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
  const int code = UnicodeToCp437(c);
  return code < 0 ? 0 : code;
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

std::optional<TermInput> KeyDecoder::Next(const Reader& read, int timeout_ms) {
  if (!pending_.empty()) {
    TermInput unit = pending_.front();
    pending_.pop_front();
    return unit;
  }
  return read(timeout_ms);
}

void KeyDecoder::SkipSequence(const Reader& read, char32_t introducer) {
  // SS3 is followed by one character; CSI by parameters and a final byte.
  for (;;) {
    std::optional<TermInput> unit = read(0);
    if (!unit) {
      return;
    }
    if (unit->kind != TermInput::Kind::kChar) {
      pending_.push_back(*unit);
      return;
    }
    if (introducer == 'O' || (unit->ch >= 0x40 && unit->ch <= 0x7E)) {
      return;
    }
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

KeyDecoder::Result KeyDecoder::ReadX10Mouse(const Reader& read) {
  int values[3] = {};
  for (int& value : values) {
    std::optional<TermInput> unit = read(0);
    if (!unit || unit->kind != TermInput::Kind::kChar || unit->ch < 32) {
      if (unit) {
        pending_.push_back(*unit);
      }
      return {};
    }
    value = static_cast<int>(unit->ch) - 32;
  }
  Result r;
  r.kind = Result::Kind::kMouse;
  r.mouse = {values[0], values[1], values[2], false};
  return r;
}

KeyDecoder::Result KeyDecoder::ReadSgrMouse(const Reader& read) {
  // At most three numbers of a few digits each; anything longer is not a report.
  constexpr int kLongest = 24;
  int values[3] = {};
  int field = 0;
  for (int length = 0; length < kLongest; ++length) {
    std::optional<TermInput> unit = read(0);
    if (!unit || unit->kind != TermInput::Kind::kChar) {
      if (unit) {
        pending_.push_back(*unit);
      }
      return {};
    }
    const char32_t c = unit->ch;
    if (c >= '0' && c <= '9') {
      values[field] = std::min(values[field] * 10 + static_cast<int>(c - '0'), 100000);
    } else if (c == ';' && field < 2) {
      ++field;
    } else if ((c == 'M' || c == 'm') && field == 2) {
      Result r;
      r.kind = Result::Kind::kMouse;
      r.mouse = {values[0], values[1], values[2], c == 'm'};
      return r;
    } else {
      if (c < 0x40 || c > 0x7E) {
        SkipSequence(read, '[');
      }
      return {};
    }
  }
  SkipSequence(read, '[');
  return {};
}

KeyDecoder::Result KeyDecoder::ReadControlSequence(const Reader& read) {
  std::optional<TermInput> unit = read(0);
  if (!unit) {
    return {};
  }
  if (unit->kind != TermInput::Kind::kChar) {
    pending_.push_back(*unit);
    return {};
  }
  if (unit->ch == 'M') {
    return ReadX10Mouse(read);
  }
  if (unit->ch == '<') {
    return ReadSgrMouse(read);
  }
  if (unit->ch < 0x40 || unit->ch > 0x7E) {
    SkipSequence(read, '[');
  }
  return {};
}

KeyDecoder::Result KeyDecoder::Read(const Reader& read, int timeout_ms) {
  std::optional<TermInput> unit = Next(read, timeout_ms);
  if (!unit) {
    return {};
  }
  switch (unit->kind) {
    case TermInput::Kind::kOther:
      return {Result::Kind::kOther, 0, unit->other};
    case TermInput::Kind::kKey: {
      const int code = KeyCode(unit->key);
      return code == 0 ? Result{} : Result{Result::Kind::kKey, code, 0};
    }
    case TermInput::Kind::kChar:
      break;
  }
  if (unit->ch != key::kEsc) {
    const int code = CharKeyCode(unit->ch);
    return code == 0 ? Result{} : Result{Result::Kind::kKey, code, 0};
  }
  std::optional<TermInput> next = Next(read, 0);
  if (!next) {
    return {Result::Kind::kKey, key::kEsc, 0};
  }
  if (next->kind != TermInput::Kind::kChar) {
    // Esc, then a key of its own (or a mouse report): both count.
    pending_.push_front(*next);
    return {Result::Kind::kKey, key::kEsc, 0};
  }
  if (next->ch == '[') {
    return ReadControlSequence(read);
  }
  if (next->ch == 'O') {
    SkipSequence(read, next->ch);
    return {};
  }
  if (next->ch == key::kEsc) {
    // Esc pressed twice in a row.
    pending_.push_front(*next);
    return {Result::Kind::kKey, key::kEsc, 0};
  }
  const int code = AltKeyCode(next->ch);
  return code == 0 ? Result{} : Result{Result::Kind::kKey, code, 0};
}

}  // namespace tova
