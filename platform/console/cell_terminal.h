// A terminal as a DOS program's screen and keyboard: a grid of text cells of any size the DOS
// program's video mode has, sent through the terminal's own writer so that only what changed is
// sent, and the bytes typed, every one of them (Ctrl-C and Ctrl-Z too), for the DOS road to
// decode. While it is open the keypad is in application mode where the terminal has one, so that
// its keys are told from the main block's. The terminal backend implements it; the headless tests
// use a fake.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/picture.h"
#include "platform/console/terminal_keys.h"

namespace tova {

class CellTerminal {
 public:
  virtual ~CellTerminal() = default;
  // Shows `cells` (rows x cols, row by row) and the cursor, centred; attribute bit 7 blinks, or
  // without `blink` brightens the background. A terminal smaller than the grid shows a notice of
  // the size it needs instead, and the grid comes back when it grows.
  virtual void ShowCells(std::span<const Cell> cells,
                         int rows,
                         int cols,
                         const CursorState& cursor,
                         bool blink) = 0;
  // Shows a graphics mode's picture over the cells an 80 x 25 screen covers: as an image where
  // the terminal shows images (only what changed is sent again), else as 80 x 25 cells of half
  // blocks in the terminal's colours nearest the picture's. ShowCells afterwards takes the
  // picture away.
  virtual void ShowPicture(const IndexedPicture& picture) = 0;
  // The colours the 16 of a text screen's attributes stand for (a program may change them).
  virtual void SetTextColours(const std::array<Rgb, 16>& colours) = 0;
  // Up to `size` bytes typed, waiting up to timeout_ms (0 = only what waits) for the first:
  // the count, 0 when none came, -1 when the terminal's input has ended (a hang-up).
  virtual int ReadBytes(char* buffer, int size, int timeout_ms) = 0;
  // The bytes the terminal sends for its keys, its description's own first; none known by
  // default.
  virtual std::vector<KeySequence> KeySequences() const { return {}; }
  // Whether characters come in UTF-8; otherwise each byte is the Latin-1 character of its value.
  virtual bool Utf8Input() const { return true; }
  // For a DOS program's input, until Close gives the modes back: every motion of the mouse
  // reported (not only drags), and a paste marked as one (bracketed paste).
  virtual void ReportAllInput() {}
  // The terminal's size in cells.
  virtual void Size(int& rows, int& cols) = 0;
  // Gives the terminal back as it was found. Safe to call more than once.
  virtual void Close() = 0;
};

}  // namespace tova
