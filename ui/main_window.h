// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one window: nine controls addressed by number, the operations the commands use
// on them, and the events it raises. ControlEvent and CloseEvent come only from the user's own
// actions, never from an operation; PairRowsChanged follows any change of the pair rows.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace quorvane {

class RowListModel;

// The controls by number; the number is a control's identity in every operation and event.
enum Control : int {
  ChooseFolderButton = 0,
  AllFilesLabel = 1,
  AllFilesList = 2,
  SameContentLabel = 3,
  SameContentList = 4,
  DuplicatesLabel = 5,
  PairPathsList = 6,
  DeleteButton = 7,
  CleanUpButton = 8,  // opens the clean-up view on the current search
};
inline constexpr int kControlCount = 9;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Creates the window with its controls, hidden; Open() shows it.
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The one proportional font of all controls.
  static QFont ControlFont();
  // Places the window centred on the primary screen and shows it.
  void Open();

  // List controls. Row texts are file-system bytes, shown as DisplayText writes them (every
  // byte that is no text as an escape); the bytes are kept as they are.
  void AppendRow(int control, const std::string& text);
  void ClearRows(int control);
  int RowCount(int control) const;
  int SelectedRow(int control) const;  // -1 when no row is selected
  void SelectRow(int control, int row);
  std::string RowText(int control, int row) const;
  // No row of the list looks selected any more; the focus frame goes to row (kept in the
  // list's range), where the arrows and Space go on from.
  void ClearSelection(int control, int row);
  // The rows of a list control, for showing a view of other lists; nullptr for other controls.
  RowListModel* Rows(int control);

  // Push buttons. The caption is shown as it stands ("&" included, not as a mnemonic); a
  // caption too wide for its button is drawn shortened in the middle of its folder, while
  // Caption and the accessible name keep the whole text.
  void SetCaption(int control, const QString& text);
  QString Caption(int control) const;

  // Any control's tooltip, given as plain text ("" for none). Unless the control has a
  // description of its own, assistive technology reads this text as its description.
  void SetToolTip(int control, const QString& text);
  QString ToolTip(int control) const;  // as given
  // Any control's description for assistive technology, in plain text, in place of the
  // tooltip's from now on.
  void SetDescription(int control, const QString& text);
  QString Description(int control) const;

  // PairPathsList: a line every row's tooltip ends with ("" for none), about the two files.
  void SetPairPathsNote(const QString& text);
  QString PairPathsNote() const;

  // The notice at the foot of PairPathsList (notice_line.h): what the last search found, what
  // the last action did; a screen reader is told each one. "" shows none.
  void SetNotice(const QString& text);
  QString Notice() const;

  // AllFilesList and SameContentList: a greyed note drawn while the list has no rows ("" for
  // none); it is not a row. EmptyListText gives the note drawn now, "" while rows exist.
  void SetEmptyListText(int control, const QString& text);
  QString EmptyListText(int control) const;

 signals:
  // A user action on a control: a button press (Delete in SameContentList or PairPathsList
  // counts as a press of DeleteButton), a user's selection or double-click in a list.
  void ControlEvent(int control);
  // The user asked to close the window (close box, window menu, Alt+F4).
  void CloseEvent();
  // The rows or the selection of SameContentList or PairPathsList changed, by the user or by
  // an operation: what a press of DeleteButton would do may have changed.
  void PairRowsChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  struct Controls;
  void PlaceCentred();

  std::unique_ptr<Controls> controls_;
  bool placedWithFrame_ = false;  // centred again once the window manager's frame was known
};

}  // namespace quorvane
