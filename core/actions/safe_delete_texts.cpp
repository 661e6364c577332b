// SPDX-License-Identifier: GPL-3.0-or-later
// The German texts for an action on a pair, done or not, shared by the window, quorvane-rm and
// quorvane-link.
#include <string>

#include "error_texts.h"
#include "guard_answers.h"
#include "safe_delete.h"

namespace quorvane {

namespace {

// The file acted on, as the subject of a sentence.
std::string Subject(Ending ending) {
  // Each phrase is singular and in the nominative, because NotDoneReason appends a verb straight
  // after it, such as " ist" or " wurde".
  switch (ending) {
    case Ending::kRemove:
      return "Die zu löschende Datei";
    case Ending::kTrash:
      return "Die Datei für den Papierkorb";
    case Ending::kHardLink:
      return "Die zu ersetzende Datei";
    case Ending::kShare:
      // The closing comma ends the relative clause, so that " ist nicht mehr vorhanden." can
      // follow directly.
      return "Die Datei, deren Speicher geteilt werden soll,";
  }
  // Reached only when ending holds a value outside the cases above.
  return "Die Datei";
}

}  // namespace

// Whole sentences with a full stop, unlike the short titles of DoneHeadline.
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

// Turns a refusal into a German sentence; ending matters only where the sentence begins with
// Subject. A done action has no reason and gives an empty string.
std::string NotDoneReason(const ActResult& result, Ending ending) {
  switch (result.outcome) {
    case ActOutcome::kDone:
      return {};
    case ActOutcome::kCancelled:
      // ResultOf builds this result from the outcome alone, so the text is looked up by the
      // constant, not by result.error.
      return ErrorText(Cancelled);
    case ActOutcome::kSystemError:
      return ErrorText(result.error);
    case ActOutcome::kFilesDiffer:
      // Also the answer when a file's size or times changed during the check, even if the bytes
      // would still match.
      return "Die beiden Dateien sind nicht mehr gleich.";
    case ActOutcome::kDoomedGone:
      // With Ending::kRemove this reads "Die zu löschende Datei ist nicht mehr vorhanden."
      return Subject(ending) + " ist nicht mehr vorhanden.";
    case ActOutcome::kDoomedReplaced:
      return Subject(ending) + " wurde inzwischen durch eine andere ersetzt.";
    case ActOutcome::kDoomedNotAFile:
      return Subject(ending) + " ist keine gewöhnliche Datei.";
    case ActOutcome::kKeptGone:
      return "Die Datei, die bleiben soll, ist nicht mehr vorhanden.";
    case ActOutcome::kKeptReplaced:
      return "Die Datei, die bleiben soll, wurde inzwischen durch eine andere ersetzt.";
    case ActOutcome::kKeptNotAFile:
      return "Die Datei, die bleiben soll, ist keine gewöhnliche Datei.";
    case ActOutcome::kSameFile:
      return "Beide Pfade führen zu derselben Datei.";
    case ActOutcome::kLeftAside:
      // "Ihr" and "sie" need a sentence before them with the file as subject, as NotDoneHeadline
      // gives for the endings that move the file aside. Act answers LeftAside when putting back
      // fails, and also when the hard link already has the old name but the aside name could not
      // be removed.
      return "Ihr Name ist inzwischen vergeben; sie liegt jetzt im selben Ordner unter einem "
             "Namen, der mit „.quorvane-“ beginnt.";
    case ActOutcome::kNoTrash:
      return "Auf ihrem Dateisystem gibt es keinen Papierkorb, und dort lässt sich keiner "
             "anlegen. In einen Papierkorb auf einem anderen Dateisystem wird nichts kopiert.";
    case ActOutcome::kTrashInOtherSubvolume:
      // Comes from EXDEV while moving into the trash; EXDEV from link() becomes kOtherFileSystem
      // instead.
      return "Der Papierkorb ihres Dateisystems liegt in einem anderen Teilvolumen (einem "
             "btrfs-Subvolume), und dorthin verschiebt das System keine Datei. Kopiert wird "
             "nichts.";
    case ActOutcome::kTrashIsALink:
      return "Der Papierkorb auf ihrem Dateisystem ist eine Verknüpfung (ein symbolischer Link) "
             "zu einem anderen Ordner. Dort fände kein Dateimanager die Datei wieder.";
    case ActOutcome::kOtherFileSystem:
      return "Die beiden Dateien liegen auf verschiedenen Dateisystemen.";
    case ActOutcome::kNoHardLinks:
      // Two causes are named because link() reports EPERM for both, and LinkRefusal cannot tell
      // them apart.
      return "Das Dateisystem erlaubt hier keinen harten Link (etwa FAT, oder die Datei, die "
             "bleiben soll, gehört einem anderen Benutzer).";
    case ActOutcome::kTooManyLinks:
      return "Die Datei, die bleiben soll, hat schon so viele Namen, wie das Dateisystem "
             "erlaubt.";
    case ActOutcome::kDoomedIsALink:
      return Subject(ending) + " ist eine Verknüpfung; sie belegt keinen Speicher, der frei würde.";
    case ActOutcome::kCannotShare:
      return "Das Dateisystem kann keinen Speicher zwischen Dateien teilen.";
    case ActOutcome::kAlreadyShared:
      // Two empty files end here too, since CheckEndingPossible answers AlreadyShared for size 0
      // without asking for extents.
      return "Die beiden Dateien teilen ihren Speicher bereits.";
  }
  return {};
}

// Zero and the negative answers each map to the outcome of their name, so -14 becomes
// kDoomedIsALink. An errno such as EACCES (13) falls through to the end and is kept as the error
// of kSystemError.
ActResult ResultOf(int answer) {
  switch (answer) {
    case Passed:
      return ActOutcome::kDone;
    // Cancelled is positive like an errno, so without its own case it would come out as a system
    // error.
    case Cancelled:
      return ActOutcome::kCancelled;
    case FilesDiffer:
      return ActOutcome::kFilesDiffer;
    case DoomedGone:
      return ActOutcome::kDoomedGone;
    case DoomedReplaced:
      return ActOutcome::kDoomedReplaced;
    case DoomedNotAFile:
      return ActOutcome::kDoomedNotAFile;
    case KeptGone:
      return ActOutcome::kKeptGone;
    case KeptReplaced:
      return ActOutcome::kKeptReplaced;
    case KeptNotAFile:
      return ActOutcome::kKeptNotAFile;
    case SameFile:
      return ActOutcome::kSameFile;
    case LeftAside:
      return ActOutcome::kLeftAside;
    case NoTrash:
      return ActOutcome::kNoTrash;
    case TrashInOtherSubvolume:
      return ActOutcome::kTrashInOtherSubvolume;
    case TrashIsALink:
      return ActOutcome::kTrashIsALink;
    case OtherFileSystem:
      return ActOutcome::kOtherFileSystem;
    case NoHardLinks:
      return ActOutcome::kNoHardLinks;
    case TooManyLinks:
      return ActOutcome::kTooManyLinks;
    case DoomedIsALink:
      return ActOutcome::kDoomedIsALink;
    case CannotShare:
      return ActOutcome::kCannotShare;
    case AlreadyShared:
      return ActOutcome::kAlreadyShared;
    // The switch is over an int, so the compiler cannot point out a missing refusal: a new
    // negative constant in guard_answers.h needs a case here, or it is reported as kSystemError
    // with a negative number.
    default:
      break;
  }
  // Every refusal is named above; a positive answer is the system's error.
  return ActResult(ActOutcome::kSystemError, answer);
}

}  // namespace quorvane
