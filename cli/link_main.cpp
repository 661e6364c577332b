// SPDX-License-Identifier: GPL-3.0-or-later
// quorvane-link: frees the space of one file of a pair that quorvane-find printed while its
// name keeps working: the name becomes a hard link to the other file, or (with --share) the
// file keeps its name and metadata and shares the other file's storage. Under the same check as
// a deletion, so that no sequence of events loses the last copy.
#include <string>

#include "group_action.h"
#include "pair_action.h"

namespace quorvane {
namespace {

constexpr char kUsage[] =
    "Aufruf: quorvane-link [--share] [--escaped] [--] DUPLIKAT ORIGINAL\n"
    "        quorvane-link --groups DATEI --keep REGEL [--share] [--dry-run]   (mehr mit --help)\n";

constexpr char kDescription[] =
    "Aufruf: quorvane-link [--share] [--escaped] [--] DUPLIKAT ORIGINAL\n"
    "        quorvane-link --groups DATEI --keep REGEL [--share] [--dry-run]\n"
    "        quorvane-link --help | --version\n"
    "\n"
    "Ersetzt DUPLIKAT durch einen harten Link auf ORIGINAL: der Name DUPLIKAT bleibt und führt\n"
    "danach zu derselben Datei wie ORIGINAL, der Speicher von DUPLIKAT wird frei. Das geschieht\n"
    "nur, wenn DUPLIKAT und ORIGINAL in diesem Moment zwei verschiedene gewöhnliche Dateien\n"
    "gleicher Größe sind, die Byte für Byte übereinstimmen, und nur mit der Datei, die so\n"
    "verglichen wurde: dieselbe Prüfung wie beim Löschen. ORIGINAL wird nie verändert.\n"
    "Besitzer, Rechte und Zeiten unter dem Namen DUPLIKAT sind danach die von ORIGINAL, und\n"
    "eine Änderung an der einen Datei zeigt sich unter beiden Namen. Beide müssen auf demselben\n"
    "Dateisystem liegen, und es muss harte Links kennen (FAT etwa kennt keine).\n"
    "Relative Pfade gelten ab dem Arbeitsordner.\n"
    "\n";

constexpr char kEndingOption[] =
    "  --share    lässt DUPLIKAT stattdessen den Speicher von ORIGINAL mitbenutzen (auf Btrfs\n"
    "             und XFS): DUPLIKAT bleibt eine eigene Datei mit eigenem Namen, eigenen\n"
    "             Rechten und Zeiten, belegt aber keinen eigenen Speicher mehr, solange keine\n"
    "             der beiden geändert wird. Der Kernel vergleicht dabei selbst und teilt nur,\n"
    "             was gleich ist. Kann das Dateisystem keinen Speicher teilen (etwa ext4),\n"
    "             bleibt alles, wie es ist.\n";

constexpr char kExitCodes[] =
    "Rückgabewert: 0 wenn DUPLIKAT ersetzt wurde (oder seinen Speicher nun teilt), 1 wenn nicht\n"
    "(der Grund steht auf der Standardfehlerausgabe), 2 bei falschem Aufruf.\n";

const std::string kHelp = ProgramHelp("quorvane-link", kDescription, kEndingOption, kExitCodes);

const PairProgram kProgram{
    .name = "quorvane-link",
    .usage = kUsage,
    .help = kHelp,
    .ending = Ending::kHardLink,
    .options = {{"--share", Ending::kShare}},
};

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  return quorvane::RunProgram(quorvane::kProgram, argc, argv);
}
