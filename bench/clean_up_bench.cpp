// SPDX-License-Identifier: GPL-3.0-or-later
// quorvane-clean-up-bench [--groups N] [--ending trash|delete] FOLDER: the real window, commands
// and clean-up view on a tree of N groups (10,000 unless given) of two small files each, one in
// FOLDER/Bilder and its copy in FOLDER/Bilder/Sicherung, built afresh below FOLDER (which must be
// empty or absent; the home trash is put beside it, on its file system). Timed as a user would
// feel them: the view opened, the rule that the backup's copies go, the one action (every file
// through the guard), and the way back. While the action and the way back run, a timer of the
// event loop looks every 10 ms how long it waited: the longest wait says whether the window
// stayed responsive. Prints one "name: value" line each.
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "clean_up_view.h"
#include "session.h"

namespace {

using namespace quorvane;

double Seconds(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// The longest time the event loop took between two turns of a 10 ms timer, while it runs.
class Responsiveness {
 public:
  Responsiveness() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const double gap = Seconds(since_);
      longest_ = std::max(longest_, gap);
      since_.restart();
    });
  }
  void Start() {
    longest_ = 0;
    since_.start();
    timer_.start();
  }
  double Stop() {
    timer_.stop();
    return longest_;
  }

 private:
  QTimer timer_;
  QElapsedTimer since_;
  double longest_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int groups = 10000;
  Ending ending = Ending::kTrash;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--groups" && i + 1 < argc) {
      groups = std::stoi(argv[++i]);
    } else if (arg == "--ending" && i + 1 < argc) {
      ending = std::string(argv[++i]) == "delete" ? Ending::kRemove : Ending::kTrash;
    } else {
      folder = arg;
    }
  }
  if (folder.empty() || (std::filesystem::exists(folder) && !std::filesystem::is_empty(folder))) {
    std::fputs("usage: quorvane-clean-up-bench [--groups N] [--ending trash|delete] EMPTY_FOLDER\n",
               stderr);
    return 2;
  }
  const std::filesystem::path root = std::filesystem::absolute(folder);
  std::filesystem::create_directories(root / "Bilder" / "Sicherung");
  const std::filesystem::path data = root.parent_path() / (root.filename().string() + "-data");
  std::filesystem::create_directories(data);
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  for (int g = 0; g < groups; ++g) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%06d.JPG", g);
    const std::string bytes = "photo " + std::to_string(g) + std::string(200 + g % 300, 'x');
    std::ofstream(root / "Bilder" / name) << bytes;
    std::ofstream(root / "Bilder" / "Sicherung" / name) << bytes;
  }

  int messages = 0;
  Session session([&](const QString&, const std::string&) { return root.string() + "/"; },
                  [&](const QString& text, const QString&) {
                    std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
                  });
  CleanUpDialogs dialogs;
  dialogs.showMessage = [&](const QString& text) {
    ++messages;
    std::fprintf(stderr, "summary: %s\n", text.left(200).toUtf8().constData());
  };
  dialogs.confirm = [](const QString&) { return true; };
  session.SetCleanUpDialogs(dialogs);
  session.Open();
  session.commands().ChooseFolderCommand();
  std::printf("groups: %d\nending: %s\n", groups, ending == Ending::kTrash ? "trash" : "delete");

  QElapsedTimer timer;
  timer.start();
  session.OpenCleanUp();
  CleanUpView& view = *session.cleanUpView();
  std::printf("open_view_s: %.3f\n", Seconds(timer));

  KeepRule rule;
  rule.kind = KeepRule::Kind::kNotIn;
  rule.folders = {(root / "Bilder" / "Sicherung").string()};
  timer.restart();
  view.SetRule(rule);
  view.SetEnding(ending);
  std::printf("plan_s: %.3f\nplanned_files: %lld\n", Seconds(timer),
              static_cast<long long>(view.plan().totals().files));

  Responsiveness responsiveness;
  const std::int64_t pairsBefore = session.commands().pairs().size();
  responsiveness.Start();
  timer.restart();
  view.Act();
  const double act = Seconds(timer);
  std::printf("act_s: %.3f\nfiles_per_s: %.0f\nlongest_event_gap_s: %.3f\n", act,
              static_cast<double>(groups) / act, responsiveness.Stop());
  std::printf("pairs_before: %lld\npairs_after: %lld\n", static_cast<long long>(pairsBefore),
              static_cast<long long>(session.commands().pairs().size()));

  responsiveness.Start();
  timer.restart();
  view.Undo();
  const double undo = Seconds(timer);
  std::printf("undo_s: %.3f\nundone_files_per_s: %.0f\nlongest_event_gap_undo_s: %.3f\n", undo,
              static_cast<double>(groups) / undo, responsiveness.Stop());
  std::printf("pairs_after_undo: %lld\nsummaries: %d\n",
              static_cast<long long>(session.commands().pairs().size()), messages);
  std::error_code error;
  std::filesystem::remove_all(data, error);
  return 0;
}
