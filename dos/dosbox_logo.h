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

// Where a stopped process stands, from /proc/PID/syscall: the system call it waits in (-1 when
// none) and the address of its next instruction; nullopt when running or not known.
struct HeldPlace {
  long system_call = -1;
  std::uint64_t instruction = 0;
};
std::optional<HeldPlace> HeldPlaceOf(std::string_view syscall_text);

// Whether `address` lies in an executable mapping of the file (`device` as st_dev, `inode`) in
// /proc/PID/maps.
[[nodiscard]] bool InProgramCode(std::string_view maps_text,
                                 std::uint64_t address,
                                 dev_t device,
                                 ino_t inode);

// One look at the DOSBox process, taken from `began_ms` to `ended_ms` (milliseconds of a
// monotonic clock).
struct DosboxLook {
  std::int64_t began_ms = 0;
  std::int64_t ended_ms = 0;
  bool gone = false;          // its /proc entries could not be read
  bool same_program = false;  // it runs the file that was asked for its version
  SigintState sigint;
  std::uint64_t anonymous_bytes = 0;
  // Taken with DOSBox held still (SIGSTOP) where SDL's handler cannot find the lock of SDL's
  // event queue half taken or half given back: at an instruction of DOSBox's own program, or
  // waiting in a system call other than a futex's.
  bool held_safely = false;
};

// The decision, from one look after another. The signal is sent when SDL's handler is in and the
// last look without it began at most kSafeWithinMs before this one ended: the loop begins after
// the handler is in and lasts 600 ms, so it is then at least 300 ms from its end, and the quit
// event is taken at the loop's next poll (or waits in SDL's queue for its first). It is sent only
// from a look taken with DOSBox held still where the signal is safe; a look that would send
// otherwise asks for one (kHold).
class LogoCutWatch {
 public:
  enum class Step { kWait, kHold, kSend, kGiveUp };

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
// so. SDL's handler takes its event queue's lock, which DOSBox holds while it polls SDL's events,
// and is not restarted from system calls: where DOSBox stands when it takes the signal decides.
// So the signal goes only to a DOSBox held still (SIGSTOP) and looked at again while held, where
// it cannot be inside the taking or the giving back of that lock (LogoCutWatch's held_safely);
// it takes the signal there when it is let go. `program_file` is the program that was asked for its
// version and started; `wanted` false (the version is not 0.74's) leaves the logo from the start.
// Made right after DOSBox is started: it takes its first look at once.
class DosboxLogoCut {
 public:
  DosboxLogoCut(pid_t dosbox, const std::string& program_file, bool wanted);

  // Looks again; call often (every millisecond or so) while Watching().
  void Look();
  [[nodiscard]] bool Watching() const { return !watch_.Over(); }
  // A sentence for DOSBox's log once it is over.
  std::string Outcome() const;

 private:
  struct Taken {
    DosboxLook look;
    std::string maps_text;
  };
  Taken TakeLook() const;
  // SIGSTOP, and true once it has stopped; let go at once when it does not stop soon.
  bool Hold() const;
  void LetGo() const;
  bool HeldSafely(const std::string& maps_text) const;

  pid_t dosbox_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool known_file_ = false;
  LogoCutWatch watch_;
};

}  // namespace tova
