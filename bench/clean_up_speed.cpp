// SPDX-License-Identifier: GPL-3.0-or-later
// Timing the clean-up's actions on a real tree.
#include "clean_up_speed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "clean_up_plan.h"
#include "clean_up_run.h"
#include "safe_delete.h"
#include "undo.h"

namespace quorvane::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Wall time, not processor time, so waiting for the disk counts. The steady clock keeps a change
// of the system time out of the figures.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// True only when a single write took every byte and close() reported no error. A file already at
// path is emptied first.
bool WriteFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  const bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && whole;
}

// The photo folder: per group an original Bilder/NNN/iK.jpg and its copy in Bilder/Sicherung,
// a hundred files a folder; each group's bytes its own.
std::vector<PlanGroupFiles> WriteTree(const std::string& root, int groups, int size) {
  // The two lists run in step: entry g of each belongs to group g, which lets the second loop pair
  // them by index.
  std::vector<std::string> pathsOf[2];
  std::string bytes(static_cast<std::size_t>(size), 'x');
  for (int g = 0; g < groups; ++g) {
    const std::string folder = std::to_string(g / 100);
    const std::string name = "/i" + std::to_string(g) + ".jpg";
    const std::string original = root + "/Bilder/" + folder;
    const std::string copy = root + "/Bilder/Sicherung/" + folder;
    // Runs at g = 0, 100, 200 and so on, before the first file of that folder is written: i250.jpg
    // goes into folder 2, made at g = 200.
    if (g % 100 == 0) {
      std::filesystem::create_directories(original);
      std::filesystem::create_directories(copy);
    }
    // Overwrites the start of the shared buffer: for g = 42 the nine digits 000000042 and the
    // terminating zero byte, with the x's behind them left as they are. The length stays the same,
    // so all groups share one size and differ in content alone.
    std::snprintf(bytes.data(), bytes.size(), "%09d", g);
    WriteFile(copy + name, bytes);
    WriteFile(original + name, bytes);
    pathsOf[0].push_back(copy + name);  // the copy is found first, as in a mirrored backup
    pathsOf[1].push_back(original + name);
  }
  std::vector<PlanGroupFiles> plan(static_cast<std::size_t>(groups));
  for (std::size_t g = 0; g < plan.size(); ++g) {
    plan[g].size = size;
    plan[g].files.resize(2);
    plan[g].files[0].path = pathsOf[0][g];
    plan[g].files[1].path = pathsOf[1][g];
  }
  return plan;
}

CleanUpTiming Run(const std::string& root, const char* what, Ending ending, int groups, int size,
                  CleanUpResult& result) {
  CleanUpTiming timing;
  timing.what = what;
  std::filesystem::remove_all(root);
  std::vector<PlanGroupFiles> tree = WriteTree(root, groups, size);
  ::sync();
  // The clock starts after sync(), so that writing the new tree back to disk is not timed with the
  // planning. LookAtFile replaces each bare path's entry before PlanCleanUp reads it.
  const Clock::time_point planStart = Clock::now();
  for (PlanGroupFiles& group : tree) {
    for (PlanFile& file : group.files) {
      file = LookAtFile(file.path);
    }
  }
  const std::vector<PlanGroup> plan =
      PlanCleanUp(tree, *ParseKeepRule("not-in:" + root + "/Bilder/Sicherung"));
  timing.planSeconds = SecondsSince(planStart);
  const Clock::time_point start = Clock::now();
  result = CarryOutPlan(tree, plan, ending);
  timing.seconds = SecondsSince(start);
  timing.files = result.filesDone;
  timing.refused = static_cast<long long>(result.outcomes.size()) - result.filesDone;
  return timing;
}

}  // namespace

std::vector<CleanUpTiming> TimeCleanUp(const std::string& folder, int groups, int size) {
  const std::string root = folder + "/tree";
  // The home trash on the tree's own file system, and never the user's.
  const std::string data = folder + "/data";
  std::filesystem::create_directories(data);
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  std::vector<CleanUpTiming> timings;
  const struct {
    const char* what;
    Ending ending;
  } runs[] = {
      {"trash", Ending::kTrash},
      {"delete", Ending::kRemove},
  };
  for (const auto& run : runs) {
    // Both runs share one data folder, so the trash the earlier one left is cleared before the
    // next is timed.
    std::filesystem::remove_all(data + "/Trash");
    // Filled by Run and read by UndoCleanUp below, so it must live until the undo is through.
    CleanUpResult result;
    timings.push_back(Run(root, run.what, run.ending, groups, size, result));
    // The undo of that run, file by file, the last first.
    CleanUpTiming undo;
    undo.what = std::string("undo of ") + run.what;
    const Clock::time_point start = Clock::now();
    for (const UndoAnswer& answer : UndoCleanUp(result)) {
      // The conditional picks the counter itself, and ++ raises it. planSeconds stays 0 for an
      // undo.
      ++(answer.outcome == UndoOutcome::kDone ? undo.files : undo.refused);
    }
    undo.seconds = SecondsSince(start);
    timings.push_back(undo);
  }
  std::filesystem::remove_all(root);
  std::filesystem::remove_all(data);
  return timings;
}

}  // namespace quorvane::bench
