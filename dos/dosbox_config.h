// The user's own DOSBox configuration: where DOSBox looks for it, the drives that its [autoexec]
// section mounts, so that a DOSBox user's drives are the launcher's without further setting, and
// the environment its SET and PATH lines make, so that their DOS search path and variables are in
// force.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tova {

// The largest DOSBox configuration read: DOSBox's own is about 12 KB.
inline constexpr std::size_t kDosboxConfigLimit = 1 << 20;

// The file DOSBox 0.74 reads when it is given no configuration of its own:
// HOME/.dosbox/dosbox-0.74-3.conf.
std::string DosboxUserConfigPath(const std::string& home);

struct DosboxMount {
  int drive = 0;  // 0 for A: to 25 for Z:
  std::string directory;
};

// The drives mounted by the plain "mount LETTER PATH" lines of the [autoexec] sections of a
// DOSBox configuration's text, in order: LETTER with or without a colon, PATH absolute or
// starting with "~" (HOME), in double quotes or without blanks, options after it allowed. Lines
// that are anything else (options before the letter, unmounting, image mounts, relative or
// %-expanded paths, Z:, which DOSBox keeps for itself) are passed over; a letter mounted twice
// keeps its first directory, as DOSBox does.
std::vector<DosboxMount> ReadDosboxMounts(std::string_view config_text, const std::string& home);

// Whether a configuration line is the header of the [autoexec] section; a comment may follow
// the closing bracket ("[autoexec] # my drives"), as DOSBox allows. Sets `is_header` for any
// section header.
[[nodiscard]] bool IsAutoexecHeader(std::string_view line, bool& is_header);

// The DOS environment after the SET and PATH lines of the [autoexec] sections, in order, as
// DOSBox 0.74's shell takes them (dosbox_shell_line.h): each line expanded and its redirections
// taken out ("SET D=a>C:\X.TXT" sets D to "a"), then "SET NAME=VALUE" (an empty VALUE removes
// NAME), "PATH X", "PATH=X" and "SET PATH=X" with the value expanded once more, as SET does. It
// starts as DOSBox's own, PATH=Z:\. Names are in capitals, in the order first set; no line grows
// past DOSBox's buffer.
struct DosVariable {
  std::string name;
  std::string value;
};
std::vector<DosVariable> ReadDosboxEnvironment(std::string_view config_text);

// The value of `name` in `variables`, or empty.
std::string DosVariableValue(const std::vector<DosVariable>& variables, std::string_view name);

// The configuration's text without its [autoexec] sections: the user's settings, which DOSBox is
// given before the launch's own, without the programs the user starts there.
std::string WithoutAutoexec(std::string_view config_text);

}  // namespace tova
