// SPDX-License-Identifier: GPL-3.0-or-later
// A tooltip is taken as rich text when it merely looks like markup ("<b>" in a file name), and a
// plain one is cut at the screen's edge; escaped rich text with a zero-width break chance after
// every "/" avoids both without changing what the user reads.
#include "tool_tip_text.h"

#include <QTextDocument>

namespace quorvane {

QString ToolTipText(const QString& plain) {
  QString breakable = plain;
  breakable.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
  return Qt::convertFromPlainText(breakable, Qt::WhiteSpaceNormal);
}

}  // namespace quorvane
