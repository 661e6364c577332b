// SPDX-License-Identifier: GPL-3.0-or-later
// quorvane-rm: deletes one file of a pair that quorvane-find printed, or moves it to the trash,
// under the same check as the window's delete button, so that a script can act on the pairs
// without ever losing the last copy. It acts on nothing but DUPLICATE, and only while ORIGINAL
// holds the same bytes.
#include <string>

#include "group_action.h"
#include "pair_action.h"

namespace quorvane {
namespace {

constexpr char kUsage[] =
    "Aufruf: quorvane-rm [--trash] [--escaped] [--] DUPLIKAT ORIGINAL\n"
    "        quorvane-rm --groups DATEI --keep REGEL [--trash] [--dry-run]   (mehr mit --help)\n";

constexpr char kDescription[] =
    "Aufruf: quorvane-rm [--trash] [--escaped] [--] DUPLIKAT ORIGINAL\n"
    "        quorvane-rm --groups DATEI --keep REGEL [--trash] [--dry-run]\n"
    "        quorvane-rm --help | --version\n"
    "\n"
    "Löscht DUPLIKAT, aber nur, wenn DUPLIKAT und ORIGINAL in diesem Moment zwei verschiedene\n"
    "gewöhnliche Dateien (nicht zwei Namen derselben Datei) gleicher Größe sind, die Byte für\n"
    "Byte übereinstimmen, und nur die Datei, die so verglichen wurde: dieselbe Prüfung wie beim\n"
    "Löschen im Fenster, die auch hält, wenn ein zweites Programm gleichzeitig löscht. ORIGINAL\n"
    "wird nie verändert. Ist DUPLIKAT eine Verknüpfung, wird nur die Verknüpfung gelöscht.\n"
    "Relative Pfade gelten ab dem Arbeitsordner.\n"
    "\n";

constexpr char kEndingOption[] =
    "  --trash    verschiebt DUPLIKAT nach derselben Prüfung in den Papierkorb, statt es zu\n"
    "             löschen; die Arbeitsfläche (und gio trash --restore) kann es von dort\n"
    "             zurücklegen. Genommen wird der Papierkorb im persönlichen Ordner, wenn er\n"
    "             auf demselben Dateisystem liegt, sonst der Papierkorb im obersten Ordner\n"
    "             dieses Dateisystems (.Trash/NUMMER oder .Trash-NUMMER). Gibt es dort\n"
    "             keinen, bleibt DUPLIKAT, wo es ist: es wird nie auf ein anderes\n"
    "             Dateisystem kopiert.\n";

constexpr char kExitCodes[] =
    "Rückgabewert: 0 wenn DUPLIKAT gelöscht (oder in den Papierkorb verschoben) wurde, 1 wenn\n"
    "nicht (der Grund steht auf der Standardfehlerausgabe), 2 bei falschem Aufruf.\n";

const std::string kHelp = ProgramHelp("quorvane-rm", kDescription, kEndingOption, kExitCodes);

const PairProgram kProgram{
    .name = "quorvane-rm",
    .usage = kUsage,
    .help = kHelp,
    .ending = Ending::kRemove,
    .options = {{"--trash", Ending::kTrash}},
};

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  return quorvane::RunProgram(quorvane::kProgram, argc, argv);
}
