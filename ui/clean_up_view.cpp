// SPDX-License-Identifier: GPL-3.0-or-later
// The clean-up view's controls and what they do. Every list is a ListControl, so that the view's
// lists reach assistive technology as the main window's do: lists of their rows, made on demand.
// Whatever changes the plan (the rule, a file chosen to stay, the groups) plans every group
// anew on the worker thread: the core's plan may look at folders on disk, and a view of millions
// of files takes a moment; the window repaints meanwhile.
#include "clean_up_view.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <QAccessibleWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <unordered_set>

#include "caption_button.h"
#include "clean_up_row_delegate.h"
#include "clean_up_rows.h"
#include "clean_up_run.h"
#include "display_text.h"
#include "error_texts.h"
#include "german_counts.h"
#include "german_figures.h"
#include "list_control.h"
#include "undo_history.h"

namespace quorvane {
namespace {

// Turns the user's choices into a plan for the groups, shows it, carries it out and takes it back.
// Show and OpenReport bring groups in through Replace, which empties the plan; Replan then looks
// and plans on a worker, and ShowPlan renews figures, captions and lists. SetRule and ChooseKept
// change their setting first and restore it when Replan is cancelled. Act plans once more before
// touching a file, remembers the way back and lets Forget rebuild the groups. The row sources
// refer to the view's own members, and group and file indices hold only until the next Replace.
constexpr int kFilterDelayMs = 200;
// The most refusals a summary names one by one; the rest are counted.
constexpr std::size_t kMostRefusalsNamed = 30;

// The view is a plain QWidget, which assistive technology would take for a filler; it is a
// window of its own.
QAccessibleInterface* MakeViewAccessible(const QString& className, QObject* object) {
  // Qt asks an installed factory about objects of other classes too; the null at the end leaves
  // those to the next factory.
  if (className == QLatin1String(CleanUpView::staticMetaObject.className())) {
    if (auto* view = qobject_cast<CleanUpView*>(object)) {
      return new QAccessibleWidget(view, QAccessible::Window);
    }
  }
  return nullptr;
}

struct RuleEntry {
  KeepRule::Kind kind;
  const char* text;  // UTF-8
};
// The order here is the order in the box. The kind travels as the item's data, so entries can be
// moved without touching the code that reads the choice.
constexpr RuleEntry kRules[] = {
    {KeepRule::Kind::kNotIn,
     "Dateien in den Ordnern unten werden entfernt, wo eine außerhalb bleibt"},
    {KeepRule::Kind::kIn, "Dateien in den Ordnern unten bleiben, die anderen werden entfernt"},
    {KeepRule::Kind::kNewest, "Die neueste Datei bleibt"},
    {KeepRule::Kind::kOldest, "Die älteste Datei bleibt"},
    {KeepRule::Kind::kShortest, "Die Datei mit dem kürzesten Pfad bleibt"},
    {KeepRule::Kind::kFirst, "Die zuerst gefundene Datei bleibt"},
};

struct EndingEntry {
  Ending ending;
  const char* text;  // UTF-8
};
// The box starts on the first entry, as the constructor selects none. Replace takes the kShare
// entry out or adds it again at the end with a wording of its own, which has to match the one
// here.
constexpr EndingEntry kEndings[] = {
    {Ending::kTrash, "In den Papierkorb"},
    {Ending::kRemove, "Löschen"},
    {Ending::kHardLink, "Durch harte Links ersetzen"},
    {Ending::kShare, "Speicher teilen"},
};

// Whether the file system of folder can share storage between files (btrfs, XFS).
bool CanShareStorage(const std::string& folder) {
  struct statfs status {};
  // An empty folder or a failed statfs counts as "cannot share", so the ending is offered only on
  // a positive answer.
  if (folder.empty() || ::statfs(folder.c_str(), &status) != 0) {
    return false;
  }
  // The values statfs reports in f_type for these two file systems.
  constexpr long kBtrfs = 0x9123683E;
  constexpr long kXfs = 0x58465342;
  return status.f_type == kBtrfs || status.f_type == kXfs;
}

// What a move into the trash frees, after the files it names: nothing until the trash is
// emptied.
QString TrashSpaceText(std::int64_t bytes) {
  return QStringLiteral("; ") + SizeText(bytes) +
         QStringLiteral(" werden frei, wenn der Papierkorb geleert wird.");
}

QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  // The accessible name is the label without its key mark and colon: "&Filter:" gives "Filter". A
  // copy is made first because remove changes the string it is called on, and the label still
  // needs its "&" for the Alt key that leads to the buddy.
  buddy->setAccessibleName(QString(text).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
  return label;
}

// A label above a list, in a pane of their own (for a splitter).
QWidget* LabelledPane(const QString& label, QWidget* list, QWidget* parent) {
  // Adding the label and the list to the column makes them children of pane, whatever parent they
  // were created with, so the splitter moves and hides them together.
  auto* pane = new QWidget(parent);
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(BuddyLabel(label, list, parent));
  column->addWidget(list);
  return pane;
}

}  // namespace

// Each control is made as a child of the view and goes with it. The signals are connected while
// the view is still without groups; the three Show calls at the end then bring the captions and
// enabled states in line with that.
CleanUpView::CleanUpView(CleanUpDialogs dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      dialogs_(std::move(dialogs)),
      totals_(new QLabel(this)),
      filter_(new QLineEdit(this)),
      filterDelay_(new QTimer(this)),
      sort_(new QComboBox(this)),
      groupsList_(new ListControl(this)),
      filesList_(new ListControl(this)),
      folderPairsList_(new ListControl(this)),
      removeFirstSide_(new CaptionButton(this)),
      removeSecondSide_(new CaptionButton(this)),
      ruleChoice_(new QComboBox(this)),
      ruleFolders_(new QListWidget(this)),
      addRuleFolder_(new QPushButton(QStringLiteral("Ordner &hinzufügen…"), this)),
      removeRuleFolder_(new QPushButton(QStringLiteral("Ordner en&tfernen"), this)),
      planText_(new QLabel(this)),
      endingChoice_(new QComboBox(this)),
      act_(new CaptionButton(this)),
      undo_(new CaptionButton(this)),
      openReport_(new QPushButton(QStringLiteral("&Bericht öffnen…"), this)),
      saveReport_(new QPushButton(QStringLiteral("Bericht s&peichern…"), this)) {
  // A static initialiser runs once in the program, so a second view does not install the factory
  // again.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(MakeViewAccessible);
    return true;
  }();
  (void)factoryInstalled;
  setObjectName(QStringLiteral("CleanUpView"));
  setWindowTitle(QStringLiteral("Aufräumen – Quorvane"));
  resize(kPreferredWidth, kPreferredHeight);

  // The row sources keep references to these members instead of copies. New groups, plans or
  // filters must therefore be assigned into the same members, and a list has to be given its
  // source again afterwards to show them.
  groupRows_ = std::make_unique<GroupRows>(groups_, plan_, shown_);
  fileRows_ = std::make_unique<FileRows>(groups_, plan_, ending_);
  folderPairRows_ = std::make_unique<FolderPairRows>(groups_);

  totals_->setObjectName(QStringLiteral("TotalsLabel"));
  totals_->setTextFormat(Qt::PlainText);
  totals_->setWordWrap(true);

  filter_->setObjectName(QStringLiteral("FilterEdit"));
  filter_->setPlaceholderText(QStringLiteral("Teil eines Pfades, etwa Sicherung"));
  filter_->setClearButtonEnabled(true);
  // Each change of the text starts the single shot anew, so the filter runs once typing pauses:
  // three letters typed 100 ms apart filter once, 200 ms after the last.
  filterDelay_->setSingleShot(true);
  filterDelay_->setInterval(kFilterDelayMs);
  connect(filter_, &QLineEdit::textChanged, filterDelay_, qOverload<>(&QTimer::start));
  connect(filter_, &QLineEdit::returnPressed, this, [this] {
    // Enter filters at once; without the stop the waiting timer would filter a second time and put
    // the selection back on the first row.
    filterDelay_->stop();
    ApplyFilter();
  });
  connect(filterDelay_, &QTimer::timeout, this, &CleanUpView::ApplyFilter);

  sort_->setObjectName(QStringLiteral("SortChoice"));
  sort_->addItem(QStringLiteral("Nach dem Platz der Kopien"),
                 static_cast<int>(CleanUpGroups::Order::kSpace));
  sort_->addItem(QStringLiteral("Nach der Größe der Dateien"),
                 static_cast<int>(CleanUpGroups::Order::kSize));
  sort_->addItem(QStringLiteral("Nach der Zahl der Dateien"),
                 static_cast<int>(CleanUpGroups::Order::kFiles));
  sort_->addItem(QStringLiteral("Nach dem Pfad"), static_cast<int>(CleanUpGroups::Order::kPath));
  // Connected after the entries were added: the first addItem changes the current index, which
  // would otherwise run ApplyFilter in the middle of the constructor.
  connect(sort_, &QComboBox::currentIndexChanged, this, [this] {
    order_ = static_cast<CleanUpGroups::Order>(sort_->currentData().toInt());
    ApplyFilter();
  });

  groupsList_->setObjectName(QStringLiteral("GroupsList"));
  // The delegate asks for the shorter wording only while it paints a row whose whole text is too
  // wide. It belongs to the list and goes with it.
  groupsList_->setItemDelegate(new ShorterRowDelegate(
      [this](int row) { return groupRows_->ShorterText(row); }, groupsList_));
  // The row is its name to a screen reader as to the eye; the paths are said beside it.
  groupsList_->SetRowDescriber([this](int row) {
    // A row that shown_ does not hold gets an empty description, since Paths itself does not check
    // its row.
    return row >= 0 && static_cast<std::size_t>(row) < shown_.size() ? groupRows_->Paths(row)
                                                                     : QString();
  });
  connect(groupsList_, &ListControl::UserAction, this,
          [this] { ShowGroupRow(groupsList_->SelectedRow()); });

  filesList_->setObjectName(QStringLiteral("FilesList"));
  filesList_->setTextElideMode(Qt::ElideMiddle);
  // The user's choice of the file that stays is keeps_, which a click, Space or Enter on a row
  // sets; the selected row shows the file the plan keeps. The keys that move go from file to
  // file alone: reading a group by keyboard or screen reader must never override the rule.
  filesList_->SetKeyMoves(ListControl::KeyMoves::kFocusOnly);
  connect(filesList_, &ListControl::UserAction, this, [this] {
    const int row = filesList_->SelectedRow();
    const std::uint32_t group = fileRows_->group();
    // A row number means nothing without the group it counts in, so both must be there before a
    // file index is made from them.
    if (row < 0 || group == kNoGroup) {
      return;
    }
    // The file is worked out now and not in the delayed call: by then the selection or the shown
    // group may be another.
    const std::uint32_t file = groups_.group(group).first + static_cast<std::uint32_t>(row);
    // After the click's own handling: the plan is long work, which takes the window's input.
    QTimer::singleShot(0, this, [this, file] { ChooseKept(file); });
  });
  filesList_->setAccessibleDescription(
      QStringLiteral("Jede Zeile sagt, ob die Datei erhalten bleibt oder entfernt wird. Die "
                     "Pfeiltasten gehen von Datei zu Datei und ändern nichts. Ein Klick, die "
                     "Leertaste oder die Eingabetaste machen die Datei zu der, die in ihrer "
                     "Gruppe bleibt."));

  folderPairsList_->setObjectName(QStringLiteral("FolderPairsList"));
  folderPairsList_->setTextElideMode(Qt::ElideMiddle);
  folderPairsList_->setAccessibleDescription(
      QStringLiteral("Ordner, die Kopien voneinander enthalten, der meiste Platz zuerst. Die "
                     "Knöpfe darunter entfernen die Kopien in einem der beiden Ordner."));
  connect(folderPairsList_, &ListControl::UserAction, this,
          [this] { ShowFolderPair(folderPairsList_->SelectedRow()); });
  removeFirstSide_->setObjectName(QStringLiteral("RemoveFirstSideButton"));
  removeSecondSide_->setObjectName(QStringLiteral("RemoveSecondSideButton"));
  // Side 0 is the pair's folder a, side 1 its folder b, in the order the captions and the pair's
  // row name them.
  connect(removeFirstSide_, &QPushButton::clicked, this,
          [this] { RemoveSideOf(folderPairsList_->SelectedRow(), 0); });
  connect(removeSecondSide_, &QPushButton::clicked, this,
          [this] { RemoveSideOf(folderPairsList_->SelectedRow(), 1); });

  ruleChoice_->setObjectName(QStringLiteral("RuleChoice"));
  for (const RuleEntry& entry : kRules) {
    ruleChoice_->addItem(QString::fromUtf8(entry.text), static_cast<int>(entry.kind));
  }
  ruleChoice_->setCurrentIndex(ruleChoice_->findData(static_cast<int>(KeepRule::Kind::kFirst)));
  // activated comes only from the user's own choice. currentIndexChanged would also answer
  // ShowRuleControls, which sets the index, and so start a plan from within a plan's own update.
  connect(ruleChoice_, &QComboBox::activated, this, [this] {
    // The copy keeps the folders when only the kind changes, so going to "newest" and back to a
    // folder rule does not lose them.
    KeepRule rule = rule_;
    rule.kind = static_cast<KeepRule::Kind>(ruleChoice_->currentData().toInt());
    SetRule(rule);
  });
  ruleFolders_->setObjectName(QStringLiteral("RuleFolderList"));
  ruleFolders_->setMaximumHeight(80);
  addRuleFolder_->setObjectName(QStringLiteral("AddRuleFolderButton"));
  removeRuleFolder_->setObjectName(QStringLiteral("RemoveRuleFolderButton"));
  connect(addRuleFolder_, &QPushButton::clicked, this, &CleanUpView::AddRuleFolder);
  connect(removeRuleFolder_, &QPushButton::clicked, this, &CleanUpView::RemoveRuleFolder);

  planText_->setObjectName(QStringLiteral("PlanLabel"));
  planText_->setTextFormat(Qt::PlainText);
  planText_->setWordWrap(true);

  endingChoice_->setObjectName(QStringLiteral("EndingChoice"));
  for (const EndingEntry& entry : kEndings) {
    endingChoice_->addItem(QString::fromUtf8(entry.text), static_cast<int>(entry.ending));
  }
  // Here too activated keeps SetEnding, which sets the index itself, from being called again by
  // its own change.
  connect(endingChoice_, &QComboBox::activated, this,
          [this] { SetEnding(static_cast<Ending>(endingChoice_->currentData().toInt())); });
  act_->setObjectName(QStringLiteral("ActButton"));
  act_->setAutoDefault(false);
  connect(act_, &QPushButton::clicked, this, [this] { Act(); });
  undo_->setObjectName(QStringLiteral("UndoButton"));
  undo_->setAutoDefault(false);
  // Strg+Z, on a shortcut of its own: a button's caption, set anew with each step, would take
  // the button's own key with it.
  auto* undoKey = new QShortcut(QKeySequence::Undo, this);
  undoKey->setContext(Qt::WindowShortcut);
  connect(undoKey, &QShortcut::activated, this, [this] {
    // The shortcut does not know the button's state, so it is asked here: without a step to take
    // back the key does nothing.
    if (undo_->isEnabled()) {
      Undo();
    }
  });
  connect(undo_, &QPushButton::clicked, this, [this] { Undo(); });
  openReport_->setObjectName(QStringLiteral("OpenReportButton"));
  openReport_->setAutoDefault(false);
  // Captured by value in the two slots below, since this local is gone when they run. An empty
  // path, from a dialog that was left or one that was never set, opens and saves nothing.
  const auto askForReport = [this](const QString& title, bool save) {
    const std::string path =
        dialogs_.chooseReport ? dialogs_.chooseReport(title, save) : std::string();
    if (!path.empty()) {
      save ? SaveReport(path) : OpenReport(path);
    }
  };
  connect(openReport_, &QPushButton::clicked, this,
          [askForReport] { askForReport(QStringLiteral("Bericht öffnen"), false); });
  saveReport_->setObjectName(QStringLiteral("SaveReportButton"));
  saveReport_->setAutoDefault(false);
  connect(saveReport_, &QPushButton::clicked, this,
          [askForReport] { askForReport(QStringLiteral("Bericht speichern"), true); });

  // Layout: the figures and the filter on top, the groups beside the chosen group's files, the
  // folder pairs below them, then the rule, the plan's figures and the action.
  auto* top = new QHBoxLayout;
  top->addWidget(BuddyLabel(QStringLiteral("&Filter:"), filter_, this));
  top->addWidget(filter_, 1);
  top->addWidget(BuddyLabel(QStringLiteral("&Sortierung:"), sort_, this));
  top->addWidget(sort_);

  QWidget* groupsPane =
      LabelledPane(QStringLiteral("&Gruppen gleicher Dateien"), groupsList_, this);
  QWidget* filesPane = LabelledPane(QStringLiteral("&Dateien der Gruppe"), filesList_, this);
  auto* lists = new QSplitter(Qt::Horizontal, this);
  lists->setObjectName(QStringLiteral("GroupsSplitter"));
  lists->setChildrenCollapsible(false);
  lists->addWidget(groupsPane);
  lists->addWidget(filesPane);

  QWidget* pairsPane =
      LabelledPane(QStringLiteral("&Ordner mit Kopien voneinander"), folderPairsList_, this);
  auto* sides = new QHBoxLayout;
  sides->addWidget(removeFirstSide_);
  sides->addWidget(removeSecondSide_);
  // The cast holds because LabelledPane gives its pane a QVBoxLayout; another layout there would
  // need a change here.
  static_cast<QVBoxLayout*>(pairsPane->layout())->addLayout(sides);
  auto* panes = new QSplitter(Qt::Vertical, this);
  panes->setObjectName(QStringLiteral("PanesSplitter"));
  panes->setChildrenCollapsible(false);
  panes->addWidget(lists);
  panes->addWidget(pairsPane);
  // Height gained is shared 3 to 1 between the groups with their files and the folder pairs.
  panes->setStretchFactor(0, 3);
  panes->setStretchFactor(1, 1);

  auto* rule = new QGridLayout;
  rule->addWidget(BuddyLabel(QStringLiteral("&Regel:"), ruleChoice_, this), 0, 0);
  rule->addWidget(ruleChoice_, 0, 1, 1, 2);
  rule->addWidget(BuddyLabel(QStringLiteral("Ordner der Rege&l:"), ruleFolders_, this), 1, 0,
                  Qt::AlignTop);
  rule->addWidget(ruleFolders_, 1, 1);
  auto* folderButtons = new QVBoxLayout;
  folderButtons->addWidget(addRuleFolder_);
  folderButtons->addWidget(removeRuleFolder_);
  folderButtons->addStretch();
  rule->addLayout(folderButtons, 1, 2);
  rule->setColumnStretch(1, 1);

  auto* action = new QHBoxLayout;
  action->addWidget(BuddyLabel(QStringLiteral("&Ende:"), endingChoice_, this));
  action->addWidget(endingChoice_);
  action->addWidget(act_, 1);

  auto* back = new QHBoxLayout;
  back->addWidget(undo_, 1);
  back->addWidget(openReport_);
  back->addWidget(saveReport_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(totals_);
  layout->addLayout(top);
  layout->addWidget(panes, 1);
  layout->addLayout(rule);
  layout->addWidget(planText_);
  layout->addLayout(action);
  layout->addLayout(back);

  // Tab walks the controls as they are read: top to bottom, left to right.
  QWidget* previous = nullptr;
  // Each call links a control to the one before it, so a new control belongs into this list at the
  // place where it is read. Left out, it would keep the place its creation gave it.
  for (QWidget* control : std::initializer_list<QWidget*>{
           filter_, sort_, groupsList_, filesList_, folderPairsList_, removeFirstSide_,
           removeSecondSide_, ruleChoice_, ruleFolders_, addRuleFolder_, removeRuleFolder_,
           endingChoice_, act_, undo_, openReport_, saveReport_}) {
    if (previous != nullptr) {
      setTabOrder(previous, control);
    }
    previous = control;
  }

  ShowRuleControls();
  ShowPlan();
  ShowUndo();
}

CleanUpView::~CleanUpView() = default;

std::uint32_t CleanUpView::shownGroup() const {
  return fileRows_->group();
}

bool CleanUpView::SharingOffered() const {
  return sharingOffered_;
}

void CleanUpView::Show(CleanUpGroups groups) {
  // A search's groups replace those of a report. Were the old report kept, a later Undo would
  // build the view from it and drop the search's groups.
  report_.reset();
  Replace(std::move(groups));
  if (!placed_) {
    PlaceOnScreen();
  }
  show();
  raise();
  activateWindow();
  // Planned after the window is shown: the work may take a while, and the user sees the groups and
  // can cancel.
  Replan();
  // The keyboard starts on the groups, the largest first (once a progress dialog of the plan,
  // which had the focus, has gone).
  groupsList_->setFocus(Qt::OtherFocusReason);
}

void CleanUpView::PlaceOnScreen() {
  // The window manager may leave a new window at the screen's corner, over the main window's
  // controls: the view opens over the main window, whole on its screen, as large as it likes to
  // be where the screen has the room. The user's place and size count from then on.
  placed_ = true;
  // Without a visible main window the view is centred on the primary screen instead.
  const bool overHome = home_ != nullptr && home_->isVisible();
  QScreen* screen = overHome ? home_->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    return;
  }
  // Room for the window manager's frame, which is not known before the window is shown.
  constexpr int kFrame = 40;
  const QRect room = screen->availableGeometry();
  // expandedTo comes last, so the smallest size at which the controls fit wins even over a screen
  // with less room.
  const QSize size = QSize(kPreferredWidth, kPreferredHeight)
                         .boundedTo(room.size() - QSize(kFrame, kFrame))
                         .expandedTo(minimumSizeHint());
  resize(size);
  // The frame is guessed as 20 pixels wider and 40 higher than the content. It is this guessed
  // outer rectangle that is centred and kept on the screen, as move places the frame and not the
  // content.
  QRect frame(QPoint(), size + QSize(kFrame / 2, kFrame));
  frame.moveCenter(overHome ? home_->frameGeometry().center() : room.center());
  // right() is the last pixel inside, hence the + 1. On a room from 0 to 1919 a frame 1000 wide
  // may start at 0 to 920. One 2000 wide would give the upper bound -80; max lifts it to 0, since
  // std::clamp needs its bounds in order.
  const int left = std::clamp(frame.left(), room.left(),
                              std::max(room.left(), room.right() + 1 - frame.width()));
  const int top =
      std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height()));
  move(left, top);
}

// The one way new groups come into the view. It leaves them without a plan, so a caller that wants
// one has to call Replan afterwards, as Show, OpenReport, Forget and Undo do.
void CleanUpView::Replace(CleanUpGroups groups) {
  groups_ = std::move(groups);
  // An empty plan has not looked at files, which makes the next Replan look at the disk. The old
  // look counted by group and file and would describe other files now.
  plan_ = PlannedGroups();
  // One choice for each group by its index, none made yet. Old choices are dropped because the
  // same index now means another group.
  keeps_.assign(groups_.GroupCount(), std::nullopt);
  // The file system asked is that of the searched folder, else of the first file's folder; without
  // groups the empty text gives no.
  sharingOffered_ = CanShareStorage(!groups_.Root().empty()     ? groups_.Root()
                                    : groups_.FolderCount() > 0 ? std::string(groups_.FolderText(0))
                                                                : std::string());
  // findData gives -1 where the entry is not in the box. Comparing that with the new answer means
  // the entry is added or removed only when the offer changes, and is never there twice.
  const int share = endingChoice_->findData(static_cast<int>(Ending::kShare));
  if (!sharingOffered_ && share >= 0) {
    endingChoice_->removeItem(share);
    if (ending_ == Ending::kShare) {
      SetEnding(Ending::kTrash);
    }
  } else if (sharingOffered_ && share < 0) {
    endingChoice_->addItem(QStringLiteral("Speicher teilen"), static_cast<int>(Ending::kShare));
  }
  // The list takes its source again because the number of pairs changed with the groups. The first
  // pair, the one with the most bytes, is selected, and the captions of the two buttons follow.
  folderPairsList_->rows().ShowSource(folderPairRows_.get());
  if (folderPairsList_->rows().rowCount() > 0) {
    folderPairsList_->SelectRow(0);
  }
  ShowFolderPair(folderPairsList_->SelectedRow());
  fileRows_->SetGroup(kNoGroup);
  ApplyFilter();
  ShowUndo();
}

// Narrows one folder text against the folder of each file in turn, then builds the groups relative
// to the folder above the result. Sizes the report does not tell are looked up on disk, so this is
// not free of file access.
CleanUpGroups CleanUpView::GroupsOfReport(const std::vector<ReportGroup>& report) {
  // Folders are shown relative to the folder that holds every file of the report.
  std::string common;
  bool first = true;
  for (const ReportGroup& group : report) {
    for (const std::string& path : group.files) {
      // The folder is the text before the last slash: "/a/b.txt" gives "/a", while "/b.txt" and a
      // path without a slash give "".
      const std::string_view folder(path.data(),
                                    path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
      if (first) {
        common = folder;
        first = false;
      }
      std::size_t same = 0;
      while (same < common.size() && same < folder.size() && common[same] == folder[same]) {
        ++same;
      }
      // A match that ends inside a name goes back to the slash before it: "/home/a/Bilder" and
      // "/home/a/Bildung" agree for 12 characters, and the slash at 7 leaves "/home/a". No step
      // back is needed where folder itself ends at a slash of common, as "/a/b" does in "/a/b/c".
      if (same < common.size() && !(same == folder.size() && common[same] == '/')) {
        const auto slash = common.rfind('/', same);
        same = slash == std::string::npos ? 0 : slash;
      }
      common.resize(same);
    }
  }
  // Shown below its parent, so that the common folder itself is named ("Bilder ⇄
  // Bilder/Sicherung", not ". ⇄ Sicherung").
  const auto slash = common.rfind('/');
  // "/home/a/Bilder" becomes "/home/a"; a folder directly below the top becomes "", the form for
  // no root.
  common.resize(slash == std::string::npos ? 0 : slash);
  CleanUpGroups groups(common);
  for (const ReportGroup& group : report) {
    std::int64_t size = group.size;
    if (size < 0) {
      // A groups report does not tell the size: that of its first file there, for the figures;
      // the plan holds the files to no size.
      for (const std::string& path : group.files) {
        struct stat status {};
        // The first regular file that is still there decides; missing files and folders are passed
        // over.
        if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
          size = status.st_size;
          break;
        }
      }
    }
    // Where no file was found the figures count 0 bytes. The report's own size goes along
    // unchanged as the plan's size, so -1 stays "unknown" there.
    groups.AddGroup(std::max<std::int64_t>(size, 0), group.files, group.size);
  }
  groups.Finish();
  return groups;
}

// True says that the report was read and its groups are shown, even when the user then cancels the
// look. On a fault the groups, the plan and the earlier report stay as they are.
bool CleanUpView::OpenReport(const std::string& path) {
  ReportReading reading = ReadReportFile(path);
  if (!reading.fault.empty()) {
    if (dialogs_.showMessage) {
      dialogs_.showMessage(QStringLiteral("Der Bericht wurde nicht geöffnet:\n") +
                           DisplayText(path) + QLatin1Char('\n') +
                           QString::fromStdString(reading.fault));
    }
    return false;
  }
  // The report is kept as it was read, because Forget takes files out of groups_ and Undo needs
  // the full groups to show them again.
  report_ = std::move(reading.groups);
  Replace(GroupsOfReport(*report_));
  Replan();
  return true;
}

bool CleanUpView::SaveReport(const std::string& path) {
  std::vector<ReportGroup> report;
  report.reserve(groups_.GroupCount());
  // Goes over groups_ and not shown_, so a filter does not shorten the report.
  for (std::uint32_t g = 0; g < groups_.GroupCount(); ++g) {
    const CleanUpGroups::Group& group = groups_.group(g);
    ReportGroup out;
    // The plan's size is written and not the one shown, which for a report without sizes was only
    // measured on one file; the size stays unknown when it is read back.
    out.size = group.planSize >= 0 ? group.planSize : -1;
    for (std::uint32_t f = group.first; f < group.first + group.count; ++f) {
      out.files.push_back(groups_.Path(f));
    }
    report.push_back(std::move(out));
  }
  // The length is tested first, since size() - 5 would wrap around for a shorter path. Case
  // counts: "a.json" is written as JSON, "a.JSON" as a groups report.
  const bool json = path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
  const int error =
      WriteReportFile(path, report, json ? ReportFormat::kJson : ReportFormat::kGroups);
  if (error != 0) {
    if (dialogs_.showMessage) {
      dialogs_.showMessage(QStringLiteral("Der Bericht wurde nicht gespeichert:\n") +
                           DisplayText(path) + QLatin1Char('\n') +
                           QString::fromStdString(ErrorText(error)));
    }
    return false;
  }
  return true;
}

// Makes the plan for the current rule and choices and returns false when the user cancelled. The
// worker fills only its own results; plan_ is changed here once they are complete, so a cancelled
// run leaves the former plan standing and the caller can put its setting back.
bool CleanUpView::Replan() {
  // Shared with the worker, which may outlive this call when it is left behind; locals of this
  // function would be gone by then.
  auto looked = std::make_shared<std::vector<PlanGroupFiles>>();
  auto planned = std::make_shared<std::vector<PlanGroup>>();
  // After the first look a new rule or choice is planned from what was found then, without asking
  // the disk about each file again.
  const bool look = !plan_.Looked();
  auto work = std::make_shared<LongWork>();
  // Relaxed order is enough for the progress values: each is a figure to be shown, and no other
  // data is handed over through them.
  work->progress.stage.store(ScanProgress::Stage::kLookingAtFiles, std::memory_order_relaxed);
  work->progress.filesTotal.store(static_cast<std::int64_t>(groups_.FileCount()),
                                  std::memory_order_relaxed);
  // The worker reads the groups and the files as looked at, which nothing changes meanwhile
  // (the view's input is dropped, and no command runs), and hands its results back whole. A
  // worker left behind at shutdown, stuck in a look at a hung disk, finds the view still there:
  // the program then ends without taking anything down (LongWorkLeftBehind).
  work->body = [this, look, looked, planned, rule = rule_, keeps = keeps_](LongWork& self) {
    if (look) {
      // No value means that the look was stopped. A part of it is not used, as a plan needs the
      // files of each group.
      std::optional<std::vector<PlanGroupFiles>> files =
          PlannedGroups::LookAt(groups_, &self.progress);
      if (!files) {
        return Cancelled;
      }
      *looked = std::move(*files);
    }
    *planned = PlannedGroups::PlanOf(look ? *looked : plan_.looked(), rule, keeps);
    return 0;
  };
  // Called before the work starts, so the hook can set or watch the progress from its first
  // moment.
  if (progressHook_) {
    progressHook_(work->progress);
  }
  if (RunLongWork(*this, work) == Cancelled) {
    ShowPlan();
    return false;
  }
  if (look) {
    plan_.SetLooked(std::move(*looked));
  }
  plan_.SetPlan(std::move(*planned));
  ShowPlan();
  return true;
}

// Brings the window in line with groups_, shown_, plan_ and ending_ without changing them, so it
// may be called after any change, also a cancelled one. It has to run again after each, since
// texts and captions are not bound to the data.
void CleanUpView::ShowPlan() {
  const std::int64_t groupCount = static_cast<std::int64_t>(groups_.GroupCount());
  QString totals = CountText(groupCount, "Gruppe", "Gruppen") + QStringLiteral(", ") +
                   CountText(groups_.ExtraCopies(), "überzählige Kopie", "überzählige Kopien") +
                   QStringLiteral(", ") + SizeText(groups_.ExtraBytes());
  // The second figure appears only where the filter hides groups; the totals before it still speak
  // of the groups as a whole.
  if (static_cast<std::int64_t>(shown_.size()) != groupCount) {
    totals += QStringLiteral(" (gezeigt: ") +
              CountText(static_cast<std::int64_t>(shown_.size()), "Gruppe", "Gruppen") +
              QLatin1Char(')');
  }
  totals_->setText(totals);

  const PlanTotals& planned = plan_.totals();
  QString text;
  // No plan has two causes, told apart by the count: there are no groups, or a look has not been
  // done or was cancelled.
  if (!plan_.Planned()) {
    text = groupCount == 0 ? QStringLiteral("Keine Dateien gleichen Inhalts.")
                           : QStringLiteral("Noch kein Plan: die Dateien wurden nicht angesehen.");
  } else {
    // Only for the trash is the space promised for later, when it is emptied; the other endings
    // name it as freed by the action.
    text = QStringLiteral("Plan: ") + CountText(planned.files, "Datei wird", "Dateien werden") +
           QStringLiteral(" entfernt") +
           (ending_ == Ending::kTrash
                ? TrashSpaceText(planned.bytes)
                : QStringLiteral(", ") + SizeText(planned.bytes) + QStringLiteral(" werden frei."));
    if (planned.leftAlone > 0) {
      text += QLatin1Char(' ') +
              CountText(planned.leftAlone, "Gruppe bleibt, wie sie ist",
                        "Gruppen bleiben, wie sie sind") +
              QStringLiteral(": keine Datei erfüllt dort die Regel.");
    }
    if (planned.refused > 0) {
      text += QLatin1Char(' ') + CountText(planned.refused, "Datei wird", "Dateien werden") +
              QStringLiteral(" nicht angetastet (fehlt, ist verändert oder keine Datei).");
    }
  }
  planText_->setText(text);
  act_->SetCaption(ActionCaption());
  // The same condition by which ActionCaption says "Nichts zu tun" and Act returns at once; the
  // three have to stay alike.
  act_->setEnabled(plan_.Planned() && planned.files > 0);

  // The rows' texts follow the plan: the lists take their sources anew, each keeping its row.
  const int groupRow = groupsList_->SelectedRow();
  groupsList_->rows().ShowSource(groupRows_.get());
  // The row selected before is taken up again only if the list still has it: after a filter that
  // leaves 3 rows, a former row 7 is not selected.
  if (groupRow >= 0 && groupRow < groupsList_->rows().rowCount()) {
    groupsList_->SelectRow(groupRow);
  }
  filesList_->rows().ShowSource(fileRows_.get());
  const std::uint32_t group = fileRows_->group();
  if (group != kNoGroup) {
    const PlanGroup* plan = plan_.Of(group);
    // kept has no value for a group the rule leaves alone; then no file is marked as the one that
    // stays.
    if (plan != nullptr && plan->kept) {
      filesList_->SelectRow(static_cast<int>(*plan->kept));
    }
  }
}

// Puts number, ending and space into the button itself, as in "3 Dateien löschen (4 MiB)", so that
// the last thing read before the click is what it does.
QString CleanUpView::ActionCaption() const {
  const PlanTotals& planned = plan_.totals();
  if (!plan_.Planned() || planned.files == 0) {
    return QStringLiteral("Nichts zu tun");
  }
  const QString files = CountText(planned.files, "Datei", "Dateien");
  const QString bytes = QStringLiteral(" (") + SizeText(planned.bytes) + QLatin1Char(')');
  switch (ending_) {
    case Ending::kTrash:
      return files + QStringLiteral(" in den Papierkorb verschieben") + bytes;
    case Ending::kRemove:
      return files + QStringLiteral(" löschen") + bytes;
    case Ending::kHardLink:
      return files + QStringLiteral(" durch harte Links ersetzen") + bytes;
    case Ending::kShare:
      return QStringLiteral("Speicher von ") + files + QStringLiteral(" teilen") + bytes;
  }
  return {};
}

void CleanUpView::ApplyFilter() {
  // shown_ is filled before the list takes its source again, because GroupRows reads its row count
  // and its groups from it.
  shown_ = groups_.Shown(order_, filter_->text().toStdString());
  groupsList_->rows().ShowSource(groupRows_.get());
  // The first hit is opened at once. With no hit, -1 clears the chosen group, so the files of a
  // group that is no longer listed do not stay on view.
  ShowGroupRow(shown_.empty() ? -1 : 0);
  ShowPlan();
}

// Makes the row's group the one whose files are listed; a row outside shown_ empties that list.
// The row is turned into a group index here, since a row means another group after each filter or
// new order.
void CleanUpView::ShowGroupRow(int row) {
  const bool exists = row >= 0 && static_cast<std::size_t>(row) < shown_.size();
  fileRows_->SetGroup(exists ? shown_[static_cast<std::size_t>(row)] : kNoGroup);
  // Nothing is selected anew when the call comes from the list's own selection.
  if (exists && groupsList_->SelectedRow() != row) {
    groupsList_->SelectRow(row);
  }
  filesList_->rows().ShowSource(fileRows_.get());
  if (exists) {
    // The selected row shows the file the plan keeps. Selecting it here is display only and does
    // not set keeps_.
    const PlanGroup* plan = plan_.Of(fileRows_->group());
    if (plan != nullptr && plan->kept) {
      filesList_->SelectRow(static_cast<int>(*plan->kept));
    }
  }
}

// Names the two buttons after the chosen pair's folders. Without a pair they are disabled and get
// a general caption, so that no folder of earlier groups stays on them.
void CleanUpView::ShowFolderPair(int row) {
  const auto& pairs = groups_.FolderPairs();
  const bool exists = row >= 0 && static_cast<std::size_t>(row) < pairs.size();
  removeFirstSide_->setEnabled(exists);
  removeSecondSide_->setEnabled(exists);
  if (!exists) {
    removeFirstSide_->SetCaption(QStringLiteral("Kopien im ersten Ordner entfernen"));
    removeSecondSide_->SetCaption(QStringLiteral("Kopien im zweiten Ordner entfernen"));
    return;
  }
  const CleanUpGroups::FolderPair& pair = pairs[static_cast<std::size_t>(row)];
  removeFirstSide_->SetCaption(QStringLiteral("Kopien in „") +
                               DisplayText(groups_.ShownFolder(pair.a)) +
                               QStringLiteral("“ entfernen"));
  removeSecondSide_->SetCaption(QStringLiteral("Kopien in „") +
                                DisplayText(groups_.ShownFolder(pair.b)) +
                                QStringLiteral("“ entfernen"));
}

void CleanUpView::RemoveSideOf(int row, int side) {
  const auto& pairs = groups_.FolderPairs();
  // Tested again although the buttons are disabled without a pair, since the row comes from the
  // list's selection and -1 means none.
  if (row < 0 || static_cast<std::size_t>(row) >= pairs.size()) {
    return;
  }
  const CleanUpGroups::FolderPair& pair = pairs[static_cast<std::size_t>(row)];
  const std::string going(groups_.FolderText(side == 0 ? pair.a : pair.b));
  const std::string other(groups_.FolderText(side == 0 ? pair.b : pair.a));
  // A fresh rule: folders the user had added for another rule are not carried over.
  KeepRule rule;
  // The copies in one folder go. Where the other folder lies inside it (Bilder and
  // Bilder/Sicherung, with Bilder to go), the files outside that other folder go; else the files
  // in the folder go, wherever a file outside it stays.
  if (Below(other, going)) {
    // With /x/Bilder to go and /x/Bilder/Sicherung to stay, "not in Bilder" would cover both
    // copies, as Sicherung lies in Bilder too, and none outside would be left to keep. "In
    // Sicherung" names the side that stays instead.
    rule.kind = KeepRule::Kind::kIn;
    rule.folders = {other};
  } else {
    rule.kind = KeepRule::Kind::kNotIn;
    rule.folders = {going};
  }
  // The rule applies to the whole plan and not just to the groups these two folders share; it is
  // shown in the rule's controls like one chosen there.
  SetRule(rule);
}

void CleanUpView::SetRule(const KeepRule& rule) {
  const KeepRule before = rule_;
  // Set before Replan, which takes its copy of the rule from this member.
  rule_ = rule;
  ShowRuleControls();
  if (!Replan()) {
    rule_ = before;  // cancelled: the plan and the rule stay as they were
    ShowRuleControls();
  }
}

void CleanUpView::ShowRuleControls() {
  ruleChoice_->setCurrentIndex(ruleChoice_->findData(static_cast<int>(rule_.kind)));
  ruleFolders_->clear();
  // The rows follow the order of rule_.folders, and RemoveRuleFolder relies on it when it erases
  // by row number.
  for (const std::string& folder : rule_.folders) {
    auto* item = new QListWidgetItem(DisplayText(folder), ruleFolders_);
    item->setData(Qt::UserRole, QByteArray::fromStdString(folder));
  }
  // For the other kinds the folders stay listed but cannot be changed, as they have no say there;
  // a switch back to a folder rule uses them again.
  const bool byFolder = rule_.kind == KeepRule::Kind::kIn || rule_.kind == KeepRule::Kind::kNotIn;
  ruleFolders_->setEnabled(byFolder);
  addRuleFolder_->setEnabled(byFolder);
  removeRuleFolder_->setEnabled(byFolder && !rule_.folders.empty());
}

void CleanUpView::AddRuleFolder() {
  if (!dialogs_.chooseFolder) {
    return;
  }
  std::string folder = dialogs_.chooseFolder(QStringLiteral("Ordner für die Regel wählen"),
                                             groups_.Root().empty() ? "/" : groups_.Root() + "/");
  // "/home/a/" becomes "/home/a", the form without a trailing slash that the groups' folder texts
  // have too. The size test keeps the top folder "/" from becoming empty.
  while (folder.size() > 1 && folder.back() == '/') {
    folder.pop_back();
  }
  // An empty answer means that no folder was chosen, so the rule stays and nothing is planned.
  if (folder.empty()) {
    return;
  }
  KeepRule rule = rule_;
  // A folder already in the rule is not listed twice.
  if (std::find(rule.folders.begin(), rule.folders.end(), folder) == rule.folders.end()) {
    rule.folders.push_back(folder);
  }
  SetRule(rule);
}

void CleanUpView::RemoveRuleFolder() {
  const int row = ruleFolders_->currentRow();
  // currentRow is -1 when nothing is selected.
  if (row < 0 || static_cast<std::size_t>(row) >= rule_.folders.size()) {
    return;
  }
  // Changed as a copy, because SetRule needs the old rule_ to go back to when the plan is
  // cancelled.
  KeepRule rule = rule_;
  rule.folders.erase(rule.folders.begin() + row);
  SetRule(rule);
}

// The plan is not made anew: the choice of files depends on the rule and the choices in keeps_,
// not on the ending. Only the texts change.
void CleanUpView::SetEnding(Ending ending) {
  ending_ = ending;
  const int at = endingChoice_->findData(static_cast<int>(ending));
  // An ending that is not on offer has no entry; the box then stays where it is.
  if (at >= 0) {
    endingChoice_->setCurrentIndex(at);
  }
  ShowPlan();
}

void CleanUpView::ChooseKept(std::uint32_t file) {
  // The call was put off by a timer, and the groups may have been replaced by smaller ones since.
  if (file >= groups_.FileCount()) {
    return;
  }
  const std::uint32_t group = groups_.GroupOf(file);
  const std::optional<std::size_t> before = keeps_[group];
  // The choice is the file's place in its group: file 12 in a group that starts at 10 is stored as
  // 2. Replan copies keeps_, so it has to be set before.
  keeps_[group] = file - groups_.group(group).first;
  if (!Replan()) {
    keeps_[group] = before;
    // The click has moved the selection already; ShowPlan puts it back on the file the plan still
    // keeps.
    ShowPlan();
  }
}

// Carries out the plan on show with the chosen ending. The files are first looked at and planned
// again on the worker, and only an equal plan is acted on; afterwards the outcomes are sorted into
// done and refused, the step is remembered, and the groups are rebuilt without the files that
// went.
void CleanUpView::Act() {
  const PlanTotals planned = plan_.totals();
  if (!plan_.Planned() || planned.files == 0) {
    return;
  }
  // Only the ending without a way back through the trash asks first.
  if (ending_ == Ending::kRemove && dialogs_.confirm &&
      !dialogs_.confirm(CountText(planned.files, "Datei", "Dateien") +
                        QStringLiteral(" endgültig löschen (") + SizeText(planned.bytes) +
                        QStringLiteral(")? Sie kommen nicht in den Papierkorb. Vor jeder Datei "
                                       "wird geprüft, ob die Datei, die bleibt, noch denselben "
                                       "Inhalt hat."))) {
    return;
  }
  // The plan's actions, in the order of the groups: what a plan made anew is compared by.
  struct Step {
    std::size_t group = 0;
    std::size_t file = 0;
    std::size_t kept = 0;
    std::int64_t bytes = 0;
    // The kept file counts as well: where the same file would go but another one would stay, the
    // plan is not the one the user saw.
    bool operator==(const Step& other) const {
      return group == other.group && file == other.file && kept == other.kept &&
             bytes == other.bytes;
    }
  };
  // Steps are listed by group and then in each group's own order, so two plans can be compared
  // place by place.
  const auto stepsOf = [](const std::vector<PlanGroup>& plan) {
    std::vector<Step> steps;
    for (std::size_t g = 0; g < plan.size(); ++g) {
      for (const PlanAction& action : plan[g].actions) {
        steps.push_back(Step{g, action.file, plan[g].kept.value_or(0), action.bytes});
      }
    }
    return steps;
  };
  std::vector<PlanGroup> shownPlan;
  // Taking the plan through the pointer from Of relies on the Planned test at the top.
  for (std::uint32_t g = 0; g < groups_.GroupCount(); ++g) {
    shownPlan.push_back(*plan_.Of(g));
  }
  const std::vector<Step> shownSteps = stepsOf(shownPlan);
  // Before acting, every file is looked at again and planned anew: where that plan is not the
  // one shown (a file gone, changed in size or type since, as a stale report may hold), nothing
  // is done and the new plan is shown instead. Else the core carries the plan out, every file
  // through the guard against its group's kept file, and stops between files when asked.
  auto looked = std::make_shared<std::vector<PlanGroupFiles>>();
  auto replanned = std::make_shared<std::vector<PlanGroup>>();
  auto changed = std::make_shared<bool>(false);
  auto result = std::make_shared<CleanUpResult>();
  auto work = std::make_shared<LongWork>();
  work->progress.stage.store(ScanProgress::Stage::kLookingAtFiles, std::memory_order_relaxed);
  work->progress.filesTotal.store(static_cast<std::int64_t>(groups_.FileCount()),
                                  std::memory_order_relaxed);
  work->intoTheTrash = ending_ == Ending::kTrash;
  // Rule, choices, ending and the steps shown go in as copies, so the worker acts on what was on
  // show at the click.
  work->body = [this, shownSteps, looked, replanned, changed, result, stepsOf, ending = ending_,
                rule = rule_, keeps = keeps_, totals = planned](LongWork& self) {
    ScanProgress& progress = self.progress;
    std::optional<std::vector<PlanGroupFiles>> files = PlannedGroups::LookAt(groups_, &progress);
    if (!files) {
      return Cancelled;
    }
    *looked = std::move(*files);
    *replanned = PlannedGroups::PlanOf(*looked, rule, keeps);
    // Nothing has been touched up to here; leaving with 0 and changed set tells the code below to
    // show the new plan instead of a summary.
    if (stepsOf(*replanned) != shownSteps) {
      *changed = true;
      return 0;
    }
    // The totals change their meaning with the stage: until now they counted the files of all
    // groups to be looked at, from here on only those the plan acts on and their bytes.
    progress.filesTotal.store(totals.files, std::memory_order_relaxed);
    progress.bytesTotal.store(totals.bytes, std::memory_order_relaxed);
    progress.stage.store(ScanProgress::Stage::kCleaningUp, std::memory_order_relaxed);
    *result = CarryOutPlan(*looked, *replanned, ending, &progress, &self.cleanUp);
    return result->stopped ? Cancelled : 0;
  };
  if (progressHook_) {
    progressHook_(work->progress);
  }
  // The answer is not used, because a stop can come after some files were done. The result tells
  // what happened; a stop during the look leaves it without outcomes.
  RunLongWork(*this, work);
  if (*changed) {
    // The look that found the difference becomes the view's own, so the next click is compared
    // with the plan now shown.
    plan_.SetLooked(std::move(*looked));
    plan_.SetPlan(std::move(*replanned));
    ShowPlan();
    if (dialogs_.showMessage) {
      dialogs_.showMessage(QStringLiteral(
          "Nichts wurde getan: seit dem Plan sind Dateien verschwunden oder haben sich "
          "verändert. Der Plan zeigt jetzt, was noch geht; die Aktion kann erneut gestartet "
          "werden."));
    }
    return;
  }

  std::vector<ActedFile> done;
  std::vector<std::uint32_t> doneFiles;
  std::vector<UndoRecord> undo;
  std::int64_t tried = 0;
  QStringList refusals;
  std::int64_t refused = 0;
  for (CleanUpOutcome& outcome : result->outcomes) {
    // An outcome names its file by its place in the group; the group's first index turns it into
    // one of the view's file indices.
    const std::uint32_t first = groups_.group(static_cast<std::uint32_t>(outcome.group)).first;
    const std::uint32_t file = first + static_cast<std::uint32_t>(outcome.file);
    if (outcome.outcome.done() && !outcome.refusedAhead) {
      ++tried;
      // A file is only acted on beside a file that stays, so the group of a done file has a kept
      // one.
      const std::size_t kept = *(*replanned)[outcome.group].kept;
      done.push_back(
          ActedFile{groups_.Path(file), groups_.Path(first + static_cast<std::uint32_t>(kept))});
      doneFiles.push_back(file);
      undo.push_back(std::move(outcome.undo));
      continue;
    }
    // A file refused ahead was never among the plan's actions, so it counts as refused but not as
    // tried.
    tried += outcome.refusedAhead ? 0 : 1;
    ++refused;
    if (static_cast<std::size_t>(refusals.size()) < kMostRefusalsNamed) {
      refusals << DisplayText(groups_.Path(file)) + QStringLiteral(": ") +
                      QString::fromStdString(outcome.refusedAhead
                                                 ? PlanRefusalReason(outcome.refusal, ending_)
                                                 : NotDoneReason(outcome.outcome, ending_));
    }
  }
  // Of 10 planned files with 6 done and 1 failed, 7 were tried and 3 are left untouched by a stop.
  // Two more refused ahead raise the refusals to 3 but change nothing here.
  const std::int64_t untried = planned.files - tried;
  QString summary =
      DoneText(done.size(), ending_) +
      (ending_ == Ending::kTrash
           ? TrashSpaceText(result->bytesFreed)
           : QStringLiteral(", ") + SizeText(result->bytesFreed) + QStringLiteral(" frei."));
  if (refused > 0) {
    summary += QStringLiteral("\n\n") +
               CountText(refused, "Datei abgelehnt, sie bleibt, wie sie ist",
                         "Dateien abgelehnt, sie bleiben, wie sie sind") +
               QStringLiteral(":\n") + refusals.join(QLatin1Char('\n'));
    if (refused > static_cast<std::int64_t>(refusals.size())) {
      summary += QStringLiteral("\n… und ") +
                 QString::fromStdString(GroupedCount(refused - refusals.size())) +
                 QStringLiteral(" weitere.");
    }
  }
  if (untried > 0) {
    summary += QStringLiteral("\n\nAbgebrochen: ") +
               CountText(untried, "Datei blieb", "Dateien blieben") + QStringLiteral(" unberührt.");
  }
  // Remembered before Forget, whose Replace reads the history again for the undo button's caption.
  RememberForUndo(UndoStep{DoneText(done.size(), ending_), std::move(undo)});
  if (!done.empty()) {
    // The listeners get paths as text, since the file indices lose their meaning with the Forget
    // that follows.
    emit ActedOn(done, ending_);
  }
  Forget(doneFiles);
  // The keyboard goes on where the next step is likely: the way back, or the groups.
  if (undo_->isEnabled() && !done.empty()) {
    undo_->setFocus(Qt::OtherFocusReason);
  } else {
    groupsList_->setFocus(Qt::OtherFocusReason);
  }
  if (dialogs_.showMessage) {
    // Shown last, so that the window behind the message already has the new groups and plan.
    dialogs_.showMessage(summary);
  }
}

// Builds the groups anew without the files given by index, then plans them, which includes a new
// look at the disk. An empty list changes nothing and spares that look. The user's choices of
// files to stay are dropped with the old groups.
void CleanUpView::Forget(const std::vector<std::uint32_t>& files) {
  if (files.empty()) {
    return;
  }
  const std::unordered_set<std::uint32_t> gone(files.begin(), files.end());
  CleanUpGroups rest(groups_.Root());
  std::vector<std::string> paths;
  for (std::uint32_t g = 0; g < groups_.GroupCount(); ++g) {
    const CleanUpGroups::Group& group = groups_.group(g);
    paths.clear();
    for (std::uint32_t f = group.first; f < group.first + group.count; ++f) {
      if (!gone.contains(f)) {
        paths.push_back(groups_.Path(f));
      }
    }
    // AddGroup takes no group of fewer than two paths: of 3 files with 2 gone one is left, and the
    // group disappears; of 4 with 1 gone a group of 3 stays. The plan's size goes along, so an
    // unknown one stays unknown.
    rest.AddGroup(group.size, paths, group.planSize);
  }
  rest.Finish();
  Replace(std::move(rest));
  Replan();
}

// Reads the latest step from the history each time instead of keeping it, so the button also names
// a step added or taken back elsewhere.
void CleanUpView::ShowUndo() {
  const UndoStep* last = LastUndoStep();
  undo_->setEnabled(last != nullptr);
  undo_->SetCaption(last != nullptr ? QStringLiteral("Rückgängig: ") + last->what
                                    : QStringLiteral("Rückgängig"));
}

// Takes back the latest step on the worker. What was put back or refused is done with; what a stop
// left untried goes back into the history as a step of the same name.
void CleanUpView::Undo() {
  const UndoStep* last = LastUndoStep();
  if (last == nullptr) {
    return;
  }
  // A copy, since the worker needs the records for as long as it runs and the history's step is
  // forgotten further down.
  auto records = std::make_shared<std::vector<UndoRecord>>(last->records);
  // Given its full size beforehand, so the worker writes each answer at its record's index; tried
  // tells a real answer from one that was never filled in.
  auto answers = std::make_shared<std::vector<UndoAnswer>>(records->size());
  auto tried = std::make_shared<std::vector<bool>>(records->size(), false);
  auto work = std::make_shared<LongWork>();
  work->progress.stage.store(ScanProgress::Stage::kUndoing, std::memory_order_relaxed);
  work->progress.filesTotal.store(static_cast<std::int64_t>(records->size()),
                                  std::memory_order_relaxed);
  work->body = [records, answers, tried](LongWork& self) {
    // The last action first, so that a file acted on twice comes back as it was first.
    for (std::size_t i = records->size(); i-- > 0;) {
      // Asked between two files, so a stop never leaves one half put back by this loop.
      if (self.progress.ShouldStop()) {
        return Cancelled;
      }
      (*answers)[i] = UndoAction((*records)[i]);
      (*tried)[i] = true;
      self.progress.filesDone.fetch_add(1, std::memory_order_relaxed);
    }
    return 0;
  };
  if (progressHook_) {
    progressHook_(work->progress);
  }
  RunLongWork(*this, work);

  std::int64_t back = 0;
  std::int64_t refused = 0;
  QStringList refusals;
  std::vector<UndoRecord> left;  // not tried: a stop came first; they stay to be undone
  for (std::size_t i = 0; i < records->size(); ++i) {
    if (!(*tried)[i]) {
      // The rest keeps its order, so that a further Undo again starts with the latest action among
      // them.
      left.push_back((*records)[i]);
    } else if ((*answers)[i].outcome == UndoOutcome::kDone) {
      ++back;
    } else {
      // Refused records do not go into left: they are named in the summary and are not tried again
      // with this step.
      ++refused;
      if (static_cast<std::size_t>(refusals.size()) < kMostRefusalsNamed) {
        refusals << DisplayText((*records)[i].path) + QStringLiteral(": ") +
                        QString::fromStdString(UndoReason((*answers)[i]));
      }
    }
  }
  // Copied before the step is forgotten, as last must not be read after that.
  const QString what = last->what;
  ForgetLastUndoStep();
  if (!left.empty()) {
    // The rest becomes the latest step again, so the same button goes on with it.
    RememberForUndo(UndoStep{what, std::move(left)});
  }
  QString summary = QStringLiteral("Rückgängig gemacht (") + what + QStringLiteral("): ") +
                    CountText(back, "Datei ist", "Dateien sind") +
                    QStringLiteral(" wieder an ihrem Platz.");
  if (refused > 0) {
    summary += QStringLiteral("\n\n") + CountText(refused, "Datei", "Dateien") +
               QStringLiteral(" nicht zurückgeholt:\n") + refusals.join(QLatin1Char('\n'));
    if (refused > static_cast<std::int64_t>(refusals.size())) {
      summary += QStringLiteral("\n… und ") +
                 QString::fromStdString(GroupedCount(refused - refusals.size())) +
                 QStringLiteral(" weitere.");
    }
  }
  // Of 5 records with 3 back and 1 refused, one is left to be undone.
  const std::int64_t untried = static_cast<std::int64_t>(records->size()) - back - refused;
  if (untried > 0) {
    summary += QStringLiteral("\n\nAbgebrochen: ") +
               CountText(untried, "Datei bleibt", "Dateien bleiben") +
               QStringLiteral(" noch rückgängig zu machen.");
  }
  // Called here as well, because only a report's groups are replaced below, and the caption has to
  // follow the history in either case.
  ShowUndo();
  if (back > 0) {
    emit Undone();
  }
  // Only a report can be built again here, with the files that came back in their groups. After a
  // search report_ is empty and the groups stay as Forget left them. If nothing came back, the new
  // look is spared.
  if (back > 0 && report_) {
    Replace(GroupsOfReport(*report_));
    Replan();
  }
  if (dialogs_.showMessage) {
    dialogs_.showMessage(summary);
  }
}

void CleanUpView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A single action in the main window adds a step to the way back meanwhile.
  if (event->type() == QEvent::ActivationChange) {
    ShowUndo();
  }
}

void CleanUpView::keyPressEvent(QKeyEvent* event) {
  // Escape comes here only when the control with the focus did not use it. With a modifier it is
  // passed on like the other keys.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace quorvane
