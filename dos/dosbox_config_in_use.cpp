#include "dos/dosbox_config_in_use.h"

#include <string_view>

#include "dos/dosbox_config.h"
#include "dos/dosbox_config_cache.h"
#include "dos/dosbox_question.h"
#include "platform/host/string_helpers.h"

namespace tova {
namespace {

// The first line of `text` that is an absolute path, or empty.
std::string FirstAbsolutePath(std::string_view text) {
  for (std::string_view rest = text; !rest.empty();) {
    std::string_view line = TrimBlanks(NextLine(rest));
    if (line.starts_with('/')) {
      return std::string(line);
    }
  }
  return std::string();
}

// The absolute path that `dosbox -printconf` answers within a second, or empty.
std::string AskDosboxForItsConfig(const std::string& dosbox, const DosboxEnvironment& environment) {
  return FirstAbsolutePath(AskDosbox(dosbox, "-printconf", DosboxProcessEnvironment(environment)));
}

}  // namespace

std::string DosboxConfigInUse(const std::string& dosbox, const DosboxEnvironment& environment) {
  const std::string fallback = environment.home.empty() || environment.home.front() != '/'
                                   ? std::string()
                                   : DosboxUserConfigPath(environment.home);
  if (dosbox.empty()) {
    return fallback;
  }
  // What decides where DOSBox looks for its configuration, besides the program itself.
  const std::string key = DosboxConfigCacheKey(
      dosbox, {{"HOME", environment.home}, {"XDG_CONFIG_HOME", environment.config_home}});
  const std::string cache_path = DosboxConfigCachePath(environment.cache_home, environment.home);
  if (std::string kept = ReadCachedDosboxConfig(cache_path, key); !kept.empty()) {
    return kept;
  }
  const std::string answer = AskDosboxForItsConfig(dosbox, environment);
  if (answer.empty()) {
    // Not kept: a DOSBox that was too slow this once may answer next time.
    return fallback;
  }
  KeepDosboxConfig(cache_path, key, answer);
  return answer;
}

}  // namespace tova
