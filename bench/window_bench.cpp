// SPDX-License-Identifier: GPL-3.0-or-later
// quorvane-window-bench [--no-delete] FOLDER: the real window and commands on one folder, timed
// as a user would feel them: the scan until both lists are filled and painted, End in
// SameContentList, and one deletion (row 0, the later file of the first pair). Prints one
// "name: value" line each, and the peak memory of the process. Deletes one file of FOLDER, unless
// --no-delete (for memory figures on a tree that is measured again).
#include <sys/resource.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <cstdio>
#include <string>

#include "commands.h"
#include "main_window.h"
#include "session.h"

namespace {

using namespace quorvane;

double Seconds(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Runs the event loop until nothing is left to do, painting included.
void Settle(QWidget& window) {
  QApplication::processEvents();
  window.repaint();
  QApplication::processEvents();
}

long PeakKiB() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool remove = !(argc == 3 && std::string(argv[1]) == "--no-delete");
  if (argc != (remove ? 2 : 3)) {
    std::fputs("usage: quorvane-window-bench [--no-delete] FOLDER\n", stderr);
    return 2;
  }
  std::string folder = argv[argc - 1];
  if (folder.back() != '/') {
    folder += '/';
  }
  int messages = 0;
  Session session([&](const QString&, const std::string&) { return folder; },
                  [&](const QString& text, const QString&) {
                    ++messages;
                    std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
                  });
  MainWindow& window = session.window();
  Commands& commands = session.commands();
  session.Open();
  Settle(window);
  const long startKiB = PeakKiB();

  QElapsedTimer timer;
  timer.start();
  commands.ChooseFolderCommand();
  Settle(window);
  std::printf("scan_and_fill_s: %.3f\nfiles: %d\npairs: %lld\nrows: %d\n", Seconds(timer),
              window.RowCount(AllFilesList), static_cast<long long>(commands.pairs().size()),
              window.RowCount(SameContentList));

  auto* list = window.findChild<QAbstractItemView*>(QStringLiteral("SameContentList"));
  list->setFocus();
  window.SelectRow(SameContentList, 0);
  timer.restart();
  QTest::keyClick(list, Qt::Key_End);
  Settle(window);
  std::printf("end_key_s: %.3f\nend_row: %d\n", Seconds(timer),
              window.SelectedRow(SameContentList));

  if (remove) {
    window.SelectRow(SameContentList, 0);
    commands.ShowPair();
    const std::int64_t before = commands.pairs().size();
    timer.restart();
    commands.DeleteSelectedDuplicate();
    Settle(window);
    std::printf("delete_s: %.3f\npairs_gone: %lld\nrows_after: %d\n", Seconds(timer),
                static_cast<long long>(before - commands.pairs().size()),
                window.RowCount(SameContentList));
  }
  std::printf("peak_rss_mib: %.1f\nrss_before_scan_mib: %.1f\nmessages: %d\n", PeakKiB() / 1024.0,
              startKiB / 1024.0, messages);
  return 0;
}
