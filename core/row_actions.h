// What Enter does on the highlighted row of a parameter screen.
#pragma once

namespace tova {

class Launcher;

// QB screen: acts on entry CurrentRow - 1 (1..12).
void QbRowAction(Launcher& launcher);
// QBX screen: acts on `entry` (1..9 left column, 10..17 right column).
void QbxRowAction(Launcher& launcher, int entry);

}  // namespace tova
