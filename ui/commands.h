// SPDX-License-Identifier: GPL-3.0-or-later
// The user's commands and the refresh of the two left lists: choosing and scanning a folder (and
// scanning it again), showing a pair's two paths, and acting on the file of the pair that is not
// marked (deleting it, moving it to the trash, replacing it by a hard link, sharing storage).
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "file_catalogue.h"
#include "list_sources.h"
#include "long_work.h"
#include "main_window.h"
#include "pair_list.h"
#include "program_paths.h"
#include "row_list_model.h"
#include "safe_delete.h"

namespace quorvane {

// Asks the user for a folder: instruction text and initial folder in; the chosen folder's
// absolute path ending in "/" out, or "" for a cancel. Tests give their own answers.
using FolderChooser =
    std::function<std::string(const QString& instruction, const std::string& initialFolder)>;
// Tells the user something in a modal message, with details one step away ("" for none);
// tests record it instead.
using MessageShower = std::function<void(const QString& text, const QString& details)>;

class Commands {
 public:
  // mostRows: the most rows a list control shows (a Qt list's limit); mostRecords: the most
  // records a scan's catalogue holds. Tests give less of both.
  Commands(MainWindow& window, FolderChooser chooseFolder, MessageShower showMessage,
           std::int64_t mostRows = RowListModel::kMostRows,
           std::int32_t mostRecords = FileCatalogue::kMostRecords);
  ~Commands();
  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;

  void ChooseFolderCommand();
  // F5: scans CurrentFolder again, as a new choice of it would; nothing before the first scan.
  void RescanCurrentFolder();
  void ShowPair();
  void DeleteSelectedDuplicate();
  // The file of PairPathsList that is not marked, under the guard that keeps the marked one:
  // deleted, moved to the trash, replaced by a hard link to the marked file, or made to share
  // its storage. A refusal is told in a message; nothing happens while the paths on screen are
  // not the selected pair's.
  void ActOnUnmarkedFile(Ending ending);
  // The file ActOnUnmarkedFile would act on now, taken from the pair the commands show; "" when
  // it would act on none.
  std::string UnmarkedPath() const;
  void RefreshFileLists();
  // The clean-up view acted on the files at paths (ending, each against keptPaths' file at the
  // same place): the lists follow as after the same action on a pair, without a new search.
  void FollowCleanUp(const std::vector<std::string>& paths,
                     const std::vector<std::string>& keptPaths, Ending ending);

  const std::string& CurrentFolder() const { return currentFolder_; }
  const FileCatalogue& catalogue() const { return catalogue_; }
  const PairList& pairs() const { return pairs_; }
  // Whether the two files of PairPathsList share their storage (known since they were shown,
  // or since they were made to).
  bool PairSharesStorage() const { return pairSharesStorage_; }
  // Whether the two files of PairPathsList could be made to share their storage: kDone, or why
  // not (SharingPossible); nullopt while that is not known yet.
  std::optional<ActResult> PairSharingPossible() const { return pairSharingPossible_; }
  // Whether PairPathsList shows a pair of this search, which the endings act on, and not the
  // pair of an earlier one, which they leave alone.
  bool ShowsPairOfThisSearch() const { return shownPair_.has_value(); }
  // Tells the user in a modal message.
  void Tell(const QString& text, const QString& details = {}) { showMessage_(text, details); }

  // For tests: called with the progress object of each piece of long work before it starts.
  void SetProgressHook(ProgressHook hook) { progressHook_ = std::move(hook); }

 private:
  // Tells the user what part of the lists the controls cannot show.
  void ReportRowsLeftOut();
  // What an action on the unmarked file would act on now: the unmarked file of the selected
  // pair, and the marked one, which stays. Worked out from the commands' own state (the pair
  // whose paths ShowPair put on screen) and the user's selections; nothing while no pair is
  // selected, no path is marked, or the paths on screen are not the selected pair's.
  struct Target {
    int row = 0;  // of SameContentList
    std::int32_t doomedPos = 0;
    std::int32_t keptPos = 0;
    std::string doomedPath;
    std::string keptPath;
  };
  std::optional<Target> Choice() const;
  // Why a press of DeleteButton (or an ending) would act on nothing now.
  QString NothingToActOnText() const;
  // DeleteButton's tooltip: the file a press would delete now and the one that stays.
  void ShowDeletionTarget();
  // Sets what PairSharesStorage says and what the rows and DeleteButton tell of it; an answer
  // still on its way from AskWhetherStorageIsShared is dropped.
  void SetPairSharesStorage(bool shared);
  // Shows the figures of the lists as they are now in the notice, after what (a line of its
  // own, "" for none).
  void ShowFigures(const QString& what = {});
  // Looks on another thread whether the files at first and second share their storage: opening
  // and mapping them waits for the disk, which a slow or hung one makes long, and the window
  // answers meanwhile. The answer is shown if nothing has set PairSharesStorage since.
  void AskWhetherStorageIsShared(std::string first, std::string second);
  // Scans folder into new lists and, unless cancelled, makes it CurrentFolder and shows them;
  // a cancel leaves everything as it was. again: a rescan of CurrentFolder, which reads only
  // the files changed since the last scan (memory_).
  void ScanAndShow(std::string folder, bool again = false);
  // The two paths PairPathsList showed and the row marked (-1 for none).
  struct ShownPaths {
    std::string first;
    std::string second;
    int marked = -1;
  };
  // Each path's catalogue position, or -1 where no record has it, found in one pass over the
  // catalogue.
  std::unordered_map<std::string, std::int32_t> PositionsOf(
      const std::vector<std::string>& paths) const;
  // The row of SameContentList of the pair of the files at first and second, in either order,
  // where the lists hold it.
  std::optional<std::int64_t> RowOfPair(const std::string& first, const std::string& second) const;
  // Selects and shows the pair of the two files of paths, with the mark on the file it was on;
  // false, and nothing changed, where the lists show no such pair.
  bool ShowPairAgain(const ShownPaths& paths);

  MainWindow& window_;
  FolderChooser chooseFolder_;
  MessageShower showMessage_;
  std::int64_t mostRows_;
  std::int32_t mostRecords_;
  FileCatalogue catalogue_;
  PairList pairs_;
  // The list controls' views of catalogue_ and pairs_.
  AllFilesRows allFilesRows_{catalogue_};
  SameContentRows sameContentRows_{catalogue_, pairs_};
  std::string currentFolder_;  // the folder of the last scan, ending in "/"
  QMetaObject::Connection pairRowsWatch_;
  bool scanned_ = false;  // a scan has been shown
  // What the last scan shown learnt of its files, for F5.
  std::shared_ptr<const ContentMemory> memory_;
  ProgressHook progressHook_;
  bool pairSharesStorage_ = false;
  std::optional<ActResult> pairSharingPossible_;
  std::uint64_t storageQuestion_ = 0;  // counts the settings of pairSharesStorage_
  // One thread looks at a time, so that a hung disk holds one thread however many pairs the
  // user moves through; of the questions asked meanwhile only the last is still worth asking.
  // It posts its answers to answers_, for as long as the commands exist.
  struct StorageQuestion {
    std::string first;
    std::string second;
    std::uint64_t number = 0;
  };
  struct AnswerPost {
    std::mutex mutex;
    QObject* receiver = nullptr;
    bool looking = false;
    std::optional<StorageQuestion> next;
  };
  QObject answers_;
  std::shared_ptr<AnswerPost> answerPost_ = std::make_shared<AnswerPost>();
  std::optional<Pair> shownPair_;  // the pair whose paths PairPathsList shows, if any
};

}  // namespace quorvane
