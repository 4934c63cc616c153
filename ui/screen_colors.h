// ScreenColors: the fixed colour numbers of the parameter screens, the pickers' windows and the
// message box. The same values serve every kind of display. SetPickerColors sets the pick
// lists' colours in a DisplayConfig.
#pragma once

#include "ui/display_config.h"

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

// The pick lists' colours: bright white on magenta with a black-on-light-grey bar. Every picker
// calls it before its list is shown. The fields the menu does not read get 0x5F, 0x5F, 0x70 and
// 0x5F.
void SetPickerColors(DisplayConfig& config);

}  // namespace tova
