// SPDX-License-Identifier: GPL-3.0-or-later
// The icon comes from the resources under :/icons/, one folder per rendered size.
#include "program_identity.h"

#include <QDir>
#include <QIcon>

#include "quorvane_version.h"

namespace quorvane {

void SetProgramIdentity(QGuiApplication& application) {
  const QString fileName = QString::fromLatin1(kDesktopId) + QStringLiteral(".png");
  QIcon icon;
  const QDir sizes(QStringLiteral(":/icons"));
  for (const QString& size : sizes.entryList(QDir::Dirs)) {
    icon.addFile(sizes.filePath(size + QLatin1Char('/') + fileName));
  }
  application.setWindowIcon(icon);
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
}

}  // namespace quorvane
