// SPDX-License-Identifier: GPL-3.0-or-later
// The German texts for an action on a pair, done or not, shared by the window, quorvane-rm and
// quorvane-link.
#include <string>

#include "error_texts.h"
#include "safe_delete.h"

namespace quorvane {

namespace {

// The file acted on, as the subject of a sentence.
std::string Subject(Ending ending) {
  switch (ending) {
    case Ending::kRemove:
      return "Die zu löschende Datei";
    case Ending::kTrash:
      return "Die Datei für den Papierkorb";
    case Ending::kHardLink:
      return "Die zu ersetzende Datei";
    // The trailing comma closes the German relative clause, because the callers append the verb
    // directly: "..., deren Speicher geteilt werden soll, ist nicht mehr vorhanden."
    case Ending::kShare:
      return "Die Datei, deren Speicher geteilt werden soll,";
  }
  // Reached only by a value that no case names; the neutral subject still gives a whole sentence.
  return "Die Datei";
}

}  // namespace

// The headlines for a refused action are full sentences with a full stop, while those of
// DoneHeadline are short titles without one. Both give an empty text for a value that no case
// names.
std::string NotDoneHeadline(Ending ending) {
  switch (ending) {
    case Ending::kRemove:
      return "Die Datei wurde nicht gelöscht.";
    case Ending::kTrash:
      return "Die Datei wurde nicht in den Papierkorb verschoben.";
    case Ending::kHardLink:
      return "Die Datei wurde nicht ersetzt.";
    case Ending::kShare:
      return "Der Speicher wurde nicht geteilt.";
  }
  return {};
}

std::string DoneHeadline(Ending ending) {
  switch (ending) {
    case Ending::kRemove:
      return "Datei gelöscht";
    case Ending::kTrash:
      return "Datei in den Papierkorb verschoben";
    case Ending::kHardLink:
      return "Durch harten Link ersetzt";
    case Ending::kShare:
      return "Speicher geteilt";
  }
  return {};
}

// outcome mixes the guard's own codes with plain errno values, so the named codes are matched
// first and only the rest reach the last line. Reasons about the file acted on are built with
// Subject(ending) and change with the action; those about the kept file read the same for every
// ending.
std::string NotDoneReason(int outcome, Ending ending) {
  switch (outcome) {
    case Done:
      return {};
    case FilesDiffer:
      return "Die beiden Dateien sind nicht mehr gleich.";
    case DoomedGone:
      return Subject(ending) + " ist nicht mehr vorhanden.";
    case DoomedReplaced:
      return Subject(ending) + " wurde inzwischen durch eine andere ersetzt.";
    case DoomedNotAFile:
      return Subject(ending) + " ist keine gewöhnliche Datei.";
    case KeptGone:
      return "Die Datei, die bleiben soll, ist nicht mehr vorhanden.";
    case KeptReplaced:
      return "Die Datei, die bleiben soll, wurde inzwischen durch eine andere ersetzt.";
    case KeptNotAFile:
      return "Die Datei, die bleiben soll, ist keine gewöhnliche Datei.";
    case SameFile:
      return "Beide Pfade führen zu derselben Datei.";
    // "Ihr" and "sie" refer to the file without naming it, so this text needs a sentence before it
    // that does, such as the one from NotDoneHeadline. The quoted beginning repeats by hand the
    // prefix that AsideName gives a file moved aside; the two must change together.
    case LeftAside:
      return "Ihr Name ist inzwischen vergeben; sie liegt jetzt im selben Ordner unter einem "
             "Namen, der mit „.quorvane-“ beginnt.";
    case NoTrash:
      return "Auf ihrem Dateisystem gibt es keinen Papierkorb, und dort lässt sich keiner "
             "anlegen. In einen Papierkorb auf einem anderen Dateisystem wird nichts kopiert.";
    case OtherFileSystem:
      return "Die beiden Dateien liegen auf verschiedenen Dateisystemen.";
    case NoHardLinks:
      return "Das Dateisystem erlaubt hier keinen harten Link (etwa FAT, oder die Datei, die "
             "bleiben soll, gehört einem anderen Benutzer).";
    case TooManyLinks:
      return "Die Datei, die bleiben soll, hat schon so viele Namen, wie das Dateisystem "
             "erlaubt.";
    case DoomedIsALink:
      return Subject(ending) + " ist eine Verknüpfung; sie belegt keinen Speicher, der frei würde.";
    case CannotShare:
      return "Das Dateisystem kann keinen Speicher zwischen Dateien teilen.";
    case AlreadyShared:
      return "Die beiden Dateien teilen ihren Speicher bereits.";
    default:
      break;
  }
  // A positive rest is taken as an errno, so EACCES (13) gets its text from ErrorText. Zero or a
  // negative number that no case names is shown as it is, "Unbekannter Grund (-99)" for instance.
  return outcome > 0 ? ErrorText(outcome) : "Unbekannter Grund (" + std::to_string(outcome) + ")";
}

std::string NotDeletedReason(int outcome) {
  return NotDoneReason(outcome, Ending::kRemove);
}

}  // namespace quorvane
