// The one-line editors that open over a parameter's value: the buffer size ("/C:"), the "/E:"
// value, the command text ("/CMD") and the program mask (F3). Each edits one field of the
// current mode in place; Esc clears the field to "not given".
#pragma once

namespace tova {

class Launcher;

// The attribute of every editor field: bright white on magenta; on a monochrome display, where
// magenta shows as the window around it, black on light grey, which shows reversed.
int EditColor(bool monochrome = false);

// Screen row and column of an editor field: the first cell of the value it edits.
struct EditorPosition {
  int row;
  int col;
};
inline constexpr EditorPosition kQbBufferSizeAt{10, 30};
inline constexpr EditorPosition kQbxBufferSizeAt{6, 26};
inline constexpr EditorPosition kQbxEValueAt{9, 26};
inline constexpr EditorPosition kQbCmdTextAt{15, 30};
inline constexpr EditorPosition kQbxCmdTextAt{12, 26};
inline constexpr EditorPosition kQbProgramMaskAt{18, 30};
inline constexpr EditorPosition kQbxProgramMaskAt{18, 26};

// The largest buffer size the environments take.
inline constexpr int kMaxBufferSize = 32767;

// Asks again, with kBufferTooLargeMessage, until the entry is at most kMaxBufferSize, and with
// kBlankInNumberMessage while it holds a blank before or between its digits, or until Esc is
// pressed. An entry without digits, like Esc, stores "00000": the switch is not given.
void EditBufferSize(Launcher& launcher);
// QBX only. An entry with a blank before or between its digits is refused with
// kBlankInNumberMessage and asked again.
void EditEValue(Launcher& launcher);
void EditCmdText(Launcher& launcher);
// Always starts empty, not from the old mask.
void EditProgramMask(Launcher& launcher);

}  // namespace tova
