// SPDX-License-Identifier: GPL-3.0-or-later
// The plan of a clean-up: for each group of identical files, which file stays and which are
// acted on against it, decided once by one rule. The window shows it, its action carries it out,
// and quorvane-rm --groups prints it (--dry-run) or carries it out, so that both front ends
// choose the same file for the same rule. The plan decides nothing about bytes: every action it
// lists still goes through ActOnDuplicate against the group's kept file, which compares them.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "file_catalogue.h"
#include "safe_delete.h"

namespace quorvane {

// What a path of a group leads to, as far as the plan needs to know.
enum class PlanFileState {
  kRegular,   // a regular file, named by its own path (no symbolic link)
  kLink,      // a symbolic link that leads to a regular file
  kGone,      // nothing at the path, or a link that leads nowhere
  kNotAFile,  // a folder, a pipe, a device, ... (or a link to one)
};

// One file of a group. The window fills it from its catalogue (and a look at the file for the
// time), a report's reader from LookAtFile.
struct PlanFile {
  std::string path;  // absolute
  PlanFileState state = PlanFileState::kRegular;
  std::int64_t size = 0;     // bytes, now
  struct timespec mtime {};  // modification time, for newest and oldest
  FileId id;                 // the file the path leads to; {0, 0} when unknown
};

// The file at path as it is now (following a link, whose own state says kLink).
PlanFile LookAtFile(std::string path);

// A group's files in the order they were found (the order of the walk or of the report), and
// the size every file had when the group was made; -1 when unknown (a groups report).
struct PlanGroupFiles {
  std::int64_t size = -1;
  std::vector<PlanFile> files;
};

// A class of the search's results (catalogue positions in walk order, as PairList::FilesOfClass
// gives them) as a group: each file looked at now, with the size the walk saw. (A report's
// group: LookAtGroup, duplicate_report.h.)
PlanGroupFiles LookAtClass(const FileCatalogue& catalogue,
                           const std::vector<std::int32_t>& positions);

// Which file of each group stays.
struct KeepRule {
  enum class Kind {
    kFirst,     // the first found
    kNewest,    // the latest modification time (equal times: the first found of them)
    kOldest,    // the earliest modification time (equal times: the first found of them)
    kShortest,  // the shortest path (equal lengths: the first found of them)
    kIn,        // every file in one of folders stays; the others go against the first of them
    kNotIn,     // every file in one of folders goes, against the first file outside them; the
                // other files outside stay
  };
  Kind kind = Kind::kFirst;
  // kIn and kNotIn: absolute, without "." or ".." steps and without a trailing "/" (but "/").
  // Whether a file lies in one is decided on disk (see PlanCleanUp).
  std::vector<std::string> folders;
};

// "first", "newest", "oldest", "shortest", "in:ORDNER" or "not-in:ORDNER" (a relative ORDNER
// from the working folder); nullopt for anything else, or an ORDNER when the working folder is
// unknown. To give several folders, parse each and join their folders (same kind).
std::optional<KeepRule> ParseKeepRule(std::string_view text);

// Whether path's text lies below folder (KeepRule::folders' form).
bool Below(std::string_view path, std::string_view folder);

// What becomes of one file of a group in the plan.
enum class PlanRole {
  kKept,     // the file that stays and that every action compares against
  kStays,    // stays too: another name of the kept file, or a file the rule keeps besides it
  kGoes,     // acted on against the kept file (an entry of PlanGroup::actions)
  kRefused,  // would be refused by the action: not tried (an entry of PlanGroup::refused)
  kLeft,     // the group is left as it is (PlanGroup::leftAlone)
};

struct PlanAction {
  std::size_t file = 0;    // index into the group's files
  std::int64_t bytes = 0;  // what acting on it frees
};

// A file the plan already knows the action would refuse; it is not tried.
struct PlanRefusal {
  std::size_t file = 0;
  // The guard's answer it would give (kDoomedGone, kDoomedNotAFile, kDoomedIsALink,
  // kFilesDiffer), or kDone when the reason is listedTwice alone.
  ActResult outcome;
  // The file is named a second time (in this group or an earlier one of the same plan), where
  // it stays or goes already: it is never both kept and acted on.
  bool listedTwice = false;
};

// The German reason for a refusal of the plan, as NotDoneReason words the guard's.
std::string PlanRefusalReason(const PlanRefusal& refusal, Ending ending);

struct PlanGroup {
  // Index of the file that stays; nullopt when the group is left as it is.
  std::optional<std::size_t> kept;
  std::vector<PlanRole> roles;  // per file of the group
  std::vector<PlanAction> actions;
  std::vector<PlanRefusal> refused;
  std::int64_t bytesFreed = 0;  // the sum of the actions' bytes
  // The rule found several files equally fit to stay and kept the first found of them.
  bool tieBroken = false;
  // Empty, or why (German) the group is left as it is: no file meets the rule, or the file to
  // keep is gone or changed. Nothing of such a group is acted on.
  std::string leftAlone;
};

// The files already placed by earlier groups of one plan: a report that names one file in two
// groups must never keep it in one and act on it in the other, nor act on every copy.
class PlanLedger {
 public:
  enum class Mark { kStays, kGoes };
  // The mark of file (by its id, else by its path), if an earlier group placed it.
  std::optional<Mark> Find(const PlanFile& file) const;
  void Put(const PlanFile& file, Mark mark);
  void Clear() { byId_.clear(), byPath_.clear(); }

 private:
  struct IdHash {
    std::size_t operator()(const FileId& id) const {
      return std::hash<std::uint64_t>()(id.inode * 0x9E3779B97F4A7C15ULL ^ id.device);
    }
  };
  std::unordered_map<FileId, Mark, IdHash> byId_;
  std::unordered_map<std::string, Mark> byPath_;
};

// The plan for one group under rule, or under keep where given (the index of the file the user
// chose to stay in this group; every other file of the group then goes, but other names of the
// chosen file). Deciding:
// - the file that stays is chosen among the files that lead to a regular file of the group's
//   size (any size where unknown) and that no earlier group of ledger acts on;
// - kIn and kNotIn decide by the real folder on disk (device and inode): a path through a link,
//   a bind mount or ".." steps into the folder lies in it, and so does a link to a file in it;
// - other names of the kept file (the same path, a hard link, a link to it) stay;
// - of the others, a path that is gone, no regular file, a link, of another size than the kept
//   file, or named a second time is refused, and the rest are the actions, each against the
//   kept file;
// - a group without a file to keep is left as it is, with its reason.
// It never acts on every file of a group: the kept file always stays. ledger, if given, gets
// this group's files marked; Mark::kStays for every file that stays.
PlanGroup PlanCleanUp(const PlanGroupFiles& group, const KeepRule& rule,
                      std::optional<std::size_t> keep = std::nullopt, PlanLedger* ledger = nullptr);

// The plan of many groups in their order, with one ledger. keeps, if given, holds per group the
// file the user chose to stay (nullopt: the rule), as many as there are groups.
std::vector<PlanGroup> PlanCleanUp(const std::vector<PlanGroupFiles>& groups, const KeepRule& rule,
                                   const std::vector<std::optional<std::size_t>>& keeps = {});

// What a whole plan comes to, for the one action's caption and its confirmation.
struct PlanTotals {
  std::int64_t groups = 0;     // groups with at least one action
  std::int64_t files = 0;      // actions
  std::int64_t bytes = 0;      // bytes they free
  std::int64_t refused = 0;    // files refused ahead
  std::int64_t leftAlone = 0;  // groups left as they are
};
PlanTotals TotalsOf(const std::vector<PlanGroup>& plan);

}  // namespace quorvane
