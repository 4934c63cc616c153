#include "platform/music_macro.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <optional>

namespace tova {
namespace {

constexpr int kMinOctave = 0;
constexpr int kMaxOctave = 6;
constexpr int kMaxNoteNumber = 84;  // N1 .. N84 = C of octave 0 .. B of octave 6
constexpr double kOctave3C = 523.25;
// A quarter note lasts this many milliseconds divided by the tempo: at T120 a sixteenth is
// 128 ms, so the two alert notes take 112 ms of sound and 16 ms of silence each.
constexpr double kQuarterNoteMsAtTempo1 = 61440.0;

// Semitones of A..G above C.
constexpr int kNoteSemitone[7] = {9, 11, 0, 2, 4, 5, 7};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  char Next() { return AtEnd() ? '\0' : text_[pos_++]; }
  void SkipBlanks() {
    while (!AtEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
      ++pos_;
    }
  }

  // A decimal number, if one follows; huge numbers saturate so that they stay out of range.
  std::optional<int> Number() {
    SkipBlanks();
    if (!std::isdigit(static_cast<unsigned char>(Peek()))) {
      return std::nullopt;
    }
    int value = 0;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) {
      if (value < 100000) {
        value = value * 10 + (Next() - '0');
      } else {
        Next();
      }
    }
    return value;
  }

  int Dots() {
    int dots = 0;
    SkipBlanks();
    while (Peek() == '.') {
      Next();
      ++dots;
      SkipBlanks();
    }
    return dots;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool InRange(std::optional<int> value, int low, int high) {
  return value && *value >= low && *value <= high;
}

}  // namespace

double MusicMacroPlayer::DurationMs(int length, int dots) const {
  double duration = 4.0 * kQuarterNoteMsAtTempo1 / tempo_ / length;
  double extra = duration;
  for (int i = 0; i < dots; ++i) {
    extra /= 2;
    duration += extra;
  }
  return duration;
}

Tone MusicMacroPlayer::MakeNote(int semitone, int length, int dots) const {
  const double duration = DurationMs(length, dots);
  double on = duration;
  switch (mode_) {
    case Articulation::kNormal:
      on = duration * 7 / 8;
      break;
    case Articulation::kLegato:
      break;
    case Articulation::kStaccato:
      on = duration * 3 / 4;
      break;
  }
  const int total_ms = static_cast<int>(std::lround(duration));
  const int on_ms = static_cast<int>(std::lround(on));
  const double frequency = kOctave3C * std::pow(2.0, (semitone - 3 * 12) / 12.0);
  return Tone{static_cast<int>(std::lround(frequency)), on_ms, total_ms - on_ms};
}

std::vector<Tone> MusicMacroPlayer::Parse(std::string_view music) {
  std::vector<Tone> tones;
  Reader in(music);
  while (!in.AtEnd()) {
    const char command = static_cast<char>(std::toupper(static_cast<unsigned char>(in.Next())));
    switch (command) {
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G': {
        int semitone = octave_ * 12 + kNoteSemitone[command - 'A'];
        in.SkipBlanks();
        if (in.Peek() == '#' || in.Peek() == '+') {
          in.Next();
          ++semitone;
        } else if (in.Peek() == '-') {
          in.Next();
          --semitone;
        }
        const std::optional<int> length = in.Number();
        const int dots = in.Dots();
        tones.push_back(MakeNote(semitone, InRange(length, 1, 64) ? *length : length_, dots));
        break;
      }
      case 'N': {
        const std::optional<int> number = in.Number();
        const int dots = in.Dots();
        if (InRange(number, 1, kMaxNoteNumber)) {
          tones.push_back(MakeNote(*number - 1, length_, dots));
        } else if (InRange(number, 0, 0)) {
          tones.push_back(Tone{0, static_cast<int>(std::lround(DurationMs(length_, dots))), 0});
        }
        break;
      }
      case 'P': {
        const std::optional<int> length = in.Number();
        const int dots = in.Dots();
        if (InRange(length, 1, 64)) {
          tones.push_back(Tone{0, static_cast<int>(std::lround(DurationMs(*length, dots))), 0});
        }
        break;
      }
      case 'L': {
        const std::optional<int> length = in.Number();
        if (InRange(length, 1, 64)) {
          length_ = *length;
        }
        break;
      }
      case 'O': {
        const std::optional<int> octave = in.Number();
        if (InRange(octave, kMinOctave, kMaxOctave)) {
          octave_ = *octave;
        }
        break;
      }
      case 'T': {
        const std::optional<int> tempo = in.Number();
        if (InRange(tempo, 32, 255)) {
          tempo_ = *tempo;
        }
        break;
      }
      case '>':
        if (octave_ < kMaxOctave) {
          ++octave_;
        }
        break;
      case '<':
        if (octave_ > kMinOctave) {
          --octave_;
        }
        break;
      case 'M': {
        in.SkipBlanks();
        switch (std::toupper(static_cast<unsigned char>(in.Peek()))) {
          case 'N':
            mode_ = Articulation::kNormal;
            in.Next();
            break;
          case 'L':
            mode_ = Articulation::kLegato;
            in.Next();
            break;
          case 'S':
            mode_ = Articulation::kStaccato;
            in.Next();
            break;
          case 'F':  // foreground / background play: the tune always plays to its end here
          case 'B':
            in.Next();
            break;
          default:
            break;
        }
        break;
      }
      default:
        break;  // blanks, stray digits and dots, unknown commands
    }
  }
  return tones;
}

}  // namespace tova
