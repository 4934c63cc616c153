// The bytes a terminal sends for its keys, as the keys a PC keyboard gives DOS: the word the
// BIOS keeps in its keyboard buffer (scan code in the high byte, character in the low) and the
// shift keys held with it, in the BIOS's shift-flag bits. Knows xterm's and tmux's sequences,
// the Linux console's F1-F5 and rxvt's Home and End; modifiers come from xterm's parameter
// (CSI 1;5A is Ctrl-Up); the keypad in application mode gives the PC keypad's keys with Num Lock
// on (ESC O r is 5032); any other sequence is the key the terminal's description names for it.
// Ctrl-] is no DOS key: it is the key that stops DOSBox. Ctrl-\ stands for Ctrl-Break, which no
// terminal sends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/terminal_input_tokenizer.h"
#include "platform/console/terminal_keys.h"

namespace tova {

// Shift-flag bits as the BIOS keeps them at 0040:0017.
inline constexpr std::uint8_t kDosRightShift = 0x01;
inline constexpr std::uint8_t kDosLeftShift = 0x02;
inline constexpr std::uint8_t kDosCtrl = 0x04;
inline constexpr std::uint8_t kDosAlt = 0x08;

struct DosKey {
  // A key; Ctrl-Break; the stop key; a report of the terminal's mouse (`mouse`).
  enum class Kind { kKey, kBreak, kStop, kMouse };
  Kind kind = Kind::kKey;
  std::uint16_t word = 0;  // scan code << 8 | character, as INT 16h AH=10h returns it
  std::uint8_t shift = 0;  // kDosLeftShift | kDosCtrl | kDosAlt
  bool extended = false;   // a grey key (E0 prefix on the keyboard controller)
  bool pasted = false;     // a character of a paste the terminal marked as one
  TerminalMouseReport mouse{};
  std::uint8_t Scan() const { return static_cast<std::uint8_t>(word >> 8); }
  std::uint8_t Char() const { return static_cast<std::uint8_t>(word & 0xFF); }
  bool operator==(const DosKey& other) const {
    return kind == other.kind && word == other.word && shift == other.shift &&
           extended == other.extended && pasted == other.pasted;
  }
};

// Reads the units the tokenizer cuts the terminal's bytes into as PC keys: by their form first
// (xterm's modifiers, the keypad in application mode), then by the terminal's own description.
// Esc alone counts once the tokenizer's delay is over, on the clock the caller passes in. A
// paste the terminal marks (bracketed paste) is text: its characters are keys marked `pasted`,
// a line end (CR, LF or both) is Enter, other control characters are dropped, and nothing in it
// is the stop key or Ctrl-Break. Mouse reports come through as they are.
class DosKeyDecoder {
 public:
  DosKeyDecoder() = default;
  // `keys`: the sequences of the terminal's description; `utf8`: characters come in UTF-8, else
  // each byte is the Latin-1 character of its value.
  DosKeyDecoder(std::vector<KeySequence> keys, bool utf8);

  // Takes the bytes that arrived at `now_ms`; the keys they complete.
  std::vector<DosKey> Feed(std::string_view bytes, std::int64_t now_ms);
  // The keys whose wait is over at `now_ms`: a lone Esc, a sequence cut short (dropped).
  std::vector<DosKey> Due(std::int64_t now_ms);
  // Milliseconds from `now_ms` until what is held back counts as it stands; -1 when nothing is.
  int MsUntilDue(std::int64_t now_ms) const { return tokenizer_.MsUntilDue(now_ms); }
  bool Pending() const { return tokenizer_.Holding(); }

  // Without a clock: the bytes all at one moment, and Flush as once every wait is over.
  std::vector<DosKey> Feed(std::string_view bytes) { return Feed(bytes, 0); }
  std::vector<DosKey> Flush();

 private:
  static constexpr std::int64_t kLongAfter = std::int64_t{1} << 62;

  // The key of one unit; a word of 0 when it is none.
  DosKey KeyOf(const InputToken& token) const;
  // Esc twice is Alt-Esc; a mouse report is the mouse's.
  void Decode(const InputToken& token, std::vector<DosKey>& out) const;

  void DecodePasted(const InputToken& token, std::vector<DosKey>& out);

  std::vector<KeySequence> keys_;
  TerminalInputTokenizer tokenizer_;
  bool in_paste_ = false;
  bool after_cr_ = false;  // the paste's last character was CR (a LF after it is the same end)
};

// The key for a character a terminal sends in UTF-8 or ASCII (the CP437 code, the US layout's
// scan code, Shift for capitals and shifted symbols); a word of 0 when DOS has no such key.
DosKey DosKeyOfChar(char32_t c);

}  // namespace tova
