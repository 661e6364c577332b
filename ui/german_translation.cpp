// SPDX-License-Identifier: GPL-3.0-or-later
// The user interface is German on every system, so the translation is chosen by name rather
// than by the locale, and the locale Qt formats with is set rather than inherited.
#include "german_translation.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>
#include <cstdlib>

namespace quorvane {

void UseGermanSystemLocale() {
  // QApplication sets the C library's locale from the environment. Set it now, from the
  // environment as it is: where no German locale is installed, QApplication's own attempt then
  // fails and leaves this one, instead of falling back to plain ASCII "C".
  std::setlocale(LC_ALL, "");
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  ::setenv("LANGUAGE", "de", 1);
}

bool InstallGermanTranslation(QCoreApplication& app) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_de"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace quorvane
