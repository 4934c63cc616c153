#include "core/row_actions.h"

#include "core/launcher.h"

namespace tova {

void QbRowAction(Launcher& /*launcher*/) {}

void QbxRowAction(Launcher& /*launcher*/, int /*entry*/) {}

}  // namespace tova
