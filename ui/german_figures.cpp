// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's German locale for the units, the core's German counts for the nouns.
#include "german_figures.h"

#include <QLocale>

#include "german_counts.h"

namespace quorvane {

QString CountText(std::int64_t n, std::string_view one, std::string_view many) {
  return QString::fromStdString(CountOf(n, one, many));
}

QString BytesText(std::int64_t bytes) {
  static const QLocale german(QLocale::German, QLocale::Germany);
  return german.formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeIecFormat);
}

}  // namespace quorvane
