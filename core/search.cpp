// The search: the start folders walked one after another into one catalogue, then paired.
#include "search.h"

#include <chrono>
#include <cstdlib>

namespace quorvane {
namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whether path lies in folder or is folder (both absolute and without "." or ".." steps).
bool WithinOrSame(const std::string& path, const std::string& folder) {
  if (folder == "/") {
    return true;
  }
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// The positions of the start folders to walk, in the given order: one that lies in another one
// given (or is the same folder, by its real path, as an earlier one) is left to that one.
std::vector<std::size_t> FoldersToWalk(const std::vector<std::string>& folders) {
  std::vector<std::string> real;
  for (const std::string& folder : folders) {
    char* resolved = ::realpath(folder.c_str(), nullptr);
    real.emplace_back(resolved != nullptr ? resolved : folder);
    std::free(resolved);
  }
  std::vector<std::size_t> walk;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    bool inAnother = false;
    for (std::size_t j = 0; j < folders.size() && !inAnother; ++j) {
      inAnother = j != i && WithinOrSame(real[i], real[j]) && (real[i] != real[j] || j < i);
    }
    if (!inAnother) {
      walk.push_back(i);
    }
  }
  return walk;
}

}  // namespace

SearchResult Search(const std::vector<std::string>& folders, ScanProgress& progress,
                    const SearchLimits& limits) {
  SearchResult result;
  result.catalogue = FileCatalogue(limits.mostRecords);
  progress.stage.store(ScanProgress::Stage::kWalking, std::memory_order_relaxed);
  const auto walkStart = std::chrono::steady_clock::now();
  bool first = true;
  for (const std::size_t i : FoldersToWalk(folders)) {
    result.catalogue.SelectAt(result.catalogue.size());  // behind the folders before
    result.walkOutcome = ScanFolderWithThreads(result.catalogue, folders[i], "*.*", first ? 0 : 1,
                                               0, &progress, &limits.filter);
    first = false;
    if (result.walkOutcome != 0) {
      result.failedFolder = i;
      break;
    }
  }
  result.walkSeconds = SecondsSince(walkStart);
  if (result.walkOutcome != 0 && result.walkOutcome != CatalogueFull) {
    return result;
  }
  progress.stage.store(ScanProgress::Stage::kComparing, std::memory_order_relaxed);
  const auto pairingStart = std::chrono::steady_clock::now();
  result.pairingOutcome =
      FindDuplicatePairs(result.catalogue, result.pairs, &progress, limits.pairing);
  result.pairingSeconds = SecondsSince(pairingStart);
  return result;
}

}  // namespace quorvane
