// ScreenColors: the fixed colour numbers of the parameter screens, the pickers' windows and the
// message box. The same values serve every kind of display.
#pragma once

namespace tova {

struct ScreenColors {
  int WindowBack = 1;
  int WindowFore = 15;
  int HeaderFore = 14;
  int HeaderBack = 1;
  int LabelFore = 11;
  int ValueFore = 15;
  int DimFore = 11;
  int KeyBarFore = 14;
  int PickerFore = 1;
  int PickerBack = 7;
  int ScanFore = 15;
  int ScanBack = 5;
  int TitleFore = 13;
  int MessageBack = 4;
  int MessageFrameFore = 15;
  int MessageTitleFore = 15;
  int MessageTextFore = 14;
};

// The highlight of the current parameter: black on light grey.
inline constexpr int kHighlightFore = 0;
inline constexpr int kHighlightBack = 7;

}  // namespace tova
