// SPDX-License-Identifier: GPL-3.0-or-later
// The group form of quorvane-rm and quorvane-link: a report of quorvane-find --format groups (or
// json) acted on class by class, keeping one file of each by a rule and acting on the others under
// the guard against it.
#pragma once

#include <string>
#include <string_view>

#include "pair_action.h"

namespace quorvane {

// The part of --help that tells of the group form, the same for both programs.
inline constexpr char kGroupHelp[] =
    "Mit --groups DATEI wird ein Bericht von quorvane-find --format groups oder json gelesen\n"
    "(- für die Standardeingabe): in jeder Gruppe gleicher Dateien bleibt eine nach REGEL, und\n"
    "mit jeder anderen geschieht nach derselben Prüfung, was sonst mit DUPLIKAT geschieht,\n"
    "gegen die behaltene als ORIGINAL. Die behaltene Datei wird nie angetastet. REGEL ist:\n"
    "  first      die erste Datei der Gruppe, die noch da ist,\n"
    "  newest     die mit der jüngsten Änderungszeit, oldest die mit der ältesten (bei\n"
    "             gleicher Zeit die frühere der Gruppe),\n"
    "  shortest   die mit dem kürzesten Pfad (bei gleicher Länge die frühere),\n"
    "  in:ORDNER  alle Dateien in ORDNER (auch unterhalb) bleiben; für die anderen ist die\n"
    "             erste von ihnen ORIGINAL. Eine Gruppe ohne Datei dort bleibt, wie sie ist.\n"
    "  not-in:ORDNER\n"
    "             die Dateien in ORDNER (auch unterhalb) gehen, mit der ersten Datei\n"
    "             außerhalb von ORDNER als ORIGINAL; die anderen Dateien außerhalb bleiben.\n"
    "             Für eine Sicherung, die im Ordner liegt, dessen Dateien bleiben sollen\n"
    "             (Bilder/Sicherung: not-in:Bilder/Sicherung). Eine Gruppe, deren Dateien\n"
    "             alle in ORDNER liegen, bleibt, wie sie ist.\n"
    "             Ob eine Datei in ORDNER liegt, entscheidet der Ordner auf der Platte, nicht\n"
    "             die Schreibweise des Pfads (Verknüpfungen, eingehängte Ordner, ..). in: und\n"
    "             not-in: dürfen mehrmals stehen, für mehrere Ordner.\n"
    "Bei Gleichstand (newest, oldest, shortest) bleibt die zuerst genannte Datei.\n"
    "Eine Gruppe, deren behaltene Datei fehlt oder sich geändert hat, bleibt, wie sie ist; eine\n"
    "Datei, die sich seit dem Bericht geändert hat, verweigert die Prüfung. Verweigert wird\n"
    "auch, ohne es zu versuchen, ein Pfad, der fehlt, ein Ordner, eine Pipe oder ein Gerät ist,\n"
    "eine Verknüpfung ist (sie belegt keinen Speicher), eine andere Größe hat als die behaltene\n"
    "Datei, oder eine Datei, die der Bericht ein zweites Mal nennt. Das alles steht auf der\n"
    "Standardfehlerausgabe, am Ende eine Zählung; auf einem Terminal dort auch eine Zeile mit\n"
    "dem Fortschritt. --dry-run zeigt denselben Plan, ändert aber nichts: jede Datei, mit der\n"
    "der echte Lauf etwas versuchen würde, steht als eine Zeile wie bei quorvane-find auf der\n"
    "Standardausgabe, jede verweigerte mit ihrem Grund auf der Standardfehlerausgabe.\n"
    "Rückgabewert: 0 wenn alles getan wurde, 1 wenn etwas verweigert, eine Gruppe gelassen oder\n"
    "abgebrochen wurde, 2 bei falschem Aufruf oder einem unlesbaren Bericht (dann geschieht\n"
    "nichts).\n"
    "\n";

// Whether the arguments ask for the group form: a --groups before any "--".
bool AsksForGroups(int argc, char** argv);

// The whole group form: "--groups DATEI --keep REGEL [an ending's option] [--dry-run]". Exits 0
// when every file was acted on, 1 when anything was refused, left alone or stopped, 2 on wrong
// usage or a report that cannot be read (then nothing is done).
int RunGroupProgram(const PairProgram& program, int argc, char** argv);

// The whole program: the group form where the arguments ask for it, else the pair form.
int RunProgram(const PairProgram& program, int argc, char** argv);

// --help of a program acting on pairs and reports: its description, what the aside name means,
// the group form, its ending's option, the options all of them share, and its exit codes.
std::string ProgramHelp(std::string_view name, std::string_view description,
                        std::string_view endingOption, std::string_view exitCodes);

}  // namespace quorvane
