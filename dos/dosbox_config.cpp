#include "dos/dosbox_config.h"

#include <optional>

#include "platform/dos_name.h"
#include "platform/host_file.h"
#include "platform/string_list.h"

namespace tova {
namespace {

// The drive of one autoexec line when it is a plain mount, else nullopt.
std::optional<DosboxMount> PlainMount(std::string_view line, const std::string& home) {
  if (!line.empty() && line.front() == '@') {
    line.remove_prefix(1);
  }
  if (DosUpper(NextWord(line)) != "MOUNT") {
    return std::nullopt;
  }
  const std::string letter = DosUpper(NextWord(line));
  if (letter.empty() || letter.size() > 2 || letter[0] < 'A' || letter[0] > 'Y' ||
      (letter.size() == 2 && letter[1] != ':')) {
    return std::nullopt;
  }
  line = TrimBlanks(line);
  std::string path;
  if (!line.empty() && line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    path = line.substr(1, close - 1);
  } else {
    path = NextWord(line);
  }
  // DOSBox expands "~" to the home directory; "%" would be expanded as a batch variable.
  if (path == "~" || path.starts_with("~/")) {
    if (home.empty()) {
      return std::nullopt;
    }
    path = home + path.substr(1);
  }
  if (path.empty() || path.front() != '/' || path.find('%') != std::string::npos) {
    return std::nullopt;
  }
  return DosboxMount{letter[0] - 'A', path};
}

}  // namespace

std::string DosboxUserConfigPath(const std::string& home) {
  return JoinPath(home, ".dosbox/dosbox-0.74-3.conf");
}

std::vector<DosboxMount> ReadDosboxMounts(std::string_view config_text, const std::string& home) {
  std::vector<DosboxMount> mounts;
  bool in_autoexec = false;
  while (!config_text.empty()) {
    const std::size_t end = config_text.find('\n');
    std::string_view line = config_text.substr(0, end);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    line = TrimBlanks(line);
    config_text.remove_prefix(end == std::string_view::npos ? config_text.size() : end + 1);
    if (line.starts_with('[')) {
      in_autoexec = DosUpper(line) == "[AUTOEXEC]";
      continue;
    }
    if (!in_autoexec) {
      continue;
    }
    if (std::optional<DosboxMount> mount = PlainMount(line, home)) {
      bool known = false;
      for (const DosboxMount& earlier : mounts) {
        known = known || earlier.drive == mount->drive;
      }
      if (!known) {
        mounts.push_back(std::move(*mount));
      }
    }
  }
  return mounts;
}

}  // namespace tova
