/*
 * Finds out which DOSBox is installed and, for a 0.74, times one SIGINT to end its logo loop
 * early. The free functions turn /proc texts into facts and touch no process. LogoCutWatch decides
 * from those facts alone, and DosboxLogoCut gathers them, stops and continues the process, and
 * sends the signal. A look that finds the time right only asks for a hold; a second look, taken
 * while DOSBox is stopped, has to confirm it. The watch's reason string is the shared state: once
 * it is set, looking ends.
 */
#include "dos/dosbox_logo.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <iterator>

#include "dos/dosbox_config_cache.h"
#include "dos/dosbox_question.h"
#include "platform/host/host_file.h"
#include "platform/host/string_helpers.h"
#include "platform/process/child_process.h"

namespace tova {
namespace {

constexpr std::string_view kVersionField = "version=";

std::string FirstLine(std::string_view text) {
  for (std::string_view rest = text; !rest.empty();) {
    const std::string_view line = TrimBlanks(NextLine(rest));
    if (!line.empty()) {
      return std::string(line);
    }
  }
  return std::string();
}

// Control characters, tabs among them, fail the test. An empty line passes, so callers test for
// emptiness themselves.
bool Printable(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c >= ' ' && c != 0x7F; });
}

// The kept line is tested again on reading: a damaged cache file counts as no answer, and DOSBox
// is asked anew.
std::string ReadCachedVersion(const std::string& cache_path, const std::string& key) {
  std::string line = ReadCachedField(cache_path, key, kVersionField);
  return Printable(line) ? line : std::string();
}

// A monotonic clock, so that setting the time of day cannot stretch or shrink the waits. 5 s and
// 250000000 ns give 5250.
std::int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Takes lower-case digits without a 0x prefix, and at most 16 of them, which fill 64 bits exactly.
// "1f" gives 1, then 1 << 4 | 15 = 31. The result counts only when `ok` is true.
std::uint64_t HexNumber(std::string_view text, bool& ok) {
  std::uint64_t value = 0;
  ok = !text.empty() && text.size() <= 16;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) {
      ok = false;
      return 0;
    }
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

// The hexadecimal mask after `name` ("SigCgt:") in a status text; nullopt when missing.
std::optional<std::uint64_t> MaskOf(std::string_view status_text, std::string_view name) {
  for (std::string_view rest = status_text; !rest.empty();) {
    const std::string_view line = NextLine(rest);
    // The first line with this name decides: if its number does not read, no later line is tried.
    if (line.starts_with(name)) {
      bool ok = false;
      const std::uint64_t mask = HexNumber(TrimBlanks(line.substr(name.size())), ok);
      return ok ? std::optional(mask) : std::nullopt;
    }
  }
  return std::nullopt;
}

// A line of /proc/PID/maps, "start-end perms offset major:minor inode [name]", whose range and
// permissions read.
struct MapsLine {
  std::uint64_t start = 0;
  std::uint64_t stop = 0;
  std::string_view permissions;  // four letters
  std::string_view device;
  std::string_view inode;
  std::string_view name;
};

// Takes the words in the order of the line. The views in the result point into `text`, so they
// last only as long as the text that was read.
std::optional<MapsLine> MapsLineOf(std::string_view text) {
  MapsLine line;
  const std::string_view range = NextWord(text);
  line.permissions = NextWord(text);
  // The offset is passed over, to bring the device next.
  NextWord(text);
  line.device = NextWord(text);
  line.inode = NextWord(text);
  // All that is left, not one word: a path may hold blanks.
  line.name = TrimBlanks(text);
  const std::size_t dash = range.find('-');
  bool start_ok = false;
  bool stop_ok = false;
  if (dash != std::string_view::npos) {
    line.start = HexNumber(range.substr(0, dash), start_ok);
    line.stop = HexNumber(range.substr(dash + 1), stop_ok);
  }
  // Four permission letters are made sure of here, because callers index [2] and [3] without a
  // test.
  if (!start_ok || !stop_ok || line.stop <= line.start || line.permissions.size() != 4) {
    return std::nullopt;
  }
  return line;
}

}  // namespace

std::string DosboxVersionCachePath(const std::string& cache_home, const std::string& home) {
  const std::string config_cache = DosboxConfigCachePath(cache_home, home);
  return config_cache.empty() ? std::string()
                              : JoinPath(DirectoryOf(config_cache), "dosbox-version");
}

std::string DosboxVersionLine(const std::string& dosbox,
                              const std::vector<std::string>& environment,
                              const std::string& cache_path) {
  const std::string key = DosboxConfigCacheKey(dosbox, {});
  if (std::string kept = ReadCachedVersion(cache_path, key); !kept.empty()) {
    return kept;
  }
  const std::string line = FirstLine(AskDosbox(dosbox, "-version", environment));
  if (line.empty() || !Printable(line)) {
    // Not kept: a program that was too slow this once may answer next time.
    return std::string();
  }
  KeepCachedField(cache_path, key, kVersionField, line);
  return line;
}

// What follows the number has to end it: "0.74-3" and "0.74, ..." pass, while "0.740" does not.
bool HasCuttableLogo(std::string_view version_line) {
  constexpr std::string_view kPrefix = "DOSBox version 0.74";
  if (!version_line.starts_with(kPrefix)) {
    return false;
  }
  version_line.remove_prefix(kPrefix.size());
  return version_line.empty() || version_line.front() == '-' || version_line.front() == ',' ||
         version_line.front() == ' ';
}

SigintState SigintStateOf(std::string_view status_text) {
  // Signal n has bit n - 1 in these masks. SIGINT is 2, so the bit is 0x2, and a mask ending in
  // 4002 has it set.
  constexpr std::uint64_t kBit = std::uint64_t{1} << (SIGINT - 1);
  const auto caught = MaskOf(status_text, "SigCgt:");
  const auto ignored = MaskOf(status_text, "SigIgn:");
  const auto blocked = MaskOf(status_text, "SigBlk:");
  SigintState state;
  // One mask missing leaves `known` false, which makes the watch give up rather than guess.
  if (!caught || !ignored || !blocked) {
    return state;
  }
  state.known = true;
  state.caught = (*caught & kBit) != 0;
  state.ignored = (*ignored & kBit) != 0;
  state.blocked = (*blocked & kBit) != 0;
  return state;
}

std::uint64_t AnonymousBytesOf(std::string_view maps_text) {
  std::uint64_t total = 0;
  for (std::string_view rest = maps_text; !rest.empty();) {
    const std::optional<MapsLine> line = MapsLineOf(NextLine(rest));
    // No name, inode 0, private.
    if (line && line->permissions[3] == 'p' && line->inode == "0" && line->name.empty()) {
      total += line->stop - line->start;
    }
  }
  return total;
}

std::optional<HeldPlace> HeldPlaceOf(std::string_view syscall_text) {
  // "-1 SP PC" outside a system call, "NR ARG1 ... ARG6 SP PC" inside one, else "running".
  std::string_view rest = syscall_text.substr(0, syscall_text.find('\n'));
  std::vector<std::string_view> words;
  for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
    words.push_back(word);
  }
  // Three words are -1, SP and PC; nine are the number, six arguments, SP and PC. "running" is a
  // single word and ends here.
  if (words.size() != 3 && words.size() != 9) {
    return std::nullopt;
  }
  HeldPlace place;
  if (words.size() == 3) {
    if (words[0] != "-1") {
      return std::nullopt;
    }
  } else {
    place.system_call = 0;
    for (const char c : words[0]) {
      // The size is tested before the next digit is added, so the number stays below 1000010 and
      // cannot overflow.
      if (c < '0' || c > '9' || place.system_call > 100000) {
        return std::nullopt;
      }
      place.system_call = place.system_call * 10 + (c - '0');
    }
  }
  // The program counter comes last in both forms.
  std::string_view pc = words.back();
  if (!pc.starts_with("0x")) {
    return std::nullopt;
  }
  pc.remove_prefix(2);
  bool ok = false;
  place.instruction = HexNumber(pc, ok);
  return ok ? std::optional(place) : std::nullopt;
}

bool InProgramCode(std::string_view maps_text, std::uint64_t address, dev_t device, ino_t inode) {
  for (std::string_view rest = maps_text; !rest.empty();) {
    const std::optional<MapsLine> line = MapsLineOf(NextLine(rest));
    // The end address is already outside the mapping, hence >=.
    if (!line || line->permissions[2] != 'x' || address < line->start || address >= line->stop) {
      continue;
    }
    const std::size_t colon = line->device.find(':');
    if (colon == std::string_view::npos) {
      continue;
    }
    bool ok[3] = {};
    // The device numbers are hexadecimal and the inode decimal, so the inode is read by a loop of
    // its own. "08:01" stands for major 8, minor 1.
    const std::uint64_t major = HexNumber(line->device.substr(0, colon), ok[0]);
    const std::uint64_t minor = HexNumber(line->device.substr(colon + 1), ok[1]);
    std::uint64_t file = 0;
    ok[2] = !line->inode.empty() && line->inode.size() <= 20;
    for (const char c : line->inode) {
      ok[2] = ok[2] && c >= '0' && c <= '9';
      file = file * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) &&
        major == ::major(device) && minor == ::minor(device) &&
        file == static_cast<std::uint64_t>(inode)) {
      return true;
    }
  }
  return false;
}

// Setting the reason is what ends the watch, since Over() tests for an empty one; a reason must
// therefore never be empty.
LogoCutWatch::Step LogoCutWatch::GiveUp(std::string_view reason) {
  reason_ = reason;
  return Step::kGiveUp;
}

// The first reason stays: a cut already made is not renamed.
void LogoCutWatch::Leave(std::string_view reason) {
  if (!Over()) {
    reason_ = reason;
  }
}

// The tests run from lasting obstacles to passing ones: the early ones give up for good, while a
// blocked signal or a process not yet held only asks for another look. The same tests run again on
// the held look, so a change between the two is noticed.
LogoCutWatch::Step LogoCutWatch::Look(const DosboxLook& look) {
  if (Over()) {
    return Step::kWait;
  }
  if (look.gone || !look.sigint.known) {
    return GiveUp("DOSBox could not be looked at");
  }
  if (look.sigint.ignored) {
    return GiveUp("DOSBox ignores SIGINT");
  }
  // A wrapper in between, or a program that has become another: the signal would go astray.
  if (!look.same_program) {
    return GiveUp("DOSBox was started through another program");
  }
  if (!look.sigint.caught) {
    // The handler came after this look began.
    before_handler_ = Before{look.began_ms, look.anonymous_bytes};
    return look.ended_ms - started_ms_ > kHandlerWaitMs ? GiveUp("SDL's handler did not come")
                                                        : Step::kWait;
  }
  // Without an earlier look there is no telling how long the handler has been in, nor how much of
  // the loop is left.
  if (!before_handler_) {
    return GiveUp("SDL's handler was in at the first look");
  }
  // The signal follows at once: the loop is at least 600 - kSafeWithinMs ms from its end.
  if (look.ended_ms - before_handler_->at_ms > kSafeWithinMs) {
    return GiveUp("SDL's handler came too long ago");
  }
  // This wait is bounded by the test above. With the last look without a handler begun at 100 ms,
  // a look ending at 400 still passes and one ending at 401 gives up.
  if (look.sigint.blocked) {
    return Step::kWait;
  }
  // Where DOSBox takes the signal decides (see DosboxLogoCut): only held still, and safely.
  if (!look.held_safely) {
    return Step::kHold;
  }
  // Outcome() compares with this very word. It is set before the caller sends the signal, so no
  // second one can follow.
  reason_ = "cut";
  return Step::kSend;
}

DosboxLogoCut::DosboxLogoCut(pid_t dosbox, const std::string& program_file, bool wanted)
    : dosbox_(dosbox), watch_(MonotonicMs()) {
  struct stat status {};
  // A failed stat leaves known_file_ false; no look then counts as the same program, and the watch
  // gives up.
  known_file_ = wanted && stat(program_file.c_str(), &status) == 0;
  device_ = status.st_dev;
  inode_ = status.st_ino;
  // This has to come before the Look() below, which then returns without touching the process.
  if (!wanted) {
    watch_.Leave("not DOSBox 0.74");
  }
  // The first look before SDL's handler is in, a few milliseconds after the start.
  Look();
}

// The clock is read before and after the files, so the span covers the moment each was read, and
// the watch can reckon with its less favourable end.
DosboxLogoCut::Taken DosboxLogoCut::TakeLook() const {
  const std::string proc = "/proc/" + std::to_string(dosbox_);
  Taken taken;
  DosboxLook& look = taken.look;
  look.began_ms = MonotonicMs();
  std::string status_text;
  struct stat exe {};
  // DOSBox's maps run to a few hundred lines.
  constexpr std::size_t kProcLimit = 1 << 20;
  std::string reason;
  // Either file failing to read marks the process as gone.
  look.gone = !ReadWholeFile(proc + "/status", kProcLimit, status_text, reason) ||
              !ReadWholeFile(proc + "/maps", kProcLimit, taken.maps_text, reason);
  look.sigint = SigintStateOf(status_text);
  look.anonymous_bytes = AnonymousBytesOf(taken.maps_text);
  // /proc/PID/exe leads to the file running now, so this is asked at every look: an exec in
  // between changes the answer.
  look.same_program = known_file_ && stat((proc + "/exe").c_str(), &exe) == 0 &&
                      exe.st_dev == device_ && exe.st_ino == inode_;
  look.ended_ms = MonotonicMs();
  return taken;
}

bool DosboxLogoCut::Hold() const {
  // kill() returns before the process has stopped, so its state is polled below.
  if (kill(dosbox_, SIGSTOP) != 0) {
    return false;
  }
  const std::string stat_path = "/proc/" + std::to_string(dosbox_) + "/stat";
  // A DOSBox waiting for a processor stops once it gets one; the moment may pass meanwhile.
  constexpr std::int64_t kStopWaitMs = 20;
  const std::int64_t until = MonotonicMs() + kStopWaitMs;
  do {
    std::string stat_text;
    std::string reason;
    if (!ReadWholeFile(stat_path, 4096, stat_text, reason)) {
      break;
    }
    // The program's name stands in parentheses and may hold blanks and parentheses itself, so the
    // last ')' is looked for. In "42 (a) b) T 1" the state letter T is two places after it.
    const std::size_t close = stat_text.rfind(')');
    if (close != std::string::npos && close + 2 < stat_text.size() &&
        (stat_text[close + 2] == 'T' || stat_text[close + 2] == 't')) {
      return true;
    }
    const timespec pause{0, 20'000};
    nanosleep(&pause, nullptr);
  } while (MonotonicMs() < until);
  // SIGCONT also takes back a SIGSTOP not yet acted on.
  LetGo();
  return false;
}

void DosboxLogoCut::LetGo() const {
  kill(dosbox_, SIGCONT);
}

bool DosboxLogoCut::HeldSafely(const std::string& maps_text) const {
  std::string syscall_text;
  std::string reason;
  if (!ReadWholeFile("/proc/" + std::to_string(dosbox_) + "/syscall", 4096, syscall_text, reason)) {
    return false;
  }
  const std::optional<HeldPlace> place = HeldPlaceOf(syscall_text);
  if (!place) {
    return false;
  }
  // A futex may be the wait inside the taking of a lock.
  return place->system_call < 0 ? InProgramCode(maps_text, place->instruction, device_, inode_)
                                : place->system_call != SYS_futex;
}

void DosboxLogoCut::Look() {
  // The order matters: the process is stopped only when a look asks for it. When Hold() fails it
  // has already let go, so returning here leaves nothing stopped.
  if (!Watching() || watch_.Look(TakeLook().look) != LogoCutWatch::Step::kHold || !Hold()) {
    return;
  }
  // Looked at afresh, since DOSBox ran on between the first look and the stop. held_safely has to
  // be filled in before the watch sees this look, or it would ask for a hold again.
  Taken held = TakeLook();
  held.look.held_safely = HeldSafely(held.maps_text);
  if (watch_.Look(held.look) == LogoCutWatch::Step::kSend) {
    // To DOSBox's main thread, the one held there and the one that polls SDL's events.
    syscall(SYS_tgkill, dosbox_, dosbox_, SIGINT);
  }
  // Elsewhere (in SDL's or the C library's code, or a futex) it is held again at the next look.
  LetGo();
}

// An empty reason means that the watch was still waiting when this was asked.
std::string DosboxLogoCut::Outcome() const {
  if (watch_.Reason().empty()) {
    return "DOSBox's start-up logo left: its screen came first";
  }
  if (watch_.Reason() == "cut") {
    return "DOSBox's start-up logo cut short";
  }
  return "DOSBox's start-up logo left: " + std::string(watch_.Reason());
}

}  // namespace tova
