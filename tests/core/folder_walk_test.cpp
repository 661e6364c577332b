// SPDX-License-Identifier: GPL-3.0-or-later
// The folder walk on real temporary trees: folder texts and search texts, order, sizes and ids,
// links, loops, link webs, kernel file systems, special files, unreadable folders, odd names, the
// length limit, relative texts, the parallel walk held to the sequential one, a low open-file
// limit, the counts of what was left out, and a stop from another thread.
#include "folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_record.h"
#include "duplicate_pairing.h"
#include "posix_file.h"
#include "test_tree.h"
#include "walk_paths.h"

namespace quorvane {
namespace {

using testing::AsUnprivilegedText;
using testing::InChildText;
using testing::TempTree;

// The catalogue of a walk of folder; a walk that does not end in 0 fails the test.
FileCatalogue Walked(std::string_view folder, ScanProgress* progress = nullptr,
                     const WalkFilter* filter = nullptr) {
  FileCatalogue catalogue;
  EXPECT_EQ(ScanFolder(catalogue, folder, progress, filter), 0) << folder;
  return catalogue;
}
// The same with the given number of threads, taking only the entries that match pattern.
FileCatalogue WalkedWithThreads(std::string_view folder, std::string_view pattern, int threads,
                                ScanProgress* progress = nullptr) {
  FileCatalogue catalogue;
  EXPECT_EQ(ScanFolderWithThreads(catalogue, folder, pattern, 0, threads, progress), 0) << folder;
  return catalogue;
}

std::vector<std::string> Paths(const FileCatalogue& catalogue) {
  std::vector<std::string> paths;
  for (std::int32_t i = 0; i < catalogue.size(); ++i) {
    paths.push_back(FullPath(catalogue[i]));
  }
  return paths;
}

// Everything a record carries, as one comparable text per record.
std::vector<std::string> Records(const FileCatalogue& catalogue) {
  std::vector<std::string> records;
  for (std::int32_t i = 0; i < catalogue.size(); ++i) {
    const FileRecord& r = catalogue[i];
    records.push_back(r.folder.str() + "|" + r.name + "|" + std::to_string(r.size) + "|" +
                      std::to_string(r.id.device) + ":" + std::to_string(r.id.inode) +
                      (r.neverRead ? "|never read" : ""));
  }
  return records;
}

// The record whose full path is path, or none.
std::optional<FileRecord> Find(const FileCatalogue& catalogue, const std::string& path) {
  for (std::int32_t i = 0; i < catalogue.size(); ++i) {
    if (FullPath(catalogue[i]) == path) {
      return catalogue[i];
    }
  }
  return std::nullopt;
}

// The names of a folder in the order the kernel lists them.
std::vector<std::string> ListingOrder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    ADD_FAILURE() << "cannot list " << folder;
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  return names;
}

// What a plain recursive walk in listing order finds below a tree without links.
void ExpectedWalk(const std::string& folder, std::vector<std::string>& out) {
  for (const auto& name : ListingOrder(folder)) {
    const std::string path = folder + "/" + name;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      ExpectedWalk(path, out);
    } else {
      out.push_back(path);
    }
  }
}

FileId IdOfPath(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return IdOf(status);
}

std::string Basename(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

TEST(WalkTexts, StartOfWalk) {
  struct Case {
    const char* folder;
    const char* folderText;
    const char* listPath;
  };
  const Case cases[] = {
      {"/data/", "/data", "/data"},
      {"/data", "/data", "/data"},
      {"/data//", "/data/", "/data/"},  // only one "/" is dropped
      {"/", "", "/"},                   // the root: records read "/name"
      {"//", "/", "/"},
  };
  for (const Case& c : cases) {
    const auto start = StartOfWalk(c.folder);
    ASSERT_TRUE(start) << c.folder;
    EXPECT_EQ(start->folderText, c.folderText) << c.folder;
    EXPECT_EQ(start->listPath, c.listPath) << c.folder;
  }
  const auto relative = StartOfWalk("sub/dir/");
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->folderText, "sub/dir");
  EXPECT_EQ(relative->listPath, ProgramFolder() + "sub/dir");
  EXPECT_FALSE(StartOfWalk(""));
}

TEST(WalkTexts, SearchTextLengthAndSubfolderText) {
  struct Case {
    const char* folderText;
    const char* pattern;
    const char* search;
  };
  const Case cases[] = {
      {"/data", "*.*", "/data/*.*"},
      {"/data", "", "/data/*.*"},
      {"/data/", "*.*", "/data/*.*"},  // a text ending in "/" gets none added
      {"", "*.*", "*.*"},              // the root's empty text
      {"/data", "*.txt", "/data/*.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchTextLength(c.folderText, c.pattern), std::string(c.search).size());
  }
  EXPECT_EQ(SubfolderText("", "usr"), "/usr");
  EXPECT_EQ(SubfolderText("/data", "Sub"), "/data/Sub");
  EXPECT_EQ(SubfolderText("/data/", "Sub"), "/data//Sub");
}

TEST(WalkTexts, NamePattern) {
  for (const char* every : {"*.*", ""}) {
    const NamePattern pattern(every);
    for (const char* name : {"a.txt", "noext", ".hidden", "x."}) {
      EXPECT_TRUE(pattern.Matches(name)) << every << " " << name;
    }
  }
  const NamePattern txt("*.txt");
  EXPECT_TRUE(txt.Matches("a.txt"));
  EXPECT_TRUE(txt.Matches(".txt"));
  EXPECT_FALSE(txt.Matches("a.txt2"));
  EXPECT_FALSE(txt.Matches("A.TXT"));  // names compare byte for byte
}

TEST(FolderWalk, RecordsSizeFolderNameAndId) {
  TempTree t;
  t.File("a.txt", "hello");
  t.File("empty", "");
  t.File("Sub/c.txt", "abc");
  const FileCatalogue catalogue = Walked(t.path());
  ASSERT_EQ(catalogue.size(), 3);
  const std::optional<FileRecord> a = Find(catalogue, t.Path("a.txt"));
  const std::optional<FileRecord> empty = Find(catalogue, t.Path("empty"));
  const std::optional<FileRecord> c = Find(catalogue, t.Path("Sub/c.txt"));
  ASSERT_TRUE(a && empty && c);
  EXPECT_EQ(a->size, 5);
  EXPECT_EQ(a->folder.str(), t.path());
  EXPECT_EQ(a->name, "a.txt");
  EXPECT_EQ(a->id, IdOfPath(t.Path("a.txt")));
  EXPECT_EQ(empty->size, 0);
  EXPECT_EQ(c->folder.str(), t.Path("Sub"));
  EXPECT_EQ(c->size, 3);
  // One folder text per folder, shared by its records.
  EXPECT_EQ(a->folder.view().data(), empty->folder.view().data());
}

TEST(FolderWalk, TrailingSlashGivesTheSameRecords) {
  TempTree t;
  t.File("a", "1");
  t.File("x/b", "22");
  t.File("x/y/c", "333");
  FileCatalogue plain;
  FileCatalogue slashed;
  ASSERT_EQ(ScanFolder(plain, t.path()), 0);
  ASSERT_EQ(ScanFolder(slashed, t.path() + "/"), 0);
  EXPECT_EQ(plain.size(), 3);
  EXPECT_EQ(Records(plain), Records(slashed));
}

TEST(FolderWalk, TwoTrailingSlashesKeepOne) {
  TempTree t;
  t.File("a", "1");
  t.File("Sub/b", "2");
  const FileCatalogue catalogue = Walked(t.path() + "//");
  ASSERT_EQ(catalogue.size(), 2);
  EXPECT_TRUE(Find(catalogue, t.path() + "//a").has_value());
  EXPECT_TRUE(Find(catalogue, t.path() + "//Sub/b").has_value());
}

// A file delivered after a subfolder stands behind the whole tree of that subfolder.
TEST(FolderWalk, DepthFirstInListingOrder) {
  TempTree t;
  t.File("a.txt", "a");
  t.File("Sub/c.txt", "c");
  t.File("Sub/Deeper/d.txt", "d");
  t.File("b.txt", "b");
  std::vector<std::string> expected;
  ExpectedWalk(t.path(), expected);
  ASSERT_EQ(expected.size(), 4u);
  const FileCatalogue catalogue = Walked(t.path());
  EXPECT_EQ(Paths(catalogue), expected);
}

// Many folders, listed by many threads: the catalogue must be that of the plain sequential walk,
// record for record.
TEST(FolderWalk, ParallelWalkEqualsSequentialWalk) {
  TempTree t;
  for (int a = 0; a < 12; ++a) {
    for (int b = 0; b < 12; ++b) {
      const std::string folder = "f" + std::to_string(a) + "/g" + std::to_string(b);
      for (int f = 0; f < (a + b) % 5; ++f) {
        t.File(folder + "/file" + std::to_string(f), std::string(static_cast<std::size_t>(f), 'x'));
      }
      if (b % 3 == 0) {
        t.File(folder + "/h/deep", "deep");
      }
    }
    t.File("f" + std::to_string(a) + "/after", "z");
    t.File("top" + std::to_string(a), "t");
  }
  // A folder whose entries and names take more than a listing block of 256 KiB.
  for (int f = 0; f < 1200; ++f) {
    t.File("f5/big/" + std::string(248, 'n') + std::to_string(f), "b");
  }
  std::vector<std::string> expected;
  ExpectedWalk(t.path(), expected);
  FileCatalogue sequential;
  ASSERT_EQ(ScanFolderWithThreads(sequential, t.path(), "*.*", 0, 1), 0);
  EXPECT_EQ(Paths(sequential), expected);
  for (int threads : {2, 8, 32}) {
    FileCatalogue parallel;
    ASSERT_EQ(ScanFolderWithThreads(parallel, t.path(), "*.*", 0, threads), 0);
    EXPECT_EQ(Records(parallel), Records(sequential)) << threads << " threads";
  }
}

TEST(FolderWalk, FileBeyondFourGibibytesKeepsItsWholeSize) {
  TempTree t;
  const std::int64_t size = (std::int64_t{4} << 30) + 100;
  t.Sparse("big.bin", size);
  const FileCatalogue catalogue = Walked(t.path());
  ASSERT_EQ(catalogue.size(), 1);
  EXPECT_EQ(catalogue[0].size, size);
}

TEST(FolderWalk, HardLinksAreTwoRecordsOfOneFile) {
  TempTree t;
  t.File("one", "same file");
  t.HardLink("one", "sub/two");
  const FileCatalogue catalogue = Walked(t.path());
  const std::optional<FileRecord> one = Find(catalogue, t.Path("one"));
  const std::optional<FileRecord> two = Find(catalogue, t.Path("sub/two"));
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->id, two->id);
  EXPECT_NE(one->id, FileId{});
}

TEST(FolderWalk, LinkedFolderIsWalkedUnderTheLinkPath) {
  TempTree t;
  t.File("real/x.txt", "content");
  t.File("real/inner/y.txt", "y");
  t.Link("real", "alias");  // relative target
  TempTree elsewhere;
  elsewhere.File("z.txt", "zz");
  t.Link(elsewhere.path(), "outside");  // a folder outside the tree
  const FileCatalogue catalogue = Walked(t.path());
  EXPECT_EQ(catalogue.size(), 5);
  const std::optional<FileRecord> x = Find(catalogue, t.Path("real/x.txt"));
  const std::optional<FileRecord> viaLink = Find(catalogue, t.Path("alias/x.txt"));
  ASSERT_TRUE(x && viaLink);
  EXPECT_EQ(viaLink->id, x->id);
  EXPECT_EQ(viaLink->size, 7);
  EXPECT_EQ(viaLink->folder.str(), t.Path("alias"));
  EXPECT_TRUE(Find(catalogue, t.Path("alias/inner/y.txt")).has_value());
  EXPECT_TRUE(Find(catalogue, t.Path("outside/z.txt")).has_value());
}

// With patterns, no link leads past them: not a link of another name to a folder they leave
// out (or into one), not one to a file in it, not one around a path pattern. A link inside the
// tree is left out, its target being found under its own path; one outside is taken unless a
// component of its real path is left out by name.
TEST(FolderWalk, FilterLeavesOutWhatLinksLeadTo) {
  TempTree t;
  t.File("a/.git/config", "cfg");
  t.File("a/.git/objects/ob", "object");
  t.File("a/build/out", "built");
  t.File("a/src/main", "main");
  t.Link(".git", "a/alias");
  t.Link(".git/objects", "a/deeper");
  t.Link(".git/config", "a/cfg");
  t.Link("build", "a/b");
  t.Link("src", "a/code");
  t.Link("src/main", "a/main-link");
  t.Link("gone", "a/dangling");
  TempTree elsewhere;
  elsewhere.File("shared/doc", "doc");
  elsewhere.File("repo/.git/HEAD", "head");
  t.Link(elsewhere.Path("shared"), "a/shared");
  t.Link(elsewhere.Path("repo/.git"), "a/other-git");
  t.Link(elsewhere.Path("repo/.git/HEAD"), "a/head");
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> paths;
    std::set<std::string> found;  // below a/
  };
  const Case cases[] = {
      {{".git"}, {}, {"build/out", "src/main", "dangling", "shared/doc"}},
      {{},
       {"build/*"},
       {".git/config", ".git/objects/ob", "src/main", "dangling", "shared/doc", "head",
        "other-git/HEAD"}},
      {{".git"}, {"build"}, {"src/main", "dangling", "shared/doc"}},
  };
  for (const Case& c : cases) {
    WalkFilter filter;
    filter.names = c.names;
    filter.paths = c.paths;
    for (int threads : {1, 4}) {
      FileCatalogue catalogue;
      ASSERT_EQ(ScanFolderWithThreads(catalogue, t.Path("a"), "*.*", 0, threads, nullptr, &filter),
                0);
      std::set<std::string> found;
      for (const std::string& path : Paths(catalogue)) {
        found.insert(path.substr(t.Path("a").size() + 1));
      }
      EXPECT_EQ(found, c.found) << ::testing::PrintToString(c.names) << " "
                                << ::testing::PrintToString(c.paths) << ", " << threads;
    }
  }
  // Without patterns every link is walked as before.
  WalkFilter sizesOnly;
  sizesOnly.minSize = 1;
  FileCatalogue catalogue = Walked(t.Path("a"), nullptr, &sizesOnly);
  EXPECT_TRUE(Find(catalogue, t.Path("a/alias/config")).has_value());
  EXPECT_TRUE(Find(catalogue, t.Path("a/code/main")).has_value());
}

// Trees and the files a walk of them records, in sorted order of their paths below the tree,
// with one and with many listing threads; a record left over from an earlier scan never stays.
TEST(FolderWalk, TreesGiveTheirFiles) {
  const struct {
    const char* what;
    std::function<void(TempTree&)> build;
    const char* pattern;
    std::vector<std::string> expected;
  } cases[] = {
      {"empty tree", [](TempTree&) {}, "*.*", {}},
      {"folders without files",
       [](TempTree& t) {
         t.Folder("a/b/c");
         t.Folder("d");
       },
       "*.*",
       {}},
      // Links back to a folder on the way down end at once: every file is recorded exactly once
      // per path that does not pass through such a link.
      {"links to containing folders end",
       [](TempTree& t) {
         t.File("top.txt", "t");
         t.File("a/b/f.txt", "f");
         t.Link("..", "a/b/up");              // to a
         t.Link(t.path(), "a/b/root");        // to the walk's first folder, absolute
         t.Link(".", "a/self");               // to its own folder
         t.Link("../../../a", "a/b/c/back");  // up to the first folder, then down to a
       },
       "*.*",
       {"a/b/f.txt", "top.txt"}},
      {"pattern applies to files and folders",
       [](TempTree& t) {
         t.File("a.txt", "a");
         t.File("b.dat", "b");
         t.File("docs/inner.txt", "walked only if docs matched");
         t.File("notes.txt/c.txt", "c");
         t.File("notes.txt/d.dat", "d");
       },
       "*.txt",
       {"a.txt", "notes.txt/c.txt"}},
      {"empty pattern matches every name",
       [](TempTree& t) {
         t.File("a.txt", "a");
         t.File("b.dat", "b");
         t.File("docs/inner.txt", "i");
       },
       "",
       {"a.txt", "b.dat", "docs/inner.txt"}},
  };
  for (const auto& c : cases) {
    TempTree t;
    c.build(t);
    std::vector<std::string> expected;
    for (const std::string& path : c.expected) {
      expected.push_back(t.Path(path));
    }
    for (int threads : {1, 8}) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
      FileCatalogue catalogue;
      catalogue.InsertAfterCurrent(testing::Record("left over"));
      ASSERT_EQ(ScanFolderWithThreads(catalogue, t.path(), c.pattern, 0, threads), 0);
      std::vector<std::string> paths = Paths(catalogue);
      std::sort(paths.begin(), paths.end());
      EXPECT_EQ(paths, expected);
    }
  }
}

TEST(FolderWalk, DanglingLinkIsAFileOfSizeZero) {
  TempTree t;
  t.Link("nowhere", "dangling");
  t.File("target", "12345");
  t.Link("target", "to-file");
  const FileCatalogue catalogue = Walked(t.path());
  ASSERT_EQ(catalogue.size(), 3);
  const std::optional<FileRecord> dangling = Find(catalogue, t.Path("dangling"));
  const std::optional<FileRecord> toFile = Find(catalogue, t.Path("to-file"));
  ASSERT_TRUE(dangling && toFile);
  EXPECT_EQ(dangling->size, 0);
  EXPECT_EQ(dangling->id, FileId{});
  // A link to a file is recorded with what it leads to.
  EXPECT_EQ(toFile->size, 5);
  EXPECT_EQ(toFile->id, IdOfPath(t.Path("target")));
}

// Listing a FIFO's folder must not open the FIFO: nothing writes to it, so an open would block.
TEST(FolderWalk, FifoIsRecordedAsAFileWithoutBlocking) {
  TempTree t;
  t.Fifo("pipe");
  t.File("after", "x");
  FileCatalogue catalogue = Walked(t.path());
  const std::optional<FileRecord> pipe = Find(catalogue, t.Path("pipe"));
  ASSERT_TRUE(pipe.has_value());
  EXPECT_EQ(pipe->size, 0);
  EXPECT_EQ(pipe->id, IdOfPath(t.Path("pipe")));
  EXPECT_EQ(catalogue.size(), 2);
  // Given as the folder itself, it is no folder.
  EXPECT_EQ(ScanFolder(catalogue, t.Path("pipe")), ENOTDIR);
  EXPECT_EQ(catalogue.size(), 0);
}

TEST(FolderWalk, UnreadableFolderIsSkippedAndTheWalkGoesOn) {
  TempTree t;
  t.File("a.txt", "a");
  t.File("locked/hidden.txt", "h");
  t.File("locked2/inner/x", "x");
  t.File("open/b.txt", "b");
  t.File("z.txt", "z");
  t.Link("locked", "link-to-locked");
  // Listed but not entered: the names could be read, but nothing about the entries.
  t.File("no-search/file", "f");
  t.File("no-search/sub/deeper", "d");
  t.Chmod("", 0755);  // the child may not be the tree's owner
  t.Chmod("locked", 0);
  t.Chmod("locked2/inner", 0);
  t.Chmod("no-search", 0444);
  const std::string root = t.path();
  const auto seen = AsUnprivilegedText([&root] {
    FileCatalogue catalogue;
    ScanProgress progress;
    std::string text = std::to_string(ScanFolder(catalogue, root, &progress)) + "\n";
    std::vector<std::string> paths = Paths(catalogue);
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      text += path + "\n";
    }
    text += "no permission " + std::to_string(progress.foldersNoPermission.load()) + "\n";
    for (const char* start : {"/locked", "/no-search"}) {
      const int error = ScanFolder(catalogue, root + start);
      text += std::to_string(error) + " " + std::to_string(catalogue.size()) + "\n";
    }
    return text;
  });
  ASSERT_TRUE(seen) << "the unprivileged walk failed";
  const std::string denied = std::to_string(EACCES) + " 0\n";
  EXPECT_EQ(*seen, "0\n" + root + "/a.txt\n" + root + "/open/b.txt\n" + root + "/z.txt\n" +
                       "no permission 4\n" + denied + denied);
}

TEST(FolderWalk, NamesAreKeptAsBytes) {
  TempTree t;
  const std::vector<std::string> names = {"with space.txt",
                                          "Gr\xc3\xbc\xc3\x9f"
                                          "e \xc3\xa4.txt",
                                          "latin1 \xe4\xf6\xfc",
                                          "\xff\xfe\x01",
                                          "tab\there",
                                          "new\nline",
                                          "back\\slash"};
  for (const auto& name : names) {
    t.File(name, name);
    t.File("F\xf6lder \xe4/" + name, "in folder");
  }
  const FileCatalogue catalogue = Walked(t.path());
  EXPECT_EQ(catalogue.size(), static_cast<std::int32_t>(2 * names.size()));
  for (const auto& name : names) {
    const std::optional<FileRecord> direct = Find(catalogue, t.Path(name));
    ASSERT_TRUE(direct.has_value()) << name;
    EXPECT_EQ(direct->name, name);
    EXPECT_EQ(direct->size, static_cast<std::int64_t>(name.size()));
    EXPECT_TRUE(Find(catalogue, t.Path("F\xf6lder \xe4/" + name)).has_value()) << name;
  }
}

TEST(FolderWalk, SecondScanReplacesTheFirstEvenWhenItFails) {
  TempTree t;
  t.File("a", "1");
  t.File("not-a-folder", "x");
  FileCatalogue catalogue = Walked(t.path());
  ASSERT_EQ(catalogue.size(), 2);
  struct Case {
    std::string folder;
    int error;
  };
  const Case cases[] = {
      {t.Path("missing"), ENOENT},
      {t.Path("not-a-folder"), ENOTDIR},
      {"", ENOENT},
      {"/" + std::string(300, 'x'), ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ScanFolder(catalogue, t.path()), 0);
    EXPECT_EQ(ScanFolder(catalogue, c.folder), c.error) << c.folder;
    EXPECT_EQ(catalogue.size(), 0) << c.folder;
    EXPECT_EQ(catalogue.CurrentPos(), -1);
  }
}

// The search text (folder text, "/", pattern) holds at most 254 bytes: with "*.*" a folder text
// of 250 bytes is listed, one of 251 is not.
TEST(FolderWalk, SearchTextLimit) {
  TempTree t;
  const std::size_t base = t.path().size() + 1;  // the tree's path and the "/" before the name
  ASSERT_LT(base, 200u);
  const std::string fits(250 - base, 'a');
  const std::string tooLong(251 - base, 'b');
  t.File(fits + "/in", "1");
  t.File(tooLong + "/out", "2");
  t.File("top", "3");
  ScanProgress progress;
  FileCatalogue catalogue = Walked(t.path(), &progress);
  std::vector<std::string> paths = Paths(catalogue);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{t.Path(fits + "/in"), t.Path("top")}));
  EXPECT_EQ(progress.foldersPathTooLong.load(), 1);
  EXPECT_EQ(ScanFolder(catalogue, t.Path(fits)), 0);
  EXPECT_EQ(catalogue.size(), 1);
  EXPECT_EQ(ScanFolder(catalogue, t.Path(fits) + "/"), 0);  // the dropped "/" is no part
  EXPECT_EQ(catalogue.size(), 1);
  EXPECT_EQ(ScanFolder(catalogue, t.Path(tooLong)), ENAMETOOLONG);
  EXPECT_EQ(catalogue.size(), 0);
  // A longer pattern leaves less room for the folder text.
  EXPECT_EQ(ScanFolderWithThreads(catalogue, t.Path(fits), "*.**", 0, 0), ENAMETOOLONG);
}

TEST(FolderWalk, RelativeFolderIsTakenAgainstTheProgramFolder) {
  ASSERT_FALSE(ProgramFolder().empty());
  TempTree t(ProgramFolder());
  t.File("x.txt", "x");
  t.File("Sub/y.txt", "yy");
  const std::string relative = Basename(t.path());
  const FileCatalogue catalogue = Walked(relative + "/");
  std::vector<std::string> paths = Paths(catalogue);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{relative + "/Sub/y.txt", relative + "/x.txt"}));
  const std::optional<FileRecord> y = Find(catalogue, relative + "/Sub/y.txt");
  ASSERT_TRUE(y.has_value());
  EXPECT_EQ(y->size, 2);
  EXPECT_EQ(y->id, IdOfPath(t.Path("Sub/y.txt")));
}

// The root folder "/" gives records with the empty folder text, so that their full paths read
// "/name"; the pattern keeps the walk to one file made for the test.
TEST(FolderWalk, RootFolderGivesEmptyFolderText) {
  char name[] = "/quorvane-root-test-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) {
    GTEST_SKIP() << "cannot create a file in /";
  }
  ::close(fd);
  FileCatalogue catalogue;
  const int error = ScanFolderWithThreads(catalogue, "/", name + 1, 0, 0);
  ::unlink(name);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(catalogue.size(), 1);
  EXPECT_EQ(catalogue[0].folder.str(), "");
  EXPECT_EQ(FullPath(catalogue[0]), name);
}

TEST(FolderWalk, RootSubfolderTextsStartWithOneSlash) {
  if (::access("/", W_OK) != 0) {
    GTEST_SKIP() << "cannot create a folder in /";
  }
  TempTree t("/");
  const std::string base = Basename(t.path());
  t.File(base, "only this name matches the pattern");
  const FileCatalogue catalogue = WalkedWithThreads("/", base, 0);
  ASSERT_EQ(catalogue.size(), 1);
  EXPECT_EQ(catalogue[0].folder.str(), "/" + base);
  EXPECT_EQ(FullPath(catalogue[0]), "/" + base + "/" + base);
}

// What the walk counted as left out, by cause, as one comparable text.
std::string LeftOut(const ScanProgress& p) {
  return "permission " + std::to_string(p.foldersNoPermission.load()) + ", vanished " +
         std::to_string(p.foldersVanished.load()) + ", too long " +
         std::to_string(p.foldersPathTooLong.load()) + ", kernel " +
         std::to_string(p.foldersKernelFileSystem.load()) + ", walked " +
         std::to_string(p.foldersLinkAlreadyWalked.load()) + ", loop " +
         std::to_string(p.foldersLinkLoop.load()) + ", other " +
         std::to_string(p.foldersOtherError.load());
}

std::string LeftOut(int kernel, int walked, int loop) {
  ScanProgress p;
  p.foldersKernelFileSystem = kernel;
  p.foldersLinkAlreadyWalked = walked;
  p.foldersLinkLoop = loop;
  return LeftOut(p);
}

// Trees whose links lead to one folder many times: the records, sorted, relative to the tree,
// and what was left out. Walked through links once per folder, so the walk stays linear.
TEST(FolderWalk, LinkTrees) {
  struct Case {
    const char* name;
    std::function<void(TempTree&)> build;
    // The files below the tree, sorted; which of two links walks a folder follows the listing
    // order, so it is found out from the tree.
    std::function<std::vector<std::string>(const TempTree&)> files;
    std::string leftOut;
  };
  // The link of a and b that the folder at rel lists first.
  const auto firstLink = [](const TempTree& t, const std::string& rel) {
    for (const auto& name : ListingOrder(t.Path(rel))) {
      if (name == "a" || name == "b") {
        return name;
      }
    }
    return std::string("?");
  };
  const auto sorted = [](std::vector<std::string> files) {
    std::sort(files.begin(), files.end());
    return files;
  };
  const Case cases[] = {
      {"link web doubling at each of 20 levels",
       [](TempTree& t) {
         t.File("start/f0", "0");
         t.Link("../w1", "start/a");
         t.Link("../w1", "start/b");
         for (int level = 1; level <= 20; ++level) {
           const std::string folder = "w" + std::to_string(level);
           t.File(folder + "/f" + std::to_string(level), std::to_string(level));
           if (level < 20) {
             t.Link("../w" + std::to_string(level + 1), folder + "/a");
             t.Link("../w" + std::to_string(level + 1), folder + "/b");
           }
         }
       },
       [&](const TempTree& t) {
         // Folders w1 to w20 lie outside the walked folder "start"; each holds a file of its own
         // and two links to the next: followed blindly, 2^21 - 1 paths.
         std::vector<std::string> files = {"start/f0"};
         std::string path = "start";
         for (int level = 1; level <= 20; ++level) {
           path += "/" + firstLink(t, level == 1 ? "start" : "w" + std::to_string(level - 1));
           files.push_back(path + "/f" + std::to_string(level));
         }
         return sorted(files);
       },
       LeftOut(0, 20, 0)},
      {"link to a folder inside the tree: its files under both paths",
       [](TempTree& t) {
         t.File("start/real/x", "x");
         t.File("start/real/inner/y", "y");
         t.Link("real", "start/alias");
       },
       [](const TempTree&) {
         return std::vector<std::string>{"start/alias/inner/y", "start/alias/x",
                                         "start/real/inner/y", "start/real/x"};
       },
       LeftOut(0, 0, 0)},
      {"two links to one folder: walked once through a link",
       [](TempTree& t) {
         t.File("outside/x", "x");
         t.Link("../outside", "start/one");
         t.Link("../outside", "start/two");
       },
       [](const TempTree& t) {
         for (const auto& name : ListingOrder(t.Path("start"))) {
           return std::vector<std::string>{"start/" + name + "/x"};
         }
         return std::vector<std::string>{};
       },
       LeftOut(0, 1, 0)},
      {"link to a folder below one already walked through a link",
       [](TempTree& t) {
         t.File("outside/x", "x");
         t.File("outside/sub/y", "y");
         t.Link("../outside", "start/a");
         t.Link("../outside/sub", "start/b");
       },
       [&](const TempTree& t) {
         // Through a first, b's folder is walked as a/sub; through b first, a skips its sub.
         return firstLink(t, "start") == "a"
                    ? std::vector<std::string>{"start/a/sub/y", "start/a/x"}
                    : std::vector<std::string>{"start/a/x", "start/b/y"};
       },
       LeftOut(0, 1, 0)},
      {"links to /proc and /sys are not entered",
       [](TempTree& t) {
         t.File("start/x", "x");
         t.Link("/proc", "start/proc");
         t.Link("/sys", "start/sys");
         t.Link("/proc/self", "start/self");
       },
       [](const TempTree&) { return std::vector<std::string>{"start/x"}; }, LeftOut(3, 0, 0)},
      {"links back into the way down",
       [](TempTree& t) {
         t.File("start/sub/x", "x");
         t.Link("..", "start/sub/up");
         t.Link(".", "start/sub/self");
       },
       [](const TempTree&) { return std::vector<std::string>{"start/sub/x"}; }, LeftOut(0, 0, 2)},
  };
  for (const Case& c : cases) {
    TempTree t;
    c.build(t);
    for (int threads : {1, 8}) {
      FileCatalogue catalogue;
      ScanProgress progress;
      ASSERT_EQ(ScanFolderWithThreads(catalogue, t.Path("start"), "*.*", 0, threads, &progress), 0)
          << c.name;
      std::vector<std::string> files;
      for (const auto& path : Paths(catalogue)) {
        files.push_back(path.substr(t.path().size() + 1));
      }
      std::sort(files.begin(), files.end());
      EXPECT_EQ(files, c.files(t)) << c.name << ", " << threads << " threads";
      EXPECT_EQ(LeftOut(progress), c.leftOut) << c.name << ", " << threads << " threads";
      EXPECT_EQ(progress.filesFound.load(), catalogue.size()) << c.name;
    }
  }
}

// Which link walks a folder is decided in walk order, not by which thread came first.
TEST(FolderWalk, FirstLinkInWalkOrderWalksTheFolder) {
  TempTree t;
  t.File("outside/x", "x");
  for (int i = 0; i < 40; ++i) {
    t.Link("../outside", "start/link" + std::to_string(i));
    t.File("start/dir" + std::to_string(i) + "/file", "f");
  }
  std::string first;
  for (const auto& name : ListingOrder(t.Path("start"))) {
    if (name.rfind("link", 0) == 0) {
      first = name;
      break;
    }
  }
  for (int run = 0; run < 5; ++run) {
    const FileCatalogue catalogue = WalkedWithThreads(t.Path("start"), "*.*", 16);
    EXPECT_TRUE(Find(catalogue, t.Path("start/" + first + "/x")).has_value()) << first;
    EXPECT_EQ(catalogue.size(), 41);
  }
}

// A folder first reached through a link whose path is so long that the length limit leaves its
// subfolder out, then through a short one: the short path must still reach the subfolder.
// Which path comes first follows the listing order, so each tree is built both ways round.
TEST(FolderWalk, FolderCutByTheLengthLimitIsWalkedAgainThroughAShorterLink) {
  struct Case {
    const char* name;
    const char* longTarget;   // what the link at the end of the long path leads to
    const char* shortTarget;  // what the short link beside it leads to
  };
  const Case cases[] = {
      {"both links to the folder", "out", "out"},
      {"long link to the subfolder's parent, short link to the folder above", "out/mid", "out"},
  };
  for (const Case& c : cases) {
    for (const auto& [deep, near] : {std::pair{"a", "b"}, std::pair{"b", "a"}}) {
      TempTree t;
      const std::string wanted = t.File("out/mid/sub/y", "y");
      t.File("out/mid/x", "x");
      // Folders below start/deep until the link's own text is exactly as long as the limit
      // allows: its folder fits, a folder inside it does not.
      std::string chain = std::string("start/") + deep;
      while (t.Path(chain).size() + 1 + 30 + 20 < 250) {
        chain += "/" + std::string(30, 'd');
      }
      const std::size_t nameLength = 250 - t.Path(chain).size() - 1;
      t.Link(t.Path(c.longTarget), chain + "/" + std::string(nameLength, 'L'));
      t.Link(t.Path(c.shortTarget), std::string("start/") + near);
      for (int threads : {1, 8}) {
        const FileCatalogue catalogue = WalkedWithThreads(t.Path("start"), "*.*", threads);
        bool found = false;
        for (std::int32_t i = 0; i < catalogue.size(); ++i) {
          found = found || catalogue[i].id == IdOfPath(wanted);
        }
        EXPECT_TRUE(found) << c.name << ", long path through start/" << deep << ", " << threads
                           << " threads";
      }
    }
  }
}

// Two links to files of one size under /sys: listed with their size, but never to be read, so
// the pairing leaves them alone.
TEST(FolderWalk, FilesOnKernelFileSystemsAreListedButNeverRead) {
  std::vector<std::string> sysFiles;
  std::map<off_t, std::string> bySize;
  for (const auto& name : ListingOrder("/sys/kernel")) {
    struct stat status {};
    const std::string path = "/sys/kernel/" + name;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
      continue;
    }
    if (auto [it, first] = bySize.emplace(status.st_size, path); !first) {
      sysFiles = {it->second, path};
      break;
    }
  }
  if (sysFiles.empty()) {
    GTEST_SKIP() << "no two files of one size in /sys/kernel";
  }
  TempTree t;
  t.Link(sysFiles[0], "one");
  t.Link(sysFiles[1], "two");
  t.File("plain", "p");
  const FileCatalogue catalogue = Walked(t.path());
  ASSERT_EQ(catalogue.size(), 3);
  const std::optional<FileRecord> one = Find(catalogue, t.Path("one"));
  const std::optional<FileRecord> two = Find(catalogue, t.Path("two"));
  const std::optional<FileRecord> plain = Find(catalogue, t.Path("plain"));
  ASSERT_TRUE(one && two && plain);
  EXPECT_TRUE(one->neverRead);
  EXPECT_TRUE(two->neverRead);
  EXPECT_FALSE(plain->neverRead);
  // The ids are those of the files on the kernel's file system, whose device is not the folder's.
  for (const auto& [record, path] : {std::pair{one, sysFiles[0]}, std::pair{two, sysFiles[1]},
                                     std::pair{plain, t.Path("plain")}}) {
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0) << path;
    EXPECT_EQ(record->id, IdOf(status)) << path;
  }
  EXPECT_EQ(one->size, two->size);
  EXPECT_GT(one->size, 0);
  PairList pairs;
  ScanProgress progress;
  FindDuplicatePairs(catalogue, pairs, &progress);
  EXPECT_EQ(pairs.size(), 0);
  EXPECT_EQ(progress.compareRead.load(), 0);
}

// Kernel file systems are recognised by their type wherever they are mounted, as the first
// folder and through a bind mount inside the tree.
TEST(FolderWalk, KernelFileSystemsAreNotEntered) {
  for (const char* folder : {"/proc", "/sys", "/dev", "/proc/self", "/sys/kernel"}) {
    FileCatalogue catalogue;
    catalogue.InsertAfterCurrent(testing::Record("left over"));
    EXPECT_EQ(ScanFolder(catalogue, folder), KernelFileSystemFolder) << folder;
    EXPECT_EQ(catalogue.size(), 0) << folder;
  }
  TempTree t;
  t.File("x", "x");
  const std::string mountPoint = t.Folder("mounted-proc");
  if (::mount("/proc", mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount /proc here: " << std::strerror(errno);
  }
  FileCatalogue catalogue;
  ScanProgress progress;
  const int error = ScanFolder(catalogue, t.path(), &progress);
  ::umount2(mountPoint.c_str(), MNT_DETACH);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(Paths(catalogue), std::vector<std::string>{t.Path("x")});
  EXPECT_EQ(progress.foldersKernelFileSystem.load(), 1);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line + "\n";
  }
  return text;
}

// A shortage of file descriptors is waited out: under a soft and hard limit a few above what the
// process holds, and with every spare descriptor taken for a moment by another part of the
// process, the catalogue is the one without any limit.
TEST(FolderWalk, LowOpenFileLimitGivesTheSameCatalogue) {
  TempTree t;
  for (int a = 0; a < 8; ++a) {
    for (int b = 0; b < 8; ++b) {
      const std::string folder = "d" + std::to_string(a) + "/e" + std::to_string(b);
      t.File(folder + "/f", std::to_string(a * 8 + b));
      t.File(folder + "/g/h/i", "deep");
    }
  }
  t.Link("../d1", "d0/to-d1");
  FileCatalogue unlimited;
  ASSERT_EQ(ScanFolderWithThreads(unlimited, t.path(), "*.*", 0, 16), 0);
  ASSERT_EQ(unlimited.size(), 2 * 64 + 16);
  const std::string expected = Joined(Records(unlimited));
  const std::string root = t.path();
  for (bool takeAll : {false, true}) {
    const auto seen = InChildText([&root, takeAll] {
      std::vector<int> held;
      for (int fd = ::dup(0); fd >= 0 && held.size() < 64; fd = ::dup(0)) {
        held.push_back(fd);
      }
      for (std::size_t i = 0; i < held.size(); ++i) {  // leave 4 free under the new limit
        if (i + 4 >= held.size()) {
          ::close(held[i]);
        }
      }
      held.resize(held.size() >= 4 ? held.size() - 4 : 0);
      const rlim_t top = static_cast<rlim_t>(held.empty() ? 16 : held.back() + 5);
      const struct rlimit limit { top, top };
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return std::string("setrlimit failed");
      }
      // With takeAll, another part of the process holds every descriptor left for a moment.
      // Its thread runs before they are taken: starting a thread may itself need one.
      std::atomic<int> phase{0};
      std::vector<int> more;
      std::thread release([&] {
        phase = 1;
        while (phase.load() != 2) {
          std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int fd : more) {
          ::close(fd);
        }
      });
      while (phase.load() != 1) {
        std::this_thread::yield();
      }
      for (int fd = takeAll ? ::dup(0) : -1; fd >= 0; fd = ::dup(0)) {
        more.push_back(fd);
      }
      phase = 2;
      FileCatalogue catalogue;
      ScanProgress progress;
      const int error = ScanFolderWithThreads(catalogue, root, "*.*", 0, 16, &progress);
      release.join();
      return std::to_string(error) + " " + LeftOut(progress) + "\n" + Joined(Records(catalogue));
    });
    ASSERT_TRUE(seen) << "the child died";
    EXPECT_EQ(*seen, "0 " + LeftOut(0, 0, 0) + "\n" + expected) << "take all: " << takeAll;
  }
}

// The counts of a whole walk agree with its result: every record and every folder walked,
// through links too, and the folders left out.
TEST(FolderWalk, CountsAgreeWithTheResult) {
  TempTree t;
  t.File("a/x", "x");
  t.File("a/y", "y");
  t.File("b/z", "z");
  t.Folder("empty");
  t.Link("a", "alias");   // a's files again, under alias
  t.Link("a", "alias2");  // a folder walked through a link already
  t.Link(".", "b/up");    // back into the way down
  ScanProgress progress;
  const FileCatalogue catalogue = Walked(t.path(), &progress);
  EXPECT_EQ(catalogue.size(), 5);
  EXPECT_EQ(progress.filesFound.load(), 5);
  EXPECT_EQ(progress.foldersFound.load(), 5);  // the tree, a, b, empty, alias
  EXPECT_EQ(LeftOut(progress), LeftOut(0, 1, 1));
}

// A stop asked for by another thread while the walk lists a real tree: the walk returns
// Cancelled soon after, the catalogue keeps what it held, and the counters only grew.
TEST(FolderWalk, StopFromAnotherThreadCancelsPromptly) {
  TempTree t;
  for (int a = 0; a < 40; ++a) {
    for (int b = 0; b < 10; ++b) {
      for (int f = 0; f < 10; ++f) {
        t.File("d" + std::to_string(a) + "/e" + std::to_string(b) + "/f" + std::to_string(f), "x");
      }
    }
  }
  FileCatalogue catalogue;
  catalogue.InsertAfterCurrent(testing::Record("kept"));
  ScanProgress progress;
  std::atomic<bool> stopped{false};
  std::atomic<std::int64_t> foldersAtStop{0};
  progress.checkpoint = [&] {
    if (!stopped.load()) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));  // give the watcher time
    }
  };
  std::atomic<bool> monotone{true};
  std::thread watcher([&] {
    std::int64_t files = 0;
    std::int64_t folders = 0;
    while (files < 300) {
      const std::int64_t nowFiles = progress.filesFound.load();
      const std::int64_t nowFolders = progress.foldersFound.load();
      if (nowFiles < files || nowFolders < folders) {
        monotone = false;
      }
      files = nowFiles;
      folders = nowFolders;
      std::this_thread::yield();
    }
    stopped = true;
    foldersAtStop = progress.foldersFound.load();
    progress.RequestStop();
  });
  const int error = ScanFolderWithThreads(catalogue, t.path(), "*.*", 0, 8, &progress);
  watcher.join();
  EXPECT_EQ(error, Cancelled);
  ASSERT_EQ(catalogue.size(), 1);
  EXPECT_EQ(catalogue[0].name, "kept");
  EXPECT_TRUE(monotone.load());
  // Each of the 8 threads notices the stop at its next check, between two entries, and ends
  // there: hardly a folder is finished after it.
  EXPECT_LE(progress.foldersFound.load() - foldersAtStop.load(), 16);
  EXPECT_LT(progress.filesFound.load(), 4000);
}

// More files than the catalogue can hold: it keeps the first of them, in walk order, and the walk
// says so rather than failing or wrapping a position.
TEST(FolderWalk, FullCatalogueKeepsTheFirstFilesAndSaysSo) {
  TempTree t;
  for (const char* rel : {"a/1", "a/2", "a/3", "b/1", "b/2", "c", "d", "e"}) {
    t.File(rel, "x");
  }
  FileCatalogue whole;
  ASSERT_EQ(ScanFolderWithThreads(whole, t.path(), "*.*", 0, 1), 0);
  ASSERT_EQ(whole.size(), 8);
  for (const int threads : {1, 8}) {
    FileCatalogue small(5);
    EXPECT_EQ(ScanFolderWithThreads(small, t.path(), "*.*", 0, threads), CatalogueFull);
    std::vector<std::string> first = Records(whole);
    first.resize(5);
    EXPECT_EQ(Records(small), first) << threads << " threads";
  }
  // The same where the texts fill up first: room for exactly the first five records' names and
  // folder texts, each folder's text stored once.
  std::uint64_t textBytes = 0;
  std::set<std::string> folders;
  for (std::int32_t i = 0; i < 5; ++i) {
    textBytes += whole[i].name.size();
    if (folders.insert(whole[i].folder.str()).second) {
      textBytes += whole[i].folder.view().size();
    }
  }
  for (const int threads : {1, 8}) {
    FileCatalogue small(FileCatalogue::kMostRecords, textBytes);
    EXPECT_EQ(ScanFolderWithThreads(small, t.path(), "*.*", 0, threads), CatalogueFull);
    std::vector<std::string> first = Records(whole);
    first.resize(5);
    EXPECT_EQ(Records(small), first) << threads << " threads, texts full";
  }
}

// However little memory is left, the walk gives a result or ENOMEM with an empty catalogue; it
// never ends the process. (The sanitizers' runtime does not run under an address-space limit.)
#if !defined(__SANITIZE_ADDRESS__)
TEST(FolderWalk, MemoryRunningOutGivesEnomemNeverAnAbort) {
  TempTree t;
  for (int folder = 0; folder < 40; ++folder) {
    for (int file = 0; file < 500; ++file) {
      // Long names: enough memory per record that the walk needs more than the heap has spare.
      t.File("d" + std::to_string(folder) + "/" + std::string(200, 'n') + std::to_string(file),
             "x");
    }
  }
  std::vector<int> outcomes;
  // The largest margins leave room for the listing threads' malloc arenas (64 MiB of address
  // space each) and stacks: on a machine of 2 cores 256 MiB was sometimes too little.
  for (const int margin : {0, 1, 2, 4, 8, 16, 24, 32, 48, 64, 96, 128, 256, 512, 1024}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileCatalogue catalogue;
      // What the process maps now, with the free memory of its heap given back, and margin MiB
      // more.
      ::malloc_trim(0);
      std::ifstream statm("/proc/self/statm");
      std::size_t pages = 0;
      statm >> pages;
      const rlim_t bytes =
          static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
          (static_cast<rlim_t>(margin) << 20);
      struct rlimit limit = {bytes, bytes};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) {
        ::_exit(2);
      }
      const int outcome = ScanFolder(catalogue, t.path());
      const bool whole = outcome == 0 && catalogue.size() == 20000;
      const bool refused = outcome == ENOMEM && catalogue.empty();
      ::_exit(whole ? 0 : refused ? 3 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the walk ended the process at a margin of " << margin
                                   << " MiB (signal " << WTERMSIG(status) << ")";
    ASSERT_NE(WEXITSTATUS(status), 1) << "a wrong result at a margin of " << margin << " MiB";
    outcomes.push_back(WEXITSTATUS(status));
  }
  // The margins reach from too little to enough.
  EXPECT_EQ(outcomes.front(), 3);
  EXPECT_EQ(outcomes.back(), 0);
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), 3) +
                std::count(outcomes.begin(), outcomes.end(), 0),
            static_cast<std::ptrdiff_t>(outcomes.size()));
}
#endif

}  // namespace
}  // namespace quorvane
