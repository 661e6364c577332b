// SPDX-License-Identifier: GPL-3.0-or-later
// One list for the whole program, used on the event loop's thread only.
#include "undo_history.h"

#include "german_counts.h"

namespace quorvane {
namespace {

// Keeps the undo steps as a stack in one static vector, built on first use, and words the German
// text for a finished action. A caller reads the last step, undoes it, then forgets it, which
// makes the step before it the last.
std::vector<UndoStep>& Steps() {
  static std::vector<UndoStep> steps;
  return steps;
}

}  // namespace

void RememberForUndo(UndoStep step) {
  if (!step.records.empty()) {
    Steps().push_back(std::move(step));
  }
}

const UndoStep* LastUndoStep() {
  // Points into the vector: a later RememberForUndo may reallocate it and ForgetLastUndoStep
  // destroys the step, so the pointer must not be kept across either.
  return Steps().empty() ? nullptr : &Steps().back();
}

void ForgetLastUndoStep() {
  // pop_back on an empty vector is undefined behaviour.
  if (!Steps().empty()) {
    Steps().pop_back();
  }
}

std::size_t UndoStepCount() {
  return Steps().size();
}

QString DoneText(std::size_t files, Ending ending) {
  // Chooses the wording after the count: 1 gives "teilt", 0 or 2 give "teilen". The participles of
  // kTrash and kRemove fit both.
  const bool one = files == 1;
  QString words;
  switch (ending) {
    case Ending::kTrash:
      words = QStringLiteral("in den Papierkorb verschoben");
      break;
    case Ending::kRemove:
      words = QStringLiteral("gelöscht");
      break;
    case Ending::kHardLink:
      words = one ? QStringLiteral("durch einen harten Link ersetzt")
                  : QStringLiteral("durch harte Links ersetzt");
      break;
    case Ending::kShare:
      words = one ? QStringLiteral("teilt jetzt den Speicher")
                  : QStringLiteral("teilen jetzt den Speicher");
      break;
  }
  return QString::fromStdString(CountOf(static_cast<std::int64_t>(files), "Datei", "Dateien")) +
         QLatin1Char(' ') + words;
}

}  // namespace quorvane
