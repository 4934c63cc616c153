// What a DOS run takes from the environment it is started in, read once by the caller and
// handed in: the variables that choose DOSBox, its display, its log and its scratch folders, and
// the whole environment that DOSBox inherits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tova {

// Empty means unset.
struct DosboxEnvironment {
  std::string path;                 // PATH
  std::string tova_dosbox;          // TOVA_DOSBOX: another DOSBox build, taking -conf
  std::string display;              // DISPLAY
  std::string sdl_videodriver;      // SDL_VIDEODRIVER, as the user chose it
  std::string home;                 // HOME
  std::string state_home;           // XDG_STATE_HOME
  std::string cache_home;           // XDG_CACHE_HOME
  std::string config_home;          // XDG_CONFIG_HOME
  std::string temporary_directory;  // TMPDIR
  std::string dos_window;           // TOVA_DOS_WINDOW: DOS programs in the DOSBox window
  bool tova_drives_set = false;     // TOVA_DRIVES, set (even empty)
  std::string tova_drives;
  bool tova_dos_path_set = false;  // TOVA_DOS_PATH: the DOS search path, set (even empty)
  std::string tova_dos_path;
  // The whole environment, NAME=VALUE: what DOSBox inherits.
  std::vector<std::string> variables;

  // The fields above from `variables` (of a name given twice, the first counts, as for
  // getenv).
  static DosboxEnvironment FromVariables(std::vector<std::string> variables);
  // The process's own environment.
  static DosboxEnvironment FromProcess();

  // The value of `name` in `variables`, empty when it is unset.
  std::string Value(std::string_view name) const;
};

// The process environment for DOSBox: the user's, with the X11 driver chosen when the user chose
// none, so that an unreachable display fails inside DOSBox (and shows in its log) instead of
// falling back to text art in the terminal.
std::vector<std::string> DosboxProcessEnvironment(const DosboxEnvironment& environment);

// The DOSBox program to start: the one TOVA_DOSBOX names (a name without "/" is looked up in
// PATH), else `dosbox` in PATH. Empty with `error` set when there is none.
std::string FindDosbox(const DosboxEnvironment& environment, std::string& error);

// Why DOSBox could not open a window, or empty. Without DISPLAY and without a video driver of the
// user's choosing, DOSBox would take the terminal over with unreadable text art.
std::string DisplayProblem(const DosboxEnvironment& environment);

// Whether DOS programs run in the DOSBox window: TOVA_DOS_WINDOW set to anything but "0".
[[nodiscard]] bool WantsDosboxWindow(const DosboxEnvironment& environment);

// Where DOSBox's own output goes: XDG_STATE_HOME (or HOME/.local/state) /tova/dosbox.log; empty
// when there is neither.
std::string DosboxLogPath(const DosboxEnvironment& environment);

}  // namespace tova
