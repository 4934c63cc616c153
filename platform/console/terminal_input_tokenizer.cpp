/*
 * Cuts a stream of terminal bytes into tokens. Feed appends to one held buffer; Next measures the
 * unit at its front, frames it as a token and drops its bytes. A measured length of 0 means the
 * unit may still grow, so Next holds it back until kEscDelayMs has passed since its first byte
 * arrived, then takes everything held as one unit. The arrival times kept beside the buffer make
 * that delay count from the right moment after earlier bytes are dropped.
 */
#include "platform/console/terminal_input_tokenizer.h"

#include <algorithm>
#include <array>

namespace tova {
namespace {

constexpr char kEscByte = '\x1b';

bool IsFinalByte(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}
// Parameter (0x30-0x3F) and intermediate (0x20-0x2F) bytes.
bool IsInnerByte(unsigned char b) {
  return b >= 0x20 && b <= 0x3F;
}

// Three numbers parted by ';', each of a few digits.
std::optional<std::array<int, 3>> ThreeNumbers(std::string_view text) {
  std::array<int, 3> values{};
  std::size_t field = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      // The cap after every digit keeps the next multiplication within int. An empty field stays
      // 0, so "5;;7" gives 5, 0, 7.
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

// The mouse report of ESC [ M b x y, each byte 32 more than its value; none below 32.
void ReadX10Report(InputToken& t) {
  std::array<int, 3> values{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto b = static_cast<unsigned char>(t.bytes[3 + i]);
    if (b < 32) {
      // Leaves before the kind is set, so a malformed report is not taken for a mouse event. Bytes
      // 32, 33, 33 would give 0, 1, 1.
      return;
    }
    values[i] = b - 32;
  }
  t.kind = InputToken::Kind::kMouse;
  t.mouse = {values[0], values[1], values[2], false, false};
}

// The control sequences that are no keys: SGR mouse reports, the answer to a question for the
// window's size (ESC [ 8 ; rows ; columns t) and a paste's markers.
void ReadControlSequence(InputToken& t) {
  using Kind = InputToken::Kind;
  const std::string_view p = t.parameters;
  if ((t.final_byte == 'M' || t.final_byte == 'm') && !p.empty() && p[0] == '<') {
    // The leading '<' is skipped: "<0;10;5" gives 0, 10, 5. A report that does not parse is marked
    // dropped, so it cannot pass for a key sequence.
    if (const auto values = ThreeNumbers(p.substr(1))) {
      t.kind = Kind::kMouse;
      t.mouse = {(*values)[0], (*values)[1], (*values)[2], t.final_byte == 'm', true};
    } else {
      t.kind = Kind::kDropped;
    }
  } else if (t.final_byte == 't' && p.substr(0, 2) == "8;") {
    // For "8;25;80" the first number is the 8 itself, so rows and columns are the second and
    // third.
    if (const auto values = ThreeNumbers(p)) {
      t.kind = Kind::kWindowSize;
      t.rows = (*values)[1];
      t.cols = (*values)[2];
    } else {
      t.kind = Kind::kDropped;
    }
  } else if (t.final_byte == '~' && p == "200") {
    t.kind = Kind::kPasteStart;
  } else if (t.final_byte == '~' && p == "201") {
    t.kind = Kind::kPasteEnd;
  }
}

}  // namespace

// Returns the character's length and value. Length 0 means more bytes are needed, and value -1
// with length 1 means that the first byte begins no valid character. Without utf8 each byte is a
// character of its own. `bytes` must not be empty. E2 82 AC builds up as 0x2, 0x82, 0x20AC.
std::pair<std::size_t, long> FirstCharacter(std::string_view bytes, bool utf8) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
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
    if (i >= bytes.size()) {
      return {0, 0};
    }
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) {
      // Gives up one byte only, so the byte that broke the sequence can start a character of its
      // own.
      return {1, -1};
    }
    value = (value << 6) | (next & 0x3F);
  }
  // `least` catches overlong forms: E0 80 80 decodes to 0, below the 0x800 that three bytes must
  // reach.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {1, -1};
  }
  return {length, value};
}

char KeypadCharacter(char final_byte) {
  // The two strings pair up by position and must keep the same length: 'j' gives '*', 'p' gives
  // '0', 'X' gives '='.
  static constexpr std::string_view kFinals = "jklmnopqrstuvwxyX";
  static constexpr std::string_view kCharacters = "*+,-./0123456789=";
  const std::size_t at = kFinals.find(final_byte);
  return at == std::string_view::npos || final_byte == '\0' ? '\0' : kCharacters[at];
}

std::vector<int> InputToken::Numbers(int empty_as) const {
  std::vector<int> numbers;
  // -1 marks a field without digits, which keeps an empty field apart from a written 0.
  int n = -1;
  for (const char c : parameters) {
    if (c >= '0' && c <= '9') {
      n = std::min((n < 0 ? 0 : n * 10) + (c - '0'), 9999);
    } else if (c == ';') {
      numbers.push_back(n < 0 ? empty_as : n);
      n = -1;
    }
  }
  // The last field has no ';' after it, so it is added here; empty parameters therefore still
  // yield one number. With empty_as 1, "3;;5" gives 3, 1, 5.
  numbers.push_back(n < 0 ? empty_as : n);
  return numbers;
}

TerminalInputTokenizer::TerminalInputTokenizer(const std::vector<KeySequence>& keys, bool utf8)
    : utf8_(utf8) {
  for (const KeySequence& k : keys) {
    // Only these keys need listing, since the general scan looks for a final byte and would run
    // past their end.
    if (k.bytes.size() > 2 && k.bytes.compare(0, 2, "\x1b[") == 0 &&
        !IsFinalByte(static_cast<unsigned char>(k.bytes.back()))) {
      unfinished_keys_.push_back(k.bytes);
    }
  }
}

void TerminalInputTokenizer::Feed(std::string_view bytes, std::int64_t now_ms) {
  if (bytes.empty()) {
    return;
  }
  if (held_.empty()) {
    held_since_ms_ = now_ms;
  } else {
    // Notes the offset in held_ where this batch begins, so that Drop can tell when the bytes left
    // at the front arrived.
    arrivals_.emplace_back(held_.size(), now_ms);
  }
  held_.append(bytes);
}

void TerminalInputTokenizer::Clear() {
  held_.clear();
  arrivals_.clear();
}

void TerminalInputTokenizer::Drop(std::size_t n) {
  held_.erase(0, n);
  // With 3 bytes held and a later batch at offset 3, dropping 3 or more makes that batch's time
  // the new start of the delay. Dropping 1 keeps the old time and moves the offset to 2.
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

std::size_t TerminalInputTokenizer::ControlSequenceLength() const {
  if (held_.size() < 3) {
    return 0;
  }
  // 'M' and '[' are themselves final bytes, so these two forms must be tested before the scan
  // below, which would end the unit at three bytes.
  if (held_[1] == '[' && held_[2] == 'M') {
    // X10 mouse report: three bytes follow.
    return held_.size() >= 6 ? 6 : 0;
  }
  if (held_[1] == '[' && held_[2] == '[') {
    // The Linux console's F1-F5: one letter follows.
    return held_.size() >= 4 ? 4 : 0;
  }
  // A key of the terminal's own that ends without a final byte, whatever follows it.
  for (const std::string& key : unfinished_keys_) {
    if (held_.compare(0, key.size(), key) == 0) {
      return key.size();
    }
  }
  for (std::size_t i = 2; i < held_.size(); ++i) {
    const auto b = static_cast<unsigned char>(held_[i]);
    if (IsFinalByte(b)) {
      return i + 1;
    }
    // The offending byte is left to begin the next unit: for ESC [ 1 ESC the length is 3. The size
    // limit keeps an endless run of parameter bytes from being held.
    if (!IsInnerByte(b) || i >= kLongestSequence) {
      // Not a control sequence: what came before this byte is dropped.
      return i;
    }
  }
  return 0;
}

// Length of the unit at the front, or 0 while it is undecided. held_ must not be empty; both
// callers check that first.
std::size_t TerminalInputTokenizer::UnitLength() const {
  if (held_[0] != kEscByte) {
    return FirstCharacter(held_, utf8_).first;
  }
  if (held_.size() < 2) {
    return 0;
  }
  const char introducer = held_[1];
  if (introducer == kEscByte) {
    // Esc twice: the first is Esc alone when the second begins a sequence of its own; with
    // nothing after the second in time, the two count together.
    return held_.size() >= 3 ? 1 : 0;
  }
  if (introducer == '[' || introducer == 'O') {
    return ControlSequenceLength();
  }
  const std::size_t n = FirstCharacter(std::string_view(held_).substr(1), utf8_).first;
  // An incomplete character must stay 0 here, as adding 1 would split Esc from the character it
  // belongs to.
  return n == 0 ? 0 : 1 + n;
}

InputToken TerminalInputTokenizer::Frame(std::string_view unit, bool cut_short) const {
  InputToken t;
  t.bytes = std::string(unit);
  using Kind = InputToken::Kind;
  if (unit[0] != kEscByte) {
    const std::pair<std::size_t, long> c = FirstCharacter(unit, utf8_);
    // A unit taken after the delay may hold half a character; it then keeps its default kind and
    // only carries its bytes.
    if (c.first == unit.size() && c.second >= 0) {
      t.kind = Kind::kCharacter;
      t.character = static_cast<char32_t>(c.second);
    }
    return t;
  }
  if (unit.size() == 1) {
    t.kind = Kind::kEsc;
    return t;
  }
  if (unit == "\x1b\x1b") {
    t.kind = Kind::kEscEsc;
    return t;
  }
  const char introducer = unit[1];
  if (introducer != '[' && introducer != 'O') {
    const std::pair<std::size_t, long> c = FirstCharacter(unit.substr(1), utf8_);
    if (c.first == unit.size() - 1 && c.second >= 0) {
      t.kind = Kind::kAltCharacter;
      t.character = static_cast<char32_t>(c.second);
    }
    return t;
  }
  // A sequence cut short has no known end, so it is not interpreted.
  if (cut_short || unit.size() < 3) {
    return t;
  }
  if (introducer == '[' && unit[2] == 'M' && unit.size() == 6) {
    ReadX10Report(t);
    return t;
  }
  if (introducer == '[' && unit[2] == '[' && unit.size() == 4) {
    t.kind = Kind::kLinuxFunctionKey;
    t.final_byte = unit[3];
    return t;
  }
  FrameSequence(unit, t);
  return t;
}

void TerminalInputTokenizer::FrameSequence(std::string_view unit, InputToken& t) const {
  using Kind = InputToken::Kind;
  const bool has_final = IsFinalByte(static_cast<unsigned char>(unit.back()));
  const std::string_view inner = unit.substr(2, unit.size() - 2 - (has_final ? 1 : 0));
  for (const char c : inner) {
    if (!IsInnerByte(static_cast<unsigned char>(c))) {
      return;
    }
  }
  // A unit cut off before a foreign byte ends up here: without a final byte it counts as a
  // sequence only if it is one of the listed keys.
  if (!has_final &&
      std::find(unfinished_keys_.begin(), unfinished_keys_.end(), unit) == unfinished_keys_.end()) {
    return;
  }
  // Everything from the first intermediate byte on goes to the intermediates. ESC [ 1 ; 5 A has
  // parameters "1;5", no intermediates and final byte 'A'.
  std::size_t split = 0;
  while (split < inner.size() && inner[split] >= 0x30) {
    ++split;
  }
  t.parameters = std::string(inner.substr(0, split));
  t.intermediates = std::string(inner.substr(split));
  t.final_byte = has_final ? unit.back() : '\0';
  t.kind = unit[1] == '[' ? Kind::kControlSequence : Kind::kSs3;
  if (t.kind == Kind::kControlSequence && t.intermediates.empty()) {
    ReadControlSequence(t);
  }
}

std::optional<InputToken> TerminalInputTokenizer::Next(std::int64_t now_ms) {
  if (held_.empty()) {
    return std::nullopt;
  }
  std::size_t length = UnitLength();
  const bool cut_short = length == 0;
  if (cut_short) {
    // The delay runs from the oldest held byte, so later bytes that leave the unit undecided do
    // not extend it.
    if (now_ms - held_since_ms_ < kEscDelayMs) {
      return std::nullopt;
    }
    // Nothing more came in time: what is held counts as it stands.
    length = held_.size();
  }
  InputToken t = Frame(std::string_view(held_).substr(0, length), cut_short);
  Drop(length);
  return t;
}

// Mirrors the decision in Next: -1 when nothing is held, 0 when a token is ready, otherwise the
// rest of the delay, never below 0 if the call comes late.
int TerminalInputTokenizer::MsUntilDue(std::int64_t now_ms) const {
  if (held_.empty()) {
    return -1;
  }
  if (UnitLength() > 0) {
    return 0;
  }
  return static_cast<int>(std::max<std::int64_t>(0, held_since_ms_ + kEscDelayMs - now_ms));
}

}  // namespace tova
