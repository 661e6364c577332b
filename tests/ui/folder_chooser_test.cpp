// SPDX-License-Identifier: GPL-3.0-or-later
// The folder chooser driven through its real dialog, offscreen: a short timer finds the modal
// dialog, notes how it opened, and types a path, confirms as opened, or cancels. The suite runs
// as a user with an English locale and a home folder of its own would run the program.
#include <sys/time.h>

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <functional>

#include "file_system_path.h"
#include "folder_chooser.h"
#include "german_translation.h"

using quorvane::ChooseFolder;
using quorvane::FileSystemPath;

namespace {

// How the dialog looked when it came up.
struct Seen {
  bool found = false;
  // Set in the Type case alone, so it stays false for the other answers and answers() checks it
  // for typed rows only.
  bool typedWithFocus = false;
  QString title;
  QString directory;
  QString nameField;
  QString nameLabel;
  QString acceptButton;
  QString cancelButton;
  QWidget* parent = nullptr;
  bool modal = false;
  bool nonNative = false;
  bool dirsOnly = false;
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  QStringList clippedHeaders;  // detail-view headers narrower than their text
  // Titles of the visible sections, so that a test can tell "nothing was clipped" from "no header
  // was measured".
  QStringList headers;
};

// Waits for the dialog to show something before it is answered; true once it does.
using Ready = std::function<bool(QFileDialog&)>;

// Type replaces the name field's text and presses Return, ConfirmAsOpened presses Return on the
// text the dialog filled in itself, Cancel clicks the button, and Escape sends the key to the
// dialog.
enum class Answer { Type, ConfirmAsOpened, Cancel, Escape };

// Runs ChooseFolder while a timer waits for its dialog and answers it.
std::string Choose(const std::string& initial, QWidget* owner, Answer answer, const QString& typed,
                   Seen& seen, const Ready& ready = {}) {
  // The timer lives on this stack frame, so it is gone when Choose returns and its handler may
  // capture the locals and parameters by reference.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // Early ticks can come before the dialog is up; they return and the next one, 10 ms later,
    // looks again. If no file dialog ever shows, seen.found stays false, which the tests check.
    if (dialog == nullptr || !dialog->isVisible()) {
      return;
    }
    // Activation takes effect through later events, so this tick only asks for it. Without an
    // active window the name field could not hold the focus that the Type answer needs.
    if (!dialog->isActiveWindow()) {
      dialog->activateWindow();
      return;
    }
    // An empty Ready counts as met. A given one may be called on many ticks before it returns
    // true, so it has to bear repetition.
    if (ready && !ready(*dialog)) {
      return;
    }
    // Stopped before the answer is given, so that a later tick cannot record or answer the dialog
    // a second time.
    poll.stop();
    // These object names belong to the children of Qt's own widget dialog; a native platform
    // dialog would offer none of them to findChild.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    seen.found = true;
    seen.title = dialog->windowTitle();
    seen.directory = dialog->directory().absolutePath();
    seen.nameField = edit ? edit->text() : QString();
    seen.nameLabel = label ? label->text() : QString();
    if (buttons != nullptr) {
      // The accept button is found by its standard id Open, whatever text it carries; in the
      // folder dialog that text is "Auswählen".
      if (QPushButton* open = buttons->button(QDialogButtonBox::Open)) {
        seen.acceptButton = open->text();
      }
      if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel)) {
        seen.cancelButton = cancel->text();
      }
    }
    seen.parent = dialog->parentWidget();
    seen.modal = dialog->isModal();
    seen.nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
    seen.dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
    seen.mode = dialog->fileMode();
    if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
      const QHeaderView* header = tree->header();
      for (int section = 0; section < header->count(); ++section) {
        // Hidden columns have no width to judge and would otherwise be reported as clipped.
        if (header->isSectionHidden(section)) {
          continue;
        }
        const QString text =
            header->model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        seen.headers << text;
        // The text, its margins on both sides, and the sort arrow's room.
        const int needed = header->fontMetrics().horizontalAdvance(text) +
                           2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin) +
                           header->style()->pixelMetric(QStyle::PM_HeaderMarkSize);
        // With a text of 80 pixels, margins of 4 and an arrow of 16, needed is 80 + 8 + 16 = 104:
        // a section of 103 is listed as clipped, one of 104 is not.
        if (header->sectionSize(section) < needed) {
          seen.clippedHeaders << text;
        }
      }
    }

    switch (answer) {
      case Answer::Type:
        // Set rather than typed key by key: typing opens the completer's popup, which would
        // take the Return.
        // The dialog drops its list's selection for a typed name only while the field has the
        // focus, as it has when a user types.
        edit->setFocus(Qt::OtherFocusReason);
        // Read back at once, because setFocus gives no result and the typed rows mean little if
        // the field did not get the focus.
        seen.typedWithFocus = edit->hasFocus();
        edit->setText(typed);
        QTest::keyClick(edit, Qt::Key_Return);
        break;
      case Answer::ConfirmAsOpened:
        QTest::keyClick(edit, Qt::Key_Return);
        break;
      case Answer::Cancel:
        buttons->button(QDialogButtonBox::Cancel)->click();
        break;
      case Answer::Escape:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
    }
  });
  // Started before the call below, which returns once the dialog is answered; the ticks arrive
  // from the event loop that runs while the dialog is open.
  poll.start();
  return ChooseFolder(QStringLiteral("Pfad wählen..."), initial, owner);
}

}  // namespace

// Qt Test runs initTestCase first and then the test slots in the order declared here, giving each
// one with a matching _data slot one run per row. That order matters: keepsNoSettingsFile looks at
// what the earlier dialogs left behind and so has to stay last. The tests share one temporary
// folder tree and one owner window, and reach the dialog through Choose, which fills a Seen for
// them to compare.
class FolderChooserTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void answers_data();
  void answers();
  void opensOnTheInitialFolderSelected_data();
  void opensOnTheInitialFolderSelected();
  void isQtsOwnGermanFolderDialogOwnedByTheWindow();
  void aSecondCallBehavesLikeTheFirst();
  void datesAreGermanUnderAnEnglishLocale();
  void headersAreWholeAtTheInitialSize();
  void keepsNoSettingsFile();

 private:
  QTemporaryDir root_;
  // A widget needs a living QApplication, so the test object can be built only after main has
  // created one.
  QWidget owner_;
  // Has no slash at the end; callers add "/" or "/Daten" themselves.
  std::string Root() const { return FileSystemPath(root_.path()); }
};

void FolderChooserTest::initTestCase() {
  // Comes before the first dialog, since the tests compare German button, label and header texts.
  QVERIFY(quorvane::InstallGermanTranslation(*qApp));
  QVERIFY(root_.isValid());
  QDir root(root_.path());
  // mkpath creates the parents too, so this one call makes both Daten and Daten/Unter. The other
  // two folders cover a name with spaces and a non-ASCII name.
  QVERIFY(root.mkpath(QStringLiteral("Daten/Unter")));
  QVERIFY(root.mkpath(QStringLiteral("Ordner mit Leerzeichen")));
  QVERIFY(root.mkpath(QStringLiteral("Übersicht")));
  owner_.resize(200, 100);
  owner_.show();
  QVERIFY(QTest::qWaitForWindowExposed(&owner_));
}

void FolderChooserTest::answers_data() {
  QTest::addColumn<QString>("initial");  // below the temporary root unless absolute
  QTest::addColumn<int>("answer");
  QTest::addColumn<QString>("typed");     // below the temporary root when it starts with "@"
  QTest::addColumn<QString>("expected");  // below the temporary root unless absolute; "" cancel

  // The column holds plain ints, which QFETCH can read without registering the enum as a metatype;
  // answers() casts them back.
  const int type = int(Answer::Type), confirm = int(Answer::ConfirmAsOpened);
  QTest::newRow("typed absolute path") << "" << type << "@Daten/Unter"
                                       << "Daten/Unter/";
  QTest::newRow("typed with trailing slash") << "Daten/" << type << "@Daten/"
                                             << "Daten/";
  // Dropping "." and letting ".." cancel Unter turns Daten/./Unter/.. into Daten, returned with
  // its slash.
  QTest::newRow("typed path is cleaned") << "" << type << "@Daten/./Unter/.."
                                         << "Daten/";
  // Starting from Daten/ the dialog opens in the parent with Daten selected, so a bare name
  // resolves against the temporary root and not inside Daten.
  QTest::newRow("typed name in the open folder") << "Daten/" << type << "Ordner mit Leerzeichen"
                                                 << "Ordner mit Leerzeichen/";
  QTest::newRow("typed non-ASCII name") << "Daten/" << type << "Übersicht"
                                        << "Übersicht/";
  // The root already ends in its slash, so the result must be "/" and not "//".
  QTest::newRow("typed root") << "Daten/" << type << "/"
                              << "/";
  QTest::newRow("confirmed as opened") << "Daten/Unter/" << confirm << ""
                                       << "Daten/Unter/";
  QTest::newRow("confirmed as opened without slash") << "Daten" << confirm << ""
                                                     << "Daten/";
  QTest::newRow("confirmed root as opened") << "/" << confirm << ""
                                            << "/";
  QTest::newRow("cancel button") << "Daten/" << int(Answer::Cancel) << ""
                                 << "";
  QTest::newRow("escape") << "Daten/" << int(Answer::Escape) << ""
                          << "";
  QTest::newRow("cancel after opening on root") << "/" << int(Answer::Cancel) << ""
                                                << "";
}

void FolderChooserTest::answers() {
  QFETCH(QString, initial);
  QFETCH(int, answer);
  QFETCH(QString, typed);
  QFETCH(QString, expected);

  // "/" stays as it is, "Daten/" becomes the temporary root plus "/Daten/", and an empty string
  // becomes the root with a slash, which makes the dialog open on it.
  const auto below = [this](const QString& path) {
    return path.startsWith(QLatin1Char('/')) ? path : root_.path() + QLatin1Char('/') + path;
  };
  // Only marked texts are made absolute; a bare name such as "Übersicht" goes to the dialog
  // unchanged, to be resolved there.
  if (typed.startsWith(QLatin1Char('@'))) {
    typed = below(typed.mid(1));
  }
  // Emptiness is tested before below(), which would turn the "" of a cancelled row into the
  // temporary root.
  const std::string want = expected.isEmpty() ? std::string() : FileSystemPath(below(expected));

  Seen seen;
  const std::string got =
      Choose(FileSystemPath(below(initial)), &owner_, Answer(answer), typed, seen);
  QVERIFY(seen.found);
  QVERIFY(seen.typedWithFocus || answer != int(Answer::Type));
  QVERIFY2(got == want, (got + " instead of " + want).c_str());
}

void FolderChooserTest::opensOnTheInitialFolderSelected_data() {
  QTest::addColumn<QString>("initial");
  QTest::addColumn<QString>("directory");
  QTest::addColumn<QString>("selected");
  const QString root = root_.path();
  QTest::newRow("folder with its slash") << root + "/Daten/Unter/" << root + "/Daten"
                                         << "Unter";
  QTest::newRow("folder without slash") << root + "/Daten" << root << "Daten";
  // The root has no parent to open in, so the dialog shows the root itself and leaves the name
  // field empty.
  QTest::newRow("root") << "/"
                        << "/"
                        << "";
}

void FolderChooserTest::opensOnTheInitialFolderSelected() {
  QFETCH(QString, initial);
  QFETCH(QString, directory);
  QFETCH(QString, selected);
  Seen seen;
  const std::string got = Choose(FileSystemPath(initial), &owner_, Answer::Cancel, {}, seen);
  QCOMPARE(got, std::string());
  QCOMPARE(seen.directory, directory);
  QCOMPARE(seen.nameField, selected);
}

void FolderChooserTest::isQtsOwnGermanFolderDialogOwnedByTheWindow() {
  Seen seen;
  Choose(Root() + "/", &owner_, Answer::Cancel, {}, seen);
  QVERIFY(seen.found);
  QCOMPARE(seen.title, QStringLiteral("Pfad wählen..."));
  QCOMPARE(seen.parent, &owner_);
  QVERIFY(seen.modal);
  QVERIFY(seen.nonNative);
  QVERIFY(seen.dirsOnly);
  QCOMPARE(seen.mode, QFileDialog::Directory);
  // Qt's German translation reaches the dialog's own texts.
  QCOMPARE(seen.acceptButton.remove(QLatin1Char('&')), QStringLiteral("Auswählen"));
  // The ampersand marks a keyboard shortcut and is not part of the visible word, so "&Abbrechen"
  // would match as well.
  QCOMPARE(seen.cancelButton.remove(QLatin1Char('&')), QStringLiteral("Abbrechen"));
  QVERIFY2(seen.nameLabel.contains(QStringLiteral("Verzeichnis")), qPrintable(seen.nameLabel));
}

void FolderChooserTest::aSecondCallBehavesLikeTheFirst() {
  Seen first, second;
  const std::string want = Root() + "/Daten/";
  QCOMPARE(Choose(want, &owner_, Answer::ConfirmAsOpened, {}, first), want);
  QCOMPARE(Choose(want, &owner_, Answer::ConfirmAsOpened, {}, second), want);
  QCOMPARE(second.directory, first.directory);
  QCOMPARE(second.nameField, first.nameField);
  // A dialog left open by either call would still be the active modal widget here.
  QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void FolderChooserTest::datesAreGermanUnderAnEnglishLocale() {
  // A folder last changed at a known time, shown in the dialog's date column.
  const QDateTime changed(QDate(2001, 2, 3), QTime(16, 5));
  const std::string folder = Root() + "/Daten";
  // The first entry is the access time, the second the modification time, which the dialog's date
  // column shows; both get whole seconds.
  const timeval times[2] = {{changed.toSecsSinceEpoch(), 0}, {changed.toSecsSinceEpoch(), 0}};
  QCOMPARE(::utimes(folder.c_str(), times), 0);
  const QString german =
      QLocale(QLocale::German, QLocale::Germany).toString(changed, QLocale::ShortFormat);
  QString shown;
  // Qt's file system model fills in its rows in the background, so the first ticks may find no
  // "Daten" row. Returning false keeps the dialog open until the date text is there, and shown
  // keeps it after the dialog is gone.
  const Ready dateShown = [&](QFileDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    const QAbstractItemModel* model = tree ? tree->model() : nullptr;
    if (model == nullptr) {
      return false;
    }
    // The rows to search are the children of the folder on view, not the model's top level.
    const QModelIndex root = tree->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
      if (model->index(row, 0, root).data().toString() == QLatin1String("Daten")) {
        // Column 0 holds the name and column 3 the date.
        shown = model->index(row, 3, root).data().toString();
      }
    }
    return !shown.isEmpty();
  };
  Seen seen;
  Choose(folder + "/", &owner_, Answer::Cancel, {}, seen, dateShown);  // opens in Root()
  QCOMPARE(shown, german);  // "03.02.01 16:05", not "2/3/01 4:05 PM"
  // The environment set in main names an English locale, so German here comes from
  // UseGermanSystemLocale.
  QCOMPARE(QLocale::system().language(), QLocale::German);
}

void FolderChooserTest::headersAreWholeAtTheInitialSize() {
  Seen seen;
  Choose(Root() + "/", &owner_, Answer::Cancel, {}, seen);
  // Makes the next check count: had no header been read, the list of clipped ones would be empty
  // too.
  QVERIFY(seen.headers.contains(QStringLiteral("Änderungsdatum")));
  QVERIFY2(seen.clippedHeaders.isEmpty(),
           qPrintable(seen.clippedHeaders.join(QStringLiteral(", "))));
}

void FolderChooserTest::keepsNoSettingsFile() {
  // A real choice, after every earlier test's dialogs: Qt's dialog would store its history.
  Seen seen;
  const std::string want = Root() + "/Daten/";
  QCOMPARE(Choose(Root() + "/", &owner_, Answer::Type, root_.path() + "/Daten", seen), want);
  // main points both variables at fresh empty folders, so whatever is found below them was written
  // during this run.
  for (const char* variable : {"HOME", "XDG_CONFIG_HOME"}) {
    // Settings often sit in dot files or nested folders, hence Hidden and Subdirectories; "." and
    // ".." are left out because they would make an empty folder look used.
    QDirIterator left(QString::fromLocal8Bit(qgetenv(variable)),
                      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    QVERIFY2(!left.hasNext(),
             qPrintable(QString::fromLatin1(variable) + QStringLiteral(": ") + left.next()));
  }
}

// The environment of a user with an English locale, and a home and settings folder that start
// empty, set before Qt reads any of it.
int main(int argc, char** argv) {
  // Declared before the application and the test, so both folders outlive them and are removed
  // last.
  QTemporaryDir home, config;
  if (!home.isValid() || !config.isValid()) {
    return 1;
  }
  ::setenv("HOME", FileSystemPath(home.path()).c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", FileSystemPath(config.path()).c_str(), 1);
  ::setenv("LC_ALL", "C", 1);
  ::setenv("LANG", "en_US.UTF-8", 1);
  // Called before QApplication exists, so that the application starts with the German locale
  // already in place.
  quorvane::UseGermanSystemLocale();
  QApplication application(argc, argv);
  FolderChooserTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "folder_chooser_test.moc"
