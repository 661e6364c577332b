// SPDX-License-Identifier: GPL-3.0-or-later
// The help's text.
#include "help_text.h"

#include "quorvane_version.h"

namespace quorvane {

// Builds the whole help as one plain QString, in three pieces joined in reading order: the fixed
// German body, a line with the version, and the licence notice. Nothing is cached or shared, so
// each call builds the text anew; HelpWindow calls it once per window and puts the result into a
// read-only plain text view, where line breaks are the only layout. Control labels and keys are
// written out here as literal copies. A renamed button or a changed shortcut, such as the F5 set
// in InstallRescanKey, therefore has to be changed here by hand as well.
QString HelpText() {
  // The compiler joins the adjacent literals into one string with nothing between them, so each
  // piece must carry its own trailing space or "\n": without the space after "Danach zeigt" the
  // next word would stick to it. One "\n" ends a line, as after each key, and a second one makes
  // the empty line between paragraphs; the body ends with two, which sets the version line apart.
  // The typographic quotes „ “ are ordinary characters and need no escaping, unlike an ASCII
  // quote. arg() binds to the version literal alone, before the + joins the pieces, so it never
  // looks for place markers in the body or the licence notice.
  return QStringLiteral(
             "Quorvane findet Dateien mit gleichem Inhalt.\n"
             "\n"
             "„Pfad wählen“ durchsucht einen Ordner und alle Ordner darunter. Danach zeigt "
             "„Alle Dateien“ jede gefundene Datei, „Dateien mit gleichem Inhalt“ jedes Paar "
             "zweier Dateien, die Byte für Byte gleich sind (mit dem Namen der später "
             "gefundenen), und „Doppelte Dateien“ die beiden vollständigen Pfade des gewählten "
             "Paars. Unter den Pfaden stehen die Zahlen der Suche und was zuletzt getan wurde.\n"
             "\n"
             "Die markierte Datei bleibt erhalten. „Lösche doppelte Datei“ löscht die andere, "
             "nicht markierte Datei des Paars, und nur, solange die markierte noch dieselben "
             "Bytes hat. Wird ein Paar gewählt, ist zuerst seine erste Datei markiert; gelöscht "
             "wird dann die zweite. Das Kontextmenü eines Pfads öffnet die Datei, zeigt sie im "
             "Ordner oder kopiert ihren Pfad; für die nicht markierte Datei verschiebt es sie "
             "auch in den Papierkorb, ersetzt sie durch einen harten Link auf die markierte oder "
             "lässt beide den Speicher teilen (nur auf btrfs und XFS).\n"
             "\n"
             "„Aufräumen…“ öffnet ein eigenes Fenster über alle Gruppen gleicher Dateien der "
             "Suche: eine Regel bestimmt, welche Datei jeder Gruppe bleibt (etwa: die Kopien in "
             "einem Sicherungsordner werden entfernt), ein Klick auf eine Datei oder die "
             "Leertaste lässt genau sie bleiben, und eine Schaltfläche verschiebt alle anderen in "
             "den Papierkorb, löscht sie oder ersetzt sie durch harte Links, jede nach derselben "
             "Prüfung. "
             "„Rückgängig“ holt zurück, was seit dem Start aufgeräumt oder gelöscht wurde; "
             "„Bericht öffnen…“ zeigt einen Bericht von quorvane-find.\n"
             "\n"
             "Tasten:\n"
             "Tab und Umschalt+Tab: zum nächsten oder vorigen Bedienelement.\n"
             "Pfeiltasten, Bild auf/ab, Pos1, Ende: die Auswahl in einer Liste bewegen; in "
             "„Dateien mit gleichem Inhalt“ zeigt das das Paar, in „Doppelte Dateien“ "
             "verschiebt es die Markierung. In „Dateien der Gruppe“ beim Aufräumen gehen sie "
             "nur von Datei zu Datei und ändern nichts.\n"
             "Leertaste: die Zeile unter dem Fokusrahmen wählen; in „Dateien der Gruppe“ bleibt "
             "dann diese Datei, ebenso mit der Eingabetaste; auf einer Schaltfläche: sie "
             "drücken.\n"
             "Entf: wie „Lösche doppelte Datei“.\n"
             "Strg+Pfeiltaste: in „Doppelte Dateien“ zur anderen Datei gehen, ohne sie zu "
             "markieren.\n"
             "Umschalt+F10 oder die Menütaste: das Kontextmenü des Pfads unter dem "
             "Fokusrahmen.\n"
             "F5: den zuletzt durchsuchten Ordner erneut durchsuchen; das gewählte Paar bleibt "
             "gewählt, solange seine beiden Dateien noch ein Paar sind.\n"
             "Strg+U: „Aufräumen…“; dort Strg+Z: „Rückgängig“, Esc: das Fenster schließen.\n"
             "Esc: eine laufende Suche oder Prüfung abbrechen; schließt auch diese Hilfe.\n"
             "F1: diese Hilfe.\n"
             "\n"
             "Für ganze Ordnerbäume gibt es Befehle ohne Fenster: quorvane-find ORDNER listet "
             "die Paare (--format groups die Gruppen gleicher Dateien), quorvane-rm --groups "
             "BERICHT --keep REGEL löscht in jeder Gruppe alle bis auf eine (--trash in den "
             "Papierkorb, --dry-run zeigt nur, was geschähe), quorvane-link ersetzt durch harte "
             "Links oder teilt mit --share den Speicher. Mehr mit --help und in „man "
             "quorvane-find“.\n"
             "\n") +
         QStringLiteral("Quorvane %1\n").arg(QString::fromUtf8(kPackageVersion)) +
         QString::fromUtf8(kLicenceNotice);
}

}  // namespace quorvane
