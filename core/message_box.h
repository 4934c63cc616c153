// The message box: the one modal red box through which the launcher refuses input and reports
// failures, with its two-note alert (ui/alert_sound.h).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/picker_host.h"
#include "platform/console/console.h"
#include "ui/screen_colors.h"
#include "ui/window.h"

namespace tova {

// Messages 0..kLastMessage (numbered by MessageNumber), lines 0..7. Line 0 of a message holds its
// line count as a decimal digit string, lines 1..count its text; message 0 and unused lines stay
// empty.
using MessageTable = std::array<std::array<std::string, 8>, kLastMessage + 1>;

inline constexpr int kMessageBoxLeft = 22;
inline constexpr int kMessageBoxRight = 58;
// The longest line of text: from the second column inside the frame to one blank before the
// right border, as wide a margin as on the left.
inline constexpr int kMessageBoxWidth = kMessageBoxRight - kMessageBoxLeft - 3;

void FillMessageTable(MessageTable& table);

// Shows `message` of `table` (a number without a text shows nothing), sounds the alert and waits
// for Esc; the box is gone and the screen as before when it returns.
void ShowMessage(Window& window,
                 Console& console,
                 const MessageTable& table,
                 const ScreenColors& colors,
                 MessageNumber message);

// The same box for lines of the caller's own, each at most kMessageBoxWidth characters (longer
// ones are cut). At most kMaxMessageLines are shown.
inline constexpr int kMaxMessageLines = 19;
void ShowMessageLines(Window& window,
                      Console& console,
                      const ScreenColors& colors,
                      const std::vector<std::string>& lines);

// Breaks `text` into lines of at most `width` characters at blanks; a word longer than a line
// is split.
std::vector<std::string> WrapText(std::string_view text, std::size_t width);

}  // namespace tova
