// SPDX-License-Identifier: GPL-3.0-or-later
// The commands run for the user's control events. AllFilesList shows the files of the last scan
// (a deleted file's row stays until the next, AllFilesRows), and row k of SameContentList shows
// pair k; every step here keeps both true.
#include "commands.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "display_text.h"
#include "duplicate_pairing.h"
#include "error_texts.h"
#include "folder_walk.h"
#include "german_counts.h"
#include "safe_delete.h"
#include "search_notices.h"
#include "shared_storage.h"
#include "undo_history.h"

namespace quorvane {

namespace {

const QString kInstruction = QStringLiteral("Pfad wählen...");

// "Die Datei wurde nicht gelöscht." (or what the ending did not do), the path, the reason.
QString NotDoneText(Ending ending, const std::string& path, const ActResult& outcome) {
  return QString::fromStdString(NotDoneHeadline(ending)) + QStringLiteral("\n") +
         DisplayText(path) + QStringLiteral("\n") +
         QString::fromStdString(NotDoneReason(outcome, ending));
}

const QString kSharedStorageLine = QStringLiteral("Die beiden Dateien teilen ihren Speicher.");

QString OutOfMemoryText(bool filesListed) {
  return filesListed ? QStringLiteral(
                           "Der Arbeitsspeicher reichte nicht, um die Dateien gleichen Inhalts "
                           "zu finden. Gezeigt werden alle gefundenen Dateien, aber keine Paare.")
                     : QStringLiteral(
                           "Der Arbeitsspeicher reichte nicht für die Suche in diesem Ordner. "
                           "Die Listen bleiben leer.");
}

// The walk stopped at the catalogue's limit; what it holds is the first part of the tree in
// walk order, and its pairs are all found.
QString CatalogueFullText(std::int64_t records) {
  return QStringLiteral(
             "Die Suche fand mehr Dateien, als das Programm verwalten kann. Gezeigt "
             "werden die ersten %1 Dateien und die Paare gleichen Inhalts unter ihnen.")
      .arg(QString::fromStdString(GroupedCount(records)));
}

}  // namespace

Commands::Commands(MainWindow& window, FolderChooser chooseFolder, MessageShower showMessage,
                   std::int64_t mostRows, std::int32_t mostRecords)
    : window_(window),
      chooseFolder_(std::move(chooseFolder)),
      showMessage_(std::move(showMessage)),
      mostRows_(mostRows),
      mostRecords_(mostRecords),
      currentFolder_(HomeFolder()) {
  pairRowsWatch_ =
      QObject::connect(&window_, &MainWindow::PairRowsChanged, [this] { ShowDeletionTarget(); });
  ShowDeletionTarget();
  answerPost_->receiver = &answers_;
}

Commands::~Commands() {
  {
    // A look still running finds no one to answer to; one already posted goes with answers_.
    std::lock_guard lock(answerPost_->mutex);
    answerPost_->receiver = nullptr;
  }
  QObject::disconnect(pairRowsWatch_);
}

void Commands::ChooseFolderCommand() {
  std::string chosen = chooseFolder_(kInstruction, currentFolder_);
  // The folder of the last scan again is not scanned again, even if files changed since: the
  // lists stay as they are, byte for byte compared so that another letter case is another
  // folder. Before the first scan there is no such folder (the chooser's first folder is only a
  // default), so the first choice always scans.
  if (chosen.empty() || (scanned_ && chosen == currentFolder_)) {
    return;
  }
  ScanAndShow(std::move(chosen));
}

void Commands::RescanCurrentFolder() {
  if (scanned_) {
    ScanAndShow(currentFolder_, true);
  }
}

void Commands::ScanAndShow(std::string folder, bool again) {
  // The search fills lists of its own, which take the place of the shown ones when it ends;
  // CurrentFolder and the caption change only with them, so that a cancel leaves the window
  // exactly as before the command, as a cancelled chooser does. Memory can run out on a huge
  // tree: the program then says so and goes on.
  std::optional<SearchResult> scan;
  try {
    scan =
        SearchWithProgress(window_, folder, progressHook_, mostRecords_, again ? memory_ : nullptr);
  } catch (const std::bad_alloc&) {
    scan.emplace();
    scan->pairingOutcome = ENOMEM;
  }
  if (!scan) {
    return;
  }
  const SearchOutcome outcome = OutcomeOf(*scan);
  if (outcome == SearchOutcome::kFolderNotSearched) {
    // Nothing was searched: the lists of the last search that ran stay, and so do the folder and
    // the caption, as after a cancel; only the message tells why.
    showMessage_(QStringLiteral("Der Ordner konnte nicht durchsucht werden:\n") +
                     DisplayText(folder) + QStringLiteral("\n") +
                     QString::fromStdString(FolderNotSearchedReason(*scan)),
                 {});
    return;
  }
  // The pair on screen, by its paths and its mark, to be shown again where the new lists still
  // hold it.
  std::optional<ShownPaths> before;
  if (shownPair_ && window_.RowCount(PairPathsList) == 2) {
    before = ShownPaths{window_.RowText(PairPathsList, 0), window_.RowText(PairPathsList, 1),
                        window_.SelectedRow(PairPathsList)};
  }
  currentFolder_ = std::move(folder);
  scanned_ = true;
  window_.SetCaption(ChooseFolderButton, QStringLiteral("Pfad wählen... (") +
                                             DisplayText(currentFolder_) + QStringLiteral(")"));
  window_.ClearRows(AllFilesList);
  window_.ClearRows(SameContentList);
  catalogue_ = std::move(scan->catalogue);
  pairs_ = std::move(scan->pairs);
  memory_ = std::make_shared<const ContentMemory>(std::move(scan->memory));
  shownPair_.reset();  // no pair of the new lists until it is found in them
  RefreshFileLists();
  // Paths of the last lists never stay on screen: the same two files are shown again where they
  // are still a pair, selected in SameContentList; else no pair is shown.
  if (!before || !ShowPairAgain(*before)) {
    window_.ClearRows(PairPathsList);
    SetPairSharesStorage(false);
  }
  // From the first scan on, an empty list says that nothing was found.
  window_.SetEmptyListText(AllFilesList, QStringLiteral("Keine Dateien gefunden."));
  window_.SetEmptyListText(SameContentList,
                           QStringLiteral("Keine Dateien mit gleichem Inhalt gefunden."));
  ShowFigures();
  if (outcome == SearchOutcome::kCatalogueFull) {
    showMessage_(CatalogueFullText(catalogue_.size()), {});
  }
  if (outcome == SearchOutcome::kOutOfMemory) {
    // A walk that ran out leaves no files, a pairing pass that ran out all of them.
    showMessage_(OutOfMemoryText(!catalogue_.empty()), {});
  }
  ReportRowsLeftOut();
  // Told once the work has ended, however fast it was: the progress dialog may never have shown.
  if (const std::string summary = LeftOutSummary(scan->leftOut); !summary.empty()) {
    showMessage_(QStringLiteral("Nicht alles wurde durchsucht: ") +
                     QString::fromStdString(summary) +
                     QStringLiteral(".\nWelche Ordner und Dateien es sind, zeigt "
                                    "„Details einblenden“."),
                 QString::fromStdString(LeftOutDetails(scan->leftOut)));
  }
}

std::unordered_map<std::string, std::int32_t> Commands::PositionsOf(
    const std::vector<std::string>& paths) const {
  std::unordered_map<std::string, std::int32_t> positions;
  for (const std::string& path : paths) {
    positions.emplace(path, -1);
  }
  // A record's whole path is built only where its name is one of theirs. The views point into
  // the map's keys, which stay where they are.
  std::unordered_set<std::string_view> names;
  for (const auto& [path, pos] : positions) {
    const std::size_t slash = path.rfind('/');
    names.insert(std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1));
  }
  std::size_t found = 0;
  for (std::int32_t pos = 0; pos < catalogue_.size() && found < positions.size(); ++pos) {
    const FileRecord record = catalogue_[pos];
    if (!names.contains(std::string_view(record.name))) {
      continue;
    }
    const auto at = positions.find(FullPath(record));
    if (at != positions.end() && at->second < 0) {
      at->second = pos;
      ++found;
    }
  }
  return positions;
}

std::optional<std::int64_t> Commands::RowOfPair(const std::string& first,
                                                const std::string& second) const {
  const std::unordered_map<std::string, std::int32_t> positions = PositionsOf({first, second});
  const std::int32_t a = positions.at(first);
  const std::int32_t b = positions.at(second);
  if (a < 0 || b < 0 || a == b) {
    return std::nullopt;
  }
  // The pairs are ordered by their first, then their second position.
  const Pair wanted{std::min(a, b), std::max(a, b)};
  std::int64_t low = 0;
  std::int64_t high = pairs_.size();
  while (low < high) {
    const std::int64_t middle = low + (high - low) / 2;
    const Pair pair = pairs_[middle];
    if (std::pair(pair.firstPos, pair.secondPos) < std::pair(wanted.firstPos, wanted.secondPos)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low < pairs_.size() && pairs_[low] == wanted) {
    return low;
  }
  return std::nullopt;
}

bool Commands::ShowPairAgain(const ShownPaths& paths) {
  const std::optional<std::int64_t> row = RowOfPair(paths.first, paths.second);
  if (!row || *row >= window_.RowCount(SameContentList)) {
    return false;
  }
  window_.SelectRow(SameContentList, static_cast<int>(*row));
  ShowPair();
  // The mark stays on the file it was on, wherever the new lists put it.
  if (paths.marked >= 0) {
    const std::string& marked = paths.marked == 0 ? paths.first : paths.second;
    window_.SelectRow(PairPathsList, window_.RowText(PairPathsList, 1) == marked ? 1 : 0);
  }
  return true;
}

void Commands::RefreshFileLists() {
  allFilesRows_.Reset();
  window_.Rows(AllFilesList)->ShowSource(&allFilesRows_, mostRows_);
  window_.Rows(SameContentList)->ShowSource(&sameContentRows_, mostRows_);
}

void Commands::ReportRowsLeftOut() {
  // A Qt list holds at most 2,147,483,647 rows; the lists beyond it stay whole in the core.
  if (catalogue_.size() > mostRows_) {
    showMessage_(QStringLiteral("Die Suche fand %1 Dateien, die Liste kann aber nur %2 zeigen. "
                                "Gezeigt werden die ersten %2 Dateien.")
                     .arg(QString::fromStdString(GroupedCount(catalogue_.size())),
                          QString::fromStdString(GroupedCount(mostRows_))),
                 {});
  }
  if (pairs_.size() > mostRows_) {
    showMessage_(QStringLiteral("Die Suche fand %1 Paare von Dateien gleichen Inhalts, die Liste "
                                "kann aber nur %2 zeigen. Gezeigt werden die ersten %2 Paare.")
                     .arg(QString::fromStdString(GroupedCount(pairs_.size())),
                          QString::fromStdString(GroupedCount(mostRows_))),
                 {});
  }
}

void Commands::ShowPair() {
  const int row = window_.SelectedRow(SameContentList);
  if (row < 0 || row >= pairs_.size()) {
    return;
  }
  const Pair pair = pairs_[row];
  window_.ClearRows(PairPathsList);
  shownPair_ = pair;
  catalogue_.SelectAt(pair.firstPos);
  const std::string first = FullPath(catalogue_.Current());
  window_.AppendRow(PairPathsList, first);
  catalogue_.SelectAt(pair.secondPos);
  const std::string second = FullPath(catalogue_.Current());
  window_.AppendRow(PairPathsList, second);
  // Files that a copy with reflinks, a deduplication or an earlier "Speicher teilen" left
  // sharing their storage: a deletion frees no space, and the rows say so once that is known.
  SetPairSharesStorage(false);
  window_.SelectRow(PairPathsList, 0);
  ShowFigures();  // the notice of the last action is done with
  AskWhetherStorageIsShared(first, second);
}

void Commands::AskWhetherStorageIsShared(std::string first, std::string second) {
  StorageQuestion question{std::move(first), std::move(second), storageQuestion_};
  std::lock_guard lock(answerPost_->mutex);
  if (answerPost_->looking) {
    answerPost_->next = std::move(question);
    return;
  }
  answerPost_->looking = true;
  std::thread([post = answerPost_, question = std::move(question), this]() mutable {
    for (;;) {
      const bool shared = StorageIsShared(question.first, question.second);
      const ActResult possible = SharingPossible(question.first, question.second);
      std::lock_guard lock(post->mutex);
      if (post->receiver != nullptr) {
        QMetaObject::invokeMethod(
            post->receiver,
            [this, number = question.number, shared, possible] {
              if (number == storageQuestion_) {
                if (shared) {
                  SetPairSharesStorage(true);
                }
                pairSharingPossible_ = possible;
              }
            },
            Qt::QueuedConnection);
      }
      if (post->receiver == nullptr || !post->next) {
        post->looking = false;
        return;
      }
      question = std::move(*post->next);
      post->next.reset();
    }
  }).detach();
}

void Commands::SetPairSharesStorage(bool shared) {
  ++storageQuestion_;
  pairSharesStorage_ = shared;
  if (!shared) {
    pairSharingPossible_.reset();  // asked anew for the pair shown next
  }
  window_.SetPairPathsNote(shared ? kSharedStorageLine : QString());
  ShowDeletionTarget();
}

void Commands::DeleteSelectedDuplicate() {
  ActOnUnmarkedFile(Ending::kRemove);
}

std::optional<Commands::Target> Commands::Choice() const {
  const int marked = window_.SelectedRow(PairPathsList);
  const int row = window_.SelectedRow(SameContentList);
  // The paths on screen are what the user chose from; if they are not the selected pair's
  // (they can only be stale), there is nothing to act on.
  if (!shownPair_ || marked < 0 || marked > 1 || row < 0 || row >= pairs_.size() ||
      !(pairs_[row] == *shownPair_)) {
    return std::nullopt;
  }
  Target target;
  target.row = row;
  target.doomedPos = marked == 0 ? shownPair_->secondPos : shownPair_->firstPos;
  target.keptPos = marked == 0 ? shownPair_->firstPos : shownPair_->secondPos;
  target.doomedPath = FullPath(catalogue_[target.doomedPos]);
  target.keptPath = FullPath(catalogue_[target.keptPos]);
  return target;
}

std::string Commands::UnmarkedPath() const {
  const std::optional<Target> target = Choice();
  return target ? target->doomedPath : std::string();
}

void Commands::ActOnUnmarkedFile(Ending ending) {
  const std::optional<Target> target = Choice();
  if (!target) {
    // Said, never silent: the button's description tells the same beforehand.
    ShowFigures((ending == Ending::kRemove ? QStringLiteral("Nichts gelöscht: ")
                                           : QStringLiteral("Nichts geändert: ")) +
                QStringLiteral("Zuerst ein Paar unter „Dateien mit gleichem Inhalt“ wählen."));
    return;
  }
  const std::int32_t doomedPos = target->doomedPos;
  const std::int32_t keptPos = target->keptPos;
  const std::string& doomedPath = target->doomedPath;
  const std::string& keptPath = target->keptPath;

  const ActResult outcome =
      ActOnDuplicateWithProgress(window_, ending, doomedPath, keptPath, progressHook_);
  if (outcome.outcome == ActOutcome::kCancelled) {
    return;  // cancelled by the user: nothing was changed, and nothing is told
  }
  if (ending == Ending::kShare &&
      (outcome.done() || outcome.outcome == ActOutcome::kAlreadyShared)) {
    // The pair stays, both names and files with it; only their storage is one now.
    SetPairSharesStorage(true);
  }
  if (!outcome.done()) {
    // Nothing was done: the pair, its row and the paths on screen stay as they are.
    showMessage_(NotDoneText(ending, doomedPath, outcome), {});
    return;
  }
  const QString done =
      QString::fromStdString(DoneHeadline(ending)) + QStringLiteral(": ") + DisplayText(doomedPath);
  if (ending == Ending::kShare) {
    ShowFigures(done);
    return;
  }

  RowListModel& sameContent = *window_.Rows(SameContentList);
  if (ending == Ending::kHardLink) {
    // The name stays, and so does its record; it names the kept file now, so its pairs with
    // that file go, and those with third files stay, renumbered: one step.
    sameContent.BeginSourceChange();
    pairs_.JoinFile(doomedPos, keptPos);
    sameContent.EndSourceChange();
  } else {
    // The deleted (or trashed) file's row of AllFilesList stays until the next scan; every
    // pair that named it leaves SameContentList with its row, one removal per run of rows
    // however many pairs they are.
    allFilesRows_.KeepRemoved(doomedPos);
    sameContent.SourceRowsRemoved(RemoveCatalogueRecord(catalogue_, pairs_, doomedPos));
  }
  window_.ClearRows(PairPathsList);
  shownPair_.reset();
  SetPairSharesStorage(false);
  // No row looks chosen whose pair is not shown: the focus frame stays where the pair was, and
  // an arrow or Space there shows the pair that took its place.
  window_.ClearSelection(SameContentList, target->row);
  ShowFigures(done);
}

void Commands::ShowFigures(const QString& what) {
  if (!scanned_) {
    window_.SetNotice(what);
    return;
  }
  const QString figures = QString::fromStdString(FiguresText(FiguresOf(catalogue_, pairs_)));
  window_.SetNotice(what.isEmpty() ? figures : what + QStringLiteral("\n") + figures);
}

void Commands::ShowDeletionTarget() {
  if (const std::optional<Target> target = Choice()) {
    const std::string& doomed = target->doomedPath;
    const std::string& kept = target->keptPath;
    const QString shared = pairSharesStorage_ ? QStringLiteral("\n") + kSharedStorageLine +
                                                    QStringLiteral(
                                                        " Das Löschen gibt keinen "
                                                        "Platz frei.")
                                              : QString();
    window_.SetToolTip(DeleteButton, QStringLiteral("Löscht:\n") + DisplayText(doomed) +
                                         QStringLiteral("\nBleibt erhalten:\n") +
                                         DisplayText(kept) + shared);
    // Said, not shown: one sentence a screen reader reads straight through.
    window_.SetDescription(DeleteButton,
                           QStringLiteral("Löscht die Datei ") + DisplayText(doomed) +
                               QStringLiteral(". Erhalten bleibt die Datei ") + DisplayText(kept) +
                               QStringLiteral(".") +
                               QString(shared).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return;
  }
  const QString nothing = NothingToActOnText();
  window_.SetToolTip(DeleteButton, nothing);
  window_.SetDescription(DeleteButton, nothing);
}

void Commands::FollowCleanUp(const std::vector<std::string>& paths,
                             const std::vector<std::string>& keptPaths, Ending ending) {
  if (paths.empty()) {
    return;
  }
  // The foot line tells what was done last, with the figures of the lists that follow it.
  const QString done =
      QStringLiteral("Aufgeräumt: ") + DoneText(paths.size(), ending) + QLatin1Char('.');
  if (ending == Ending::kShare) {
    ShowFigures(done);  // shared storage changes no name: the lists stay as they are
    return;
  }
  // Each path's catalogue position, and its kept file's.
  std::vector<std::string> both = paths;
  both.insert(both.end(), keptPaths.begin(), keptPaths.end());
  std::unordered_map<std::string, std::int32_t> wanted = PositionsOf(both);
  struct Acted {
    std::int32_t pos = -1;
    std::int32_t keptPos = -1;
  };
  std::vector<Acted> acted;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::int32_t pos = wanted[paths[i]];
    const std::int32_t keptPos = i < keptPaths.size() ? wanted[keptPaths[i]] : -1;
    if (pos >= 0) {
      acted.push_back(Acted{pos, keptPos});
    }
  }
  if (acted.empty()) {
    ShowFigures(done);
    return;
  }
  // From the last position to the first, so that the positions still to come stay where they
  // are, as one deletion after the other would leave them.
  std::sort(acted.begin(), acted.end(),
            [](const Acted& a, const Acted& b) { return a.pos > b.pos; });
  acted.erase(std::unique(acted.begin(), acted.end(),
                          [](const Acted& a, const Acted& b) { return a.pos == b.pos; }),
              acted.end());
  RowListModel& sameContent = *window_.Rows(SameContentList);
  if (ending == Ending::kHardLink) {
    sameContent.BeginSourceChange();
    for (const Acted& file : acted) {
      if (file.keptPos >= 0) {
        pairs_.JoinFile(file.pos, file.keptPos);
      }
    }
    sameContent.EndSourceChange();
  } else {
    // Every record at once, the rows of SameContentList in one step: one removal after the
    // other would move the records behind each, which thousands of files make slow.
    std::vector<std::int32_t> positions;
    for (auto file = acted.rbegin(); file != acted.rend(); ++file) {
      positions.push_back(file->pos);
    }
    allFilesRows_.KeepRemoved(positions);
    sameContent.BeginSourceChange();
    RemoveCatalogueRecords(catalogue_, pairs_, positions);
    sameContent.EndSourceChange();
  }
  window_.ClearRows(PairPathsList);
  shownPair_.reset();
  SetPairSharesStorage(false);
  if (window_.RowCount(SameContentList) != 0) {
    window_.SelectRow(SameContentList, 0);
  }
  ShowFigures(done);
}

QString Commands::NothingToActOnText() const {
  return QStringLiteral(
      "Löscht nichts: zuerst ein Paar unter „Dateien mit gleichem Inhalt“ "
      "wählen. Gelöscht wird die nicht markierte Datei.");
}

}  // namespace quorvane
