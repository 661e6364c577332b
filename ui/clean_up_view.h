// SPDX-License-Identifier: GPL-3.0-or-later
// The clean-up view ("Aufräumen"): a resizable window of its own over the groups of identical
// files of the current search (or of a report). It shows every group with its figures, the
// files of the chosen group and what the plan does with each, the folders that hold copies of
// each other, one rule for the file that stays, the ending, and one action for all. The plan is
// the core's (clean_up_plan.h); every file acted on goes through ActOnDuplicate against its
// group's kept file, on the worker thread, with the progress dialog.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clean_up_groups.h"
#include "clean_up_plan.h"
#include "duplicate_report.h"
#include "long_work.h"
#include "planned_groups.h"
#include "safe_delete.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace quorvane {

class CaptionButton;
class ListControl;
class GroupRows;
class FileRows;
class FolderPairRows;

// What the view asks the user through dialogs; tests give their own answers.
struct CleanUpDialogs {
  // A folder for the rule: instruction and initial folder in, the folder ending in "/" out, or
  // "" for a cancel.
  std::function<std::string(const QString& instruction, const std::string& initial)> chooseFolder;
  // A message with an OK button.
  std::function<void(const QString& text)> showMessage;
  // A question with the choices to go on or not; true to go on.
  std::function<bool(const QString& text)> confirm;
  // A report file to open (save false) or to save to (save true): its path, or "" for a cancel.
  std::function<std::string(const QString& title, bool save)> chooseReport;
};

// One file the action was carried out on, and its group's kept file.
struct ActedFile {
  std::string path;
  std::string keptPath;
};

class CleanUpView : public QWidget {
  Q_OBJECT

 public:
  CleanUpView(CleanUpDialogs dialogs, QWidget* parent = nullptr);
  ~CleanUpView() override;

  // The window the view first opens over (the main window); else it opens at the middle of
  // the primary screen.
  void PlaceOver(const QWidget* window) { home_ = window; }
  // Shows groups in place of those shown before (the rule stays, the user's own choices go),
  // brings the window to the front, and plans them: looking at every file takes long work.
  void Show(CleanUpGroups groups);
  // "Bericht öffnen…": the groups of the report at path in place of those shown; a report that
  // cannot be read is told and changes nothing. False then.
  bool OpenReport(const std::string& path);
  // "Bericht speichern…": every group shown (the filter aside) written to path, as JSON where
  // path ends in ".json", else as groups; a failure is told.
  bool SaveReport(const std::string& path);
  // Whether the groups shown are a report's (else the search's).
  bool ShowsReport() const { return report_.has_value(); }
  // "Rückgängig": the last step of the way back (a clean-up or a single action), each file put
  // back or refused with its reason, told in a summary.
  void Undo();

  const CleanUpGroups& groups() const { return groups_; }
  const PlannedGroups& plan() const { return plan_; }
  const KeepRule& rule() const { return rule_; }
  Ending ending() const { return ending_; }
  // The groups shown, in order, after the filter.
  const std::vector<std::uint32_t>& shownGroups() const { return shown_; }
  // The group whose files are shown; kNoGroup for none.
  std::uint32_t shownGroup() const;

  // The user's actions, as the controls take them.
  void SetRule(const KeepRule& rule);
  void SetEnding(Ending ending);
  // Makes file (an index of groups()) the one that stays in its group.
  void ChooseKept(std::uint32_t file);
  // Shows the files of shown group row (the row of GroupsList).
  void ShowGroupRow(int row);
  // The rule from folder pair row: the copies in its first (side 0) or second folder go.
  void RemoveSideOf(int row, int side);
  // The one action: the plan carried out with the ending chosen.
  void Act();

  // For tests: called with the progress object of each piece of long work before it starts.
  void SetProgressHook(ProgressHook hook) { progressHook_ = std::move(hook); }
  // Whether "Speicher teilen" is offered; the view decides by the file systems of its groups.
  bool SharingOffered() const;

 signals:
  // An action was carried out on these files (not on any other): the main window's lists
  // follow.
  void ActedOn(const std::vector<ActedFile>& done, Ending ending);
  // Files were put back: the search's lists no longer show them, a new search does. The view
  // shows the search's groups again on the next Show.
  void Undone();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Where the view opens the first time: over home_, whole on its screen.
  void PlaceOnScreen();
  // Looks at the files where not done yet, then plans; false when the look was cancelled.
  bool Replan();
  // Shows the plan's figures: the totals, the group and file rows, the action button.
  void ShowPlan();
  void ApplyFilter();
  void ShowFolderPair(int row);
  void ShowRuleControls();
  void AddRuleFolder();
  void RemoveRuleFolder();
  // The action button's caption for the plan as it stands.
  QString ActionCaption() const;
  // Drops the files acted on from the groups and plans the rest anew.
  void Forget(const std::vector<std::uint32_t>& files);
  // Shows groups built anew (after an action or an undo, or from a report) and plans them.
  void Replace(CleanUpGroups groups);
  // The undo button's caption and state for the way back as it stands.
  void ShowUndo();
  // The groups of the report as the view holds them.
  static CleanUpGroups GroupsOfReport(const std::vector<ReportGroup>& report);

  // The size the view opens at where the screen has the room: its lists show a few dozen rows.
  static constexpr int kPreferredWidth = 960;
  static constexpr int kPreferredHeight = 680;

  CleanUpDialogs dialogs_;
  const QWidget* home_ = nullptr;
  bool placed_ = false;
  CleanUpGroups groups_;
  PlannedGroups plan_;
  KeepRule rule_;
  std::vector<std::optional<std::size_t>> keeps_;  // per group: the user's kept file
  Ending ending_ = Ending::kTrash;
  std::vector<std::uint32_t> shown_;
  CleanUpGroups::Order order_ = CleanUpGroups::Order::kSpace;
  ProgressHook progressHook_;
  bool sharingOffered_ = false;

  std::unique_ptr<GroupRows> groupRows_;
  std::unique_ptr<FileRows> fileRows_;
  std::unique_ptr<FolderPairRows> folderPairRows_;

  QLabel* totals_;
  QLineEdit* filter_;
  QTimer* filterDelay_;
  QComboBox* sort_;
  ListControl* groupsList_;
  ListControl* filesList_;
  ListControl* folderPairsList_;
  CaptionButton* removeFirstSide_;
  CaptionButton* removeSecondSide_;
  QComboBox* ruleChoice_;
  QListWidget* ruleFolders_;
  QPushButton* addRuleFolder_;
  QPushButton* removeRuleFolder_;
  QLabel* planText_;
  QComboBox* endingChoice_;
  CaptionButton* act_;
  CaptionButton* undo_;
  QPushButton* openReport_;
  QPushButton* saveReport_;
  // The report shown, as read, while the view shows one.
  std::optional<std::vector<ReportGroup>> report_;
};

}  // namespace quorvane
