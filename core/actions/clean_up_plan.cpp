// SPDX-License-Identifier: GPL-3.0-or-later
// The plan of a clean-up: the keep rules, where a file lies on disk, and the refusals known
// before anything is tried.
#include "clean_up_plan.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "program_paths.h"

namespace quorvane {
namespace {

bool Earlier(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether real, or a folder above it, is the folder with status folder on disk.
bool RealPathBelow(std::string step, const struct stat& folder) {
  for (;;) {
    struct stat status {};
    if (::stat(step.c_str(), &status) == 0 && status.st_dev == folder.st_dev &&
        status.st_ino == folder.st_ino) {
      return true;
    }
    const auto up = step.rfind('/');
    if (step.size() <= 1 || up == std::string::npos) {
      return false;
    }
    step.resize(up == 0 ? 1 : up);
  }
}

std::optional<std::string> RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    return std::nullopt;
  }
  std::string text(real);
  std::free(real);
  return text;
}

// Whether the file at path lies in, or below, the folder with status folder on disk, whatever
// the path's text says: a path through a link into the folder, through a bind mount of it, or
// with "." and ".." steps names a file in it all the same, and a report made from several
// start folders names a file there by the first path that reached it. That path can also be a
// link to a file of the folder: the file it leads to counts as well as the folder that holds the
// name, so that neither a link from outside to a file in the folder nor a name in the folder
// (a link there to a file outside) is acted on.
bool HeldBelow(const std::string& path, const struct stat& folder) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    return false;
  }
  const std::optional<std::string> holder = RealPath(slash == 0 ? "/" : path.substr(0, slash));
  if (holder && RealPathBelow(*holder, folder)) {
    return true;
  }
  const std::optional<std::string> file = RealPath(path);
  return file && RealPathBelow(*file, folder);
}

// Per file of the group, whether it lies in one of the rule's folders.
std::vector<bool> InFolders(const KeepRule& rule, const std::vector<PlanFile>& files) {
  std::vector<bool> inside(files.size(), false);
  for (const std::string& folder : rule.folders) {
    struct stat status {};
    const bool there = ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    for (std::size_t i = 0; i < files.size(); ++i) {
      inside[i] =
          inside[i] || Below(files[i].path, folder) || (there && HeldBelow(files[i].path, status));
    }
  }
  return inside;
}

bool LeadsToRegular(const PlanFile& file) {
  return file.state == PlanFileState::kRegular || file.state == PlanFileState::kLink;
}

bool Known(const FileId& id) {
  return id.device != 0 || id.inode != 0;
}

bool SameFileAs(const PlanFile& a, const PlanFile& b) {
  return Known(a.id) && Known(b.id) ? a.id == b.id : a.path == b.path;
}

std::string FoldersText(const KeepRule& rule) {
  std::string text;
  for (std::size_t i = 0; i < rule.folders.size(); ++i) {
    text += i == 0 ? "" : i + 1 == rule.folders.size() ? " oder " : ", ";
    text += rule.folders[i];
  }
  return text;
}

}  // namespace

PlanFile LookAtFile(std::string path) {
  PlanFile file;
  file.path = std::move(path);
  struct stat self {};
  if (::lstat(file.path.c_str(), &self) != 0) {
    file.state = PlanFileState::kGone;
    return file;
  }
  struct stat target = self;
  if (S_ISLNK(self.st_mode) && ::stat(file.path.c_str(), &target) != 0) {
    file.state = PlanFileState::kGone;
    return file;
  }
  if (!S_ISREG(target.st_mode)) {
    file.state = PlanFileState::kNotAFile;
  } else {
    file.state = S_ISLNK(self.st_mode) ? PlanFileState::kLink : PlanFileState::kRegular;
  }
  file.size = static_cast<std::int64_t>(target.st_size);
  file.mtime = target.st_mtim;
  file.id =
      FileId{static_cast<std::uint64_t>(target.st_dev), static_cast<std::uint64_t>(target.st_ino)};
  return file;
}

PlanGroupFiles LookAtClass(const FileCatalogue& catalogue,
                           const std::vector<std::int32_t>& positions) {
  PlanGroupFiles group;
  group.files.reserve(positions.size());
  for (const std::int32_t pos : positions) {
    group.size = catalogue.SizeAt(pos);
    group.files.push_back(LookAtFile(FullPath(catalogue[pos])));
  }
  return group;
}

std::optional<KeepRule> ParseKeepRule(std::string_view text) {
  KeepRule rule;
  std::string_view folder;
  if (text == "first") {
    rule.kind = KeepRule::Kind::kFirst;
  } else if (text == "newest") {
    rule.kind = KeepRule::Kind::kNewest;
  } else if (text == "oldest") {
    rule.kind = KeepRule::Kind::kOldest;
  } else if (text == "shortest") {
    rule.kind = KeepRule::Kind::kShortest;
  } else if (text.substr(0, 3) == "in:" && text.size() > 3) {
    rule.kind = KeepRule::Kind::kIn;
    folder = text.substr(3);
  } else if (text.substr(0, 7) == "not-in:" && text.size() > 7) {
    rule.kind = KeepRule::Kind::kNotIn;
    folder = text.substr(7);
  } else {
    return std::nullopt;
  }
  if (!folder.empty()) {
    const std::optional<std::string> absolute = FromWorkingFolder(folder);
    if (!absolute) {
      return std::nullopt;
    }
    // "." and ".." steps are taken out, as the report's paths hold none.
    std::string normal = std::filesystem::path(*absolute).lexically_normal().native();
    while (normal.size() > 1 && normal.back() == '/') {
      normal.pop_back();
    }
    rule.folders.push_back(std::move(normal));
  }
  return rule;
}

bool Below(std::string_view path, std::string_view folder) {
  if (folder == "/") {
    return path.size() > 1 && path.front() == '/';
  }
  return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder &&
         path[folder.size()] == '/';
}

std::optional<PlanLedger::Mark> PlanLedger::Find(const PlanFile& file) const {
  if (Known(file.id)) {
    const auto at = byId_.find(file.id);
    return at == byId_.end() ? std::nullopt : std::optional<Mark>(at->second);
  }
  const auto at = byPath_.find(file.path);
  return at == byPath_.end() ? std::nullopt : std::optional<Mark>(at->second);
}

void PlanLedger::Put(const PlanFile& file, Mark mark) {
  if (Known(file.id)) {
    byId_.insert_or_assign(file.id, mark);
  } else if (file.state != PlanFileState::kGone) {
    byPath_.insert_or_assign(file.path, mark);
  }
}

std::string PlanRefusalReason(const PlanRefusal& refusal, Ending ending) {
  if (refusal.listedTwice) {
    return "Die Datei ist im Bericht mehr als einmal genannt und wird nur einmal behandelt.";
  }
  return NotDoneReason(refusal.outcome, ending);
}

PlanGroup PlanCleanUp(const PlanGroupFiles& group, const KeepRule& rule,
                      std::optional<std::size_t> keep, PlanLedger* ledger) {
  const std::vector<PlanFile>& files = group.files;
  PlanGroup plan;
  plan.roles.assign(files.size(), PlanRole::kLeft);
  const auto goesElsewhere = [&](const PlanFile& file) {
    return ledger != nullptr && ledger->Find(file) == PlanLedger::Mark::kGoes;
  };
  // Who may be the one that stays.
  std::vector<bool> fit(files.size(), false);
  for (std::size_t i = 0; i < files.size(); ++i) {
    fit[i] = LeadsToRegular(files[i]) && (group.size < 0 || files[i].size == group.size) &&
             !goesElsewhere(files[i]);
  }
  using Kind = KeepRule::Kind;
  const bool byFolder = !keep && (rule.kind == Kind::kIn || rule.kind == Kind::kNotIn);
  const std::vector<bool> inside =
      byFolder ? InFolders(rule, files) : std::vector<bool>(files.size(), false);
  // Whether the rule keeps file i besides the kept file.
  const auto ruleKeeps = [&](std::size_t i) {
    return byFolder && inside[i] == (rule.kind == Kind::kIn);
  };

  std::optional<std::size_t> kept;
  if (keep) {
    if (*keep < files.size() && fit[*keep]) {
      kept = keep;
    } else {
      plan.leftAlone =
          "die gewählte Datei ist nicht mehr vorhanden oder hat sich seit der Suche geändert";
    }
  } else {
    switch (rule.kind) {
      case Kind::kFirst:
      case Kind::kIn:
      case Kind::kNotIn:
        for (std::size_t i = 0; i < files.size() && !kept; ++i) {
          if (fit[i] && (!byFolder || ruleKeeps(i))) {
            kept = i;
          }
        }
        break;
      case Kind::kNewest:
      case Kind::kOldest:
      case Kind::kShortest:
        for (std::size_t i = 0; i < files.size(); ++i) {
          if (!fit[i]) {
            continue;
          }
          if (!kept) {
            kept = i;
            continue;
          }
          const PlanFile& best = files[*kept];
          bool better = false;
          bool equal = false;
          if (rule.kind == Kind::kShortest) {
            better = files[i].path.size() < best.path.size();
            equal = files[i].path.size() == best.path.size();
          } else {
            better = rule.kind == Kind::kNewest ? Earlier(best.mtime, files[i].mtime)
                                                : Earlier(files[i].mtime, best.mtime);
            equal = SameTime(best.mtime, files[i].mtime);
          }
          if (better) {
            kept = i;
            plan.tieBroken = false;
          } else if (equal) {
            plan.tieBroken = true;
          }
        }
        break;
    }
    if (!kept) {
      plan.tieBroken = false;
      bool ruleKeepsAny = false;
      for (std::size_t i = 0; i < files.size(); ++i) {
        ruleKeepsAny = ruleKeepsAny || ruleKeeps(i);
      }
      if (rule.kind == Kind::kIn && !ruleKeepsAny) {
        plan.leftAlone = "keine Datei der Gruppe liegt im Ordner " + FoldersText(rule) +
                         ", dessen Dateien bleiben sollen";
      } else if (rule.kind == Kind::kNotIn && !ruleKeepsAny) {
        plan.leftAlone = "keine Datei der Gruppe liegt außerhalb von " + FoldersText(rule) +
                         ", jede ist eine Kopie, die gehen soll";
      } else {
        plan.leftAlone =
            "die Datei, die bleiben soll, ist nicht mehr vorhanden oder keine gewöhnliche Datei";
      }
    }
  }
  if (kept && group.size < 0) {
    // A groups report names no size: a kept file that no other file there shares its size with
    // has changed since the report (or all the others have).
    bool othersThere = false;
    bool sizeShared = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (i != *kept && LeadsToRegular(files[i]) && !SameFileAs(files[i], files[*kept])) {
        othersThere = true;
        sizeShared = sizeShared || files[i].size == files[*kept].size;
      }
    }
    if (othersThere && !sizeShared) {
      plan.leftAlone = "die Datei, die bleiben soll, hat sich seit dem Bericht geändert";
      kept.reset();
    }
  }
  if (!kept) {
    return plan;
  }

  plan.kept = kept;
  const PlanFile& keptFile = files[*kept];
  plan.roles[*kept] = PlanRole::kKept;
  const auto refuse = [&](std::size_t i, ActOutcome outcome, bool twice) {
    plan.roles[i] = PlanRole::kRefused;
    plan.refused.push_back(PlanRefusal{i, outcome, twice});
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i == *kept) {
      continue;
    }
    const PlanFile& file = files[i];
    // The kept file under any of its names is never acted on (the guard would refuse it, and a
    // dry run must not list it).
    if (SameFileAs(file, keptFile) || file.path == keptFile.path || ruleKeeps(i)) {
      plan.roles[i] = PlanRole::kStays;
      continue;
    }
    const std::optional<PlanLedger::Mark> before = ledger ? ledger->Find(file) : std::nullopt;
    bool twice = before.has_value();
    for (std::size_t j = 0; j < i && !twice; ++j) {
      twice = plan.roles[j] == PlanRole::kGoes && SameFileAs(files[j], file);
    }
    switch (file.state) {
      case PlanFileState::kGone:
        refuse(i, ActOutcome::kDoomedGone, false);
        continue;
      case PlanFileState::kNotAFile:
        refuse(i, ActOutcome::kDoomedNotAFile, false);
        continue;
      case PlanFileState::kLink:
        // A name that is a link is not a copy: acting on it would free nothing and leave the
        // file it leads to.
        refuse(i, ActOutcome::kDoomedIsALink, false);
        continue;
      case PlanFileState::kRegular:
        break;
    }
    if (twice) {
      refuse(i, ActOutcome::kDone, true);
      continue;
    }
    if (file.size != keptFile.size) {
      refuse(i, ActOutcome::kFilesDiffer, false);
      continue;
    }
    plan.roles[i] = PlanRole::kGoes;
    plan.actions.push_back(PlanAction{i, file.size});
    plan.bytesFreed += file.size;
  }
  if (ledger != nullptr) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (plan.roles[i] == PlanRole::kKept || plan.roles[i] == PlanRole::kStays) {
        ledger->Put(files[i], PlanLedger::Mark::kStays);
      } else if (plan.roles[i] == PlanRole::kGoes) {
        ledger->Put(files[i], PlanLedger::Mark::kGoes);
      }
    }
  }
  return plan;
}

std::vector<PlanGroup> PlanCleanUp(const std::vector<PlanGroupFiles>& groups, const KeepRule& rule,
                                   const std::vector<std::optional<std::size_t>>& keeps) {
  std::vector<PlanGroup> plan;
  plan.reserve(groups.size());
  PlanLedger ledger;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    plan.push_back(
        PlanCleanUp(groups[g], rule, g < keeps.size() ? keeps[g] : std::nullopt, &ledger));
  }
  return plan;
}

PlanTotals TotalsOf(const std::vector<PlanGroup>& plan) {
  PlanTotals totals;
  for (const PlanGroup& group : plan) {
    totals.groups += group.actions.empty() ? 0 : 1;
    totals.files += static_cast<std::int64_t>(group.actions.size());
    totals.bytes += group.bytesFreed;
    totals.refused += static_cast<std::int64_t>(group.refused.size());
    totals.leftAlone += group.leftAlone.empty() ? 0 : 1;
  }
  return totals;
}

}  // namespace quorvane
