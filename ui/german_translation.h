// Qt's own German texts for what Qt draws itself: the folder dialog's buttons and labels,
// context menus, standard tooltips.
#pragma once

#include <QCoreApplication>

namespace quorvane {

// Loads qtbase_de from Qt's translation folder and installs it on app, whatever the system's
// locale. Returns false when the translation is not installed (qt6-translations-l10n).
bool InstallGermanTranslation(QCoreApplication& app);

}  // namespace quorvane
