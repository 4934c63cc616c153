// Music-macro strings as the BASIC PLAY statement reads them: notes, lengths, octaves, tempo,
// pauses and articulation, turned into a list of tones.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/console/tone.h"

namespace tova {

// Keeps the player's state (octave, default length, tempo, articulation) from one string to the
// next, as PLAY does. Unknown characters, blanks and out-of-range numbers are skipped; a command
// with a value out of range leaves the state as it was.
class MusicMacroPlayer {
 public:
  enum class Articulation { kNormal, kLegato, kStaccato };

  std::vector<Tone> Parse(std::string_view music);

  int Octave() const { return octave_; }
  int Length() const { return length_; }
  int Tempo() const { return tempo_; }
  Articulation Mode() const { return mode_; }

 private:
  // Milliseconds as an exact fraction.
  struct Duration {
    std::int64_t numerator;
    std::int64_t denominator;
  };

  // semitone counts from C of octave 0.
  Tone MakeNote(int semitone, int length, int dots) const;
  Duration DurationMs(int length, int dots) const;
  // duration * times / per, to the nearest millisecond.
  static int RoundedMs(Duration duration, int times, int per);

  int octave_ = 4;
  int length_ = 4;
  int tempo_ = 120;
  Articulation mode_ = Articulation::kNormal;
};

}  // namespace tova
