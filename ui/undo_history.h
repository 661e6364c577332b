// SPDX-License-Identifier: GPL-3.0-or-later
// What the way back ("Rückgängig") can undo: every guarded action of this run of the program,
// single ones of the pair view and whole clean-ups, each as one step with the records the guard
// made before it acted (undo.h). Undone from the last step back; the program keeps them only
// while it runs (a file in the trash stays restorable by the desktop after it ends).
#pragma once

#include <QString>
#include <cstddef>
#include <vector>

#include "undo.h"

namespace quorvane {

struct UndoStep {
  QString
      what;  // what was done, as the button names it: "203 Dateien in den Papierkorb verschoben"
  std::vector<UndoRecord> records;
};

// Adds a step at the end; a step without records adds nothing.
void RememberForUndo(UndoStep step);
// The last step, nullptr for none.
const UndoStep* LastUndoStep();
// Forgets the last step (once it was undone, as far as it could be).
void ForgetLastUndoStep();
std::size_t UndoStepCount();

// What a number of files an ending was carried out on comes to, as the way back names it:
// "203 Dateien in den Papierkorb verschoben".
QString DoneText(std::size_t files, Ending ending);

}  // namespace quorvane
