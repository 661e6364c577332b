// SPDX-License-Identifier: GPL-3.0-or-later
// Both directions through QFile, so that they match what Qt's own file classes do with a name.
#include "file_system_path.h"

#include <QByteArray>
#include <QFile>

namespace quorvane {

QString QtPath(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string FileSystemPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace quorvane
