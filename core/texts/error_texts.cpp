// SPDX-License-Identifier: GPL-3.0-or-later
// German texts of errno values.
#include "error_texts.h"

#include <cerrno>
#include <cstring>

namespace quorvane {

// Maps an errno value to a short German phrase: the switch gives a fixed wording to each code it
// names, and codes that mean the same to the user share one. Anything else becomes "Systemfehler "
// with the code's symbolic name or its number.
std::string ErrorText(int error) {
  switch (error) {
    case ENOENT:
      return "Datei oder Ordner nicht vorhanden";
    case EACCES:
    case EPERM:
      return "Keine Berechtigung";
    case ENOTDIR:
      return "Kein Ordner";
    case EISDIR:
      return "Ist ein Ordner";
    case ENAMETOOLONG:
      return "Name oder Pfad zu lang";
    case ELOOP:
      return "Zu viele Ebenen von Verknüpfungen";
    case EMFILE:
    case ENFILE:
      return "Zu viele offene Dateien";
    case EROFS:
      return "Schreibgeschütztes Dateisystem";
    case EIO:
      return "Ein-/Ausgabefehler";
    case EBUSY:
      return "Datei oder Ordner wird gerade benutzt";
    case ENOSPC:
      return "Kein Platz mehr auf dem Datenträger";
    case ENOMEM:
      return "Nicht genug Arbeitsspeicher";
    case ECANCELED:
      return "Abgebrochen";
    case EMEDIUMTYPE:  // KernelFileSystemFolder of the folder walk
      return "Dateisystem des Kernels wie proc oder sysfs";
    default:
      break;
  }
  std::string text = "Systemfehler ";
  // The GNU function returns null for a number it doesn't know; EPIPE gives "Systemfehler EPIPE".
  if (const char* name = ::strerrorname_np(error); name != nullptr) {
    text += name;
  } else {
    // Keeps an unknown code identifiable: 9999 gives "Systemfehler 9999".
    text += std::to_string(error);
  }
  return text;
}

}  // namespace quorvane
