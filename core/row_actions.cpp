#include "core/row_actions.h"

#include "core/launch_settings.h"
#include "core/launcher.h"

namespace tova {
namespace {

// "1" becomes "0"; anything else, a damaged byte included, becomes "1".
template <std::size_t N>
void ToggleSwitch(const Launcher& launcher, char (&field)[N]) {
  StoreField(field, FieldText(field) == launcher.SwitchOnValue ? launcher.SwitchOffValue
                                                               : launcher.SwitchOnValue);
}

}  // namespace

void QbRowAction(Launcher& launcher) {
  LaunchSettings& s = launcher.settings;
  switch (launcher.CurrentRow - 1) {
    case 3:
      ToggleSwitch(launcher, s.QbSwitchB);
      break;
    case 4:
      ToggleSwitch(launcher, s.QbSwitchG);
      break;
    case 5:
      ToggleSwitch(launcher, s.QbSwitchH);
      break;
    case 6:
      ToggleSwitch(launcher, s.QbSwitchNoHi);
      break;
    case 10:
      ToggleSwitch(launcher, s.QbSwitchMbf);
      break;
    case 11:
      ToggleSwitch(launcher, s.QbSwitchAh);
      break;
    default:
      // The other rows do nothing on Enter.
      break;
  }
}

void QbxRowAction(Launcher& launcher, int entry) {
  LaunchSettings& s = launcher.settings;
  switch (entry) {
    case 1:
      ToggleSwitch(launcher, s.QbxSwitchAh);
      break;
    case 2:
      ToggleSwitch(launcher, s.QbxSwitchB);
      break;
    case 7:
      ToggleSwitch(launcher, s.QbxSwitchG);
      break;
    case 8:
      ToggleSwitch(launcher, s.QbxSwitchH);
      break;
    case 13:
      ToggleSwitch(launcher, s.QbxSwitchMbf);
      break;
    case 14:
      ToggleSwitch(launcher, s.QbxSwitchNoF);
      break;
    case 15:
      ToggleSwitch(launcher, s.QbxSwitchNoHi);
      break;
    default:
      // The other rows do nothing on Enter.
      break;
  }
}

}  // namespace tova
