// SPDX-License-Identifier: GPL-3.0-or-later
// quorvane-bench: the tools behind bench/run.sh.
//   gen-tree --kind a|b|c|e --seed N --out DIR [--scale X] [--threads N]
//   pairs --format groups|rdfind|tabs FILE      sorted unordered pairs, "a<TAB>b" per line
//   candidate-bytes DIR                         bytes of the files whose size is shared
//   pairing-scale [--records N,N,...] [--runs N] [--limit SECONDS]
//   walk [--runs N] [--threads N] DIR           the walk alone: seconds, records, left out
//   clean-up [--groups N] [--size BYTES] DIR    the clean-up's actions: files per second
//   rescan [--runs N] [--change CMD] [--cold CMD] DIR   F5: first search, rescan, walk alone
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "candidate_bytes.h"
#include "clean_up_speed.h"
#include "memory_stages.h"
#include "pair_sets.h"
#include "pairing_scale.h"
#include "rescan_timing.h"
#include "tree_generator.h"
#include "walk_timing.h"

namespace {

using namespace quorvane::bench;

// --name value options after the subcommand, plus the words that are not options.
struct Arguments {
  // Keyed without the leading dashes; when an option is given twice, the last value stays.
  std::map<std::string, std::string> options;
  std::vector<std::string> words;

  // Returns a copy, so c_str() on the result holds only within the same expression, which is how
  // the number conversions below use it.
  std::string Get(const std::string& name, const std::string& fallback = "") const {
    const auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
  }
};

// Starts at 2, behind the program's name and the subcommand. An option takes the next argument as
// its value, whatever that looks like: walk --runs 3 DIR gives runs = 3 and the one word DIR. A
// --name at the very end has no value left to take and becomes a word.
Arguments Parse(int argc, char** argv) {
  Arguments arguments;
  for (int i = 2; i < argc; ++i) {
    if (std::strncmp(argv[i], "--", 2) == 0 && i + 1 < argc) {
      arguments.options[argv[i] + 2] = argv[i + 1];
      ++i;
    } else {
      arguments.words.emplace_back(argv[i]);
    }
  }
  return arguments;
}

// Returns the status 2, so that a command can end with "return Usage()"; failures in the work
// itself give 1.
int Usage() {
  std::fputs(
      "usage: quorvane-bench gen-tree --kind a|b|c|e --seed N --out DIR [--scale X] [--threads N]\n"
      "       quorvane-bench pairs --format groups|rdfind|tabs FILE\n"
      "       quorvane-bench candidate-bytes DIR\n"
      "       quorvane-bench pairing-scale [--records N,N,...] [--runs N] [--limit SECONDS]\n"
      "       quorvane-bench walk [--runs N] [--threads N] DIR\n"
      "       quorvane-bench rescan [--runs N] [--change CMD] [--cold CMD] DIR\n"
      "       quorvane-bench memory [--remember] DIR\n"
      "       quorvane-bench clean-up [--groups N] [--size BYTES] DIR\n",
      stderr);
  return 2;
}

int GenTree(const Arguments& arguments) {
  TreeOptions options;
  const std::string kind = arguments.Get("kind");
  if (kind == "a") {
    options.kind = TreeKind::kManySmall;
  } else if (kind == "b") {
    options.kind = TreeKind::kNearCopies;
  } else if (kind == "c") {
    options.kind = TreeKind::kLarge;
  } else if (kind == "e") {
    options.kind = TreeKind::kFewSizes;
  } else {
    return Usage();
  }
  options.seed = std::strtoull(arguments.Get("seed", "1").c_str(), nullptr, 10);
  options.out = arguments.Get("out");
  options.scale = std::atof(arguments.Get("scale", "1").c_str());
  options.threads = std::atoi(arguments.Get("threads", "8").c_str());
  // atof gives 0 for text that is no number, so --scale abc ends here just as 0 or a negative
  // scale does, before GenerateTree runs.
  if (options.out.empty() || options.scale <= 0)
    return Usage();
  TreeSummary summary;
  if (GenerateTree(options, summary) != 0)
    return 1;
  std::printf(
      "files %lld\nfolders %lld\nbytes %lld\nempty_files %lld\nfiles_in_copy_groups %lld\n"
      "expected_pairs %lld\ncandidate_bytes %lld\n",
      static_cast<long long>(summary.files), static_cast<long long>(summary.folders),
      static_cast<long long>(summary.bytes), static_cast<long long>(summary.emptyFiles),
      static_cast<long long>(summary.filesInCopyGroups),
      static_cast<long long>(summary.expectedPairs),
      static_cast<long long>(summary.candidateBytes));
  return 0;
}

// The pairs come out sorted and once each because PairSet is a std::set of pairs with a < b. Two
// finders' listings in different formats thus give the same lines when they hold the same pairs,
// whatever order each listed them in.
int Pairs(const Arguments& arguments) {
  const std::string format = arguments.Get("format");
  // Has no value yet; each branch below sets it or returns.
  ListingFormat listing;
  if (format == "groups") {
    listing = ListingFormat::kGroups;
  } else if (format == "rdfind") {
    listing = ListingFormat::kRdfind;
  } else if (format == "tabs") {
    listing = ListingFormat::kTabs;
  } else {
    return Usage();
  }
  if (arguments.words.size() != 1)
    return Usage();
  PairSet pairs;
  if (!ReadPairSet(arguments.words[0], listing, pairs)) {
    std::fprintf(stderr, "pairs: cannot read %s\n", arguments.words[0].c_str());
    return 1;
  }
  for (const auto& [a, b] : pairs)
    std::printf("%s\t%s\n", a.c_str(), b.c_str());
  return 0;
}

int CandidateBytes(const Arguments& arguments) {
  if (arguments.words.size() != 1)
    return Usage();
  CandidateTotals totals;
  // A folder that cannot be walked gives status 1 and nothing on stdout, so that a caller does not
  // take zeros for a result.
  if (!CountCandidates(arguments.words[0], totals)) {
    std::fprintf(stderr, "candidate-bytes: cannot walk %s\n", arguments.words[0].c_str());
    return 1;
  }
  std::printf("files %lld\ncandidate_files %lld\ncandidate_bytes %lld\n",
              static_cast<long long>(totals.files), static_cast<long long>(totals.candidateFiles),
              static_cast<long long>(totals.candidateBytes));
  return 0;
}

int Walk(const Arguments& arguments) {
  if (arguments.words.size() != 1)
    return Usage();
  WalkTiming timing;
  TimeWalk(arguments.words[0], std::atoi(arguments.Get("runs", "5").c_str()),
           std::atoi(arguments.Get("threads", "0").c_str()), timing);
  // Refers to what timing.progress points at, so TimeWalk has to have set it, whatever error it
  // reports.
  const quorvane::ScanProgress& p = *timing.progress;
  std::printf(
      "error %d\nrecords %lld\nfolders %lld\nmedian_s %.4f\nmin_s %.4f\nmax_s %.4f\n"
      "no_permission %lld\nvanished %lld\npath_too_long %lld\nkernel_file_system %lld\n"
      "link_already_walked %lld\nlink_loop %lld\nother_error %lld\n",
      timing.error, timing.records, static_cast<long long>(p.foldersFound.load()),
      timing.medianSeconds, timing.minSeconds, timing.maxSeconds,
      static_cast<long long>(p.foldersNoPermission.load()),
      static_cast<long long>(p.foldersVanished.load()),
      static_cast<long long>(p.foldersPathTooLong.load()),
      static_cast<long long>(p.foldersKernelFileSystem.load()),
      static_cast<long long>(p.foldersLinkAlreadyWalked.load()),
      static_cast<long long>(p.foldersLinkLoop.load()),
      static_cast<long long>(p.foldersOtherError.load()));
  // The figures are printed for a failed walk too; the first line and this status tell the caller
  // whether they count.
  return timing.error == 0 ? 0 : 1;
}

int RescanTimes(const Arguments& arguments) {
  if (arguments.words.size() != 1)
    return Usage();
  const RescanTiming timing =
      TimeRescan(arguments.words[0], arguments.Get("change"), arguments.Get("cold"),
                 std::atoi(arguments.Get("runs", "3").c_str()));
  // rescan_to_walk sets the rescan against the bare walk: 0.6 s against 0.5 s give 1.200. A walk
  // time of 0 gives 0.0 instead of a division by zero.
  std::printf(
      "first_s %.4f\nfirst_rescan_s %.4f\nrescan_s %.4f\nwalk_s %.4f\nrescan_to_walk %.3f\n"
      "rescan_walk_s %.4f\n"
      "rescan_pass_s %.4f\nrescan_page_faults %ld\nfirst_rescan_page_faults %ld\n"
      "first_bytes %lld\nrescan_bytes %lld\npairs %lld\nsame_pairs %s\n",
      timing.firstSeconds, timing.firstRescanSeconds, timing.rescanSeconds, timing.walkSeconds,
      timing.walkSeconds > 0 ? timing.rescanSeconds / timing.walkSeconds : 0.0,
      timing.rescanWalkSeconds, timing.rescanPairingSeconds, timing.rescanFaults,
      timing.firstRescanFaults, timing.firstBytes, timing.rescanBytes, timing.pairs,
      timing.samePairs ? "yes" : "no");
  // However fast the rescan was, the status is 1 when samePairs is false: its times mean little if
  // the pairs differ.
  return timing.samePairs ? 0 : 1;
}

int PairingScale(const Arguments& arguments) {
  std::vector<long long> counts;
  std::stringstream list(arguments.Get("records", "250000,500000,1000000"));
  // Splits at the commas: 1000,2000 gives two counts, run in the order written. Only with growing
  // counts does the stop below spare the longer ones.
  for (std::string item; std::getline(list, item, ',');)
    counts.push_back(std::atoll(item.c_str()));
  const int runs = std::atoi(arguments.Get("runs", "5").c_str());
  // A pass that is not linear would take hours at a million records; stop growing once a
  // count takes longer than the limit and say so.
  const double limit = std::atof(arguments.Get("limit", "30").c_str());
  std::printf("records\tmedian_s\tmin_s\tmax_s\tpairs\n");
  for (const long long count : counts) {
    // The seed is fixed, so that a count gets the same permutation of sizes in every call and its
    // times can be compared between calls.
    const PairingTiming timing = TimePairingPass(count, runs, 7);
    std::printf("%lld\t%.4f\t%.4f\t%.4f\t%lld\n", count, timing.medianSeconds, timing.minSeconds,
                timing.maxSeconds, static_cast<long long>(timing.pairs));
    // Hands each finished row on at once: stdout is buffered when it goes into a file or pipe, and
    // the next count may take long.
    std::fflush(stdout);
    // The slowest run decides, and only once the whole count is through, so the limit does not
    // interrupt a pass. Stopping early still gives status 0.
    if (timing.maxSeconds > limit) {
      std::printf("# stopped: %lld records took more than %.0f s\n", count, limit);
      break;
    }
  }
  return 0;
}

int CleanUp(const Arguments& arguments) {
  if (arguments.words.size() != 1)
    return Usage();
  const int groups = std::atoi(arguments.Get("groups", "10000").c_str());
  const int size = std::atoi(arguments.Get("size", "4096").c_str());
  // WriteTree puts nine digits and a zero byte at the start of every file to tell the groups
  // apart; 16 bytes leave room for these ten. Text that atoi cannot read as a number becomes 0 and
  // ends here too.
  if (groups <= 0 || size < 16)
    return Usage();
  std::printf("run\tfiles\trefused\tseconds\tfiles_per_s\tplan_s\n");
  bool allDone = true;
  for (const CleanUpTiming& t : TimeCleanUp(arguments.words[0], groups, size)) {
    std::printf("%s\t%lld\t%lld\t%.3f\t%.0f\t%.3f\n", t.what.c_str(), t.files, t.refused, t.seconds,
                t.seconds > 0 ? static_cast<double>(t.files) / t.seconds : 0.0, t.planSeconds);
    // A group has two files and keeps one, so every row, those of the undo included, must show as
    // many files as there are groups: 10000 groups mean 10000 actions.
    allDone = allDone && t.refused == 0 && t.files == groups;
  }
  return allDone ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return Usage();
  const std::string command = argv[1];
  const Arguments arguments = Parse(argc, argv);
  if (command == "gen-tree")
    return GenTree(arguments);
  if (command == "pairs")
    return Pairs(arguments);
  if (command == "candidate-bytes")
    return CandidateBytes(arguments);
  if (command == "walk")
    return Walk(arguments);
  if (command == "pairing-scale")
    return PairingScale(arguments);
  if (command == "clean-up")
    return CleanUp(arguments);
  if (command == "rescan")
    return RescanTimes(arguments);
  // The memory command reads argv itself, since Parse would take DIR as the value of --remember.
  // With another number of arguments neither test holds and the usage text follows.
  if (command == "memory" && argc == 3)
    return MeasureStages(argv[2]);
  if (command == "memory" && argc == 4 && std::string(argv[2]) == "--remember")
    return MeasureStages(argv[3], true);
  return Usage();
}
