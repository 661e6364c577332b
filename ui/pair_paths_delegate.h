// SPDX-License-Identifier: GPL-3.0-or-later
// How PairPathsList draws its two paths: shortened in the middle, so that the start of a path
// and its file name both stay visible, with a mark before the marked row (the file that stays)
// and a tooltip that shows the whole path. The rows' texts stay exactly the paths.
#pragma once

#include <QStyledItemDelegate>

namespace quorvane {

// The tooltip line of the marked row, and its description for assistive technology.
inline constexpr const char16_t* kKeptText = u"bleibt erhalten";
// What assistive technology says of the other row.
inline constexpr const char16_t* kGoesText = u"wird beim Löschen entfernt";
// The list's property whose text, where not empty, ends every row's tooltip (MainWindow's
// SetPairPathsNote).
inline constexpr const char* kPairPathsNoteProperty = "pairPathsNote";

class PairPathsDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The tooltip of a row: its whole path, for the marked row that its file stays, and the
  // list's note.
  static QString RowToolTip(const QAbstractItemView& view, const QModelIndex& index);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace quorvane
