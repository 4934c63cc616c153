/*
 * Shows a modal box of text lines and holds it until Esc, for numbered messages from a table and
 * for free text alike. Both ways in reduce their input to a line count and a function that returns
 * line i, counted from 1, and one routine does the drawing and waiting. The table has to be filled
 * before a numbered message can appear. Free text is broken into lines by WrapText first, because
 * the box itself only cuts.
 */
#include "core/message_box.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>

#include "ui/alert_sound.h"

namespace tova {
namespace {

constexpr std::string_view kMessageTitle = "Press Esc To Exit";

// Opens the box for `count` lines, prints line(i) for i = 1..count, sounds the alert, waits
// for Esc and closes the box.
template <typename LineAt>
void RunMessageBox(Window& window,
                   Console& console,
                   const ScreenColors& colors,
                   int count,
                   LineAt&& line_at) {
  // Two frame rows and a blank row above and below the text make the 4. With three lines on the
  // 25-row screen the height is 7, the top row 9 and the bottom row 15. Nineteen lines give rows 1
  // to 23; a twentieth would put the top at row 0, off the screen.
  const int height = count + 4;
  const int top = (kScreenRows - height) / 2;
  const int bottom = top + height - 1;
  window.OpenWindow(top, kMessageBoxLeft, bottom, kMessageBoxRight, kDoubleFrame,
                    colors.MessageFrameFore, colors.MessageBack, kShadowRight, kMessageTitle,
                    kTitleLeft, colors.MessageTitleFore);
  for (int i = 1; i <= count; ++i) {
    // Text starts in window row 2, which leaves row 1 blank under the frame.
    window.WindowPrint(1 + i, 2, line_at(i), colors.MessageTextFore, colors.MessageBack);
  }
  AlertSound(console);
  // Other keys are read and dropped, so they do not reach the screen underneath.
  while (console.WaitForKey() != key::kEsc) {
  }
  window.CloseWindow();
}

}  // namespace

void FillMessageTable(MessageTable& table) {
  // Stores the line count in slot 0 and the text from slot 1 on. A message has eight slots, so
  // seven lines is the limit, which kNoProgramsMessage reaches; an eighth would be written past
  // the end. These lines are neither wrapped nor cut later, so each must fit kMessageBoxWidth,
  // which is 33.
  const auto set = [&table](int n, std::initializer_list<std::string_view> lines) {
    auto& message = table[static_cast<std::size_t>(n)];
    message[0] = std::to_string(lines.size());
    std::size_t i = 1;
    for (std::string_view line : lines) {
      message[i++] = std::string(line);
    }
  };
  set(kSeveralProgramsMessage,
      {"Only one file may be selected", "to be loaded when QB(X)", "starts."});
  set(kNoProgramNameMessage, {"The Programname parameter must", "be specified before the /RUN",
                              "option can be turned ON."});
  set(kSeveralLibrariesMessage, {"Only one Quick library may be", "selected."});
  set(kNoLibrariesMessage, {"There are no QLB files in the", "specified QLB directory. Change",
                            "the QLB directory with the F2", "key."});
  set(kNoProgramsMessage, {"There are no files matching", "the Program Mask in the speci-",
                           "fied Program Directory. Either", "change the Program Mask with",
                           "the F3 key, or change the", "Program Directory with the F4", "key."});
  set(kNoProgramDirectoryMessage, {"There is no Program Directory", "specified. Choose a directory",
                                   "by pressing F4 after escaping", "from this message."});
  set(kSeveralDirectoriesMessage, {"Only one directory may be", "selected."});
  set(kBufferTooLargeMessage, {"The maximum size for the buffer", "is 32,767."});
  set(kNoKeyDirectoryMessage, {"There is no Key Directory", "specified. Choose a directory",
                               "by pressing F8 after escaping", "from this message."});
  set(kNoKeyFilesMessage, {"There are no KEY files in the", "specified Key directory. Change",
                           "the Key directory with the F8", "key."});
  set(kEaWithEsMessage, {"The /Ea and /Es parameters can-", "not be used at the same time."});
  set(kSeveralDrivesMessage, {"Only one drive may be", "selected."});
  set(kSeveralKeyFilesMessage, {"Only one Key file may be", "selected."});
  set(kNoQlbDirectoryMessage, {"There is no QLB Directory", "specified. Choose a directory",
                               "by pressing F2 after escaping", "from this message."});
  set(kControlCharacterMessage, {"A setting or the name of this", "directory holds a control",
                                 "character. Nothing was", "launched."});
  set(kRedirectionMessage, {"A setting holds <, > or |,", "which DOS would take for a",
                            "redirection. Nothing was", "launched."});
  set(kBlankInNumberMessage, {"A number may not hold a blank", "before or between its digits."});
}

void ShowMessage(Window& window,
                 Console& console,
                 const MessageTable& table,
                 const ScreenColors& colors,
                 MessageNumber message) {
  const int n = message;
  // The range is tested first, so the table is not indexed with a number outside it. An empty slot
  // 0 marks a message that has no text.
  if (n < 1 || n > kLastMessage || table[static_cast<std::size_t>(n)][0].empty()) {
    return;
  }
  const auto& lines = table[static_cast<std::size_t>(n)];
  int count = 0;
  // Reads the count digit by digit and skips other characters: "3" gives 3, and "12" would give
  // 12, which the limit below reduces to 7, the last text slot.
  for (char c : lines[0]) {
    if (c >= '0' && c <= '9') {
      count = count * 10 + (c - '0');
    }
  }
  count = std::min(count, static_cast<int>(lines.size()) - 1);
  RunMessageBox(window, console, colors, count,
                [&lines](int i) -> std::string_view { return lines[static_cast<std::size_t>(i)]; });
}

void ShowMessageLines(Window& window,
                      Console& console,
                      const ScreenColors& colors,
                      const std::vector<std::string>& lines) {
  // An empty list still opens a box, without text, that waits for Esc.
  const int count = std::min(static_cast<int>(lines.size()), kMaxMessageLines);
  RunMessageBox(window, console, colors, count, [&lines](int i) -> std::string_view {
    // The box counts from 1 and the vector from 0. In the message table no shift is needed,
    // because slot 0 there holds the count.
    return std::string_view(lines[static_cast<std::size_t>(i - 1)])
        .substr(0, static_cast<std::size_t>(kMessageBoxWidth));
  });
}

// Fills each line with as many words as fit; runs of blanks count as one. With width 5, "ab
// cdefgh" becomes "ab", "cdefg" and "h". Only the blank separates words, so a line break in the
// text stays inside its word.
std::vector<std::string> WrapText(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  // With no width, splitting a word would never shorten it and the loop below would not end.
  if (width == 0) {
    return lines;
  }
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ' ') {
      ++pos;
      continue;
    }
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view word = text.substr(pos, end - pos);
    pos = end;
    while (!word.empty()) {
      // The extra 1 is the blank before the word. The minimum keeps the unsigned subtraction from
      // wrapping round when the line is already full: width 5 and a line of 5 give room 0.
      const std::size_t room = line.empty() ? width : width - std::min(width, line.size() + 1);
      if (word.size() <= room) {
        if (!line.empty()) {
          line += ' ';
        }
        line += word;
        word = {};
      } else if (line.empty()) {
        // Longer than a whole line: split it.
        lines.emplace_back(word.substr(0, width));
        word.remove_prefix(width);
      } else {
        // The word is kept and tried again on the fresh line, where it either fits or is split.
        lines.push_back(std::move(line));
        line.clear();
      }
    }
  }
  // The last line is still pending here. Text that is empty or all blanks leaves none, and the
  // result is an empty list.
  if (!line.empty()) {
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace tova
