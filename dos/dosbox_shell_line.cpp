/*
 * Each of the three functions is a single left-to-right scan that builds a new string and leaves
 * its input alone. The two that expand share AddIfRoom, which caps the result, and get values from
 * the caller's lookup, with the name in capitals. An inserted value is not scanned again in the
 * same pass, so a "%" inside it stays until a later one.
 */
#include "dos/dosbox_shell_line.h"

#include "platform/dos_view/batch_line.h"
#include "platform/dos_view/dos_name.h"

namespace tova {
namespace {

// Adds `text` when it fits whole, as DOSBox does for a variable's value.
void AddIfRoom(std::string& line, std::string_view text) {
  if (line.size() + text.size() <= kDosboxLineLimit) {
    line += text;
  }
}

// Takes an unsigned char because codes from 128 up are negative where char is signed, and would be
// dropped with the control characters.
bool KeptInBatchLine(unsigned char c) {
  return c > 31 || c == '\x1b' || c == '\t' || c == '\b';
}

}  // namespace

std::string ExpandBatchLine(std::string_view line,
                            const DosVariableLookup& lookup,
                            std::string_view batch_name) {
  // The raw line is cut at the limit before anything is expanded, so a "%" beyond it has no effect
  // even when the expansion comes out shorter.
  std::string read;
  for (const char c : line) {
    if (KeptInBatchLine(static_cast<unsigned char>(c)) && read.size() < kDosboxLineLimit) {
      read += c;
    }
  }
  std::string expanded;
  std::string_view rest = read;
  while (!rest.empty()) {
    const std::size_t percent = rest.find('%');
    for (const char c : rest.substr(0, percent)) {
      AddIfRoom(expanded, std::string_view(&c, 1));
    }
    if (percent == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(percent + 1);
    if (rest.empty()) {
      break;
    }
    if (rest.front() == '%') {
      AddIfRoom(expanded, "%");
      rest.remove_prefix(1);
    } else if (rest.front() == '0') {
      AddIfRoom(expanded, batch_name);
      rest.remove_prefix(1);
    } else if (rest.front() >= '1' && rest.front() <= '9') {
      // Just one digit belongs to the form: "%12" leaves "2".
      rest.remove_prefix(1);
    } else if (const std::size_t close = rest.find('%'); close != std::string_view::npos) {
      // Without a closing "%" no branch is taken and only the sign is lost: "50% off" becomes "50
      // off".
      AddIfRoom(expanded, lookup(DosUpper(rest.substr(0, close))));
      rest.remove_prefix(close + 1);
    }
  }
  return expanded;
}

std::string WithoutRedirections(std::string_view line) {
  std::string kept;
  bool quoted = false;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i++];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == '>' || c == '<')) {
      // In "dir >> a.txt | more" both ">" go, then the blank and "a.txt"; the blank that ended the
      // name is kept, and the scan ends at "|".
      if (c == '>' && i < line.size() && line[i] == '>') {
        ++i;
      }
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
      }
      // The name ends at a blank, a pipe or the other redirection ("a>b>c" writes to "b>c").
      const char other = c == '>' ? '<' : '>';
      while (i < line.size() && line[i] != ' ' && line[i] != '|' && line[i] != other) {
        ++i;
      }
      continue;
    } else if (!quoted && c == '|') {
      break;
    }
    kept += c;
  }
  return kept;
}

// A batch line's "%%A%%" arrives here as "%A%" and is looked up now. Digits have no case of their
// own, unlike in ExpandBatchLine: "%1%" asks for a variable named "1".
std::string ExpandSetValue(std::string_view value, const DosVariableLookup& lookup) {
  std::string expanded;
  while (!value.empty()) {
    const std::size_t percent = value.find('%');
    for (const char c : value.substr(0, percent)) {
      AddIfRoom(expanded, std::string_view(&c, 1));
    }
    if (percent == std::string_view::npos) {
      break;
    }
    value.remove_prefix(percent + 1);
    if (value.starts_with('%')) {
      AddIfRoom(expanded, "%");
      value.remove_prefix(1);
    } else if (const std::size_t close = value.find('%'); close != std::string_view::npos) {
      AddIfRoom(expanded, lookup(DosUpper(value.substr(0, close))));
      value.remove_prefix(close + 1);
    }
  }
  return expanded;
}

}  // namespace tova
