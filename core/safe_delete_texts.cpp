// The German reasons for a deletion that did not happen, shared by the window and quorvane-rm.
#include <string>

#include "error_texts.h"
#include "safe_delete.h"

namespace quorvane {

std::string NotDeletedReason(int outcome) {
  switch (outcome) {
    case Deleted:
      return {};
    case FilesDiffer:
      return "Die beiden Dateien sind nicht mehr gleich.";
    case DoomedGone:
      return "Die zu löschende Datei ist nicht mehr vorhanden.";
    case DoomedReplaced:
      return "Die zu löschende Datei wurde inzwischen durch eine andere ersetzt.";
    case DoomedNotAFile:
      return "Die zu löschende Datei ist keine gewöhnliche Datei.";
    case KeptGone:
      return "Die Datei, die bleiben soll, ist nicht mehr vorhanden.";
    case KeptReplaced:
      return "Die Datei, die bleiben soll, wurde inzwischen durch eine andere ersetzt.";
    case KeptNotAFile:
      return "Die Datei, die bleiben soll, ist keine gewöhnliche Datei.";
    case SameFile:
      return "Beide Pfade führen zu derselben Datei.";
    case LeftAside:
      return "Ihr Name ist inzwischen vergeben; sie liegt jetzt im selben Ordner unter einem "
             "Namen, der mit „.quorvane-“ beginnt.";
    default:
      break;
  }
  return outcome > 0 ? ErrorText(outcome) : "Unbekannter Grund (" + std::to_string(outcome) + ")";
}

}  // namespace quorvane
