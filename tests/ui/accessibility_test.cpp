// SPDX-License-Identifier: GPL-3.0-or-later
// The window as assistive technology sees it, through QAccessible with real widgets: the three
// lists as lists of their rows (role, row count, names, descriptions, states), the events as
// the current row moves (recorded by an installed update handler), a list of 50 million rows
// answering at once with a bounded number of row interfaces, the marked path told apart, plain
// descriptions, and the keyboard: Delete as the delete button, and a whole deletion by keys
// with the row's menu on the way.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "list_accessibility.h"
#include "list_control.h"
#include "main_window.h"
#include "pair_paths_delegate.h"
#include "pair_paths_menu.h"
#include "row_list_model.h"
#include "test_tree.h"
#include "ui_session.h"

namespace quorvane {
namespace {

using testing::Exists;
using testing::TempTree;

struct Heard {
  QAccessible::Event type;
  QObject* object;
  int child;
  QString name;  // of the row (or object) the event is about
};

std::vector<Heard>& HeardEvents() {
  static std::vector<Heard> heard;
  return heard;
}

void Record(QAccessibleEvent* event) {
  QString name;
  if (event->type() != QAccessible::TableModelChanged &&
      event->type() != QAccessible::ObjectDestroyed) {
    if (QAccessibleInterface* iface = event->accessibleInterface()) {
      name = iface->text(QAccessible::Name);
    }
  }
  HeardEvents().push_back({event->type(), event->object(), event->child(), name});
}

// The events of one type about rows of list, as the rows' numbers.
std::vector<int> RowsHeard(const QObject* list, QAccessible::Event type) {
  std::vector<int> rows;
  for (const Heard& heard : HeardEvents()) {
    if (heard.object == list && heard.type == type && heard.child >= 0) {
      rows.push_back(heard.child);
    }
  }
  return rows;
}

QAccessibleInterface* Accessible(QWidget* widget) {
  return QAccessible::queryAccessibleInterface(widget);
}

ListControl* List(MainWindow& window, const char* name) {
  return window.findChild<ListControl*>(QString::fromLatin1(name));
}

// Rows kept elsewhere, as the catalogue's are: nothing per row.
class CountedRows : public RowSource {
 public:
  explicit CountedRows(std::int64_t count) : count_(count) {}
  std::int64_t RowCount() const override { return count_; }
  std::string RowText(std::int64_t row) const override { return "row " + std::to_string(row); }
  QString RowToolTip(std::int64_t row) const override {
    return QString::fromStdString("/files/row " + std::to_string(row));
  }

 private:
  std::int64_t count_;
};

// Every name and description in the window's accessible tree, rows included.
void CollectTexts(QAccessibleInterface* iface, QStringList& texts) {
  texts << iface->text(QAccessible::Name) << iface->text(QAccessible::Description);
  for (int i = 0; i < iface->childCount(); ++i) {
    if (QAccessibleInterface* child = iface->child(i)) {
      CollectTexts(child, texts);
    }
  }
}

// Keys go to the active window only.
void Activate(QWidget& window) {
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
}

void GiveFocus(QWidget* widget) {
  widget->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(widget->hasFocus());
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();

  void listsAreListsOfTheirRows_data();
  void listsAreListsOfTheirRows();
  void pairPathsTellWhichFileStays();
  void anEmptyListSaysWhyItIsEmpty();
  void descriptionsArePlainText();
  void eventsFollowTheCurrentRow_data();
  void eventsFollowTheCurrentRow();
  void rowsChosenWithoutTheFocusAreNotFocusEvents();
  void fiftyMillionRowsAnswerAtOnce();
  void rowInterfacesGoWithTheirRows();
  void deleteKeyActsAsTheDeleteButton_data();
  void deleteKeyActsAsTheDeleteButton();
  void wholeDeletionByKeyboard();
  void noticesAreAnnounced();
};

void AccessibilityTest::initTestCase() {
  QAccessible::installUpdateHandler(Record);
  // Switched on once Qt's bridge has reached the accessibility bus.
  QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 30000);
}

void AccessibilityTest::init() {
  HeardEvents().clear();
}

void AccessibilityTest::listsAreListsOfTheirRows_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<QString>("label");
  QTest::newRow("AllFilesList") << "AllFilesList"
                                << "Alle Dateien";
  QTest::newRow("SameContentList") << "SameContentList"
                                   << "Dateien mit gleichem Inhalt";
  QTest::newRow("PairPathsList") << "PairPathsList"
                                 << "Doppelte Dateien";
}

void AccessibilityTest::listsAreListsOfTheirRows() {
  QFETCH(QString, list);
  QFETCH(QString, label);
  TempTree tree;
  const std::string a = tree.File("a.txt", "same bytes");
  const std::string b = tree.File("sub/b.txt", "same bytes");
  const std::string c = tree.File("c.txt", "other bytes");
  UiSession s;
  Activate(s.window());
  QVERIFY(s.ShowFirstPairOf(tree));
  ListControl* control = List(s.window(), qPrintable(list));
  QVERIFY(control->rows().rowCount() >= 1);

  QAccessibleInterface* iface = Accessible(control);
  QVERIFY(iface != nullptr);
  QCOMPARE(iface->role(), QAccessible::List);
  QCOMPARE(iface->text(QAccessible::Name), label);
  QAccessibleTableInterface* table = iface->tableInterface();
  QVERIFY(table != nullptr);
  const int rows = control->rows().rowCount();
  QCOMPARE(table->rowCount(), rows);
  QCOMPARE(table->columnCount(), 1);
  QCOMPARE(iface->childCount(), rows);
  for (int row = 0; row < rows; ++row) {
    QAccessibleInterface* child = iface->child(row);
    QVERIFY(child != nullptr);
    QCOMPARE(child->role(), QAccessible::ListItem);
    QCOMPARE(child->text(QAccessible::Name),
             control->rows().index(row).data(Qt::DisplayRole).toString());
    QCOMPARE(child->parent(), iface);
    QCOMPARE(iface->indexOfChild(child), row);
    QCOMPARE(table->cellAt(row, 0), child);
    QVERIFY(child->tableCellInterface() != nullptr);
    QCOMPARE(child->tableCellInterface()->rowIndex(), row);
    const QAccessible::State state = child->state();
    QVERIFY(state.selectable);
    QCOMPARE(bool(state.selected), row == control->SelectedRow());
    QCOMPARE(table->isRowSelected(row), row == control->SelectedRow());
    QVERIFY(!state.invisible);
    // Where the row is drawn, so that a magnifier or a pointer finds it.
    QVERIFY(control->viewport()->rect().contains(
        control->viewport()->mapFromGlobal(child->rect().center())));
    QCOMPARE(iface->childAt(child->rect().center().x(), child->rect().center().y()), child);
  }
  QVERIFY(iface->child(rows) == nullptr);

  // What each list's rows say beyond their names: the whole path of a file, the two paths of
  // a pair, which path of the pair stays.
  const auto description = [iface](int row) {
    return iface->child(row)->text(QAccessible::Description);
  };
  if (list == QLatin1String("AllFilesList")) {
    QStringList described;
    for (int row = 0; row < rows; ++row) {
      described << description(row);
    }
    described.sort();
    QCOMPARE(described, QStringList({QString::fromStdString(a), QString::fromStdString(c),
                                     QString::fromStdString(b)}));
  } else if (list == QLatin1String("SameContentList")) {
    // The pair's two paths, one a line, in the search's order.
    QStringList paths = description(0).split(QLatin1Char('\n'));
    paths.sort();
    QCOMPARE(paths, QStringList({QString::fromStdString(a), QString::fromStdString(b)}));
    QCOMPARE(table->selectedRows(), QList<int>{0});
  } else {
    QCOMPARE(description(0), QString::fromUtf16(kKeptText));
    QCOMPARE(description(1), QString::fromUtf16(kGoesText));
  }

  // The focused row is the current one, and only while the list has the focus.
  GiveFocus(control);
  QTRY_VERIFY(iface->focusChild() != nullptr);
  QCOMPARE(iface->focusChild(), iface->child(control->CurrentRow()));
  QVERIFY(iface->focusChild()->state().focused);
  GiveFocus(s.window().findChild<QWidget*>(QStringLiteral("ChooseFolderButton")));
  QVERIFY(iface->focusChild() == nullptr);
  for (int row = 0; row < rows; ++row) {
    QVERIFY(!iface->child(row)->state().focused);
  }
}

void AccessibilityTest::pairPathsTellWhichFileStays() {
  TempTree tree;
  // Paths far wider than the list: drawn shortened, named whole.
  const std::string folder = std::string(120, 'f');
  tree.File(folder + "/erste-Kopie.txt", "same bytes");
  tree.File(folder + "/zweite-Kopie.txt", "same bytes");
  UiSession s;
  Activate(s.window());
  ListControl* pair = List(s.window(), "PairPathsList");
  QAccessibleInterface* button =
      Accessible(s.window().findChild<QWidget*>(QStringLiteral("DeleteButton")));
  const QString nothing = button->text(QAccessible::Description);
  QVERIFY2(nothing.startsWith(QStringLiteral("Löscht nichts: ")), qPrintable(nothing));

  s.Choose(Chosen(tree));
  const Pair found = s.commands().pairs()[0];
  const std::string first = FullPath(s.commands().catalogue()[found.firstPos]);
  const std::string second = FullPath(s.commands().catalogue()[found.secondPos]);
  QVERIFY(s.ClickRow("SameContentList", 0));
  QAccessibleInterface* iface = Accessible(pair);
  QCOMPARE(iface->childCount(), 2);
  QCOMPARE(iface->child(0)->text(QAccessible::Name), QString::fromStdString(first));
  QCOMPARE(iface->child(1)->text(QAccessible::Name), QString::fromStdString(second));
  QVERIFY(pair->fontMetrics().horizontalAdvance(QString::fromStdString(first)) > pair->width());

  // The marked row is the selected one; its description says that its file stays.
  struct Case {
    int marked;
    std::string kept, doomed;
  };
  for (const Case& c : {Case{0, first, second}, Case{1, second, first}, Case{0, first, second}}) {
    if (pair->SelectedRow() != c.marked) {
      QVERIFY(s.ClickRow("PairPathsList", c.marked));
    }
    const int other = 1 - c.marked;
    QVERIFY(iface->child(c.marked)->state().selected);
    QVERIFY(!iface->child(other)->state().selected);
    QCOMPARE(iface->child(c.marked)->text(QAccessible::Description),
             QStringLiteral("bleibt erhalten"));
    QCOMPARE(iface->child(other)->text(QAccessible::Description),
             QStringLiteral("wird beim Löschen entfernt"));
    QCOMPARE(button->text(QAccessible::Description),
             QStringLiteral("Löscht die Datei ") + QString::fromStdString(c.doomed) +
                 QStringLiteral(". Erhalten bleibt die Datei ") + QString::fromStdString(c.kept) +
                 QStringLiteral("."));
  }
  // A change of the mark is told for both rows, so that the new descriptions are read.
  HeardEvents().clear();
  QVERIFY(s.ClickRow("PairPathsList", 1));
  QCOMPARE(RowsHeard(pair, QAccessible::DescriptionChanged), (std::vector<int>{0, 1}));

  // After the deletion nothing is shown and the button says why a press deletes nothing.
  s.Press("DeleteButton");
  QVERIFY(!Exists(first));
  QCOMPARE(iface->childCount(), 0);
  QCOMPARE(button->text(QAccessible::Description), nothing);
}

void AccessibilityTest::anEmptyListSaysWhyItIsEmpty() {
  TempTree tree;
  tree.File("alone", "no twin");
  UiSession s;
  QAccessibleInterface* same = Accessible(List(s.window(), "SameContentList"));
  QCOMPARE(same->text(QAccessible::Description), QString());  // before the first scan
  s.Choose(Chosen(tree));
  QCOMPARE(same->childCount(), 0);
  QCOMPARE(same->text(QAccessible::Description),
           QStringLiteral("Keine Dateien mit gleichem Inhalt gefunden."));
  QCOMPARE(Accessible(List(s.window(), "AllFilesList"))->text(QAccessible::Description),
           QString());  // it has its row
}

void AccessibilityTest::descriptionsArePlainText() {
  TempTree tree;
  tree.File("a", "same");
  tree.File("b", "same");
  UiSession s;
  Activate(s.window());
  QVERIFY(s.ShowFirstPairOf(tree));
  // The tooltips are rich text; what reaches assistive technology is not.
  QVERIFY(s.window().findChild<QWidget*>(QStringLiteral("DeleteButton"))->toolTip().contains('<'));
  QVERIFY(s.window()
              .findChild<QWidget*>(QStringLiteral("ChooseFolderButton"))
              ->toolTip()
              .contains('<'));
  QStringList texts;
  CollectTexts(Accessible(&s.window()), texts);
  QVERIFY(texts.size() > 20);
  for (const QString& text : texts) {
    QVERIFY2(!text.contains('<') && !text.contains(QStringLiteral("&lt;")) &&
                 !text.contains(QStringLiteral("&amp;")) && !text.contains(QChar(0x200B)),
             qPrintable(text));
  }
  QCOMPARE(Accessible(s.window().findChild<QWidget*>(QStringLiteral("ChooseFolderButton")))
               ->text(QAccessible::Description),
           s.window().ToolTip(ChooseFolderButton));
  QCOMPARE(Accessible(&s.window())->role(), QAccessible::Window);
}

void AccessibilityTest::eventsFollowTheCurrentRow_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  // 100 rows; the list shows a page of whole rows (page below).
  QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 1;
  QTest::newRow("Up") << int(Qt::Key_Up) << 5 << 4;
  QTest::newRow("End") << int(Qt::Key_End) << 0 << 99;
  QTest::newRow("Home") << int(Qt::Key_Home) << 50 << 0;
  QTest::newRow("PageDown") << int(Qt::Key_PageDown) << 0 << -1;  // -1: one page on
  QTest::newRow("PageUp") << int(Qt::Key_PageUp) << 99 << -2;     // -2: one page back
}

void AccessibilityTest::eventsFollowTheCurrentRow() {
  QFETCH(int, key);
  QFETCH(int, from);
  QFETCH(int, to);
  MainWindow window;
  for (int row = 0; row < 100; ++row) {
    window.AppendRow(AllFilesList, "file " + std::to_string(row));
  }
  window.Open();
  Activate(window);
  ListControl* list = List(window, "AllFilesList");
  window.SelectRow(AllFilesList, from);
  GiveFocus(list);
  QTRY_VERIFY(!RowsHeard(list, QAccessible::Focus).empty());  // the row under the focus frame
  QCOMPARE(RowsHeard(list, QAccessible::Focus).back(), from);

  const int page = list->viewport()->height() / list->RowRect(0).height();
  const int want = to == -1 ? from + page : to == -2 ? from - page : to;
  HeardEvents().clear();
  QTest::keyClick(list, Qt::Key(key));
  QCOMPARE(window.SelectedRow(AllFilesList), want);
  QCOMPARE(RowsHeard(list, QAccessible::Focus), std::vector<int>{want});
  QCOMPARE(RowsHeard(list, QAccessible::Selection), std::vector<int>{want});
  QCOMPARE(RowsHeard(list, QAccessible::SelectionRemove), std::vector<int>{from});
  // The focus event names the row itself, so that a screen reader speaks it.
  for (const Heard& heard : HeardEvents()) {
    if (heard.type == QAccessible::Focus) {
      QCOMPARE(heard.name, QStringLiteral("file %1").arg(want));
    }
  }
  QVERIFY(Accessible(list)->child(want)->state().focused);
  QVERIFY(!Accessible(list)->child(from)->state().focused);
  QVERIFY(!Accessible(list)->child(want)->state().invisible);  // scrolled into view
}

void AccessibilityTest::rowsChosenWithoutTheFocusAreNotFocusEvents() {
  // The commands select rows of lists the user is not in; that moves no focus.
  MainWindow window;
  window.AppendRow(PairPathsList, "/a/x");
  window.AppendRow(PairPathsList, "/b/x");
  window.Open();
  Activate(window);
  ListControl* list = List(window, "PairPathsList");
  window.SelectRow(PairPathsList, 1);
  QVERIFY(RowsHeard(list, QAccessible::Focus).empty());
  QCOMPARE(RowsHeard(list, QAccessible::Selection), std::vector<int>{1});
  QVERIFY(!Accessible(list)->child(1)->state().focused);
}

void AccessibilityTest::fiftyMillionRowsAnswerAtOnce() {
  constexpr int kRows = 50'000'000;
  const CountedRows source(kRows);
  QWidget window;
  window.resize(400, 300);
  auto* list = new ListControl(&window);
  list->setGeometry(0, 0, 400, 300);
  list->rows().ShowSource(&source);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  auto* iface = static_cast<ListAccessible*>(Accessible(list));
  QCOMPARE(iface->role(), QAccessible::List);
  QCOMPARE(iface->childCount(), kRows);
  QCOMPARE(iface->tableInterface()->rowCount(), kRows);
  QCOMPARE(iface->child(kRows - 1)->text(QAccessible::Name), QStringLiteral("row 49999999"));
  QCOMPARE(iface->child(kRows - 1)->text(QAccessible::Description),
           QStringLiteral("/files/row 49999999"));
  QVERIFY(iface->child(kRows - 1)->state().invisible);  // far below the rows shown
  list->SelectRow(40'000'000);
  QCOMPARE(iface->tableInterface()->selectedRows(), QList<int>{40'000'000});
  QAccessibleInterface* selected = iface->child(40'000'000);
  QVERIFY(selected->state().selected);
  QVERIFY(!selected->state().invisible);
  QCOMPARE(iface->childAt(selected->rect().center().x(), selected->rect().center().y()), selected);
  // Choosing a row through assistive technology is the user's action.
  int actions = 0;
  QObject::connect(list, &ListControl::UserAction, [&actions] { ++actions; });
  QVERIFY(iface->tableInterface()->selectRow(123'456));
  QCOMPARE(list->SelectedRow(), 123'456);
  QCOMPARE(actions, 1);
  QVERIFY(!iface->tableInterface()->unselectRow(123'456));
  QCOMPARE(list->SelectedRow(), 123'456);

  // However many rows are asked for, few row interfaces live, and an old one is made anew.
  const QAccessible::Id firstId = QAccessible::uniqueId(iface->child(0));
  for (int row = 1; row <= 10'000; ++row) {
    QVERIFY(iface->child(row * 4999) != nullptr);
  }
  QVERIFY(iface->LiveRowInterfaces() <= ListAccessible::kMostRowInterfaces);
  QVERIFY(QAccessible::accessibleInterface(firstId) == nullptr);
  QCOMPARE(iface->child(0)->text(QAccessible::Name), QStringLiteral("row 0"));
}

void AccessibilityTest::rowInterfacesGoWithTheirRows() {
  QWidget window;
  auto* list = new ListControl(&window);
  // Rows of a source, as the window's lists show the catalogue and the pairs.
  struct Names : RowSource {
    std::vector<std::string> names{"zero", "one", "two"};
    std::int64_t RowCount() const override { return static_cast<std::int64_t>(names.size()); }
    std::string RowText(std::int64_t row) const override {
      return names[static_cast<std::size_t>(row)];
    }
    QString RowToolTip(std::int64_t) const override { return {}; }
  } source;
  list->rows().ShowSource(&source);
  auto* iface = static_cast<ListAccessible*>(Accessible(list));
  const QAccessible::Id two = QAccessible::uniqueId(iface->child(2));
  const QAccessible::Id zero = QAccessible::uniqueId(iface->child(0));
  // A row removed (as a deletion removes its pairs' rows) moves the rows after it; their
  // interfaces go, those before stay.
  source.names.erase(source.names.begin() + 1);
  list->rows().SourceRowsRemoved({{1, 2}});
  QVERIFY(QAccessible::accessibleInterface(two) == nullptr);
  QVERIFY(QAccessible::accessibleInterface(zero) != nullptr);
  QCOMPARE(iface->childCount(), 2);
  QCOMPARE(iface->child(1)->text(QAccessible::Name), QStringLiteral("two"));
  // A reset takes them all.
  const QAccessible::Id one = QAccessible::uniqueId(iface->child(1));
  list->rows().Clear();
  QVERIFY(QAccessible::accessibleInterface(zero) == nullptr);
  QVERIFY(QAccessible::accessibleInterface(one) == nullptr);
  QCOMPARE(iface->childCount(), 0);
  QCOMPARE(iface->LiveRowInterfaces(), std::size_t{0});
  // And so does the list itself.
  list->rows().Append("again");
  const QAccessible::Id again = QAccessible::uniqueId(iface->child(0));
  delete list;
  QVERIFY(QAccessible::accessibleInterface(again) == nullptr);
}

void AccessibilityTest::deleteKeyActsAsTheDeleteButton_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<bool>("pairShown");
  QTest::addColumn<bool>("deletes");
  QTest::newRow("in SameContentList") << "SameContentList" << true << true;
  QTest::newRow("in PairPathsList") << "PairPathsList" << true << true;
  QTest::newRow("in AllFilesList: nothing") << "AllFilesList" << true << false;
  // The same guard as the button's: without the pair's paths shown nothing goes.
  QTest::newRow("no pair shown: nothing") << "SameContentList" << false << false;
}

void AccessibilityTest::deleteKeyActsAsTheDeleteButton() {
  QFETCH(QString, list);
  QFETCH(bool, pairShown);
  QFETCH(bool, deletes);
  TempTree tree;
  tree.File("a", "same bytes");
  tree.File("b", "same bytes");
  UiSession s;
  Activate(s.window());
  s.Choose(Chosen(tree));
  const Pair pair = s.commands().pairs()[0];
  // The pair's first file in the search's order would go, its second stays.
  const std::string first = FullPath(s.commands().catalogue()[pair.firstPos]);
  const std::string second = FullPath(s.commands().catalogue()[pair.secondPos]);
  if (pairShown) {
    QVERIFY(s.ClickRow("SameContentList", 0));
    QVERIFY(s.ClickRow("PairPathsList", 1));
  } else {
    s.window().SelectRow(SameContentList, 0);
  }
  ListControl* control = List(s.window(), qPrintable(list));
  GiveFocus(control);
  QTest::keyClick(control, Qt::Key_Delete);
  QCOMPARE(Exists(first), !deletes);
  QVERIFY(Exists(second));
  QCOMPARE(s.window().RowCount(SameContentList), deletes ? 0 : 1);
  QVERIFY(s.messages.empty());
  // Delete with a modifier is some other key.
  if (!deletes && pairShown) {
    QTest::keyClick(List(s.window(), "PairPathsList"), Qt::Key_Delete, Qt::ShiftModifier);
    QVERIFY(Exists(first));
  }
}

void AccessibilityTest::wholeDeletionByKeyboard() {
  TempTree tree;
  tree.File("a", "same bytes");
  tree.File("b", "same bytes");
  UiSession s;
  Activate(s.window());
  s.answers.push_back(Chosen(tree));
  const auto press = [](Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target != nullptr);
    QTest::keyClick(target, key);
  };
  const auto focused = [] {
    QWidget* widget = QApplication::focusWidget();
    return widget != nullptr ? widget->objectName() : QString();
  };
  QTest::keyClick(&s.window(), Qt::Key_Tab);
  QCOMPARE(focused(), QStringLiteral("ChooseFolderButton"));
  press(Qt::Key_Space);  // the chooser answers the tree
  QCOMPARE(s.ChooserCalls(), 1);
  QCOMPARE(s.window().RowCount(SameContentList), 1);
  press(Qt::Key_Tab);
  QCOMPARE(focused(), QStringLiteral("CleanUpButton"));
  press(Qt::Key_Tab);
  QCOMPARE(focused(), QStringLiteral("AllFilesList"));
  press(Qt::Key_Tab);
  QCOMPARE(focused(), QStringLiteral("SameContentList"));
  press(Qt::Key_Down);  // chooses the pair, whose paths appear
  QCOMPARE(s.window().RowCount(PairPathsList), 2);
  press(Qt::Key_Tab);
  QCOMPARE(focused(), QStringLiteral("PairPathsList"));
  press(Qt::Key_End);  // marks the second path: it stays
  QCOMPARE(s.window().SelectedRow(PairPathsList), 1);
  const std::string first = s.window().RowText(PairPathsList, 0);
  const std::string second = s.window().RowText(PairPathsList, 1);
  // The row's menu by the menu key and by Shift+F10, on its first item that acts, after the one
  // that names the file (disabled, so that no key stops on it); Esc leaves the mark.
  for (const QKeyCombination keys :
       {QKeyCombination(Qt::Key_Menu), QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)}) {
    QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->activeAction()->objectName(), QString::fromLatin1(kOpenAction));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menu);
    QCOMPARE(accessible->role(), QAccessible::PopupMenu);
    QCOMPARE(accessible->text(QAccessible::Name), QString::fromStdString(second));
    const QString name = QString::fromStdString(second.substr(second.rfind('/') + 1));
    QCOMPARE(accessible->child(0)->text(QAccessible::Name), QStringLiteral("Datei: ") + name);
    QVERIFY(accessible->child(0)->state().disabled);
    const int open = menu->actions().indexOf(menu->activeAction());
    QCOMPARE(accessible->child(open)->text(QAccessible::Name), QStringLiteral("Öffnen"));
    QVERIFY(accessible->child(open)->state().focused);
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    QCOMPARE(focused(), QStringLiteral("PairPathsList"));
    QCOMPARE(s.window().SelectedRow(PairPathsList), 1);
  }
  press(Qt::Key_Delete);
  QVERIFY(!Exists(first));
  QVERIFY(Exists(second));
  QCOMPARE(s.window().RowCount(SameContentList), 0);
  press(Qt::Key_Tab);
  QCOMPARE(focused(), QStringLiteral("DeleteButton"));
}

// What a search found and what an action did reach a screen reader as a notification that
// appears, whole, with each notice: the same text twice is told twice.
void AccessibilityTest::noticesAreAnnounced() {
  TempTree tree;
  tree.File("a", "same");
  tree.File("b", "same");
  tree.File("c", "same");
  UiSession s;
  auto* notice = s.window().findChild<QWidget*>(QStringLiteral("NoticeLine"));
  QVERIFY(notice != nullptr);
  const auto told = [&] {
    QStringList names;
    for (const Heard& heard : HeardEvents()) {
      if (heard.object == notice && heard.type == QAccessible::ObjectShow) {
        names << heard.name;
      }
    }
    return names;
  };
  const QString figures3 = QStringLiteral(
      "3 Dateien, 3 Paare gleichen Inhalts; die zusätzlichen Kopien belegen 8 "
      "Bytes.");
  s.Choose(Chosen(tree));
  QCOMPARE(told(), QStringList{figures3});
  QCOMPARE(Accessible(notice)->role(), QAccessible::Notification);
  QCOMPARE(Accessible(notice)->text(QAccessible::Name), figures3);
  QVERIFY(s.ClickRow("SameContentList", 0));
  const std::string doomed = s.window().RowText(PairPathsList, 1);
  HeardEvents().clear();
  s.Press("DeleteButton");
  const QString deleted =
      QStringLiteral("Datei gelöscht: ") + QString::fromStdString(doomed) +
      QStringLiteral(
          "\n2 Dateien, 1 Paar gleichen Inhalts; die zusätzlichen Kopien belegen 4 "
          "Bytes.");
  QCOMPARE(told(), QStringList{deleted});
  // On screen the figures wrap and a long path is shortened in its middle; told, both are whole.
  const QString shown = qobject_cast<QLabel*>(notice)->text();
  QVERIFY2(shown.count(QLatin1Char('\n')) >= 2, qPrintable(shown));
  QCOMPARE(QString(shown).remove(QChar(0x2026)).remove(QLatin1Char('\n')).size() <=
               QString(deleted).remove(QLatin1Char('\n')).size(),
           true);
  QVERIFY(shown.endsWith(QStringLiteral("4 Bytes.")));
  // A press that acts on nothing is told, each time.
  HeardEvents().clear();
  s.Press("DeleteButton");
  s.Press("DeleteButton");
  QCOMPARE(told().size(), 2);
  QVERIFY(told()[0].startsWith(QStringLiteral("Nichts gelöscht: ")));
  QCOMPARE(told()[0], told()[1]);
}

}  // namespace quorvane

QTEST_MAIN(quorvane::AccessibilityTest)

#include "accessibility_test.moc"
