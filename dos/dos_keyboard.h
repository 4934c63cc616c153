// The bytes a terminal sends for its keys, as the keys a PC keyboard gives DOS: the word the
// BIOS keeps in its keyboard buffer (scan code in the high byte, character in the low) and the
// shift keys held with it, in the BIOS's shift-flag bits. Knows xterm's and tmux's sequences,
// the Linux console's F1-F5 and rxvt's Home and End; modifiers come from xterm's parameter
// (CSI 1;5A is Ctrl-Up). Ctrl-] is no DOS key: it is the key that stops DOSBox. Ctrl-\ stands
// for Ctrl-Break, which no terminal sends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tova {

// Shift-flag bits as the BIOS keeps them at 0040:0017.
inline constexpr std::uint8_t kDosRightShift = 0x01;
inline constexpr std::uint8_t kDosLeftShift = 0x02;
inline constexpr std::uint8_t kDosCtrl = 0x04;
inline constexpr std::uint8_t kDosAlt = 0x08;

struct DosKey {
  enum class Kind { kKey, kBreak, kStop };
  Kind kind = Kind::kKey;
  std::uint16_t word = 0;  // scan code << 8 | character, as INT 16h AH=10h returns it
  std::uint8_t shift = 0;  // kDosLeftShift | kDosCtrl | kDosAlt
  bool extended = false;   // a grey key (E0 prefix on the keyboard controller)
  std::uint8_t Scan() const { return static_cast<std::uint8_t>(word >> 8); }
  std::uint8_t Char() const { return static_cast<std::uint8_t>(word & 0xFF); }
  bool operator==(const DosKey&) const = default;
};

class DosKeyDecoder {
 public:
  // Decodes what arrived; a sequence cut short waits for the rest, a lone Esc for Flush.
  std::vector<DosKey> Feed(std::string_view bytes);
  // No more bytes came within the Esc delay: a lone Esc is the Esc key; a sequence cut short is
  // dropped.
  std::vector<DosKey> Flush();
  bool Pending() const { return !pending_.empty(); }

 private:
  // Decodes one key from the front of `text`; returns the bytes it took, 0 when more are needed.
  std::size_t DecodeOne(std::string_view text, bool complete, std::vector<DosKey>& out);

  std::string pending_;
};

// The key for a character a terminal sends in UTF-8 or ASCII (the CP437 code, the US layout's
// scan code, Shift for capitals and shifted symbols); a word of 0 when DOS has no such key.
DosKey DosKeyOfChar(char32_t c);

}  // namespace tova
