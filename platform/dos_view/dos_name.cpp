/*
 * Pure text work on DOS names and paths: it decides which host names can stand as 8.3 names, folds
 * case, matches wildcard masks and splits paths, without touching the file system. Masks and names
 * meet in one layout of eleven blank-padded positions, eight for the base and three for the
 * extension, so matching is a comparison position by position. Names given to FileMask::Matches or
 * DosNameKey are not checked there; both rely on a name that IsValidDosName accepts.
 */
#include "platform/dos_view/dos_name.h"

#include <array>
#include <cstring>

namespace tova {

namespace {

// Folds ASCII letters only, whatever the locale; bytes of multibyte host names pass unchanged.
constexpr char ToUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Name characters DOS allows besides letters and digits.
constexpr std::string_view kDosPunctuation = "!#$%&'()-@^_`{}~";

// Fills `out` (8 + 3 positions) with the blank-padded, capitalised parts of a valid 8.3 name.
void SplitName(std::string_view name, char* out) {
  // "a.c" becomes A, seven blanks, C, two blanks. No terminator is written.
  std::memset(out, ' ', 11);
  const size_t dot = name.find('.');
  const size_t base_length = dot == std::string_view::npos ? name.size() : dot;
  for (size_t i = 0; i < base_length && i < 8; ++i) {
    out[i] = ToUpper(name[i]);
  }
  if (dot != std::string_view::npos) {
    for (size_t i = dot + 1, j = 8; i < name.size() && j < 11; ++i, ++j) {
      out[j] = ToUpper(name[i]);
    }
  }
}

}  // namespace

bool IsDosNameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    return true;
  }
  return c != '\0' && kDosPunctuation.find(c) != std::string_view::npos;
}

bool IsValidDosName(std::string_view name) {
  size_t base_length = 0;
  while (base_length < name.size() && IsDosNameChar(name[base_length])) {
    ++base_length;
  }
  // A leading dot gives a base length of 0, so ".", ".." and ".profile" all fail here.
  if (base_length < 1 || base_length > 8) {
    return false;
  }
  if (base_length == name.size()) {
    return true;
  }
  if (name[base_length] != '.') {
    return false;
  }
  // "README." has an extension length of 0 and fails. A second dot fails in the loop below, since
  // a dot is not a name character.
  const size_t extension_length = name.size() - base_length - 1;
  if (extension_length < 1 || extension_length > 3) {
    return false;
  }
  for (size_t i = base_length + 1; i < name.size(); ++i) {
    if (!IsDosNameChar(name[i])) {
      return false;
    }
  }
  return true;
}

// Returns the offset where the DOS name begins: 0 for "config", 1 for ".config", -1 when neither
// reading is valid.
int DosNameStart(std::string_view host_name) {
  if (IsValidDosName(host_name)) {
    return 0;
  }
  if (host_name.size() > 1 && host_name[0] == '.' && IsValidDosName(host_name.substr(1))) {
    return 1;
  }
  return -1;
}

std::string DosUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    c = ToUpper(c);
  }
  return result;
}

// ".config" and "config" both give "CONFIG", so two host names can share one form. A name without
// a DOS form is capitalised whole.
std::string DosFormOf(std::string_view host_name) {
  const int start = DosNameStart(host_name);
  return DosUpper(start < 0 ? host_name : host_name.substr(static_cast<size_t>(start)));
}

bool DosNamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToUpper(a[i]) != ToUpper(b[i])) {
      return false;
    }
  }
  return true;
}

// Valid names get equal keys exactly when they differ at most in case. Characters outside the set
// count as blanks and overlong parts are cut, so other names may collide.
std::uint64_t DosNameKey(std::string_view name) {
  // The eleven positions of the split name as digits of base 53, a blank and the 52 name
  // characters in either case: 53 to the 11th power fits in 64 bits.
  static const std::array<std::uint8_t, 256> kDigit = [] {
    std::array<std::uint8_t, 256> digit{};
    std::uint8_t next = 1;
    for (char c = 'A'; c <= 'Z'; ++c, ++next) {
      digit[static_cast<unsigned char>(c)] = next;
      digit[static_cast<unsigned char>(c - 'A' + 'a')] = next;
    }
    for (char c = '0'; c <= '9'; ++c) {
      digit[static_cast<unsigned char>(c)] = next++;
    }
    for (const char c : kDosPunctuation) {
      digit[static_cast<unsigned char>(c)] = next++;
    }
    return digit;
  }();
  const std::size_t dot = name.find('.');
  const std::string_view parts[2] = {name.substr(0, dot), dot == std::string_view::npos
                                                              ? std::string_view()
                                                              : name.substr(dot + 1)};
  const std::size_t widths[2] = {8, 3};
  std::uint64_t key = 0;
  for (int p = 0; p < 2; ++p) {
    for (std::size_t i = 0; i < widths[p]; ++i) {
      key = key * 53 + (i < parts[p].size() ? kDigit[static_cast<unsigned char>(parts[p][i])] : 0);
    }
  }
  return key;
}

std::optional<FileMask> FileMask::Parse(std::string_view mask) {
  FileMask result;
  result.pattern_.fill(' ');
  const size_t dot = mask.find('.');
  if (dot != std::string_view::npos && mask.find('.', dot + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view parts[2] = {mask.substr(0, dot), dot == std::string_view::npos
                                                              ? std::string_view()
                                                              : mask.substr(dot + 1)};
  const size_t offsets[2] = {0, 8};
  const size_t widths[2] = {8, 3};
  for (int p = 0; p < 2; ++p) {
    size_t position = 0;
    for (const char c : parts[p]) {
      if (c == '*') {
        for (; position < widths[p]; ++position) {
          result.pattern_[offsets[p] + position] = '?';
        }
        result.has_wildcards_ = true;
        // What follows a star in the same part is ignored, as DOS does.
        break;
      }
      if (c == '?') {
        result.has_wildcards_ = true;
      } else if (!IsDosNameChar(c)) {
        return std::nullopt;
      }
      // Characters beyond the part's width are dropped, as DOS does.
      if (position < widths[p]) {
        result.pattern_[offsets[p] + position] = ToUpper(c);
        ++position;
      }
    }
  }
  return result;
}

bool FileMask::Matches(std::string_view name) const {
  char padded[11];
  SplitName(name, padded);
  for (size_t i = 0; i < 11; ++i) {
    // A "?" also accepts padding: "A?" matches "A" and "AB" but not "ABC".
    if (pattern_[i] != '?' && pattern_[i] != padded[i]) {
      return false;
    }
  }
  return true;
}

std::optional<DosPath> ParseDosPath(std::string_view text) {
  DosPath path;
  if (text.size() >= 2 && text[1] == ':') {
    // Any character before the colon is taken, letter or not; the caller has to check that it
    // names a drive.
    path.drive = ToUpper(text[0]);
    text.remove_prefix(2);
  }
  if (text.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  path.absolute = !text.empty() && (text[0] == '\\' || text[0] == '/');
  size_t start = 0;
  // Empty pieces are skipped, so "\A\\B\" gives A and B, and "\" gives an absolute path with no
  // components. "." and ".." are kept as ordinary components.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\\/", start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    if (end > start) {
      path.components.emplace_back(text.substr(start, end - start));
    }
    start = end + 1;
  }
  return path;
}

void SplitSpec(std::string_view spec, std::string_view& directory, std::string_view& mask) {
  size_t split = spec.find_last_of("\\/");
  if (split == std::string_view::npos) {
    split = (spec.size() >= 2 && spec[1] == ':') ? 1 : std::string_view::npos;
  }
  if (split == std::string_view::npos) {
    directory = std::string_view();
    mask = spec;
  } else {
    // The separator or colon stays with the directory: "\X" gives "\" and "X", keeping the root
    // distinct from an empty directory, and "C:*.COM" gives "C:" and "*.COM". Both results are
    // views into the text behind `spec`, which must outlive them.
    directory = spec.substr(0, split + 1);
    mask = spec.substr(split + 1);
  }
}

}  // namespace tova
