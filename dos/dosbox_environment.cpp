/*
 * Turns a list of NAME=VALUE strings into one DosboxEnvironment and works out from it how DOSBox
 * is to be started. FromProcess copies the process's own list and hands it to FromVariables, which
 * fills the named fields and keeps the list itself. The free functions take their settings from
 * that struct, so the program, the display check, the log path and the child's environment all
 * rest on one snapshot.
 */
#include "dos/dosbox_environment.h"

#include <optional>
#include <string_view>
#include <utility>

#include "platform/host/host_file.h"

extern char** environ;

namespace tova {
namespace {

// The value of `name` in `variables`, or nullopt when it is unset.
std::optional<std::string> Lookup(const std::vector<std::string>& variables,
                                  std::string_view name) {
  // The '=' has to stand right after the name, so PATH is not found in PATHEXT=x, where entry[4]
  // is 'E'. An entry HOME= gives an empty string, not nullopt, which tells set from unset.
  for (const std::string& entry : variables) {
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

}  // namespace

DosboxEnvironment DosboxEnvironment::FromVariables(std::vector<std::string> variables) {
  const auto value = [&variables](std::string_view name) {
    return Lookup(variables, name).value_or(std::string());
  };
  DosboxEnvironment environment;
  environment.path = value("PATH");
  environment.tova_dosbox = value("TOVA_DOSBOX");
  environment.display = value("DISPLAY");
  environment.sdl_videodriver = value("SDL_VIDEODRIVER");
  environment.home = value("HOME");
  environment.state_home = value("XDG_STATE_HOME");
  environment.cache_home = value("XDG_CACHE_HOME");
  environment.config_home = value("XDG_CONFIG_HOME");
  environment.temporary_directory = value("TMPDIR");
  environment.dos_window = value("TOVA_DOS_WINDOW");
  environment.tova_drives_set = Lookup(variables, "TOVA_DRIVES").has_value();
  environment.tova_drives = value("TOVA_DRIVES");
  environment.tova_dos_path_set = Lookup(variables, "TOVA_DOS_PATH").has_value();
  environment.tova_dos_path = value("TOVA_DOS_PATH");
  // Moved last: the lookups above read the list through the lambda's reference.
  environment.variables = std::move(variables);
  return environment;
}

DosboxEnvironment DosboxEnvironment::FromProcess() {
  std::vector<std::string> variables;
  // environ may itself be null, after clearenv() for one; otherwise a null pointer ends the list.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    variables.emplace_back(*entry);
  }
  return FromVariables(std::move(variables));
}

std::string DosboxEnvironment::Value(std::string_view name) const {
  return Lookup(variables, name).value_or(std::string());
}

std::vector<std::string> DosboxProcessEnvironment(const DosboxEnvironment& environment) {
  std::vector<std::string> entries;
  // Entries of that name are left out first, so the one appended below is the only one.
  for (const std::string& entry : environment.variables) {
    if (!entry.starts_with("SDL_VIDEODRIVER=")) {
      entries.push_back(entry);
    }
  }
  entries.push_back("SDL_VIDEODRIVER=" + (environment.sdl_videodriver.empty()
                                              ? std::string("x11")
                                              : environment.sdl_videodriver));
  return entries;
}

std::string FindDosbox(const DosboxEnvironment& environment, std::string& error) {
  const std::string& wanted =
      environment.tova_dosbox.empty() ? std::string("dosbox") : environment.tova_dosbox;
  // A name with a slash is tried just as given, and PATH is not searched even when that fails.
  if (wanted.find('/') != std::string::npos) {
    if (IsExecutableFile(wanted)) {
      return wanted;
    }
  } else {
    for (const std::string& directory : SplitSearchPath(environment.path)) {
      const std::string candidate = JoinPath(directory, wanted);
      if (IsExecutableFile(candidate)) {
        return candidate;
      }
    }
  }
  error = environment.tova_dosbox.empty()
              ? "DOS programs need a DOS emulator: install the dosbox package"
              : "TOVA_DOSBOX names " + environment.tova_dosbox + ", which is no program here";
  return std::string();
}

std::string DisplayProblem(const DosboxEnvironment& environment) {
  if (!environment.display.empty() || !environment.sdl_videodriver.empty()) {
    return std::string();
  }
  return "DOSBox needs a display, and DISPLAY is not set: run TOVA in a desktop session or "
         "through ssh -X";
}

bool WantsDosboxWindow(const DosboxEnvironment& environment) {
  return !environment.dos_window.empty() && environment.dos_window != "0";
}

std::string DosboxLogPath(const DosboxEnvironment& environment) {
  std::string base;
  // A relative XDG_STATE_HOME such as "state" counts as unset and falls through to HOME, which has
  // to be absolute as well: HOME=/home/u gives /home/u/.local/state as the base.
  if (!environment.state_home.empty() && environment.state_home.front() == '/') {
    base = environment.state_home;
  } else if (!environment.home.empty() && environment.home.front() == '/') {
    base = JoinPath(environment.home, ".local/state");
  } else {
    return std::string();
  }
  return JoinPath(base, "tova/dosbox.log");
}

}  // namespace tova
