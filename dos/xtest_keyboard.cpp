#include "dos/xtest_keyboard.h"

#include <array>
#include <utility>

namespace tova {
namespace {

// The modifiers stay pressed this long after the last key that needed them: a program may ask
// the BIOS for the shift state once it has the key.
constexpr int kModifierHoldMs = 60;
// More than the 2 ms in which SDL takes a release and a press of one key for a repeat.
constexpr unsigned long kSameKeyGapMs = 3;

// X keysyms (X11/keysymdef.h): the protocol's own numbers.
constexpr unsigned long kXkBackSpace = 0xFF08, kXkTab = 0xFF09, kXkReturn = 0xFF0D,
                        kXkEscape = 0xFF1B, kXkHome = 0xFF50, kXkLeft = 0xFF51, kXkUp = 0xFF52,
                        kXkRight = 0xFF53, kXkDown = 0xFF54, kXkPrior = 0xFF55, kXkNext = 0xFF56,
                        kXkEnd = 0xFF57, kXkInsert = 0xFF63, kXkKpEnter = 0xFF8D, kXkF1 = 0xFFBE,
                        kXkF11 = 0xFFC8, kXkF12 = 0xFFC9, kXkShiftL = 0xFFE1, kXkControlL = 0xFFE3,
                        kXkAltL = 0xFFE9, kXkDelete = 0xFFFF;

// The unshifted key of each scan code 01h-39h of the main block, as its character.
constexpr char kMainBlockChars[] =
    "\x1b"
    "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
// With its own length: the text holds NULs (the keys that give no character).
constexpr std::string_view kMainBlock(kMainBlockChars, sizeof kMainBlockChars - 1);

// The BIOS gives a cursor or editing key another scan code under Ctrl or Alt, so each group holds
// the codes of one key: 0x48, 0x8D and 0x98 are all Up. Zero lets KeysymOf go on looking.
unsigned long GreyKeysym(std::uint8_t scan) {
  switch (scan) {
    case 0x47:
    case 0x77:
    case 0x97:
      return kXkHome;
    case 0x48:
    case 0x8D:
    case 0x98:
      return kXkUp;
    case 0x49:
    case 0x84:
    case 0x99:
      return kXkPrior;
    case 0x4B:
    case 0x73:
    case 0x9B:
      return kXkLeft;
    case 0x4D:
    case 0x74:
    case 0x9D:
      return kXkRight;
    case 0x4F:
    case 0x75:
    case 0x9F:
      return kXkEnd;
    case 0x50:
    case 0x91:
    case 0xA0:
      return kXkDown;
    case 0x51:
    case 0x76:
    case 0xA1:
      return kXkNext;
    case 0x52:
    case 0x92:
    case 0xA2:
      return kXkInsert;
    case 0x53:
    case 0x93:
    case 0xA3:
      return kXkDelete;
    default:
      return 0;
  }
}

// F1 to F10 have a run of ten codes for each shift state, so the distance from the run's start
// gives the key: 0x6B is 3 past 0x68, hence F4. This works because the keysyms of the function
// keys are consecutive.
unsigned long FunctionKeysym(std::uint8_t scan) {
  if (scan >= 0x3B && scan <= 0x44)
    return kXkF1 + (scan - 0x3B);
  if (scan >= 0x54 && scan <= 0x5D)
    return kXkF1 + (scan - 0x54);
  if (scan >= 0x5E && scan <= 0x67)
    return kXkF1 + (scan - 0x5E);
  if (scan >= 0x68 && scan <= 0x71)
    return kXkF1 + (scan - 0x68);
  if (scan == 0x85 || scan == 0x87 || scan == 0x89 || scan == 0x8B)
    return kXkF11;
  if (scan == 0x86 || scan == 0x88 || scan == 0x8A || scan == 0x8C)
    return kXkF12;
  return 0;
}

}  // namespace

unsigned long KeysymOf(const DosKey& key) {
  const std::uint8_t scan = key.Scan();
  // The keypad's characters ("/" the grey one) go into the BIOS's buffer: through the X server
  // what they give would hang on DOSBox's own Num Lock.
  const bool keypad_character =
      !key.extended && key.Char() != 0 && (scan == 0x37 || (scan >= 0x47 && scan <= 0x53));
  if (keypad_character || (scan == 0xE0 && key.Char() == '/')) {
    return 0;
  }
  if (scan == 0xE0) {
    return kXkKpEnter;
  }
  if (const unsigned long grey = GreyKeysym(scan); grey != 0) {
    return grey;
  }
  if (const unsigned long function = FunctionKeysym(scan); function != 0) {
    return function;
  }
  if (scan >= 0x78 && scan <= 0x83) {  // Alt and the digit row
    return static_cast<unsigned char>(kMainBlock[scan - 0x78 + 1]);
  }
  if (scan == 0xA5) {
    return kXkTab;
  }
  if (scan == 0 || scan > kMainBlock.size()) {
    return 0;
  }
  const char base = kMainBlock[scan - 1];
  switch (base) {
    case '\x1b':
      return kXkEscape;
    case '\b':
      return kXkBackSpace;
    case '\t':
      return kXkTab;
    case '\r':
      return kXkReturn;
    case '\0':
      return 0;
    default:
      return static_cast<unsigned char>(base);  // Latin-1 keysyms are the characters
  }
}

std::unique_ptr<XTestKeyboard> XTestKeyboard::Connect(const std::string& display,
                                                      std::string& error) {
  std::unique_ptr<XClient> client = XClient::Connect(display, error);
  if (!client) {
    return nullptr;
  }
  // A key is pressed and released at once here; one the server repeated by itself (as it does
  // for a key it holds down longer than its delay) would reach the program as many.
  client->AutoRepeatOff();
  client->Flush();
  return std::unique_ptr<XTestKeyboard>(new XTestKeyboard(std::move(client)));
}

XTestKeyboard::XTestKeyboard(std::unique_ptr<XClient> client) : x_(std::move(client)) {}

XTestKeyboard::~XTestKeyboard() {
  if (x_ && held_ != 0) {
    SetModifiers(0);
    x_->Flush();
  }
}

void XTestKeyboard::PointAtWindow() {
  // DOSBox's window lies at the top left of the screen, as nothing places it elsewhere.
  x_->Motion(100, 100);
  x_->Flush();
}

void XTestKeyboard::Press(unsigned keycode, bool press) {
  // SDL takes a release followed within 2 ms (the server's clock) by a press of the same key
  // for the server's own repeat, and drops both: the second of two equal keys would be lost.
  // The press waits in the server until the 2 ms have passed.
  const unsigned long delay = press && keycode == last_released_ ? kSameKeyGapMs : 0;
  x_->Key(keycode, press, delay);
  last_released_ = press ? 0 : keycode;
}

void XTestKeyboard::SetModifiers(std::uint8_t shift) {
  constexpr std::array<std::pair<std::uint8_t, unsigned long>, 3> kModifiers = {
      {{kDosLeftShift, kXkShiftL}, {kDosCtrl, kXkControlL}, {kDosAlt, kXkAltL}}};
  for (const auto& [bit, keysym] : kModifiers) {
    const bool want = (shift & bit) != 0;
    if (want != ((held_ & bit) != 0)) {
      Press(x_->KeycodeOf(keysym), want);
    }
  }
  held_ = shift & (kDosLeftShift | kDosCtrl | kDosAlt);
}

// Works on the keysym, so one test covers a key's codes in every shift state: 0x62 is F5, and a
// hot key if Ctrl is set.
bool IsDosboxHotkey(const DosKey& key) {
  const unsigned long keysym = KeysymOf(key);
  const bool function_key = keysym >= kXkF1 && keysym <= kXkF12;
  const bool alt = (key.shift & kDosAlt) != 0;
  return (function_key && (key.shift & kDosCtrl) != 0) ||
         ((keysym == kXkReturn || keysym == kXkF12) && alt);
}

bool XTestKeyboard::Takes(const DosKey& key) const {
  return key.kind == DosKey::Kind::kKey && KeysymOf(key) != 0 &&
         (hotkeys_unbound_ || !IsDosboxHotkey(key));
}

bool XTestKeyboard::Send(const DosKey& key, std::int64_t now_ms) {
  if (!Takes(key)) {
    return false;
  }
  const unsigned keycode = x_->KeycodeOf(KeysymOf(key));
  if (keycode == 0) {
    return false;
  }
  SetModifiers(key.shift);
  Press(keycode, true);
  Press(keycode, false);
  x_->Flush();
  release_at_ = now_ms + kModifierHoldMs;
  return true;
}

bool XTestKeyboard::Idle(std::int64_t now_ms) {
  if (held_ != 0) {
    SetModifiers(0);
    x_->Flush();
    release_at_ = now_ms;
  }
  return true;
}

void XTestKeyboard::Tick(std::int64_t now_ms) {
  if (held_ != 0 && now_ms >= release_at_) {
    SetModifiers(0);
    x_->Flush();
  }
}

namespace {

// DOSBox's name of each key and its SDL 1.2 key number, as DOSBox 0.74's mapper saves its
// default bindings. The hot keys' events ("hand_...") and the modifiers that only they use
// ("mod_...") are left out: an event the file does not name is bound to nothing.
struct MapperBind {
  const char* event;
  int key;
};
constexpr MapperBind kMapperKeys[] = {
    {"esc", 27},
    {"f1", 282},
    {"f2", 283},
    {"f3", 284},
    {"f4", 285},
    {"f5", 286},
    {"f6", 287},
    {"f7", 288},
    {"f8", 289},
    {"f9", 290},
    {"f10", 291},
    {"f11", 292},
    {"f12", 293},
    {"grave", 96},
    {"1", 49},
    {"2", 50},
    {"3", 51},
    {"4", 52},
    {"5", 53},
    {"6", 54},
    {"7", 55},
    {"8", 56},
    {"9", 57},
    {"0", 48},
    {"minus", 45},
    {"equals", 61},
    {"bspace", 8},
    {"tab", 9},
    {"q", 113},
    {"w", 119},
    {"e", 101},
    {"r", 114},
    {"t", 116},
    {"y", 121},
    {"u", 117},
    {"i", 105},
    {"o", 111},
    {"p", 112},
    {"lbracket", 91},
    {"rbracket", 93},
    {"enter", 13},
    {"capslock", 301},
    {"a", 97},
    {"s", 115},
    {"d", 100},
    {"f", 102},
    {"g", 103},
    {"h", 104},
    {"j", 106},
    {"k", 107},
    {"l", 108},
    {"semicolon", 59},
    {"quote", 39},
    {"backslash", 92},
    {"lshift", 304},
    {"lessthan", 60},
    {"z", 122},
    {"x", 120},
    {"c", 99},
    {"v", 118},
    {"b", 98},
    {"n", 110},
    {"m", 109},
    {"comma", 44},
    {"period", 46},
    {"slash", 47},
    {"rshift", 303},
    {"lctrl", 306},
    {"lalt", 308},
    {"space", 32},
    {"ralt", 307},
    {"rctrl", 305},
    {"printscreen", 316},
    {"scrolllock", 302},
    {"pause", 19},
    {"insert", 277},
    {"home", 278},
    {"pageup", 280},
    {"delete", 127},
    {"end", 279},
    {"pagedown", 281},
    {"up", 273},
    {"left", 276},
    {"down", 274},
    {"right", 275},
    {"numlock", 300},
    {"kp_divide", 267},
    {"kp_multiply", 268},
    {"kp_minus", 269},
    {"kp_7", 263},
    {"kp_8", 264},
    {"kp_9", 265},
    {"kp_plus", 270},
    {"kp_4", 260},
    {"kp_5", 261},
    {"kp_6", 262},
    {"kp_1", 257},
    {"kp_2", 258},
    {"kp_3", 259},
    {"kp_enter", 271},
    {"kp_0", 256},
    {"kp_period", 266},
};

}  // namespace

std::string DosboxMapperText() {
  std::string text;
  for (const MapperBind& bind : kMapperKeys) {
    text += "key_" + std::string(bind.event) + " \"key " + std::to_string(bind.key) + "\" \n";
  }
  return text;
}

}  // namespace tova
