/*
 * Turns a terminal's name into the capabilities its compiled terminfo entry lists.
 * ReadTerminalDescription tries the directories from TerminfoDirectories in order and hands the
 * first file it can read to ParseTerminfo. That walks header, names, flags, numbers, string
 * offsets and string table with one Reader, then passes the same Reader to ParseExtended for
 * whatever follows. A Reader keeps nothing but a position, so the reads have to stay in file
 * order. A damaged entry ends the search; it does not send it on to the next directory.
 */
#include "platform/terminal/terminfo_database.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/host/host_file.h"

namespace tova {
namespace {

// Where the standard capabilities lie in a compiled entry: their places in terminfo's fixed
// order of booleans, numbers and strings.
struct Place {
  const char* name;
  int index;
};
// An index counts from 0 within its own kind: "am" is byte 1 of the flags, "colors" number 13,
// "cup" string offset 10. A wrong index reads some other capability without an error.
constexpr Place kFlagPlaces[] = {{"am", 1}, {"xenl", 4}, {"bce", 28}};
constexpr Place kNumberPlaces[] = {{"colors", 13}};
constexpr Place kStringPlaces[] = {
    {"acsc", 146},  {"civis", 13},  {"clear", 5},  {"cnorm", 16}, {"csr", 3},    {"cup", 10},
    {"enacs", 155}, {"kmous", 355}, {"rep", 121},  {"rmacs", 38}, {"rmcup", 40}, {"rmir", 42},
    {"rmkx", 88},   {"setaf", 359}, {"sgr0", 39},  {"smacs", 25}, {"smam", 151}, {"smcup", 28},
    {"smkx", 89},   {"smm", 102},   {"kf1", 66},   {"kf2", 68},   {"kf3", 69},   {"kf4", 70},
    {"kf5", 71},    {"kf6", 72},    {"kf7", 73},   {"kf8", 74},   {"kf9", 75},   {"kf10", 67},
    {"kf11", 216},  {"kf12", 217},  {"kcuu1", 87}, {"kcud1", 61}, {"kcub1", 79}, {"kcuf1", 83},
    {"khome", 76},  {"kend", 164},  {"kpp", 82},   {"knp", 81},   {"kich1", 77}, {"kdch1", 59},
    {"kcbt", 148},  {"kbs", 55},    {"kent", 165}, {"ka1", 139},  {"ka3", 140},  {"kb2", 141},
    {"kc1", 142},   {"kc3", 143},   {"kfnd", 167}, {"kslt", 193}, {"kLFT", 201}, {"kRIT", 210},
    {"kHOM", 199},  {"kEND", 194},  {"kIC", 200},  {"kDC", 191},  {"kPRV", 206}, {"kNXT", 204},
};

// The largest compiled entry ncurses writes (in its extended format).
constexpr std::size_t kTerminfoEntryLimit = 32768;

// Octal, as the values of the first short: 0432 is 0x011A, stored as the bytes 1A 01, and 01036 is
// 0x021E, stored as 1E 02.
constexpr int kLegacyMagic = 0432;
constexpr int kWideNumbersMagic = 01036;
// Marks of a capability that is absent, or cancelled by the entry.
constexpr int kAbsent = -1;
// Just these two negative offsets mean "no such string" among the standard capabilities; another
// negative one makes ParseTerminfo reject the entry.
constexpr int kCancelled = -2;

// Reads the parts of a compiled entry in order; every read past the end fails.
class Reader {
 public:
  // Holds a view, not a copy: the entry's bytes must outlive the Reader and the views that Bytes
  // returns.
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  // Low byte first, with the sign kept: FF FF gives -1 and FE FF gives -2, the marks for absent
  // and cancelled. A failed read leaves the position where it was, so a further Short fails too.
  std::optional<int> Short() {
    if (pos_ + 2 > bytes_.size()) {
      return std::nullopt;
    }
    const auto lo = static_cast<unsigned char>(bytes_[pos_]);
    const auto hi = static_cast<unsigned char>(bytes_[pos_ + 1]);
    pos_ += 2;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
  }
  std::optional<int> Number(bool wide) {
    if (!wide) {
      return Short();
    }
    if (pos_ + 4 > bytes_.size()) {
      return std::nullopt;
    }
    // Builds the value from its highest byte down, as the lowest is stored first: 00 01 00 00
    // gives 256.
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
      v = (v << 8) | static_cast<unsigned char>(bytes_[pos_ + static_cast<std::size_t>(i)]);
    }
    pos_ += 4;
    return static_cast<std::int32_t>(v);
  }
  std::optional<std::string_view> Bytes(int n) {
    // A negative size is refused before the cast would make it huge. The table sizes in both
    // headers rely on this, as they are not checked for sign there.
    if (n < 0 || pos_ + static_cast<std::size_t>(n) > bytes_.size()) {
      return std::nullopt;
    }
    const std::string_view out = bytes_.substr(pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return out;
  }
  // `count` numbers in a row (shorts unless `wide`), or none if any is cut off.
  std::optional<std::vector<int>> Numbers(int count, bool wide) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
      const auto n = Number(wide);
      if (!n) {
        return std::nullopt;
      }
      out.push_back(*n);
    }
    return out;
  }
  // Steps over one padding byte when the position is odd (13 becomes 14). This can put the
  // position one past the end, hence the >= in AtEnd.
  void AlignToEven() { pos_ += pos_ % 2; }
  bool AtEnd() const { return pos_ >= bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// The NUL-ended string at `offset` of `table`.
std::optional<std::string> StringAt(std::string_view table, int offset) {
  if (offset < 0 || static_cast<std::size_t>(offset) >= table.size()) {
    return std::nullopt;
  }
  // A string whose NUL is missing was cut off and counts as no string, while a NUL right at the
  // offset gives a present, empty one.
  const std::size_t end = table.find('\0', static_cast<std::size_t>(offset));
  if (end == std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(
      table.substr(static_cast<std::size_t>(offset), end - static_cast<std::size_t>(offset)));
}

bool Wanted(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names) {
    if (n == name) {
      return true;
    }
  }
  return false;
}

// The extended capabilities (those named in the entry itself), after the standard ones.
bool ParseExtended(Reader& in, bool wide, TerminalDescription& d) {
  in.AlignToEven();
  // An entry without extended capabilities ends here, which is no error.
  if (in.AtEnd()) {
    return true;
  }
  const auto flag_count = in.Short();
  const auto number_count = in.Short();
  const auto string_count = in.Short();
  // The count of strings the table holds (values present and names), which the sizes below
  // already give.
  const auto stored_count = in.Short();
  const auto table_size = in.Short();
  // Checking the last read covers the earlier ones, since a failed Short makes those after it
  // fail; the counts can be dereferenced once table_size is there.
  if (!table_size || !stored_count || *flag_count < 0 || *number_count < 0 || *string_count < 0) {
    return false;
  }
  // An offset for each value, then one for each name.
  const int name_count = *flag_count + *number_count + *string_count;
  // With 1 flag, 1 number and 2 strings there are 4 names and 6 offsets: the first 2 are for
  // string values, the other 4 for names.
  const int offset_count = *string_count + name_count;
  const auto flags = in.Bytes(*flag_count);
  if (!flags) {
    return false;
  }
  in.AlignToEven();
  const auto numbers = in.Numbers(*number_count, wide);
  const auto offsets = in.Numbers(offset_count, false);
  if (!numbers || !offsets) {
    return false;
  }
  const auto table = in.Bytes(*table_size);
  if (!table) {
    return false;
  }
  // The values come first in the table, the names right after the last of them; the names'
  // offsets count from there.
  std::vector<std::optional<std::string>> values;
  // The end of the furthest value: "ab" at 0 and "c" at 3 end at 3 and 5, so the names start at 5.
  // Absent values do not move it.
  std::size_t names_start = 0;
  for (int i = 0; i < *string_count; ++i) {
    values.push_back(StringAt(*table, (*offsets)[static_cast<std::size_t>(i)]));
    if (values.back()) {
      names_start =
          std::max(names_start, static_cast<std::size_t>((*offsets)[static_cast<std::size_t>(i)]) +
                                    values.back()->size() + 1);
    }
  }
  const std::string_view names = table->substr(std::min(names_start, table->size()));
  for (int i = 0; i < name_count; ++i) {
    const auto name = StringAt(names, (*offsets)[static_cast<std::size_t>(*string_count + i)]);
    if (!name) {
      return false;
    }
    // Names come in the order flags, numbers, strings, so i less the counts before it is the index
    // within its kind. With 1 flag and 1 number, i = 2 is string 0.
    if (i < *flag_count) {
      if ((*flags)[static_cast<std::size_t>(i)] == 1 && Wanted(DescriptionFlags(), *name)) {
        d.flags.insert(*name);
      }
    } else if (i < *flag_count + *number_count) {
      const int n = (*numbers)[static_cast<std::size_t>(i - *flag_count)];
      if (n >= 0 && Wanted(DescriptionNumbers(), *name)) {
        d.numbers[*name] = n;
      }
    } else {
      const auto& value = values[static_cast<std::size_t>(i - *flag_count - *number_count)];
      if (value && Wanted(DescriptionStrings(), *name)) {
        d.strings[*name] = *value;
      }
    }
  }
  return true;
}

}  // namespace

// Fills `d` as it goes, so after a false return it may hold part of the entry.
bool ParseTerminfo(std::string_view file, TerminalDescription& d) {
  Reader in(file);
  const auto magic = in.Short();
  const auto names_size = in.Short();
  const auto flag_count = in.Short();
  const auto number_count = in.Short();
  const auto string_count = in.Short();
  const auto table_size = in.Short();
  if (!table_size || (*magic != kLegacyMagic && *magic != kWideNumbersMagic) || *names_size < 0 ||
      *flag_count < 0 || *number_count < 0 || *string_count < 0) {
    return false;
  }
  const bool wide = *magic == kWideNumbersMagic;
  const auto names = in.Bytes(*names_size);
  // The names section is read just to step over it; the flags begin right behind it.
  const auto flags = names ? in.Bytes(*flag_count) : std::nullopt;
  if (!flags) {
    return false;
  }
  // Names and flags are single bytes and may end at an odd position, but the numbers start at an
  // even one.
  in.AlignToEven();
  const auto numbers = in.Numbers(*number_count, wide);
  // String offsets stay 16 bits wide even when the numbers have 32.
  const auto offsets = in.Numbers(*string_count, false);
  if (!numbers || !offsets) {
    return false;
  }
  const auto table = in.Bytes(*table_size);
  if (!table) {
    return false;
  }
  for (const Place& p : kFlagPlaces) {
    // An entry may stop before the full list of flags: "bce", at 28, needs a flag_count of at
    // least 29. The same test guards numbers and strings below.
    if (p.index < *flag_count && (*flags)[static_cast<std::size_t>(p.index)] == 1) {
      d.flags.insert(p.name);
    }
  }
  for (const Place& p : kNumberPlaces) {
    if (p.index < *number_count && (*numbers)[static_cast<std::size_t>(p.index)] >= 0) {
      d.numbers[p.name] = (*numbers)[static_cast<std::size_t>(p.index)];
    }
  }
  for (const Place& p : kStringPlaces) {
    if (p.index >= *string_count) {
      continue;
    }
    const int offset = (*offsets)[static_cast<std::size_t>(p.index)];
    if (offset == kAbsent || offset == kCancelled) {
      continue;
    }
    const auto value = StringAt(*table, offset);
    if (!value) {
      return false;
    }
    d.strings[p.name] = *value;
  }
  return ParseExtended(in, wide, d);
}

std::vector<std::string> TerminfoDirectories(const TerminfoEnvironment& environment) {
  static constexpr const char* kSystem[] = {"/etc/terminfo", "/lib/terminfo",
                                            "/usr/share/terminfo"};
  std::vector<std::string> out;
  if (!environment.terminfo.empty()) {
    out.push_back(environment.terminfo);
  }
  if (!environment.home.empty()) {
    out.push_back(environment.home + "/.terminfo");
  }
  bool system_named = false;
  if (!environment.terminfo_dirs.empty()) {
    std::string_view rest = environment.terminfo_dirs;
    // "/a::/b" gives /a, the three system directories, then /b. The loop ends after an item with
    // no colon behind it, so a trailing colon also counts as an empty item.
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string dir(rest.substr(0, colon));
      if (dir.empty()) {
        out.insert(out.end(), std::begin(kSystem), std::end(kSystem));
        system_named = true;
      } else {
        out.push_back(dir);
      }
      if (colon == std::string_view::npos) {
        break;
      }
      rest.remove_prefix(colon + 1);
    }
  }
  // Without this test an empty item in TERMINFO_DIRS would have the system's directories searched
  // again at the end.
  if (!system_named) {
    out.insert(out.end(), std::begin(kSystem), std::end(kSystem));
  }
  return out;
}

bool ReadTerminalDescription(const std::string& term,
                             const TerminfoEnvironment& environment,
                             TerminalDescription& description,
                             std::string& error) {
  const std::string not_found =
      "cannot set up the terminal (TERM=" + term + "): the terminfo database does not describe it";
  // A name is a file name in its directory, never a path.
  if (term.empty() || term.find('/') != std::string::npos || term == "." || term == "..") {
    error = not_found;
    return false;
  }
  char hex[3];
  // The cast to unsigned char keeps a byte above 0x7F at two digits, which is what `hex` has room
  // for beside its NUL.
  std::snprintf(hex, sizeof hex, "%02x",
                static_cast<unsigned>(static_cast<unsigned char>(term[0])));
  for (const std::string& dir : TerminfoDirectories(environment)) {
    // Entries are filed under the name's first character or its hex code: "xterm" is tried as
    // x/xterm, then as 78/xterm.
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
      const std::string path = dir + "/" + sub + "/" + term;
      std::string file;
      std::string reason;
      // The test below reads the errno this call leaves, so nothing that could change it may come
      // between them.
      if (!ReadWholeFile(path, kTerminfoEntryLimit, file, reason)) {
        // One that is there but no file to read (a FIFO, a device, a huge one) is named.
        if (errno == EINVAL || errno == EFBIG) {
          error =
              "cannot set up the terminal (TERM=" + term + "): cannot read " + path + ": " + reason;
          return false;
        }
        continue;
      }
      // Starts from an empty description, so nothing the caller had in it mixes with this entry.
      description = TerminalDescription{};
      description.name = term;
      if (!ParseTerminfo(file, description)) {
        error = "cannot set up the terminal (TERM=" + term + "): " + path +
                " is no terminfo entry or is damaged";
        return false;
      }
      return true;
    }
  }
  error = not_found;
  return false;
}

}  // namespace tova
