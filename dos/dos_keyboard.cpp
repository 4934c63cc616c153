#include "dos/dos_keyboard.h"

#include <cstdlib>

#include "platform/dos_view/cp437.h"

namespace tova {
namespace {

constexpr char kEsc = 0x1B;
constexpr char kStopByte = 0x1D;   // Ctrl-]
constexpr char kBreakByte = 0x1C;  // Ctrl-backslash

// The US layout: the scan code of each printable ASCII character, and whether it takes Shift.
struct AsciiKey {
  std::uint8_t scan = 0;
  bool shifted = false;
};

AsciiKey AsciiKeyOf(char c) {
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
  if (c >= 1 && c <= 26) {
    const AsciiKey ascii = AsciiKeyOf(static_cast<char>('a' + c - 1));
    return Key(ascii.scan, static_cast<std::uint8_t>(c), kDosCtrl);
  }
  return {};
}

// The parameters of a control sequence: "1;5" gives {1, 5}; an empty one counts as 1.
std::vector<int> Parameters(std::string_view text) {
  std::vector<int> numbers;
  int n = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      n = (n < 0 ? 0 : n * 10) + (c - '0');
      if (n > 9999) {
        n = 9999;
      }
    } else if (c == ';') {
      numbers.push_back(n < 0 ? 1 : n);
      n = -1;
    }
  }
  numbers.push_back(n < 0 ? 1 : n);
  return numbers;
}

// The key of an SS3 or CSI sequence's final byte (A for Up, P for F1); nullptr when none.
const NamedKey* FinalKey(char final_byte) {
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
  if (n >= 11 && n <= 24 && kFunctionOf[n - 10] != 0) {
    key = FunctionKey(kFunctionOf[n - 10]);
    return true;
  }
  return false;
}

// The number of bytes a UTF-8 sequence starting with `lead` has; 0 for a byte that starts none.
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) {
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    return 2;
  }
  if ((lead & 0xF0) == 0xE0) {
    return 3;
  }
  if ((lead & 0xF8) == 0xF0) {
    return 4;
  }
  return 0;
}

}  // namespace

DosKey DosKeyOfChar(char32_t c) {
  if (c < 0x80) {
    const char ascii_char = static_cast<char>(c);
    if (c < 0x20 || c == 0x7F) {
      return ControlKeyOf(ascii_char);
    }
    const AsciiKey ascii = AsciiKeyOf(ascii_char);
    return Key(ascii.scan, static_cast<std::uint8_t>(c), ascii.shifted ? kDosLeftShift : 0);
  }
  const int code = UnicodeToCp437(c);
  if (code <= 0) {
    return {};
  }
  // Typed with Alt and the keypad on DOS: no scan code.
  return Key(0, static_cast<std::uint8_t>(code));
}

std::size_t DosKeyDecoder::DecodeOne(std::string_view text,
                                     bool complete,
                                     std::vector<DosKey>& out) {
  const char first = text[0];
  if (first == kStopByte) {
    DosKey stop;
    stop.kind = DosKey::Kind::kStop;
    out.push_back(stop);
    return 1;
  }
  if (first == kBreakByte) {
    DosKey brk;
    brk.kind = DosKey::Kind::kBreak;
    brk.shift = kDosCtrl;
    out.push_back(brk);
    return 1;
  }
  if (first != kEsc) {
    const auto lead = static_cast<unsigned char>(first);
    const std::size_t length = Utf8Length(lead);
    if (length == 0) {
      return 1;  // a stray continuation byte
    }
    if (text.size() < length) {
      return complete ? text.size() : 0;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      c = c << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    if (const DosKey key = DosKeyOfChar(c); key.word != 0 || c == 0) {
      out.push_back(key);
    }
    return length;
  }
  if (text.size() == 1) {
    if (!complete) {
      return 0;
    }
    out.push_back(Key(0x01, 0x1B));
    return 1;
  }
  const char second = text[1];
  if (second != '[' && second != 'O') {
    if (second == kEsc) {
      // Esc twice: the first one is the key.
      out.push_back(Key(0x01, 0x1B));
      return 1;
    }
    if (const DosKey key = AltKeyOf(second); key.word != 0) {
      out.push_back(key);
    }
    return 2;
  }
  if (second == '[' && text.size() >= 3 && text[2] == '[') {
    // The Linux console's F1-F5: ESC [ [ A .. E.
    if (text.size() < 4) {
      return complete ? text.size() : 0;
    }
    if (text[3] >= 'A' && text[3] <= 'E') {
      out.push_back(Named(FunctionKey(text[3] - 'A' + 1), 0));
    }
    return 4;
  }
  // The parameters and the final byte.
  std::size_t end = 2;
  while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x20 &&
         static_cast<unsigned char>(text[end]) < 0x40) {
    ++end;
  }
  if (end >= text.size()) {
    return complete ? text.size() : 0;
  }
  const char final_byte = text[end];
  if (static_cast<unsigned char>(final_byte) < 0x40 ||
      static_cast<unsigned char>(final_byte) > 0x7E) {
    return end;  // not a sequence: drop what came so far and go on with this byte
  }
  const std::string_view parameters = text.substr(2, end - 2);
  const std::size_t taken = end + 1;
  if (second == '[' && final_byte == 'M' && parameters.empty()) {
    // An X10 mouse report: three bytes more. The mouse is not passed on.
    if (text.size() < taken + 3) {
      return complete ? text.size() : 0;
    }
    return taken + 3;
  }
  if (!parameters.empty() &&
      (parameters[0] == '<' || parameters[0] == '?' || parameters[0] == '>')) {
    return taken;  // mouse reports in SGR form, and replies the terminal volunteers
  }
  const std::vector<int> numbers = Parameters(parameters);
  const int modifier =
      numbers.size() >= 2 ? numbers[1] : (second == 'O' && numbers[0] > 1 ? numbers[0] : 1);
  const std::uint8_t shift = ShiftOfModifier(modifier);
  if (final_byte == '~') {
    NamedKey key{};
    if (TildeKey(numbers[0], key)) {
      out.push_back(Named(key, shift));
    }
    return taken;
  }
  if (final_byte == 'Z') {
    out.push_back(Key(0x0F, 0, kDosLeftShift));
    return taken;
  }
  if (second == 'O') {
    switch (final_byte) {
      case 'M':
        out.push_back(Key(0xE0, 0x0D, shift, true));
        return taken;
      case 'a':
        out.push_back(Named(kUp, kDosCtrl));
        return taken;
      case 'b':
        out.push_back(Named(kDown, kDosCtrl));
        return taken;
      case 'c':
        out.push_back(Named(kRight, kDosCtrl));
        return taken;
      case 'd':
        out.push_back(Named(kLeft, kDosCtrl));
        return taken;
      default:
        break;
    }
    // The keypad in application mode: its characters.
    static constexpr std::string_view kKeypadFinals = "jklmnopqrstuvwxyX";
    static constexpr std::string_view kKeypadChars = "*+,-./0123456789=";
    if (const std::size_t at = kKeypadFinals.find(final_byte); at != std::string_view::npos) {
      out.push_back(DosKeyOfChar(static_cast<char32_t>(kKeypadChars[at])));
      return taken;
    }
  }
  if (const NamedKey* key = FinalKey(final_byte)) {
    out.push_back(Named(*key, shift));
  }
  return taken;
}

std::vector<DosKey> DosKeyDecoder::Feed(std::string_view bytes) {
  pending_.append(bytes);
  std::vector<DosKey> keys;
  std::size_t at = 0;
  while (at < pending_.size()) {
    const std::size_t taken = DecodeOne(std::string_view(pending_).substr(at), false, keys);
    if (taken == 0) {
      break;
    }
    at += taken;
  }
  pending_.erase(0, at);
  return keys;
}

std::vector<DosKey> DosKeyDecoder::Flush() {
  std::vector<DosKey> keys;
  std::size_t at = 0;
  while (at < pending_.size()) {
    at += DecodeOne(std::string_view(pending_).substr(at), true, keys);
  }
  pending_.clear();
  return keys;
}

}  // namespace tova
