/*
 * Separates a terminal's answers to queries from what the user types, as both arrive in one stream
 * of bytes. TakeReplies walks the buffer, MatchReply judges the text from each Esc, and Take files
 * a CSI answer's numbers in TerminalReplies. An unfinished answer stays in the buffer, so the same
 * buffer must be passed again once more bytes are added.
 */
#include "platform/terminal/terminal_replies.h"

#include <algorithm>

namespace tova {
namespace {

enum class Match { kReply, kPartial, kNone };

// Whether `text` (from an Esc) is one of the answers: CSI, an optional ? or >, numbers separated
// by semicolons, and a final c, t or S; `length` is its length and `params` its numbers.
Match MatchReply(const std::string& text,
                 std::size_t& length,
                 char& marker,
                 char& final_byte,
                 std::vector<int>& params) {
  if (text.size() < 2) {
    return Match::kPartial;
  }
  if (text[1] == 'P') {
    // DCS > | text ST: the terminal's name and version.
    if (text.size() < 4) {
      return text.size() < 3 || text[2] == '>' ? Match::kPartial : Match::kNone;
    }
    if (text[2] != '>' || text[3] != '|') {
      return Match::kNone;
    }
    // A name of at most 128 bytes: what is longer is no answer, however it goes on.
    constexpr std::size_t kLongest = 4 + 128;
    const std::size_t end = text.find("\x1b\\", 4);
    // One byte beyond kLongest is still waited for, as it may be the Esc that begins the
    // terminator.
    if (end == std::string::npos || end > kLongest) {
      return text.size() > kLongest + 1 ? Match::kNone : Match::kPartial;
    }
    final_byte = '|';
    length = end + 2;
    return Match::kReply;
  }
  if (text[1] != '[') {
    return Match::kNone;
  }
  std::size_t i = 2;
  marker = 0;
  if (i < text.size() && (text[i] == '?' || text[i] == '>')) {
    marker = text[i++];
  }
  params.clear();
  bool digits = false;
  int value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // The cap keeps a long run of digits from overflowing the int.
      value = std::min(value * 10 + (c - '0'), 1 << 20);
      digits = true;
    } else if (c == ';') {
      params.push_back(value);
      value = 0;
      digits = false;
    } else {
      if (digits || !params.empty()) {
        params.push_back(value);
      }
      final_byte = c;
      length = i + 1;
      // The first number tells the kind of report: "\x1b[6;16;8t" is a cell 16 high and 8 wide.
      // Kind 8 is recognised, and so kept out of the typed text, but Take stores nothing from it.
      const bool report =
          params.size() == 3 && (params[0] == 4 || params[0] == 6 || params[0] == 8);
      const bool known = (c == 'c' && marker != 0 && !params.empty()) ||
                         (c == 't' && marker == 0 && report) ||
                         (c == 'S' && marker == '?' && params.size() == 3);
      return known ? Match::kReply : Match::kNone;
    }
    if (i > 64) {
      return Match::kNone;
    }
  }
  return Match::kPartial;
}

// Relies on MatchReply for a 'c' answer having at least one number.
void Take(TerminalReplies& replies, char marker, char final_byte, const std::vector<int>& params) {
  if (final_byte == 'c' && marker == '?') {
    ++replies.primary;
    replies.primary_attributes = params;
  } else if (final_byte == 'c' && marker == '>') {
    replies.secondary_kind = params[0];
  } else if (final_byte == 't' && params.size() >= 3 && params[0] == 6) {
    replies.cell_height = params[1];
    replies.cell_width = params[2];
  } else if (final_byte == 't' && params.size() >= 3 && params[0] == 4) {
    replies.text_height = params[1];
    replies.text_width = params[2];
  } else if (final_byte == 'S' && params.size() >= 3 && params[0] == 1 && params[1] == 0) {
    replies.colour_registers = params[2];
  }
}

}  // namespace

// The first number is the terminal's class and the rest its features, so the search for 4 starts
// at the second: {62, 4} passes, {62, 1} doesn't.
bool TerminalReplies::Sixel() const {
  if (primary_attributes.empty() || primary_attributes[0] < 62) {
    return false;
  }
  return std::find(primary_attributes.begin() + 1, primary_attributes.end(), 4) !=
         primary_attributes.end();
}

bool TerminalReplies::DoubleWidthLines() const {
  return version.starts_with("XTerm(");
}

std::string TakeReplies(std::string& buffer, TerminalReplies& replies) {
  std::string typed;
  std::size_t at = 0;
  std::vector<int> params;
  while (at < buffer.size()) {
    if (buffer[at] != '\x1b') {
      typed += buffer[at++];
      continue;
    }
    std::size_t length = 0;
    char marker = 0;
    char final_byte = 0;
    const std::string rest = buffer.substr(at);
    const Match match = MatchReply(rest, length, marker, final_byte, params);
    // A lone Esc counts as partial too, so an Esc key just pressed stays in the buffer and is not
    // returned as typed.
    if (match == Match::kPartial) {
      break;
    }
    if (match == Match::kReply && final_byte == '|') {
      // Leaves out the four bytes of the introducer and the two of the terminator.
      replies.version = rest.substr(4, length - 6);
      at += length;
    } else if (match == Match::kReply) {
      Take(replies, marker, final_byte, params);
      at += length;
    } else {
      // Only the Esc is passed on; the bytes after it go through the loop again, so a key's
      // sequence comes out whole and in order.
      typed += buffer[at++];
    }
  }
  buffer.erase(0, at);
  return typed;
}

}  // namespace tova
