// The launcher's command line, read as GNU programs read theirs: -h, --help and DOS's /? ask for
// the usage, -V and --version for the version, "--" ends the options, and any other word that
// begins with "-" is an error. Words that are not options are passed over, and "/B" anywhere
// (compared in capitals) asks for the black-and-white display, as NO_COLOR does.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tova {

struct CommandLine {
  enum class Action {
    kRun,
    kHelp,
    kVersion,
    // An option the launcher does not know: `error` says which, as getopt would.
    kBadUsage,
  };
  Action action = Action::kRun;
  bool monochrome = false;
  std::string error;
};

// Reads `arguments` (the words after the program's name) in order: the first option that asks
// for the usage or the version, or that is not known, decides. `no_color` is NO_COLOR's value,
// or null when it is unset; set and not empty, it asks for the black-and-white display.
[[nodiscard]] CommandLine ParseCommandLine(std::span<const std::string_view> arguments,
                                           const char* no_color);

// What --help prints, up to the drive table in force (which the caller adds).
[[nodiscard]] std::string_view UsageText();
// What --version prints: the version, the copyright and the licence.
[[nodiscard]] std::string_view VersionText();
// What a bad usage prints on standard error: the error, its control characters shown as glyphs
// in the locale's character set, and the hint to --help.
[[nodiscard]] std::string BadUsageText(const CommandLine& command_line);

// The exit status of a bad usage, as GNU programs have it.
inline constexpr int kBadUsageStatus = 2;

}  // namespace tova
