// SPDX-License-Identifier: GPL-3.0-or-later
// How the clean-up view paints a row too long for its list: in a shorter wording where the row
// has one, and cut at its end, never in its middle, so that no word is shown torn ("…erzählig")
// and the name and first figures stay. The whole text stays the row's text, so that its tooltip
// and a screen reader keep it.
#pragma once

#include <QStyledItemDelegate>
#include <functional>

namespace quorvane {

class ShorterRowDelegate : public QStyledItemDelegate {
 public:
  // shorter gives a row's shorter wording (empty for none).
  ShorterRowDelegate(std::function<QString(int row)> shorter, QObject* parent)
      : QStyledItemDelegate(parent), shorter_(std::move(shorter)) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  std::function<QString(int)> shorter_;
};

}  // namespace quorvane
