// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of one list control. Either the rows are its own (byte strings, kept exactly as
// given), or they are a view of a RowSource (the catalogue or the pair list): then nothing is
// copied, and each row's text is asked for when the row is painted. Both are shown as
// DisplayText writes them, with a tooltip.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "pair_list.h"

namespace quorvane {

// Rows kept elsewhere, read at paint time.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual std::int64_t RowCount() const = 0;
  // The row's bytes, for 0 <= row < RowCount().
  virtual std::string RowText(std::int64_t row) const = 0;
  // What the row names in full, shown when the pointer rests on it.
  virtual QString RowToolTip(std::int64_t row) const = 0;
};

class RowListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // A Qt list holds at most this many rows.
  static constexpr std::int64_t kMostRows = INT_MAX;

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  void Append(std::string text);
  // Removes every row, and the source, if any.
  void Clear();
  // The row's bytes; empty for a row that does not exist.
  std::string Text(int row) const;

  // Shows the first mostRows rows of source (which outlives the model, or until the next Clear
  // or ShowSource) in place of the model's own rows, in one step.
  void ShowSource(const RowSource* source, std::int64_t mostRows = kMostRows);
  // Brackets a change of the source's rows: between the two, the source may change as it
  // likes; the view then takes the new rows in one step (and loses its selection).
  void BeginSourceChange();
  void EndSourceChange();
  // The source has lost the rows of ranges (ascending, apart, numbered as before the loss) and
  // kept the others in their order. Announced as one removal per range, so that views keep
  // their selection and assistive technology hears of each; when the source holds more rows than
  // are shown, the change is taken in one step instead.
  void SourceRowsRemoved(const std::vector<RowRange>& ranges);

 private:
  // The source's row that shown row stands for now; -1 for a row whose removal is still being
  // announced.
  std::int64_t SourceRow(int row) const;

  std::vector<std::string> rows_;
  const RowSource* source_ = nullptr;
  std::int64_t mostRows_ = kMostRows;
  int shown_ = 0;  // rows of the source shown
  // While SourceRowsRemoved announces its ranges, from the last one: all of them, and how many
  // of them (from the back) have been announced.
  std::vector<RowRange> removing_;
  std::size_t announced_ = 0;
};

}  // namespace quorvane
