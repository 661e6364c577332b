// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own German: the texts Qt draws itself (the folder dialog's buttons and labels, context
// menus, standard tooltips) and the formats it takes from the system locale (the folder
// dialog's dates and sizes), whatever locale the environment names.
#pragma once

#include <QCoreApplication>

namespace quorvane {

// Before QApplication exists: makes German the system locale as Qt sees it. Qt reads it from
// LC_ALL, LC_TIME, LANG and their kin once, at its first use, so they are set for the process;
// the C library keeps the environment's own locale unless German is installed.
void UseGermanSystemLocale();

// Loads qtbase_de from Qt's translation folder and installs it on app, whatever the system's
// locale. Returns false when the translation is not installed (qt6-translations-l10n).
bool InstallGermanTranslation(QCoreApplication& app);

}  // namespace quorvane
