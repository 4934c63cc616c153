#include "platform/dos_view/music_macro.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

namespace tova {
namespace {

constexpr int kMinOctave = 0;
constexpr int kMaxOctave = 6;
constexpr int kMaxNoteNumber = 84;  // N1 .. N84 = C of octave 0 .. B of octave 6
// Equal temperament from C of octave 3 at 523.25 Hz, 523.25 * 2^((semitone - 36) / 12) rounded
// to whole hertz, from C flat of octave 0 (semitone -1) to B sharp of octave 6 (semitone 84).
constexpr int kLowestSemitone = -1;
constexpr int kFrequencyHz[] = {
    62,   65,   69,   73,   78,   82,   87,   92,   98,   104,  110,  117,  123,  131,  139,
    147,  156,  165,  175,  185,  196,  208,  220,  233,  247,  262,  277,  294,  311,  330,
    349,  370,  392,  415,  440,  466,  494,  523,  554,  587,  622,  659,  698,  740,  784,
    831,  880,  932,  988,  1047, 1109, 1175, 1245, 1319, 1397, 1480, 1568, 1661, 1760, 1865,
    1976, 2093, 2217, 2349, 2489, 2637, 2794, 2960, 3136, 3322, 3520, 3729, 3951, 4186, 4435,
    4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902, 8372};
static_assert(std::size(kFrequencyHz) == kMaxOctave * 12 + 12 + 1 - kLowestSemitone);
// A quarter note lasts this many milliseconds divided by the tempo: at T120 a sixteenth is
// 128 ms, so the two alert notes take 112 ms of sound and 16 ms of silence each.
constexpr std::int64_t kQuarterNoteMsAtTempo1 = 61440;
// Each dot adds half of what the one before it added. Past this many the sum is within 1e-8 ms
// of its limit, closer than any duration comes to half a millisecond, and the figures fit in 64
// bits.
constexpr int kMaxCountedDots = 40;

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

// 4 * 61440 / tempo / length * (1 + 1/2 + ... + 1/2^dots), as a fraction.
MusicMacroPlayer::Duration MusicMacroPlayer::DurationMs(int length, int dots) const {
  const int counted = std::min(dots, kMaxCountedDots);
  return Duration{4 * kQuarterNoteMsAtTempo1 * ((std::int64_t{2} << counted) - 1),
                  std::int64_t{tempo_} * length << counted};
}

int MusicMacroPlayer::RoundedMs(Duration duration, int times, int per) {
  // Halves round up, as the nearest whole millisecond away from zero.
  const std::int64_t numerator = duration.numerator * times;
  const std::int64_t denominator = duration.denominator * per;
  return static_cast<int>((2 * numerator + denominator) / (2 * denominator));
}

Tone MusicMacroPlayer::MakeNote(int semitone, int length, int dots) const {
  const Duration duration = DurationMs(length, dots);
  const int total_ms = RoundedMs(duration, 1, 1);
  int on_ms = total_ms;
  switch (mode_) {
    case Articulation::kNormal:
      on_ms = RoundedMs(duration, 7, 8);
      break;
    case Articulation::kLegato:
      break;
    case Articulation::kStaccato:
      on_ms = RoundedMs(duration, 3, 4);
      break;
  }
  return Tone{kFrequencyHz[semitone - kLowestSemitone], on_ms, total_ms - on_ms};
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
          tones.push_back(Tone{0, RoundedMs(DurationMs(length_, dots), 1, 1), 0});
        }
        break;
      }
      case 'P': {
        const std::optional<int> length = in.Number();
        const int dots = in.Dots();
        if (InRange(length, 1, 64)) {
          tones.push_back(Tone{0, RoundedMs(DurationMs(*length, dots), 1, 1), 0});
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
