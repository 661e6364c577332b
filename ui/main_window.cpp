// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: a fixed 800 x 300 client area with a full-width button over three columns,
// each a label above a list. Controls are addressed by number; their operations never raise
// an event, only the user's actions do. Tab and Shift+Tab walk the controls as they are read,
// top to bottom and left to right; labels take no focus. Each list is named, for
// screen readers, after the label above it, and each button after its caption; descriptions
// reach them as plain text only. Delete in SameContentList or PairPathsList stands for a press
// of DeleteButton.
#include "main_window.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <array>

#include "caption_button.h"
#include "empty_list_note.h"
#include "list_control.h"
#include "notice_line.h"
#include "pair_paths_delegate.h"
#include "tool_tip_text.h"

namespace quorvane {
namespace {

constexpr int ClientWidth = 800;
constexpr int ClientHeight = 300;

enum class Kind { PushButton, Label, List };

struct PlacedControl {
  Control number;
  const char* name;
  Kind kind;
  int x, y, width, height;
  const char* caption;  // UTF-8
};

// The layout never changes while the program runs. The controls are created in number order.
constexpr std::array<PlacedControl, kControlCount> Layout{{
    {ChooseFolderButton, "ChooseFolderButton", Kind::PushButton, 0, 0, 800, 24, "Pfad wählen"},
    {AllFilesLabel, "AllFilesLabel", Kind::Label, 0, 25, 195, 20, "Alle Dateien"},
    {AllFilesList, "AllFilesList", Kind::List, 0, 45, 195, 255, nullptr},
    {SameContentLabel, "SameContentLabel", Kind::Label, 200, 25, 195, 20,
     "Dateien mit gleichem Inhalt"},
    {SameContentList, "SameContentList", Kind::List, 200, 45, 195, 255, nullptr},
    {DuplicatesLabel, "DuplicatesLabel", Kind::Label, 400, 25, 298, 20, "Doppelte Dateien"},
    {PairPathsList, "PairPathsList", Kind::List, 400, 45, 398, 230, nullptr},
    {DeleteButton, "DeleteButton", Kind::PushButton, 400, 275, 398, 20, "Lösche doppelte Datei"},
    {CleanUpButton, "CleanUpButton", Kind::PushButton, 700, 25, 98, 20, "Aufräumen…"},
}};

// Tab walks the controls as they are read: top to bottom, left to right. "Aufräumen…" sits on
// the row of the labels, above the lists.
constexpr std::array<Control, 6> kTabOrder{ChooseFolderButton, CleanUpButton, AllFilesList,
                                           SameContentList,    PairPathsList, DeleteButton};

// The window is a plain QWidget, which assistive technology would take for a filler inside
// some other window; it is the program's frame.
QAccessibleInterface* MakeWindowAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(MainWindow::staticMetaObject.className())) {
    if (auto* window = qobject_cast<MainWindow*>(object)) {
      return new QAccessibleWidget(window, QAccessible::Window);
    }
  }
  return nullptr;
}

}  // namespace

struct MainWindow::Controls {
  std::array<QWidget*, kControlCount> widgets{};
  std::array<QString, kControlCount> toolTips;        // as given, before the tooltip form
  std::array<bool, kControlCount> ownDescription{};   // the accessible description was set alone
  std::array<EmptyListNote*, kControlCount> notes{};  // AllFilesList and SameContentList only
  NoticeLine* notice = nullptr;                       // on PairPathsList

  ListControl* list(int control) const {
    return control >= 0 && control < kControlCount ? qobject_cast<ListControl*>(widgets[control])
                                                   : nullptr;
  }
  CaptionButton* button(int control) const {
    return control >= 0 && control < kControlCount ? qobject_cast<CaptionButton*>(widgets[control])
                                                   : nullptr;
  }
};

QFont MainWindow::ControlFont() {
  // The desktop's proportional sans-serif face at a pixel size that fits the 20-pixel rows of
  // labels and buttons whatever the screen's resolution.
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setStyleHint(QFont::SansSerif);
  font.setFixedPitch(false);
  font.setPixelSize(12);
  return font;
}

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      controls_(std::make_unique<Controls>()) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(MakeWindowAccessible);
    return true;
  }();
  (void)factoryInstalled;
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Quorvane"));
  setFixedSize(ClientWidth, ClientHeight);
  setCursor(Qt::ArrowCursor);
  // The dialog background colour as it is now; a later change of the desktop's colours does
  // not reach a running window.
  QPalette background = palette();
  background.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
  setPalette(background);
  setAutoFillBackground(true);
  setFont(ControlFont());

  QString labelAbove;  // the caption of the label created last, the name of the list below it
  for (const PlacedControl& placed : Layout) {
    QWidget* widget = nullptr;
    const QString caption = placed.caption ? QString::fromUtf8(placed.caption) : QString();
    switch (placed.kind) {
      case Kind::PushButton: {
        auto* button = new CaptionButton(this);
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        const int number = placed.number;
        connect(button, &QPushButton::clicked, this, [this, number] { emit ControlEvent(number); });
        widget = button;
        break;
      }
      case Kind::Label: {
        auto* label = new QLabel(caption, this);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        label->setFocusPolicy(Qt::NoFocus);
        labelAbove = caption;
        widget = label;
        break;
      }
      case Kind::List: {
        auto* list = new ListControl(this);
        const int number = placed.number;
        connect(list, &ListControl::UserAction, this,
                [this, number] { emit ControlEvent(number); });
        list->setAccessibleName(labelAbove);
        if (number == PairPathsList) {
          // Two paths that differ only near their end must not look alike.
          list->setTextElideMode(Qt::ElideMiddle);
          list->setItemDelegate(new PairPathsDelegate(list));
          // The mark is the selection; a screen reader says which file stays and which goes.
          list->SetRowDescriber([list](int row) {
            const int marked = list->SelectedRow();
            if (marked < 0) {
              return QString();
            }
            return row == marked ? QString::fromUtf16(kKeptText) : QString::fromUtf16(kGoesText);
          });
          // The arrows move the mark; the keyboard reaches the other file, whose menu holds
          // the endings, without moving it.
          list->SetKeyMoves(ListControl::KeyMoves::kFocusWithControl);
          controls_->notice = new NoticeLine(list);
        } else {
          controls_->notes[number] = new EmptyListNote(list);
        }
        if (number == PairPathsList || number == SameContentList) {
          // Delete in either list is a press of DeleteButton: the same command, the same checks.
          list->SetDeleteKeyEnabled(true);
          connect(list, &ListControl::DeleteKey, this, [this] { emit ControlEvent(DeleteButton); });
          const auto changed = [this] { emit PairRowsChanged(); };
          connect(list->model(), &QAbstractItemModel::modelReset, this, changed);
          connect(list->model(), &QAbstractItemModel::rowsInserted, this, changed);
          connect(list->model(), &QAbstractItemModel::rowsRemoved, this, changed);
          connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, changed);
        }
        widget = list;
        break;
      }
    }
    widget->setObjectName(QString::fromLatin1(placed.name));
    widget->setGeometry(placed.x, placed.y, placed.width, placed.height);
    controls_->widgets[placed.number] = widget;
    if (placed.kind == Kind::PushButton) {
      SetCaption(placed.number, caption);
    }
  }

  for (std::size_t i = 1; i < kTabOrder.size(); ++i) {
    setTabOrder(controls_->widgets[kTabOrder[i - 1]], controls_->widgets[kTabOrder[i]]);
  }

  // Said to a screen reader, which cannot see the mark or the focus frame: how the keyboard
  // reaches the file that is not marked.
  SetDescription(PairPathsList,
                 QStringLiteral("Die markierte Datei bleibt erhalten. Die Pfeiltasten verschieben "
                                "die Markierung. Strg und eine Pfeiltaste gehen zur anderen "
                                "Datei, ohne sie zu markieren; die Menütaste öffnet dann ihr "
                                "Menü."));

  // At start-up the window itself holds the focus, so no control does; it is not a tab stop
  // and a click on the background does not take the focus from a control. From there Tab
  // reaches the first control of the chain and Shift+Tab the last.
  setFocusPolicy(Qt::NoFocus);
  setFocus(Qt::OtherFocusReason);
}

MainWindow::~MainWindow() = default;

void MainWindow::Open() {
  PlaceCentred();
  show();
}

void MainWindow::PlaceCentred() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    return;
  }
  // The whole screen, task bars included; each half rounds down on its own, and the result is
  // not clamped, so on a small screen the window reaches past the edges.
  const QRect area = screen->geometry();
  const QSize outer = frameGeometry().size();
  move(area.x() + area.width() / 2 - outer.width() / 2,
       area.y() + area.height() / 2 - outer.height() / 2);
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A window manager's frame is known only after the window was shown; centre once more then,
  // by the outer size.
  if (!placedWithFrame_ && isVisible() && frameGeometry().size() != size()) {
    placedWithFrame_ = true;
    PlaceCentred();
  }
}

void MainWindow::AppendRow(int control, const std::string& text) {
  if (ListControl* list = controls_->list(control)) {
    list->rows().Append(text);
  }
}

void MainWindow::ClearRows(int control) {
  if (ListControl* list = controls_->list(control)) {
    list->rows().Clear();
  }
}

int MainWindow::RowCount(int control) const {
  const ListControl* list = controls_->list(control);
  return list ? list->rows().rowCount() : 0;
}

int MainWindow::SelectedRow(int control) const {
  const ListControl* list = controls_->list(control);
  return list ? list->SelectedRow() : -1;
}

void MainWindow::SelectRow(int control, int row) {
  if (ListControl* list = controls_->list(control)) {
    list->SelectRow(row);
  }
}

std::string MainWindow::RowText(int control, int row) const {
  const ListControl* list = controls_->list(control);
  return list ? list->rows().Text(row) : std::string();
}

void MainWindow::ClearSelection(int control, int row) {
  if (ListControl* list = controls_->list(control)) {
    const int rows = list->rows().rowCount();
    const QModelIndex current =
        rows > 0 ? list->rows().index(std::clamp(row, 0, rows - 1)) : QModelIndex();
    list->selectionModel()->setCurrentIndex(current, QItemSelectionModel::Clear);
  }
}

void MainWindow::SetNotice(const QString& text) {
  controls_->notice->SetNotice(text);
}

QString MainWindow::Notice() const {
  return controls_->notice->Notice();
}

RowListModel* MainWindow::Rows(int control) {
  ListControl* list = controls_->list(control);
  return list ? &list->rows() : nullptr;
}

void MainWindow::SetCaption(int control, const QString& text) {
  if (CaptionButton* button = controls_->button(control)) {
    button->SetCaption(text);
  }
}

QString MainWindow::Caption(int control) const {
  const CaptionButton* button = controls_->button(control);
  return button ? button->Caption() : QString();
}

void MainWindow::SetPairPathsNote(const QString& text) {
  if (ListControl* list = controls_->list(PairPathsList)) {
    list->setProperty(kPairPathsNoteProperty, text);
  }
}

QString MainWindow::PairPathsNote() const {
  const ListControl* list = controls_->list(PairPathsList);
  return list != nullptr ? list->property(kPairPathsNoteProperty).toString() : QString();
}

void MainWindow::SetToolTip(int control, const QString& text) {
  if (control < 0 || control >= kControlCount) {
    return;
  }
  controls_->toolTips[control] = text;
  QWidget* widget = controls_->widgets[control];
  widget->setToolTip(text.isEmpty() ? QString() : ToolTipText(text));
  // Without a description of its own, assistive technology would read the tooltip's markup.
  if (!controls_->ownDescription[control]) {
    widget->setAccessibleDescription(text);
  }
}

void MainWindow::SetDescription(int control, const QString& text) {
  if (control < 0 || control >= kControlCount) {
    return;
  }
  controls_->ownDescription[control] = true;
  controls_->widgets[control]->setAccessibleDescription(text);
}

QString MainWindow::Description(int control) const {
  return control >= 0 && control < kControlCount
             ? controls_->widgets[control]->accessibleDescription()
             : QString();
}

QString MainWindow::ToolTip(int control) const {
  return control >= 0 && control < kControlCount ? controls_->toolTips[control] : QString();
}

void MainWindow::SetEmptyListText(int control, const QString& text) {
  if (control >= 0 && control < kControlCount && controls_->notes[control] != nullptr) {
    controls_->notes[control]->SetText(text);
  }
}

QString MainWindow::EmptyListText(int control) const {
  return control >= 0 && control < kControlCount && controls_->notes[control] != nullptr
             ? controls_->notes[control]->Shown()
             : QString();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The window stays until the program shuts down; the close request is only reported.
  event->ignore();
  emit CloseEvent();
}

}  // namespace quorvane
