// DOSBox 0.74's start-up logo, cut short where nobody sees it. Before it starts the emulated
// machine, DOSBox 0.74 shows its logo in a timed loop of 600 ms that polls SDL's events and
// leaves early at the first quit event; SDL makes a quit event of a SIGINT once its handler is
// in, and keeps it in its queue until the loop's first poll. In the terminal DOSBox's window is
// never seen, so one SIGINT while DOSBox is in that loop takes 600 ms off the start and nothing
// from the user. A SIGINT at any other time would end DOSBox (before the handler, by the default
// action; after the loop, as the quit it is), so it is sent only on every sign of being inside the
// loop, and otherwise DOSBox starts as it would.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tova {

// The first line of `dosbox -version`, as the program at `dosbox` answers it within a second
// (started with `environment`), or empty. An answer is kept in the file `cache_path` under the
// program file's identity (dosbox_config_cache.h), so DOSBox is asked again only once the file
// changed; no answer is kept.
std::string DosboxVersionLine(const std::string& dosbox,
                              const std::vector<std::string>& environment,
                              const std::string& cache_path);

// The version cache: beside the configuration cache, tova/dosbox-version; empty when there is
// no cache directory.
std::string DosboxVersionCachePath(const std::string& cache_home, const std::string& home);

// Whether a version line names DOSBox 0.74 (0.74, 0.74-2, 0.74-3, ...), whose logo loop this
// knows.
[[nodiscard]] bool HasCuttableLogo(std::string_view version_line);

// What /proc/PID/status says of SIGINT.
struct SigintState {
  bool known = false;  // the fields were there
  bool caught = false;
  bool ignored = false;
  bool blocked = false;
};
SigintState SigintStateOf(std::string_view status_text);

// The bytes of private anonymous mappings in /proc/PID/maps: where DOSBox's pictures and the
// emulated machine's memory live.
std::uint64_t AnonymousBytesOf(std::string_view maps_text);

// One look at the DOSBox process, taken from `began_ms` to `ended_ms` (milliseconds of a
// monotonic clock).
struct DosboxLook {
  std::int64_t began_ms = 0;
  std::int64_t ended_ms = 0;
  bool gone = false;          // its /proc entries could not be read
  bool same_program = false;  // it runs the file that was asked for its version
  SigintState sigint;
  std::uint64_t anonymous_bytes = 0;
};

// The decision, from one look after another. The signal is sent at the first look that shows
// SDL's handler in but DOSBox's anonymous memory not yet grown by the logo's two pictures (640 x
// 400 at 4 and at 3 bytes a pixel) since the last look without the handler, which began at most
// kSafeWithinMs before this one ended. Then the quit event waits in SDL's queue for the loop's
// first poll: the loop begins after the pictures are made and lasts 600 ms. Once the pictures
// are there the loop may be polling already, and a signal taken inside a poll would hang DOSBox
// (SDL takes its event queue's lock a second time), so the logo is left.
class LogoCutWatch {
 public:
  enum class Step { kWait, kSend, kGiveUp };

  static constexpr std::uint64_t kLogoBytes = 640 * 400 * (4 + 3);
  static constexpr std::int64_t kSafeWithinMs = 300;
  static constexpr std::int64_t kHandlerWaitMs = 2000;

  explicit LogoCutWatch(std::int64_t started_ms) : started_ms_(started_ms) {}

  // What to do after this look; once kSend or kGiveUp, every later look gives kWait and the
  // watch is over.
  Step Look(const DosboxLook& look);
  // Ends the watch without a look: the logo is left, for `reason`.
  void Leave(std::string_view reason);
  [[nodiscard]] bool Over() const { return !reason_.empty(); }
  // Why it is over: "cut", or why the logo was left.
  std::string_view Reason() const { return reason_; }

 private:
  Step GiveUp(std::string_view reason);

  std::int64_t started_ms_;
  struct Before {
    std::int64_t at_ms;
    std::uint64_t anonymous_bytes;
  };
  std::optional<Before> before_handler_;
  std::string reason_;
};

// The cut for one started DOSBox: looks at /proc/PID, sends the one SIGINT when the watch says
// so. `program_file` is the program that was asked for its version and started; `wanted` false
// (the version is not 0.74's) leaves the logo from the start. Made right after DOSBox is started:
// it takes its first look at once.
class DosboxLogoCut {
 public:
  DosboxLogoCut(pid_t dosbox, const std::string& program_file, bool wanted);

  // Looks again; call often (every millisecond or so) while Watching().
  void Look();
  [[nodiscard]] bool Watching() const { return !watch_.Over(); }
  // A sentence for DOSBox's log once it is over.
  std::string Outcome() const;

 private:
  pid_t dosbox_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool known_file_ = false;
  LogoCutWatch watch_;
};

}  // namespace tova
