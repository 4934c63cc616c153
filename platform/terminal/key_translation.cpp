/*
 * Turns a terminal's bytes into key codes, mouse reports and window sizes. Feed hands the bytes to
 * the tokenizer, and Next pulls tokens from it until Decode finds a meaning in one. Decode tries
 * the sequences of the terminal's description first and the token's kind after that. A key code of
 * 0 means no key in each of the translations, and Decode turns it into an empty result.
 */
#include "platform/terminal/key_translation.h"

#include <optional>
#include <utility>

#include "platform/console/console.h"
#include "platform/dos_view/cp437.h"

namespace tova {

// The switch has no default: a TermKey without a case of its own ends at the 0 below and is
// dropped as no key.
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
  // Control characters are answered before the CP437 lookup, which would treat such codes as
  // glyphs and give 0: a 13 from the terminal stays 13, the Enter key.
  if (c < 32) {
    return static_cast<int>(c);
  }
  const int code = UnicodeToCp437(c);
  // A glyph of the code page's control codes (the arrow of 27, the note of 13, the house of 127)
  // is a character typed or pasted, never the key with that code.
  return code < 32 || code == 127 ? 0 : code;
}

// Letters are looked up by their place in the alphabet, and both cases give the same code, since
// Alt goes with the key and not with the character.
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
    // '1' gives -120 and '9' gives -128; '0' follows at -129.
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
  // Checked first, since the low two bits of a wheel report would otherwise be read as a button.
  if (IsWheelReport(report)) {
    return buttons_down;
  }
  // Bits 0-1 of the report: left, middle, right, or none (X10's release).
  static constexpr int kButtonBits[4] = {1, 4, 2, 0};
  const int bit = kButtonBits[report.code & 3];
  // Motion does not add a button, even one it names that was not known to be down. Motion naming
  // none clears them all, which also repairs the state after a release that did not arrive.
  if ((report.code & kMouseMotion) != 0) {
    return bit == 0 ? 0 : buttons_down;
  }
  if (bit == 0) {
    return 0;
  }
  // With left and right down (3), a release of left gives 3 & ~1 = 2.
  return report.release ? buttons_down & ~bit : buttons_down | bit;
}

namespace {

// The key of a typed character.
int KeyOfCharacter(char32_t c) {
  // Alt is tried first: U+00E9 less 0x80 is 'i', so the key is -23. Where Alt has no code the
  // character itself counts: U+00A3 less 0x80 is '#', so it goes on to CharKeyCode.
  if (c >= 0xA0 && c <= 0xFF) {
    // Alt with a key, sent as the key's character with the high bit set.
    if (const int alt = AltKeyCode(c - 0x80); alt != 0) {
      return alt;
    }
  }
  return CharKeyCode(c);
}

}  // namespace

// The tokenizer is given the member keys_, which is declared before it and so already filled; the
// parameter has been moved from by then.
KeyDecoder::KeyDecoder(std::vector<KeySequence> keys, bool utf8)
    : keys_(std::move(keys)), tokenizer_(keys_, utf8) {}

void KeyDecoder::Feed(std::string_view bytes, std::int64_t now_ms) {
  tokenizer_.Feed(bytes, now_ms);
}

void KeyDecoder::Clear() {
  tokenizer_.Clear();
  // An Esc kept here has already left the tokenizer, so clearing the tokenizer alone would let it
  // through.
  ready_.clear();
}

KeyDecoder::Result KeyDecoder::Decode(const InputToken& token) {
  auto as_key = [](int code) {
    return code == 0 ? Result{} : Result{Result::Kind::kKey, code, {}};
  };
  using Kind = InputToken::Kind;
  // This comes before the switch so that a sequence the description names wins over the general
  // reading of its kind, such as a keypad key's character.
  if (token.bytes.size() > 1 && token.bytes[0] == '\x1b' && token.kind != Kind::kEscEsc &&
      token.kind != Kind::kDropped) {
    for (const KeySequence& k : keys_) {
      if (k.bytes == token.bytes) {
        return as_key(KeyCode(k.key));
      }
    }
  }
  switch (token.kind) {
    case Kind::kCharacter:
      return as_key(KeyOfCharacter(token.character));
    case Kind::kEsc:
      return as_key(key::kEsc);
    case Kind::kEscEsc:
      // Next empties ready_ before it asks the tokenizer again, so the second Esc directly follows
      // the first.
      ready_.push_back(as_key(key::kEsc));
      return as_key(key::kEsc);
    case Kind::kAltCharacter:
      return as_key(AltKeyCode(token.character));
    case Kind::kSs3:
      // The keypad in application mode, where the description names no key for it: what it
      // types.
      if (token.parameters.empty() && token.intermediates.empty()) {
        return as_key(CharKeyCode(static_cast<unsigned char>(KeypadCharacter(token.final_byte))));
      }
      return {};
    case Kind::kMouse: {
      Result r;
      r.kind = Result::Kind::kMouse;
      r.mouse = token.mouse;
      return r;
    }
    case Kind::kWindowSize: {
      Result r;
      r.kind = Result::Kind::kWindowSize;
      r.rows = token.rows;
      r.cols = token.cols;
      return r;
    }
    default:
      return {};
  }
}

KeyDecoder::Result KeyDecoder::Next(std::int64_t now_ms) {
  if (!ready_.empty()) {
    const Result r = ready_.front();
    ready_.pop_front();
    return r;
  }
  // A token without a meaning is passed over here, so an empty result says that no token is due
  // yet, not that one was dropped.
  while (const std::optional<InputToken> token = tokenizer_.Next(now_ms)) {
    const Result r = Decode(*token);
    if (r.kind != Result::Kind::kNothing) {
      return r;
    }
  }
  return {};
}

int KeyDecoder::MsUntilDue(std::int64_t now_ms) const {
  // A kept Esc is due at once; asking the tokenizer instead could make the caller sleep with a key
  // ready.
  return ready_.empty() ? tokenizer_.MsUntilDue(now_ms) : 0;
}

}  // namespace tova
