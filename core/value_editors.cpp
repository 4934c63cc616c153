#include "core/value_editors.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "core/launch_settings.h"
#include "core/launcher.h"
#include "platform/console/console.h"
#include "platform/host/string_helpers.h"
#include "ui/text_in.h"

namespace tova {
namespace {

constexpr int kBufferSizeWidth = 5;
constexpr int kEValueWidth = 5;
constexpr std::string_view kBufferSizeNotGiven = "00000";

bool EditsQbFields(const Launcher& launcher) {
  return launcher.settings.ModeFlag[0] == 'Q';
}

// The frame all editors share: the field over the value at `at`, in EditColor. Returns the exit
// code of the editor; `text` holds what it returned.
int RunEditor(Launcher& launcher,
              EditorPosition at,
              std::string& text,
              int max_length,
              bool digits_only,
              bool capitals) {
  launcher.console.SetCursor(at.row, at.col, 0);
  int exit_code = text_in_exit::kForward;
  TextIn(launcher.console, text, max_length, digits_only, capitals, exit_code,
         EditColor(launcher.monochrome_display));
  return exit_code;
}

// Stores what the editor returned, or blanks when it was left with Esc.
template <std::size_t N>
void EditField(Launcher& launcher,
               char (&field)[N],
               EditorPosition at,
               std::string text,
               bool digits_only,
               bool capitals) {
  const int exit_code = RunEditor(launcher, at, text, static_cast<int>(N), digits_only, capitals);
  StoreField(field,
             exit_code == text_in_exit::kEscape ? std::string_view() : std::string_view(text));
}

// The entry as a number: its digits; none count as 0. At most five digits fit in the field, so
// the value cannot overflow.
int DigitsValue(std::string_view entry) {
  int value = 0;
  for (char c : entry) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
    }
  }
  return value;
}

// A blank between the digits would end the switch there and pass the rest as an argument of its
// own; trailing blanks are the field's padding.
bool HoldsInnerBlank(std::string_view entry) {
  return WithoutTrailingBlanks(entry).find(' ') != std::string_view::npos;
}

void EditBufferSizeField(Launcher& launcher, char (&field)[kBufferSizeWidth], EditorPosition at) {
  const bool not_given = FieldText(field) == kBufferSizeNotGiven;
  std::string refused;
  for (;;) {
    std::string entry = not_given ? refused : std::string(FieldText(field));
    const int exit_code = RunEditor(launcher, at, entry, kBufferSizeWidth, true, false);
    if (exit_code == text_in_exit::kEscape) {
      StoreField(field, kBufferSizeNotGiven);
      return;
    }
    if (HoldsInnerBlank(entry) || DigitsValue(entry) > kMaxBufferSize) {
      launcher.ShowMessage(HoldsInnerBlank(entry) ? kBlankInNumberMessage : kBufferTooLargeMessage);
      refused = entry;
      continue;
    }
    // Five blanks would give the switch without a number, which the environments refuse.
    StoreField(field, WithoutTrailingBlanks(entry).empty() ? kBufferSizeNotGiven
                                                           : std::string_view(entry));
    return;
  }
}

}  // namespace

int EditColor(bool monochrome) {
  return monochrome ? MakeAttribute(0, 7) : MakeAttribute(15, 5);
}

void EditBufferSize(Launcher& launcher) {
  LaunchSettings& s = launcher.settings;
  if (EditsQbFields(launcher)) {
    EditBufferSizeField(launcher, s.QbBufferSize, kQbBufferSizeAt);
  } else {
    EditBufferSizeField(launcher, s.QbxBufferSize, kQbxBufferSizeAt);
  }
}

void EditEValue(Launcher& launcher) {
  char(&field)[kEValueWidth] = launcher.settings.QbxEValue;
  // Five blanks mean "not given": the editor then starts empty.
  const bool not_given = WithoutTrailingBlanks(FieldText(field)).empty();
  std::string refused;
  for (;;) {
    // Asked again like the buffer size: from the refused text while nothing is stored.
    std::string entry = not_given ? refused : std::string(FieldText(field));
    const int exit_code = RunEditor(launcher, kQbxEValueAt, entry, kEValueWidth, true, false);
    if (exit_code == text_in_exit::kEscape) {
      StoreField(field, std::string_view());
      return;
    }
    if (HoldsInnerBlank(entry)) {
      launcher.ShowMessage(kBlankInNumberMessage);
      refused = entry;
      continue;
    }
    StoreField(field, entry);
    return;
  }
}

void EditCmdText(Launcher& launcher) {
  LaunchSettings& s = launcher.settings;
  if (EditsQbFields(launcher)) {
    EditField(launcher, s.QbCmdText, kQbCmdTextAt, std::string(FieldText(s.QbCmdText)), false,
              true);
  } else {
    EditField(launcher, s.QbxCmdText, kQbxCmdTextAt, std::string(FieldText(s.QbxCmdText)), false,
              true);
  }
}

void EditProgramMask(Launcher& launcher) {
  LaunchSettings& s = launcher.settings;
  if (EditsQbFields(launcher)) {
    EditField(launcher, s.QbProgramMask, kQbProgramMaskAt, std::string(), false, true);
  } else {
    EditField(launcher, s.QbxProgramMask, kQbxProgramMaskAt, std::string(), false, true);
  }
}

}  // namespace tova
