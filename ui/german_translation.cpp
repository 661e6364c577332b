// The user interface is German on every system, so the translation is chosen by name rather
// than by the locale.
#include "german_translation.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace quorvane {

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
