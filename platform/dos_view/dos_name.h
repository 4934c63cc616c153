// DOS names on a host file system: which host names DOS can see, how they are shown, how file
// masks match them, and how a DOS path splits into drive and components.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tova {

// Longest path or spec DOS accepts, drive letter and colon included.
inline constexpr int kMaxDosPathLength = 64;

// True for a character DOS allows in a name part or extension (the period is not one). Host
// names are restricted to printable ASCII here: DOS could not tell what other bytes mean.
bool IsDosNameChar(char c);

// Where the DOS name inside a host name starts: 0 for a plain 8.3 name, 1 for a name hidden by a
// leading period (".game.bas" is the hidden GAME.BAS), -1 when DOS cannot see the name at all.
// "." and ".." are never visible.
int DosNameStart(std::string_view host_name);

// True when `name` is a valid 8.3 name in either case: one to eight name characters, optionally a
// period and one to three more.
bool IsValidDosName(std::string_view name);

// `text` with a-z in capitals; other bytes unchanged.
std::string DosUpper(std::string_view text);

// How a host name is shown to DOS: its DOS name in capitals when it has one, otherwise (only for
// the directories the launcher started in) the whole host name in capitals.
std::string DosFormOf(std::string_view host_name);

// Case-insensitive equality of ASCII letters; other bytes must be equal.
bool DosNamesEqual(std::string_view a, std::string_view b);

// A number that two valid 8.3 names share exactly when DOS takes them for the same name, whatever
// their case.
std::uint64_t DosNameKey(std::string_view name);

// A file mask, split as DOS splits it: eight name and three extension positions, blank-padded,
// where "*" fills the rest of its part with "?" and "?" matches any character, padding included.
class FileMask {
 public:
  // nullopt when the mask holds a character DOS does not allow or a second period.
  static std::optional<FileMask> Parse(std::string_view mask);

  // `name` is a valid 8.3 name in either case.
  bool Matches(std::string_view name) const;

  bool HasWildcards() const { return has_wildcards_; }

 private:
  std::array<char, 11> pattern_{};
  bool has_wildcards_ = false;
};

// A DOS path taken apart: the drive letter in capitals (0 when none is given), whether it starts
// at the root, and its components in order. Both "\" and "/" separate components; empty
// components (doubled separators, a trailing separator) are dropped. Components are not checked.
struct DosPath {
  char drive = 0;
  bool absolute = false;
  std::vector<std::string> components;
};

// nullopt when a colon appears anywhere but after a leading drive letter position.
std::optional<DosPath> ParseDosPath(std::string_view text);

// Splits a file spec into its directory part (drive included) and the mask after the last
// separator or drive colon: "C:SUB\*.BAS" gives "C:SUB\" and "*.BAS".
void SplitSpec(std::string_view spec, std::string_view& directory, std::string_view& mask);

}  // namespace tova
