#include "platform/dos_view/music_macro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace tova {

bool operator==(const Tone& a, const Tone& b) {
  return a.frequency_hz == b.frequency_hz && a.on_ms == b.on_ms && a.off_ms == b.off_ms;
}
std::ostream& operator<<(std::ostream& out, const Tone& tone) {
  return out << "{" << tone.frequency_hz << " Hz, " << tone.on_ms << " on, " << tone.off_ms
             << " off}";
}

namespace {

struct TuneCase {
  const char* name;
  const char* music;
  std::vector<Tone> want;
};

// A failure names the case it was.
void PrintTo(const TuneCase& c, std::ostream* out) {
  *out << c.name;
}

class MusicMacroParse : public testing::TestWithParam<TuneCase> {};

TEST_P(MusicMacroParse, FromStartUpState) {
  const TuneCase& c = GetParam();
  MusicMacroPlayer player;
  EXPECT_EQ(player.Parse(c.music), c.want) << "music \"" << c.music << "\"";
}

// At T120 a quarter note is 512 ms; normal mode plays 7/8 of it.
INSTANTIATE_TEST_SUITE_P(
    Tunes,
    MusicMacroParse,
    testing::Values(
        TuneCase{"Alert", "L16O3EC", {{659, 112, 16}, {523, 112, 16}}},
        TuneCase{"Quarter", "O3C", {{523, 448, 64}}},
        TuneCase{"StartUpOctaveIsFour", "C", {{1047, 448, 64}}},
        TuneCase{"LowercaseAndBlanks", " l16 o3 e c ", {{659, 112, 16}, {523, 112, 16}}},
        TuneCase{"LengthAfterNote", "O3C8", {{523, 224, 32}}},
        TuneCase{"Dotted", "O3C.", {{523, 672, 96}}},
        TuneCase{"DoubleDotted", "O3C..", {{523, 784, 112}}},
        TuneCase{"Sharps", "O3C#C+", {{554, 448, 64}, {554, 448, 64}}},
        TuneCase{"Flat", "O3D-", {{554, 448, 64}}},
        TuneCase{"FlatCrossesTheOctave", "O3C-", {{494, 448, 64}}},
        TuneCase{"SharpCrossesTheOctave", "O3B#", {{1047, 448, 64}}},
        TuneCase{"ConcertA", "O2A", {{440, 448, 64}}},
        TuneCase{"OctaveUpAndDown", "O3>C<<C", {{1047, 448, 64}, {262, 448, 64}}},
        TuneCase{"OctaveStopsAtTheEnds", "O0<CO6>B", {{65, 448, 64}, {7902, 448, 64}}},
        TuneCase{"Tempo", "T240L16O3C", {{523, 56, 8}}},
        TuneCase{"Legato", "MLO3C", {{523, 512, 0}}},
        TuneCase{"Staccato", "MSO3C", {{523, 384, 128}}},
        TuneCase{"BackToNormal", "MSMNO3C", {{523, 448, 64}}},
        TuneCase{"Pause", "P4P8.", {{0, 512, 0}, {0, 384, 0}}},
        TuneCase{"NoteNumbers", "N1N37N0", {{65, 448, 64}, {523, 448, 64}, {0, 512, 0}}},
        TuneCase{"ForegroundBackgroundIgnored", "MFMBO3C", {{523, 448, 64}}},
        TuneCase{"Empty", "", {}},
        TuneCase{"OctaveOutOfRangeIgnored", "O9C", {{1047, 448, 64}}},
        TuneCase{"LengthZeroIgnored", "L0O3C", {{523, 448, 64}}},
        TuneCase{"SlowTempoIgnored", "T5O3C", {{523, 448, 64}}},
        TuneCase{"NoteNumberOutOfRangeIgnored", "N99", {}},
        TuneCase{"BadNoteLengthUsesTheDefault", "O3C0C99", {{523, 448, 64}, {523, 448, 64}}},
        TuneCase{"HugeNumberIgnored", "L99999999999999999999O3C", {{523, 448, 64}}},
        TuneCase{"LoneDigitsAndJunk", "123 .#-!X;=", {}},
        TuneCase{"CommandsAtTheEnd", "O3CTLOPNM", {{523, 448, 64}}}),
    [](const testing::TestParamInfo<TuneCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(MusicMacroPlayer, StartsAtTempo120InNormalMode) {
  MusicMacroPlayer player;
  EXPECT_EQ(player.Tempo(), 120);
  EXPECT_EQ(player.Length(), 4);
  EXPECT_EQ(player.Octave(), 4);
  EXPECT_EQ(player.Mode(), MusicMacroPlayer::Articulation::kNormal);
}

TEST(MusicMacroPlayer, StateCarriesOverToTheNextString) {
  MusicMacroPlayer player;
  EXPECT_TRUE(player.Parse("T240L16O3MS").empty());
  EXPECT_EQ(player.Parse("C"), (std::vector<Tone>{{523, 48, 16}}));
  EXPECT_EQ(player.Parse(">"), std::vector<Tone>{});
  EXPECT_EQ(player.Octave(), 4);
  EXPECT_EQ(player.Parse("MNL4C"), (std::vector<Tone>{{1047, 224, 32}}));
}

// Every note the parser can reach, C flat of octave 0 to B sharp of octave 6, is equal temperament
// from 523.25 Hz at C of octave 3, to the nearest hertz.
TEST(MusicMacroPlayer, EveryNoteIsEqualTemperamentFromOctave3C) {
  MusicMacroPlayer player;
  const auto hertz = [](int semitone) {
    return static_cast<int>(std::lround(523.25 * std::pow(2.0, (semitone - 36) / 12.0)));
  };
  for (int number = 1; number <= 84; ++number) {
    const std::vector<Tone> tones = player.Parse("N" + std::to_string(number));
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_EQ(tones[0].frequency_hz, hertz(number - 1)) << "N" << number;
  }
  EXPECT_EQ(player.Parse("O0C-")[0].frequency_hz, hertz(-1));
  EXPECT_EQ(player.Parse("O6B+")[0].frequency_hz, hertz(84));
}

// Durations are exact fractions rounded once: a half millisecond rounds up even after seven dots
// (T32 L17: 900 ms in all, 787.5 of sound), and any number of dots comes close to twice the note
// without reaching it (T128 L64 is 30 ms: 52.5 of sound at the limit, so 52).
TEST(MusicMacroPlayer, DottedDurationsRoundTheExactFraction) {
  MusicMacroPlayer player;
  EXPECT_EQ(player.Parse("T32L17O3C......."), (std::vector<Tone>{{523, 788, 112}}));
  EXPECT_EQ(player.Parse("T128L64C" + std::string(60, '.')), (std::vector<Tone>{{523, 52, 8}}));
  EXPECT_EQ(player.Parse("P64" + std::string(1000, '.')), (std::vector<Tone>{{0, 60, 0}}));
}

}  // namespace
}  // namespace tova
