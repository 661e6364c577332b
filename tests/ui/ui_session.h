// SPDX-License-Identifier: GPL-3.0-or-later
// One run of the program's user interface for the Qt Test suites: the program's own Session
// (window, commands, the queue from the window's events to the commands, the F5 key), with the
// folder chooser's answers given by the test and messages recorded instead of shown; every
// change of a list's rows is checked against what its model announced.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QShortcut>
#include <QTest>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "main_window.h"
#include "row_clicks.h"
#include "row_list_model.h"
#include "session.h"
#include "test_tree.h"

namespace quorvane {

// A folder of tree as the chooser answers it: absolute, with its trailing "/".
inline std::string Chosen(const testing::TempTree& tree) {
  return tree.path() + "/";
}

class UiSession {
 public:
  explicit UiSession(std::int64_t mostRows = RowListModel::kMostRows,
                     std::int32_t mostRecords = FileCatalogue::kMostRecords)
      : session_(
            [this](const QString& instruction, const std::string& initial) {
              instructions.push_back(instruction);
              initialFolders.push_back(initial);
              if (whileChoosing) {
                whileChoosing();  // while the folder dialog would be open
              }
              if (answers.empty()) {
                return std::string();
              }
              std::string answer = answers.front();
              answers.pop_front();
              return answer;
            },
            [this](const QString& text, const QString& more) {
              messages.push_back(text);
              details.push_back(more);
            },
            mostRows, mostRecords) {
    for (const char* list : {"AllFilesList", "SameContentList", "PairPathsList"}) {
      auto* view = window_.findChild<QAbstractItemView*>(list);
      QVERIFY2(view != nullptr, list);
      testers_.push_back(std::make_unique<QAbstractItemModelTester>(
          view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest));
    }
    CleanUpDialogs dialogs;
    dialogs.showMessage = [this](const QString& text) { messages.push_back(text); };
    dialogs.confirm = [this](const QString& text) {
      questions.push_back(text);
      return confirmAnswer;
    };
    dialogs.chooseReport = [this](const QString&, bool) {
      if (reportAnswers.empty()) {
        return std::string();
      }
      std::string answer = reportAnswers.front();
      reportAnswers.pop_front();
      return answer;
    };
    session_.SetCleanUpDialogs(std::move(dialogs));
    session_.Open();
    QVERIFY(QTest::qWaitForWindowExposed(&window_));
  }

  MainWindow& window() { return window_; }
  const MainWindow& window() const { return window_; }
  Session& session() { return session_; }
  Commands& commands() { return session_.commands(); }
  const Commands& commands() const { return session_.commands(); }
  // The program's event loop, until the window is closed.
  int Exec() { return session_.Exec(); }

  // The user's actions.
  void Press(const char* button) {
    auto* widget = window_.findChild<QAbstractButton*>(button);
    QVERIFY2(widget != nullptr, button);
    QTest::mouseClick(widget, Qt::LeftButton);
  }
  void Choose(const std::string& answer) {
    answers.push_back(answer);
    Press("ChooseFolderButton");
  }
  // The usual start of a test of one pair: tree chosen and scanned, and the first row of
  // SameContentList clicked, which shows its paths; false when the scan found no pair.
  bool ShowFirstPairOf(const testing::TempTree& tree) {
    Choose(Chosen(tree));
    return ClickRow("SameContentList", 0);
  }
  // A click on a row that is not there (yet) clicks nothing; a test that needs the row checks
  // that it was there.
  bool ClickRow(const char* list, int row, bool doubleClick = false) {
    auto* view = window_.findChild<QAbstractItemView*>(list);
    return doubleClick ? testing::DoubleClickRow(view, row) : testing::ClickRow(view, row);
  }

  // What the controls show.
  std::vector<std::string> Rows(int list) const {
    std::vector<std::string> rows;
    for (int row = 0; row < window_.RowCount(list); ++row) {
      rows.push_back(window_.RowText(list, row));
    }
    return rows;
  }
  QString ToolTip(const char* list, int row) {
    auto* view = window_.findChild<QAbstractItemView*>(list);
    return view->model()->index(row, 0).data(Qt::ToolTipRole).toString();
  }
  QString Caption() const { return window_.Caption(ChooseFolderButton); }
  int ChooserCalls() const { return static_cast<int>(instructions.size()); }

  std::deque<std::string> answers;
  std::vector<QString> instructions;
  std::vector<std::string> initialFolders;
  std::vector<QString> messages;
  // The clean-up view's questions, and the answer each gets.
  std::vector<QString> questions;
  bool confirmAnswer = true;
  // The clean-up view's answers for a report's file, in order.
  std::deque<std::string> reportAnswers;
  // Runs inside the folder chooser, before it answers: what happens while its dialog is open.
  std::function<void()> whileChoosing;
  std::vector<QString> details;  // of each message, "" for none

 private:
  Session session_;
  MainWindow& window_ = session_.window();
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;
};

}  // namespace quorvane
