// TEXTIN: a one-line editing field at the text cursor, with overwrite and insert modes, word
// moves, clear (Alt-C) and restore (Alt-R).
#pragma once

#include <string>

#include "platform/console/console.h"

namespace tova {

// Exit codes of TextIn.
namespace text_in_exit {
inline constexpr int kForward = 0;  // Enter, Tab, Down, past the end, the field filled
inline constexpr int kBack = 1;     // Shift-Tab, Up, Left on the first cell
inline constexpr int kEscape = 2;   // Esc
}  // namespace text_in_exit

// Edits `text` in a field of `max_length` cells starting at the cursor, in `attribute`. On every
// exit the edited text is stored into `text` (also for Esc). A text longer than the field is not
// edited: the call returns at once with exit code 0 and the text unchanged.
void TextIn(Console& console,
            std::string& text,
            int max_length,
            bool digits_only,
            bool capitals,
            int& exit_code,
            int attribute);

}  // namespace tova
