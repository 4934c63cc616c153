// The user's own DOSBox configuration: where DOSBox looks for it, and the drives that its
// [autoexec] section mounts, so that a DOSBox user's drives are the launcher's without further
// setting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tova {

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

}  // namespace tova
