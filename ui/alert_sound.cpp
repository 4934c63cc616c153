/*
 * Sounds the alert by having the given console play its tune.
 */
#include "ui/alert_sound.h"

namespace tova {

void AlertSound(Console& console) {
  console.PlayTune(kAlertTune);
}

}  // namespace tova
