#include "dos/dosbox_config_in_use.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string_view>

#include "dos/child_group_on_death.h"
#include "dos/dosbox_config.h"
#include "dos/dosbox_config_cache.h"
#include "platform/host/string_helpers.h"
#include "platform/process/child_process.h"

namespace tova {
namespace {

// What `fd` gives within a second (a few kilobytes at most), until it ends.
std::string ReadForASecond(int fd) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      break;
    }
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0 || text.size() > 4096) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// The first line of `text` that is an absolute path, or empty.
std::string FirstAbsolutePath(std::string_view text) {
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    std::string_view line = TrimBlanks(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.starts_with('/')) {
      return std::string(line);
    }
  }
  return std::string();
}

// The absolute path that `dosbox -printconf` answers within a second, or empty.
std::string AskDosboxForItsConfig(const std::string& dosbox, const DosboxEnvironment& environment) {
  int answer[2] = {-1, -1};
  if (pipe2(answer, O_CLOEXEC) != 0) {
    return std::string();
  }
  ChildStart start;
  start.path = dosbox;
  start.argv = {dosbox, "-printconf"};
  // DOSBox starts SDL before it answers: with the dummy drivers it touches no display (a real one
  // would have to take a client that leaves at once) and no sound device.
  DosboxEnvironment headless = environment;
  headless.sdl_videodriver = "dummy";
  start.environment = DosboxProcessEnvironment(headless);
  std::erase_if(*start.environment,
                [](const std::string& entry) { return entry.starts_with("SDL_AUDIODRIVER="); });
  start.environment->push_back("SDL_AUDIODRIVER=dummy");
  start.output_fd = answer[1];
  start.own_process_group = true;
  // A DOSBox that does not answer goes with us, however we end.
  start.parent_death_signal = SIGKILL;
  std::string error;
  ChildGroupOnDeath taken_along;
  const pid_t child = StartChild(start, error);
  taken_along.Watch(child);
  close(answer[1]);
  std::string text;
  if (child > 0) {
    text = ReadForASecond(answer[0]);
    kill(-child, SIGKILL);
    WaitForChild(child);
  }
  close(answer[0]);
  return FirstAbsolutePath(text);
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
