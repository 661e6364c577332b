// SPDX-License-Identifier: GPL-3.0-or-later
// The rows model of the list controls under Qt's model tester: its own rows, a view of a
// source (with a limit on the rows shown and changes in one step), tooltips; and a check that
// the tester, as the GUI tests attach it, does catch a model that announces wrong row counts.
#include "row_list_model.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QTest>
#include <string>
#include <vector>

namespace quorvane {
namespace {

class NumberRows : public RowSource {
 public:
  std::int64_t count = 0;
  std::int64_t RowCount() const override { return count; }
  std::string RowText(std::int64_t row) const override { return "row " + std::to_string(row); }
  QString RowToolTip(std::int64_t row) const override {
    return QStringLiteral("/folder/row %1").arg(row);
  }
};

// Rows that are names a test removes.
class NamedRows : public RowSource {
 public:
  std::vector<std::string> names;
  std::int64_t RowCount() const override { return static_cast<std::int64_t>(names.size()); }
  std::string RowText(std::int64_t row) const override {
    return names[static_cast<std::size_t>(row)];
  }
  QString RowToolTip(std::int64_t row) const override {
    return QString::fromStdString("/folder/" + RowText(row));
  }
  void Erase(std::int64_t first, std::int64_t end) {
    names.erase(names.begin() + first, names.begin() + end);
  }
};

// A model with a fault injected: it announces `miscount` rows more than it appends.
class MiscountingModel : public QAbstractListModel {
 public:
  int miscount = 0;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    return index.isValid() && role == Qt::DisplayRole
               ? QVariant(QString::fromStdString(rows_[static_cast<std::size_t>(index.row())]))
               : QVariant();
  }
  void AppendBatch(const std::vector<std::string>& texts) {
    const int first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(texts.size()) - 1 + miscount);
    rows_.insert(rows_.end(), texts.begin(), texts.end());
    endInsertRows();
  }

 private:
  std::vector<std::string> rows_;
};

}  // namespace

class RowListModelTest : public QObject {
  Q_OBJECT

 private slots:
  void ownRowsPassTheTester();
  void aBackslashInANameIsNotTakenForAnEscape();
  void aSourceIsShownUpToTheLimit();
  void aSourceChangeIsOneStep();
  void rowsLostByTheSourceAreRemovalsTheTesterSees();
  void testerCatchesAMiscountedAppend_data();
  void testerCatchesAMiscountedAppend();
};

void RowListModelTest::ownRowsPassTheTester() {
  RowListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  for (const char* text : {"a", "b", "c\xff", "d"}) {
    model.Append(text);
  }
  QCOMPARE(model.rowCount(), 4);
  QCOMPARE(model.Text(2), std::string("c\xff"));
  QCOMPARE(model.index(2).data().toString(), QStringLiteral("c\\xff"));
  QCOMPARE(model.index(2).data(Qt::ToolTipRole).toString(), QStringLiteral("c\\xff"));
  model.Clear();
  QCOMPARE(model.rowCount(), 0);
}

// The name made of "a" and the byte 0x01 and the five-character name "a\x01" once showed alike.
void RowListModelTest::aBackslashInANameIsNotTakenForAnEscape() {
  RowListModel model;
  for (const char* text : {"a\x01", "a\\x01", "tab\there"}) {
    model.Append(text);
  }
  QCOMPARE(model.index(0).data().toString(), QStringLiteral("a\\x01"));
  QCOMPARE(model.index(1).data().toString(), QStringLiteral("a\\\\x01"));
  QCOMPARE(model.index(2).data().toString(), QStringLiteral("tab\\there"));
}

void RowListModelTest::aSourceIsShownUpToTheLimit() {
  NumberRows source;
  source.count = std::int64_t{3} << 32;  // more than any Qt list holds
  {
    // (The tester reads every row, so it watches only the small lists.)
    RowListModel model;
    model.ShowSource(&source);
    QCOMPARE(model.rowCount(), 2147483647);
    QCOMPARE(model.Text(2147483646), std::string("row 2147483646"));
  }
  RowListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  model.Append("own");
  model.Append("rows");
  model.ShowSource(&source, 5);
  QCOMPARE(model.rowCount(), 5);
  QCOMPARE(model.index(4).data().toString(), QStringLiteral("row 4"));
  QCOMPARE(model.index(4).data(Qt::ToolTipRole).toString(), QStringLiteral("/folder/row 4"));
  QCOMPARE(model.Text(5), std::string());
  model.Append("ignored while a source is shown");
  QCOMPARE(model.rowCount(), 5);
  model.Clear();
  QCOMPARE(model.rowCount(), 0);
  model.Append("own again");
  QCOMPARE(model.Text(0), std::string("own again"));
}

void RowListModelTest::aSourceChangeIsOneStep() {
  RowListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  NumberRows source;
  source.count = 20'000;
  model.ShowSource(&source);
  int resets = 0;
  int removals = 0;
  connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removals; });
  model.BeginSourceChange();
  source.count -= 9999;
  model.EndSourceChange();
  QCOMPARE(resets, 1);
  QCOMPARE(removals, 0);
  QCOMPARE(model.rowCount(), 20'000 - 9999);
}

void RowListModelTest::rowsLostByTheSourceAreRemovalsTheTesterSees() {
  NamedRows source;
  source.names = {"a", "b", "c", "d", "e", "f", "g", "h"};
  RowListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  model.ShowSource(&source);
  QItemSelectionModel selection(&model);
  selection.setCurrentIndex(model.index(6), QItemSelectionModel::ClearAndSelect);  // "g"
  int resets = 0;
  int removals = 0;
  connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removals; });
  // The source loses b, c and f at once, then says which rows they were.
  source.Erase(5, 6);
  source.Erase(1, 3);
  model.SourceRowsRemoved({{1, 3}, {5, 6}});
  QCOMPARE(removals, 2);
  QCOMPARE(resets, 0);
  QCOMPARE(model.rowCount(), 5);
  QStringList shown;
  for (int row = 0; row < model.rowCount(); ++row) {
    shown << model.index(row).data().toString();
  }
  QCOMPARE(shown, QStringList({"a", "d", "e", "g", "h"}));
  QCOMPARE(model.index(3).data(Qt::ToolTipRole).toString(), QStringLiteral("/folder/g"));
  QCOMPARE(selection.currentIndex().row(), 3);  // still on "g"

  // With more rows than are shown, rows move up into view: one step.
  RowListModel capped;
  QAbstractItemModelTester cappedTester(&capped,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
  capped.ShowSource(&source, 3);
  int cappedResets = 0;
  connect(&capped, &QAbstractItemModel::modelReset, [&] { ++cappedResets; });
  source.Erase(0, 1);
  capped.SourceRowsRemoved({{0, 1}});
  QCOMPARE(cappedResets, 1);
  QCOMPARE(capped.rowCount(), 3);
  QCOMPARE(capped.index(0).data().toString(), QStringLiteral("d"));
}

void RowListModelTest::testerCatchesAMiscountedAppend_data() {
  QTest::addColumn<int>("batch");
  QTest::addColumn<int>("miscount");
  QTest::newRow("one row too few on a batch append") << 100 << -1;
  QTest::newRow("one row too many on a single append") << 1 << 1;
}

void RowListModelTest::testerCatchesAMiscountedAppend() {
  QFETCH(int, batch);
  QFETCH(int, miscount);
  MiscountingModel model;
  model.AppendBatch({"before"});
  // In warning mode the tester logs its failure, which the test expects to see; the GUI tests
  // attach it in QtTest mode, where the same failure fails the test.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  model.miscount = miscount;
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^FAIL!")));
  QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!FAIL!)")));
  model.AppendBatch(std::vector<std::string>(static_cast<std::size_t>(batch), "row"));
}

}  // namespace quorvane

QTEST_MAIN(quorvane::RowListModelTest)
#include "row_list_model_test.moc"
