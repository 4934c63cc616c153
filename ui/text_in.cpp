/*
 * Edits one line of text by polling the keyboard and echoing each change to the screen. Edit runs
 * the loop: it passes printable characters to Typed and two-byte keys to Extended, and their
 * outcome decides whether it goes on. They share work_, padded with blanks to exactly max_length_
 * characters, while length_ counts the characters in use and position_ is the 1-based cursor cell.
 * The caller's string is written only when the loop ends.
 */
#include "ui/text_in.h"

#include <cstddef>
#include <cstdint>

#include "ui/alert_sound.h"

namespace tova {
namespace {

// 0040:0063, the low byte of the video controller's port: 0xB4 on a monochrome adapter.
constexpr int kCrtcPortSegment = 0;
// 0x40 * 16 + 0x63 = 1123: the same byte, addressed from segment 0.
constexpr int kCrtcPortOffset = 1123;
constexpr int kMonochromePort = 180;

struct CursorShape {
  int first;
  int last;
};

// Holds the console and the text by reference, so both must outlive it. The cursor's place at
// construction becomes the first cell.
class Field {
 public:
  Field(Console& console,
        std::string& text,
        int max_length,
        bool digits_only,
        bool capitals,
        int attribute)
      : console_(console),
        text_(text),
        max_length_(max_length),
        digits_only_(digits_only),
        capitals_(capitals),
        attribute_(attribute),
        row_(console.CursorRow()),
        first_col_(console.CursorColumn()) {}

  int Edit();

 private:
  // Edit goes on after kStay and kRefused; the other three end the field.
  enum class Outcome { kStay, kForward, kBack, kEscape, kRefused };

  // Start from step 1 (the adapter and the caller's text) or, for a clear, from step 3.
  bool Start(bool from_caller);
  Outcome Typed(char c);
  Outcome Extended(int scan);
  void DeleteAtCursor();
  void SetInsert(bool on);
  void PlaceCursor();
  // Prints work from `from` (1-based) up to and including `to` at the cursor.
  void PrintWork(int from, int to);
  std::size_t Index(int pos) const { return static_cast<std::size_t>(pos - 1); }

  Console& console_;
  std::string& text_;
  const int max_length_;
  const bool digits_only_;
  const bool capitals_;
  const int attribute_;
  const int row_;
  const int first_col_;

  bool colour_adapter_ = true;
  std::string work_;
  int length_ = 0;
  int position_ = 1;
  bool insert_ = false;
};

// Fails only for a text longer than the field, before anything is drawn. Alt-C and Alt-R can
// ignore the result: an empty text fits, and the caller's text has already fitted once.
bool Field::Start(bool from_caller) {
  if (from_caller) {
    colour_adapter_ = console_.PeekByte(kCrtcPortSegment, kCrtcPortOffset) != kMonochromePort;
    work_ = text_;
  }
  insert_ = false;
  position_ = 1;
  length_ = static_cast<int>(work_.size());
  if (length_ > max_length_) {
    return false;
  }
  work_.resize(static_cast<std::size_t>(max_length_), ' ');
  console_.SetCursor(row_, first_col_);
  console_.WriteTextAtCursor(work_, attribute_);
  console_.SetCursor(-1, -1, 1);
  SetInsert(false);
  return true;
}

// Insert mode shows a full block and overwrite mode a two-line bar at the bottom; the last scan
// line is 7 on colour and 13 on monochrome.
void Field::SetInsert(bool on) {
  insert_ = on;
  const CursorShape shape = on ? (colour_adapter_ ? CursorShape{0, 7} : CursorShape{0, 13})
                               : (colour_adapter_ ? CursorShape{6, 7} : CursorShape{12, 13});
  console_.SetCursor(-1, -1, -1, shape.first, shape.last);
}

void Field::PlaceCursor() {
  console_.SetCursor(row_, first_col_ + position_ - 1);
}

// The cursor must already stand on cell `from`; this does not move it there.
void Field::PrintWork(int from, int to) {
  if (to >= from) {
    console_.WriteTextAtCursor(
        std::string_view(work_).substr(Index(from), static_cast<std::size_t>(to - from + 1)),
        attribute_);
  }
}

// Later characters move one cell left and a blank fills the end, so work_ keeps its size. Printing
// up to max_length_ also wipes the cell that the last character left.
void Field::DeleteAtCursor() {
  if (position_ > length_) {
    return;
  }
  work_.erase(Index(position_), 1);
  work_.push_back(' ');
  PrintWork(position_, max_length_);
  --length_;
}

Field::Outcome Field::Typed(char c) {
  if (capitals_ && c >= 'a' && c <= 'z') {
    // Clears bit 32, which turns 'a' (97) into 'A' (65).
    c = static_cast<char>(c & 95);
  }
  if (digits_only_ && (c < '0' || c > '9')) {
    AlertSound(console_);
    return Outcome::kRefused;
  }
  console_.WriteTextAtCursor(std::string_view(&c, 1), attribute_);
  const int old_position = position_;
  ++position_;
  PlaceCursor();
  if (!insert_) {
    work_[Index(old_position)] = c;
    // Right can move past the text, so typing in cell 5 after two characters makes the length 5,
    // and the blanks in cells 3 and 4 become part of the text.
    if (old_position > length_) {
      length_ = old_position;
    }
    // A full field is left only after typing in its last cell, so earlier characters can still be
    // overwritten.
    if (length_ == max_length_ && position_ > length_) {
      return Outcome::kForward;
    }
    return Outcome::kStay;
  }
  ++length_;
  work_.insert(Index(old_position), 1, c);
  // Insert mode needs a free cell, so the character dropped here is padding and never text.
  work_.pop_back();
  PrintWork(position_, length_);
  return length_ == max_length_ ? Outcome::kForward : Outcome::kStay;
}

// The key constants are negative scan codes, hence the changed sign.
Field::Outcome Field::Extended(int scan) {
  switch (-scan) {
    case key::kShiftTab:
    case key::kUp:
      return Outcome::kBack;
    case key::kDown:
      return Outcome::kForward;
    case key::kAltC:
      // Only the working copy is emptied; Alt-R can still bring back the caller's text.
      work_.clear();
      Start(false);
      break;
    case key::kAltR:
      Start(true);
      break;
    case key::kHome:
      position_ = 1;
      break;
    case key::kLeft:
      if (position_ == 1) {
        return Outcome::kBack;
      }
      --position_;
      break;
    case key::kRight:
      ++position_;
      break;
    case key::kEnd:
      position_ = length_ + 1;
      break;
    case key::kIns:
      if (insert_) {
        // Insert mode starts only on a used cell and with room for one more character; Typed
        // relies on both.
        SetInsert(false);
      } else if (position_ <= length_ && length_ < max_length_) {
        SetInsert(true);
      }
      break;
    case key::kDel:
      DeleteAtCursor();
      break;
    // Skips the blanks left of the cursor, then the word before them: in "AB CD", cell 4 leads to
    // cell 1.
    case key::kCtrlLeft:
      while (position_ > 1 && work_[Index(position_ - 1)] == ' ') {
        --position_;
      }
      while (position_ > 1 && work_[Index(position_ - 1)] != ' ') {
        --position_;
      }
      break;
    // Goes to the start of the next word: in "AB CD", cell 1 leads to cell 4. With no later word
    // the cursor stays where it is.
    case key::kCtrlRight: {
      int p = position_;
      while (p <= length_ && work_[Index(p)] != ' ') {
        ++p;
      }
      if (p > length_) {
        break;
      }
      while (p <= length_ && work_[Index(p)] == ' ') {
        ++p;
      }
      if (p <= length_) {
        position_ = p;
      }
      break;
    }
    case key::kCtrlEnd:
      // Blanks from the cursor to the end of the text: with "ABCDE" and the cursor on cell 3,
      // three cells are cleared and the length becomes 2.
      if (position_ <= length_) {
        console_.WriteTextAtCursor(
            std::string(static_cast<std::size_t>(length_ - position_ + 1), ' '), attribute_);
        work_.replace(Index(position_), static_cast<std::size_t>(length_ - position_ + 1),
                      static_cast<std::size_t>(length_ - position_ + 1), ' ');
        length_ = position_ - 1;
      }
      break;
    default:
      break;
  }
  PlaceCursor();
  return Outcome::kStay;
}

int Field::Edit() {
  if (!Start(true)) {
    return text_in_exit::kForward;
  }
  Outcome outcome = Outcome::kStay;
  for (;;) {
    // At the end of the text there is nothing to push right, so typing goes back to overwrite
    // mode.
    if (position_ > length_ && insert_) {
      SetInsert(false);
    }
    // Right on the last cell gets here, and so does End in a full field. Leaving now keeps Typed
    // from indexing past work_.
    if (position_ > max_length_) {
      outcome = Outcome::kForward;
      break;
    }
    const std::string key = console_.PollKey();
    if (key.empty()) {
      continue;
    }
    if (key.size() == 2 && key[0] == '\0') {
      outcome = Extended(static_cast<std::uint8_t>(key[1]));
    } else {
      // Unsigned, so that characters from 128 up pass the test for printable ones below.
      const auto c = static_cast<std::uint8_t>(key[0]);
      switch (c) {
        case key::kBackspace:
          // Beyond the end of the text this only moves the cursor, as DeleteAtCursor then finds
          // nothing to remove.
          if (position_ > 1) {
            --position_;
            PlaceCursor();
            DeleteAtCursor();
          }
          break;
        case key::kTab:
        case key::kEnter:
          outcome = Outcome::kForward;
          break;
        case key::kEsc:
          outcome = Outcome::kEscape;
          break;
        default:
          // DEL is a control code, not a character to keep.
          if (c >= 32 && c != 127) {
            outcome = Typed(key[0]);
          }
          break;
      }
    }
    if (outcome != Outcome::kStay && outcome != Outcome::kRefused) {
      break;
    }
    outcome = Outcome::kStay;
  }
  SetInsert(false);
  // Cuts off the padding, but keeps blanks that lie within the used length.
  text_ = work_.substr(0, static_cast<std::size_t>(length_));
  console_.SetCursor(-1, -1, 0);
  switch (outcome) {
    case Outcome::kBack:
      return text_in_exit::kBack;
    case Outcome::kEscape:
      return text_in_exit::kEscape;
    default:
      return text_in_exit::kForward;
  }
}

}  // namespace

void TextIn(Console& console,
            std::string& text,
            int max_length,
            bool digits_only,
            bool capitals,
            int& exit_code,
            int attribute) {
  Field field(console, text, max_length, digits_only, capitals, attribute);
  exit_code = field.Edit();
}

}  // namespace tova
