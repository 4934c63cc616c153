#include "dos/dos_keyboard.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/dos_view/cp437.h"

namespace tova {
namespace {

constexpr char kStopByte = 0x1D;   // Ctrl-]
constexpr char kBreakByte = 0x1C;  // Ctrl-backslash

// The US layout: the scan code of each printable ASCII character, and whether it takes Shift.
struct AsciiKey {
  // 0 marks a character that is on no key of the layout.
  std::uint8_t scan = 0;
  bool shifted = false;
};

AsciiKey AsciiKeyOf(char c) {
  // A row's scan codes are consecutive, so the column is added to the row's first code: 'e' is at
  // column 2 of the row starting at 0x10 and gets 0x12, and 'E' gets the same with Shift. Both
  // tables must therefore keep the same column order.
  static constexpr std::string_view kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                               "\\zxcvbnm,./"};
  static constexpr std::string_view kShiftedRows[] = {"!@#$%^&*()_+", "QWERTYUIOP{}",
                                                      "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  static constexpr std::uint8_t kFirstScan[] = {0x02, 0x10, 0x1E, 0x2B};
  if (c == ' ') {
    return {0x39, false};
  }
  for (int row = 0; row < 4; ++row) {
    if (const std::size_t at = kRows[row].find(c); at != std::string_view::npos) {
      return {static_cast<std::uint8_t>(kFirstScan[row] + at), false};
    }
    if (const std::size_t at = kShiftedRows[row].find(c); at != std::string_view::npos) {
      return {static_cast<std::uint8_t>(kFirstScan[row] + at), true};
    }
  }
  return {};
}

DosKey Key(std::uint8_t scan, std::uint8_t character, std::uint8_t shift = 0, bool grey = false) {
  DosKey key;
  // Enter, with scan code 0x1C and character 0x0D, becomes 0x1C0D.
  key.word = static_cast<std::uint16_t>(scan << 8 | character);
  key.shift = shift;
  key.extended = grey;
  return key;
}

// A key named by a terminal sequence, with its scan codes alone and with Shift, Ctrl and Alt.
struct NamedKey {
  std::uint8_t plain, shift, ctrl, alt;
  bool grey;  // the grey keys: E0 as the character, alone and with Shift or Ctrl
};

constexpr NamedKey kUp{0x48, 0x48, 0x8D, 0x98, true};
constexpr NamedKey kDown{0x50, 0x50, 0x91, 0xA0, true};
constexpr NamedKey kLeft{0x4B, 0x4B, 0x73, 0x9B, true};
constexpr NamedKey kRight{0x4D, 0x4D, 0x74, 0x9D, true};
constexpr NamedKey kHome{0x47, 0x47, 0x77, 0x97, true};
constexpr NamedKey kEnd{0x4F, 0x4F, 0x75, 0x9F, true};
constexpr NamedKey kPgUp{0x49, 0x49, 0x84, 0x99, true};
constexpr NamedKey kPgDn{0x51, 0x51, 0x76, 0xA1, true};
constexpr NamedKey kIns{0x52, 0x52, 0x92, 0xA2, true};
constexpr NamedKey kDel{0x53, 0x53, 0x93, 0xA3, true};

NamedKey FunctionKey(int n) {  // 1..12
  // F1 to F10 are consecutive in each of the four code groups, so F5 is 0x3F alone, 0x58 with
  // Shift, 0x62 with Ctrl and 0x6C with Alt. F11 and F12 lie outside those runs.
  if (n <= 10) {
    const auto i = static_cast<std::uint8_t>(n - 1);
    return {static_cast<std::uint8_t>(0x3B + i), static_cast<std::uint8_t>(0x54 + i),
            static_cast<std::uint8_t>(0x5E + i), static_cast<std::uint8_t>(0x68 + i), false};
  }
  return n == 11 ? NamedKey{0x85, 0x87, 0x89, 0x8B, false}
                 : NamedKey{0x86, 0x88, 0x8A, 0x8C, false};
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
std::uint8_t ShiftOfModifier(int modifier) {
  // A modifier of 6 leaves the bits 5, which is Shift and Ctrl; 0 and 1 both mean no modifier.
  const int bits = modifier > 1 ? modifier - 1 : 0;
  std::uint8_t shift = 0;
  if ((bits & 1) != 0) {
    shift |= kDosLeftShift;
  }
  if ((bits & 2) != 0) {
    shift |= kDosAlt;
  }
  if ((bits & 4) != 0) {
    shift |= kDosCtrl;
  }
  return shift;
}

DosKey Named(const NamedKey& named, std::uint8_t shift) {
  // Alt wins over Ctrl and Ctrl over Shift in choosing the scan code, while the key still records
  // the whole shift state. Ctrl+Shift+Up thus gives 0x8DE0 with both bits set.
  if ((shift & kDosAlt) != 0) {
    return Key(named.alt, 0, shift, named.grey);
  }
  const std::uint8_t character = named.grey ? 0xE0 : 0;
  if ((shift & kDosCtrl) != 0) {
    return Key(named.ctrl, character, shift, named.grey);
  }
  if ((shift & (kDosLeftShift | kDosRightShift)) != 0) {
    return Key(named.shift, character, shift, named.grey);
  }
  return Key(named.plain, character, shift, named.grey);
}

// The key of Alt with a character typed after Esc; a word of 0 when there is none.
DosKey AltKeyOf(char c) {
  if (c >= '1' && c <= '9') {
    return Key(static_cast<std::uint8_t>(0x78 + (c - '1')), 0, kDosAlt);
  }
  switch (c) {
    case '0':
      return Key(0x81, 0, kDosAlt);
    case '-':
      return Key(0x82, 0, kDosAlt);
    case '=':
      return Key(0x83, 0, kDosAlt);
    case 0x7F:
    case 0x08:
      return Key(0x0E, 0, kDosAlt);
    case '\r':
      return Key(0x1C, 0, kDosAlt);
    case '\t':
      return Key(0xA5, 0, kDosAlt);
    default:
      break;
  }
  // The character byte is 0 with Alt, so 'a' and 'A' both give 0x1E00 and differ only in the Shift
  // bit.
  const AsciiKey ascii = AsciiKeyOf(c);
  if (ascii.scan == 0 || c == ' ') {
    return {};
  }
  return Key(ascii.scan, 0,
             static_cast<std::uint8_t>(kDosAlt | (ascii.shifted ? kDosLeftShift : 0)));
}

// A control character typed alone.
DosKey ControlKeyOf(char c) {
  switch (c) {
    case '\r':
      return Key(0x1C, 0x0D);
    case '\n':
      return Key(0x1C, 0x0A, kDosCtrl);
    case '\t':
      return Key(0x0F, 0x09);
    case 0x08:
    case 0x7F:
      return Key(0x0E, 0x08);
    case 0x00:
      return Key(0x03, 0x00, kDosCtrl);
    case 0x1E:
      return Key(0x07, 0x1E, kDosCtrl);
    case 0x1F:
      return Key(0x0C, 0x1F, kDosCtrl);
    default:
      break;
  }
  // Codes 1 to 26 are Ctrl with a letter: 3 leads to 'c' with scan code 0x2E and gives 0x2E03.
  if (c >= 1 && c <= 26) {
    const AsciiKey ascii = AsciiKeyOf(static_cast<char>('a' + c - 1));
    return Key(ascii.scan, static_cast<std::uint8_t>(c), kDosCtrl);
  }
  return {};
}

// The key of an SS3 or CSI sequence's final byte (A for Up, P for F1); nullptr when none.
const NamedKey* FinalKey(char final_byte) {
  // Static, because a pointer to one of them is returned and must outlive the call.
  static const NamedKey f1 = FunctionKey(1), f2 = FunctionKey(2), f3 = FunctionKey(3),
                        f4 = FunctionKey(4);
  switch (final_byte) {
    case 'A':
      return &kUp;
    case 'B':
      return &kDown;
    case 'C':
      return &kRight;
    case 'D':
      return &kLeft;
    case 'H':
      return &kHome;
    case 'F':
      return &kEnd;
    case 'P':
      return &f1;
    case 'Q':
      return &f2;
    case 'R':
      return &f3;
    case 'S':
      return &f4;
    default:
      return nullptr;
  }
}

// The key of CSI n ~.
bool TildeKey(int n, NamedKey& key) {
  // Indexed by n - 10, with 0 for the numbers that name no function key: 15 gives F5, 16 nothing
  // and 17 F6.
  static const int kFunctionOf[] = {0, 1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 10, 0, 11, 12};
  switch (n) {
    case 1:
    case 7:
      key = kHome;
      return true;
    case 2:
      key = kIns;
      return true;
    case 3:
      key = kDel;
      return true;
    case 4:
    case 8:
      key = kEnd;
      return true;
    case 5:
      key = kPgUp;
      return true;
    case 6:
      key = kPgDn;
      return true;
    default:
      break;
  }
  // The range test keeps the index between 1 and 14, inside the table; on false, `key` is left
  // untouched.
  if (n >= 11 && n <= 24 && kFunctionOf[n - 10] != 0) {
    key = FunctionKey(kFunctionOf[n - 10]);
    return true;
  }
  return false;
}

// The keypad in application mode (SS3 and a letter), as the PC's keypad gives its keys with Num
// Lock on: the keypad's scan codes with the characters, "/" a grey key. Comma and "=" are no keys
// of the PC's keypad: they are the characters.
DosKey KeypadKey(char final_byte) {
  const char c = KeypadCharacter(final_byte);
  static constexpr std::string_view kChars = "*+-./0123456789";
  static constexpr std::uint8_t kScans[] = {0x37, 0x4E, 0x4A, 0x53, 0xE0, 0x52, 0x4F, 0x50,
                                            0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  const std::size_t at = c == '\0' ? std::string_view::npos : kChars.find(c);
  if (at == std::string_view::npos) {
    return c == '\0' ? DosKey{} : DosKeyOfChar(static_cast<unsigned char>(c));
  }
  return Key(kScans[at], static_cast<std::uint8_t>(c), 0, kScans[at] == 0xE0);
}

// A key the terminal's description names, for a sequence whose form says nothing. The keypad's
// centre without Num Lock gives a PC program nothing.
DosKey DescribedKey(TermKey key) {
  if (key >= TermKey::kF1 && key <= TermKey::kF12) {
    return Named(FunctionKey(static_cast<int>(key) - static_cast<int>(TermKey::kF1) + 1), 0);
  }
  struct Described {
    TermKey key;
    const NamedKey* named;
    std::uint8_t shift;
  };
  static constexpr Described kDescribed[] = {
      {TermKey::kUp, &kUp, 0},
      {TermKey::kDown, &kDown, 0},
      {TermKey::kLeft, &kLeft, 0},
      {TermKey::kRight, &kRight, 0},
      {TermKey::kHome, &kHome, 0},
      {TermKey::kEnd, &kEnd, 0},
      {TermKey::kPgUp, &kPgUp, 0},
      {TermKey::kPgDn, &kPgDn, 0},
      {TermKey::kIns, &kIns, 0},
      {TermKey::kDel, &kDel, 0},
      {TermKey::kCtrlLeft, &kLeft, kDosCtrl},
      {TermKey::kCtrlRight, &kRight, kDosCtrl},
      {TermKey::kCtrlUp, &kUp, kDosCtrl},
      {TermKey::kCtrlDown, &kDown, kDosCtrl},
      {TermKey::kCtrlHome, &kHome, kDosCtrl},
      {TermKey::kCtrlEnd, &kEnd, kDosCtrl},
      {TermKey::kCtrlPgUp, &kPgUp, kDosCtrl},
      {TermKey::kCtrlPgDn, &kPgDn, kDosCtrl},
  };
  for (const Described& d : kDescribed) {
    if (d.key == key) {
      return Named(*d.named, d.shift);
    }
  }
  switch (key) {
    case TermKey::kBackTab:
      return Key(0x0F, 0, kDosLeftShift);
    case TermKey::kBackspace:
      return Key(0x0E, 0x08);
    case TermKey::kEnter:
      return Key(0xE0, 0x0D, 0, true);
    default:
      return {};
  }
}

DosKey StopKey() {
  DosKey stop;
  stop.kind = DosKey::Kind::kStop;
  return stop;
}

DosKey BreakKey() {
  DosKey brk;
  brk.kind = DosKey::Kind::kBreak;
  brk.shift = kDosCtrl;
  return brk;
}

// The key of a control sequence (CSI or SS3) by its form: xterm's, tmux's, rxvt's and the Linux
// console's; a word of 0 when the form names none.
DosKey SequenceKey(const InputToken& t) {
  if (t.kind == InputToken::Kind::kLinuxFunctionKey) {
    if (t.final_byte >= 'A' && t.final_byte <= 'E') {
      return Named(FunctionKey(t.final_byte - 'A' + 1), 0);
    }
    return {};
  }
  const bool ss3 = t.kind == InputToken::Kind::kSs3;
  if (!t.parameters.empty() &&
      (t.parameters[0] == '<' || t.parameters[0] == '?' || t.parameters[0] == '>')) {
    return {};  // replies the terminal volunteers
  }
  const std::vector<int> numbers = t.Numbers();
  const int modifier = numbers.size() >= 2 ? numbers[1] : (ss3 && numbers[0] > 1 ? numbers[0] : 1);
  const std::uint8_t shift = ShiftOfModifier(modifier);
  const char final_byte = t.final_byte;
  if (final_byte == '~') {
    NamedKey key{};
    return TildeKey(numbers[0], key) ? Named(key, shift) : DosKey{};
  }
  if (final_byte == 'Z') {
    return Key(0x0F, 0, kDosLeftShift);
  }
  if (ss3) {
    switch (final_byte) {
      case 'M':
        return Key(0xE0, 0x0D, shift, true);
      case 'a':
        return Named(kUp, kDosCtrl);
      case 'b':
        return Named(kDown, kDosCtrl);
      case 'c':
        return Named(kRight, kDosCtrl);
      case 'd':
        return Named(kLeft, kDosCtrl);
      default:
        break;
    }
    if (const DosKey key = KeypadKey(final_byte); key.word != 0) {
      return key;
    }
  }
  if (const NamedKey* key = FinalKey(final_byte)) {
    return Named(*key, shift);
  }
  return {};
}

}  // namespace

DosKey DosKeyOfChar(char32_t c) {
  if (c < 0x80) {
    const char ascii_char = static_cast<char>(c);
    if (c < 0x20 || c == 0x7F) {
      return ControlKeyOf(ascii_char);
    }
    const AsciiKey ascii = AsciiKeyOf(ascii_char);
    // 'A' gives 0x1E41 with left Shift, 'a' gives 0x1E61 without.
    return Key(ascii.scan, static_cast<std::uint8_t>(c), ascii.shifted ? kDosLeftShift : 0);
  }
  const int code = UnicodeToCp437(c);
  if (code <= 0) {
    return {};
  }
  // Typed with Alt and the keypad on DOS: no scan code.
  return Key(0, static_cast<std::uint8_t>(code));
}

DosKeyDecoder::DosKeyDecoder(std::vector<KeySequence> keys, bool utf8)
    : keys_(std::move(keys)), tokenizer_(keys_, utf8) {}

DosKey DosKeyDecoder::KeyOf(const InputToken& t) const {
  using Kind = InputToken::Kind;
  const bool character = t.kind == Kind::kCharacter || t.kind == Kind::kAltCharacter;
  // The stop key right after an Esc is still the stop key.
  if (character && t.character == kStopByte) {
    return StopKey();
  }
  if (character && t.character == kBreakByte) {
    return BreakKey();
  }
  switch (t.kind) {
    case Kind::kCharacter:
      return DosKeyOfChar(t.character);
    case Kind::kEsc:
      return Key(0x01, 0x1B);
    case Kind::kAltCharacter:
      return t.character < 0x80 ? AltKeyOf(static_cast<char>(t.character)) : DosKey{};
    case Kind::kControlSequence:
    case Kind::kSs3:
    case Kind::kLinuxFunctionKey:
      if (const DosKey key = SequenceKey(t); key.word != 0) {
        return key;
      }
      for (const KeySequence& k : keys_) {
        if (k.bytes == t.bytes) {
          return DescribedKey(k.key);
        }
      }
      return {};
    default:
      // Mouse reports, size answers and a paste's markers are no keys; bytes that form nothing
      // are dropped.
      return {};
  }
}

void DosKeyDecoder::Decode(const InputToken& t, std::vector<DosKey>& out) const {
  if (t.kind == InputToken::Kind::kEscEsc) {
    // Alt with Esc, as a terminal that sends Alt as an Esc before the key gives it.
    out.push_back(Key(0x01, 0x00, kDosAlt));
    return;
  }
  if (t.kind == InputToken::Kind::kMouse) {
    DosKey mouse;
    mouse.kind = DosKey::Kind::kMouse;
    mouse.mouse = t.mouse;
    out.push_back(mouse);
    return;
  }
  if (const DosKey key = KeyOf(t); key.word != 0 || key.kind != DosKey::Kind::kKey) {
    out.push_back(key);
  }
}

void DosKeyDecoder::DecodePasted(const InputToken& t, std::vector<DosKey>& out) {
  using Kind = InputToken::Kind;
  const bool cr = t.kind == Kind::kCharacter && t.character == '\r';
  const bool lf = t.kind == Kind::kCharacter && t.character == '\n';
  const bool line_end_again = lf && after_cr_;
  after_cr_ = cr;
  if (line_end_again || t.kind != Kind::kCharacter) {
    return;
  }
  DosKey key = cr || lf ? Key(0x1C, 0x0D) : DosKeyOfChar(t.character);
  const bool control = t.character < 0x20 && !cr && !lf && t.character != '\t';
  if (key.word == 0 || control) {
    return;
  }
  key.pasted = true;
  out.push_back(key);
}

std::vector<DosKey> DosKeyDecoder::Feed(std::string_view bytes, std::int64_t now_ms) {
  tokenizer_.Feed(bytes, now_ms);
  return Due(now_ms);
}

std::vector<DosKey> DosKeyDecoder::Due(std::int64_t now_ms) {
  std::vector<DosKey> keys;
  while (const std::optional<InputToken> token = tokenizer_.Next(now_ms)) {
    if (token->kind == InputToken::Kind::kPasteStart) {
      in_paste_ = true;
      after_cr_ = false;
    } else if (token->kind == InputToken::Kind::kPasteEnd) {
      in_paste_ = false;
    } else if (in_paste_) {
      DecodePasted(*token, keys);
    } else {
      Decode(*token, keys);
    }
  }
  return keys;
}

std::vector<DosKey> DosKeyDecoder::Flush() {
  return Due(kLongAfter);
}

}  // namespace tova
