// The commands run for the user's control events. Row k of AllFilesList shows catalogue record
// k, and row k of SameContentList shows pair k; every step here keeps both true.
#include "commands.h"

#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "display_text.h"
#include "duplicate_pairing.h"
#include "error_texts.h"
#include "folder_walk.h"
#include "safe_delete.h"

namespace quorvane {

namespace {

const QString kInstruction = QStringLiteral("Pfad wählen...");
constexpr const char* kPattern = "*.*";

// Up to this many rows leave SameContentList one by one; beyond it the list is refilled in one
// batch, since every single removal moves all rows behind it.
constexpr std::int32_t kRowRemovalLimit = 32;

QString NotDeletedText(const std::string& path, int outcome) {
  return QStringLiteral("Die Datei wurde nicht gelöscht.\n") + DisplayText(path) +
         QStringLiteral("\n") + QString::fromStdString(NotDeletedReason(outcome));
}

// Replaces the rows of a list control with the names of the list's records, row k showing
// record k, in one batch.
void ShowNames(MainWindow& window, int control, const RecordList& list) {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(list.size()));
  for (std::int32_t pos = 0; pos < list.size(); ++pos) {
    names.push_back(list[pos].name);
  }
  window.ClearRows(control);
  window.AppendRows(control, std::move(names));
}

}  // namespace

std::string HomeFolder() {
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0') {
    home = env;
  } else if (const passwd* entry = ::getpwuid(::getuid());
             entry != nullptr && entry->pw_dir != nullptr) {
    home = entry->pw_dir;
  }
  if (home.empty() || home.back() != '/') {
    home.push_back('/');
  }
  return home;
}

Commands::Commands(MainWindow& window, FolderChooser chooseFolder, MessageShower showMessage)
    : window_(window),
      chooseFolder_(std::move(chooseFolder)),
      showMessage_(std::move(showMessage)),
      currentFolder_(HomeFolder()) {
  pairRowsWatch_ =
      QObject::connect(&window_, &MainWindow::PairRowsChanged, [this] { ShowDeletionTarget(); });
  ShowDeletionTarget();
}

Commands::~Commands() {
  QObject::disconnect(pairRowsWatch_);
}

void Commands::ChooseFolderCommand() {
  std::string chosen = chooseFolder_(kInstruction, currentFolder_);
  // The same folder again is not scanned again, even if files changed since: the lists stay
  // as they are, byte for byte compared so that another letter case is another folder.
  if (chosen.empty() || chosen == currentFolder_) {
    return;
  }
  currentFolder_ = std::move(chosen);
  window_.SetCaption(ChooseFolderButton, QStringLiteral("Pfad wählen... (") +
                                             DisplayText(currentFolder_) + QStringLiteral(")"));
  ScanFolder(catalogue_, currentFolder_, kPattern, 0);
  FindDuplicatePairs(catalogue_, pairs_);
  RefreshFileLists();
  // From the first scan on, an empty list says that nothing was found.
  window_.SetEmptyListText(AllFilesList, QStringLiteral("Keine Dateien gefunden."));
  window_.SetEmptyListText(SameContentList,
                           QStringLiteral("Keine Dateien mit gleichem Inhalt gefunden."));
  // PairPathsList keeps the earlier pair's paths on purpose; with no row of SameContentList
  // selected, a press of DeleteButton does nothing until the user picks a pair.
}

void Commands::RefreshFileLists() {
  ShowNames(window_, AllFilesList, catalogue_);
  ShowNames(window_, SameContentList, pairs_);
}

void Commands::ShowPair() {
  const int row = window_.SelectedRow(SameContentList);
  if (row < 0 || row >= pairs_.size()) {
    return;
  }
  pairs_.SelectAt(row);
  const FileRecord& pair = pairs_.Current();
  window_.ClearRows(PairPathsList);
  catalogue_.SelectAt(pair.firstPos);
  window_.AppendRow(PairPathsList, FullPath(catalogue_.Current()));
  catalogue_.SelectAt(pair.secondPos);
  window_.AppendRow(PairPathsList, FullPath(catalogue_.Current()));
  window_.SelectRow(PairPathsList, 0);
}

void Commands::DeleteSelectedDuplicate() {
  const int marked = window_.SelectedRow(PairPathsList);
  const int row = window_.SelectedRow(SameContentList);
  if (marked < 0 || marked > 1 || row < 0 || row >= pairs_.size()) {
    return;
  }
  pairs_.SelectAt(row);
  const FileRecord& pair = pairs_.Current();
  const std::int32_t doomedPos = marked == 0 ? pair.secondPos : pair.firstPos;
  const std::int32_t keptPos = marked == 0 ? pair.firstPos : pair.secondPos;
  const std::string doomedPath = FullPath(catalogue_[doomedPos]);
  const std::string keptPath = FullPath(catalogue_[keptPos]);
  // The paths on screen are what the user chose from; if they are not this pair's (they can
  // only be stale), nothing is deleted.
  if (window_.RowCount(PairPathsList) != 2 ||
      window_.RowText(PairPathsList, marked == 0 ? 1 : 0) != doomedPath ||
      window_.RowText(PairPathsList, marked) != keptPath) {
    return;
  }

  const int outcome = RemoveDuplicate(doomedPath, keptPath);
  if (outcome != 0) {
    // Nothing was deleted: the pair, its row and the paths on screen stay as they are.
    showMessage_(NotDeletedText(doomedPath, outcome));
    return;
  }

  catalogue_.SelectAt(doomedPos);
  catalogue_.RemoveCurrent();
  ForgetCataloguePosition(doomedPos);
  window_.ClearRows(PairPathsList);
  if (window_.RowCount(SameContentList) != 0) {
    window_.SelectRow(SameContentList, 0);  // raises no event: PairPathsList stays empty
  }
  // AllFilesList keeps the deleted file's name until the next scan.
}

void Commands::ShowDeletionTarget() {
  // The same choice DeleteSelectedDuplicate makes: the unmarked path of the selected pair, and
  // nothing while the paths on screen are not that pair's.
  const int marked = window_.SelectedRow(PairPathsList);
  const int row = window_.SelectedRow(SameContentList);
  if (marked >= 0 && marked <= 1 && row >= 0 && row < pairs_.size() &&
      window_.RowCount(PairPathsList) == 2) {
    const FileRecord& pair = pairs_[row];
    const std::string doomed = FullPath(catalogue_[marked == 0 ? pair.secondPos : pair.firstPos]);
    const std::string kept = FullPath(catalogue_[marked == 0 ? pair.firstPos : pair.secondPos]);
    if (window_.RowText(PairPathsList, marked == 0 ? 1 : 0) == doomed &&
        window_.RowText(PairPathsList, marked) == kept) {
      window_.SetToolTip(DeleteButton, QStringLiteral("Löscht:\n") + DisplayText(doomed) +
                                           QStringLiteral("\nBleibt erhalten:\n") +
                                           DisplayText(kept));
      return;
    }
  }
  window_.SetToolTip(DeleteButton,
                     QStringLiteral("Löscht nichts: zuerst ein Paar unter „Dateien mit gleichem "
                                    "Inhalt“ wählen. Gelöscht wird die nicht markierte Datei."));
}

void Commands::ForgetCataloguePosition(std::int32_t removed) {
  // One pass builds the pairs that stay; removing them one by one would move every pair behind
  // each removed one.
  PairList kept;
  kept.reserve(static_cast<std::size_t>(pairs_.size()));
  std::vector<int> gone;  // rows of removed pairs, ascending
  for (std::int32_t pos = 0; pos < pairs_.size(); ++pos) {
    FileRecord& pair = pairs_[pos];
    if (pair.firstPos == removed || pair.secondPos == removed) {
      gone.push_back(pos);
      continue;
    }
    FileRecord& copy = kept.InsertAfterCurrent();
    copy = std::move(pair);
    if (copy.firstPos > removed) {
      --copy.firstPos;
    }
    if (copy.secondPos > removed) {
      --copy.secondPos;
    }
  }
  kept.Rewind();
  pairs_ = std::move(kept);

  if (gone.size() <= static_cast<std::size_t>(kRowRemovalLimit)) {
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
      window_.RemoveRow(SameContentList, *it);
    }
    return;
  }
  ShowNames(window_, SameContentList, pairs_);
}

}  // namespace quorvane
