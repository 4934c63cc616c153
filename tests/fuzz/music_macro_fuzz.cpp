// Random music strings, one after another as PLAY takes them, into the music-macro parser and
// through PlayTune: every tone is a note that PLAY can sound or a pause, of a length the tempo
// allows, and the player's state stays within its ranges.
#include <cmath>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/console/console.h"
#include "platform/console/headless_backend.h"
#include "platform/dos_view/music_macro.h"

namespace tova::fuzz {
namespace {

// C flat of octave 0 and B sharp of octave 6.
constexpr int kLowestHz = 61;
constexpr int kHighestHz = 8372;
// A whole note at the slowest tempo (T32), with any number of dots: less than twice as long.
constexpr int kLongestMs = 2 * 4 * 61440 / 32;

void CheckTones(const std::vector<Tone>& tones, std::string_view music) {
  std::size_t letters = 0;
  for (char c : music) {
    letters += std::string_view("ABCDEFGNPabcdefgnp").find(c) != std::string_view::npos;
  }
  FUZZ_CHECK(tones.size() <= letters, "more tones than notes and pauses");
  for (const Tone& tone : tones) {
    FUZZ_CHECK(tone.frequency_hz == 0 ||
                   (tone.frequency_hz >= kLowestHz && tone.frequency_hz <= kHighestHz),
               "a tone of " + std::to_string(tone.frequency_hz) + " Hz");
    FUZZ_CHECK(
        tone.on_ms >= 0 && tone.off_ms >= 0 && tone.on_ms + tone.off_ms <= kLongestMs,
        "a tone of " + std::to_string(tone.on_ms) + " + " + std::to_string(tone.off_ms) + " ms");
  }
}

void CheckState(const MusicMacroPlayer& player) {
  FUZZ_CHECK(player.Octave() >= 0 && player.Octave() <= 6, "octave out of range");
  FUZZ_CHECK(player.Length() >= 1 && player.Length() <= 64, "length out of range");
  FUZZ_CHECK(player.Tempo() >= 32 && player.Tempo() <= 255, "tempo out of range");
}

}  // namespace
}  // namespace tova::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tova;
  using namespace tova::fuzz;
  const std::vector<std::string_view> strings = SplitInput(AsText(data, size), '\0', 8);
  MusicMacroPlayer player;
  HeadlessBackend backend;
  Console console(backend);
  std::size_t played = 0;
  for (std::string_view music : strings) {
    const std::vector<Tone> tones = player.Parse(music);
    CheckTones(tones, music);
    CheckState(player);
    // The console keeps a player of its own that has heard the same strings.
    console.PlayTune(music);
    played += tones.size();
    FUZZ_CHECK(backend.Tones().size() == played, "PlayTune played other tones than Parse gave");
  }
  return 0;
}
