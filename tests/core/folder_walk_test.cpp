// The folder walk on real temporary trees: folder texts and search texts, order, sizes and ids,
// links, loops, special files, unreadable folders, odd names, the length limit, relative texts,
// and the parallel walk held to the sequential one.
#include "folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "posix_file.h"
#include "test_tree.h"
#include "walk_texts.h"

namespace quorvane {
namespace {

using testing::AsUnprivilegedText;
using testing::TempTree;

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
                      std::to_string(r.id.device) + ":" + std::to_string(r.id.inode));
  }
  return records;
}

// The record whose full path is path, or nullptr.
const FileRecord* Find(const FileCatalogue& catalogue, const std::string& path) {
  for (std::int32_t i = 0; i < catalogue.size(); ++i) {
    if (FullPath(catalogue[i]) == path) {
      return &catalogue[i];
    }
  }
  return nullptr;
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

TEST(WalkTexts, SearchTextAndSubfolderText) {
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
    EXPECT_EQ(SearchText(c.folderText, c.pattern), c.search);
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
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, t.path(), "*.*"), 0);
  ASSERT_EQ(catalogue.size(), 3);
  const FileRecord* a = Find(catalogue, t.Path("a.txt"));
  const FileRecord* empty = Find(catalogue, t.Path("empty"));
  const FileRecord* c = Find(catalogue, t.Path("Sub/c.txt"));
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
  for (std::int32_t i = 0; i < catalogue.size(); ++i) {
    EXPECT_EQ(catalogue[i].firstPos, 0);
    EXPECT_EQ(catalogue[i].secondPos, 0);
  }
}

TEST(FolderWalk, TrailingSlashGivesTheSameRecords) {
  TempTree t;
  t.File("a", "1");
  t.File("x/b", "22");
  t.File("x/y/c", "333");
  FileCatalogue plain;
  FileCatalogue slashed;
  ASSERT_EQ(ScanFolder(plain, t.path(), "*.*"), 0);
  ASSERT_EQ(ScanFolder(slashed, t.path() + "/", "*.*"), 0);
  EXPECT_EQ(plain.size(), 3);
  EXPECT_EQ(Records(plain), Records(slashed));
}

TEST(FolderWalk, TwoTrailingSlashesKeepOne) {
  TempTree t;
  t.File("a", "1");
  t.File("Sub/b", "2");
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, t.path() + "//", "*.*"), 0);
  ASSERT_EQ(catalogue.size(), 2);
  EXPECT_NE(Find(catalogue, t.path() + "//a"), nullptr);
  EXPECT_NE(Find(catalogue, t.path() + "//Sub/b"), nullptr);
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
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, t.path(), "*.*"), 0);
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
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, t.path(), "*.*"), 0);
  ASSERT_EQ(catalogue.size(), 1);
  EXPECT_EQ(catalogue[0].size, size);
}

TEST(FolderWalk, HardLinksAreTwoRecordsOfOneFile) {
  TempTree t;
  t.File("one", "same file");
  t.HardLink("one", "sub/two");
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, t.path(), "*.*"), 0);
  const FileRecord* one = Find(catalogue, t.Path("one"));
  const FileRecord* two = Find(catalogue, t.Path("sub/two"));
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
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, t.path(), "*.*"), 0);
  EXPECT_EQ(catalogue.size(), 5);
  const FileRecord* x = Find(catalogue, t.Path("real/x.txt"));
  const FileRecord* viaLink = Find(catalogue, t.Path("alias/x.txt"));
  ASSERT_TRUE(x && viaLink);
  EXPECT_EQ(viaLink->id, x->id);
  EXPECT_EQ(viaLink->size, 7);
  EXPECT_EQ(viaLink->folder.str(), t.Path("alias"));
  EXPECT_NE(Find(catalogue, t.Path("alias/inner/y.txt")), nullptr);
  EXPECT_NE(Find(catalogue, t.Path("outside/z.txt")), nullptr);
}

// Links back to a folder on the way down end at once: every file is recorded exactly once per
// path that does not pass through such a link.
TEST(FolderWalk, LinkToContainingFolderEnds) {
  TempTree t;
  t.File("top.txt", "t");
  t.File("a/b/f.txt", "f");
  t.Link("..", "a/b/up");              // to a
  t.Link(t.path(), "a/b/root");        // to the walk's first folder, absolute
  t.Link(".", "a/self");               // to its own folder
  t.Link("../../../a", "a/b/c/back");  // up to the first folder, then down to a
  FileCatalogue catalogue;
  for (int threads : {1, 8}) {
    ASSERT_EQ(ScanFolderWithThreads(catalogue, t.path(), "*.*", 0, threads), 0);
    std::vector<std::string> paths = Paths(catalogue);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{t.Path("a/b/f.txt"), t.Path("top.txt")}));
  }
}

TEST(FolderWalk, DanglingLinkIsAFileOfSizeZero) {
  TempTree t;
  t.Link("nowhere", "dangling");
  t.File("target", "12345");
  t.Link("target", "to-file");
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, t.path(), "*.*"), 0);
  ASSERT_EQ(catalogue.size(), 3);
  const FileRecord* dangling = Find(catalogue, t.Path("dangling"));
  const FileRecord* toFile = Find(catalogue, t.Path("to-file"));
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
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, t.path(), "*.*"), 0);
  const FileRecord* pipe = Find(catalogue, t.Path("pipe"));
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(pipe->size, 0);
  EXPECT_EQ(pipe->id, IdOfPath(t.Path("pipe")));
  EXPECT_EQ(catalogue.size(), 2);
  // Given as the folder itself, it is no folder.
  EXPECT_EQ(ScanFolder(catalogue, t.Path("pipe"), "*.*"), ENOTDIR);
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
  t.Chmod("", 0755);  // the child may not be the tree's owner
  t.Chmod("locked", 0);
  t.Chmod("locked2/inner", 0);
  const std::string root = t.path();
  const auto seen = AsUnprivilegedText([&root] {
    FileCatalogue catalogue;
    std::string text = std::to_string(ScanFolder(catalogue, root, "*.*")) + "\n";
    std::vector<std::string> paths = Paths(catalogue);
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      text += path + "\n";
    }
    const int lockedError = ScanFolder(catalogue, root + "/locked", "*.*");
    text += std::to_string(lockedError) + " " + std::to_string(catalogue.size()) + "\n";
    return text;
  });
  ASSERT_TRUE(seen) << "the unprivileged walk failed";
  EXPECT_EQ(*seen, "0\n" + root + "/a.txt\n" + root + "/open/b.txt\n" + root + "/z.txt\n" +
                       std::to_string(EACCES) + " 0\n");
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
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, t.path(), "*.*"), 0);
  EXPECT_EQ(catalogue.size(), static_cast<std::int32_t>(2 * names.size()));
  for (const auto& name : names) {
    const FileRecord* direct = Find(catalogue, t.Path(name));
    ASSERT_NE(direct, nullptr) << name;
    EXPECT_EQ(direct->name, name);
    EXPECT_EQ(direct->size, static_cast<std::int64_t>(name.size()));
    EXPECT_NE(Find(catalogue, t.Path("F\xf6lder \xe4/" + name)), nullptr) << name;
  }
}

TEST(FolderWalk, TreesWithoutFilesGiveNoRecords) {
  TempTree empty;
  TempTree folders;
  folders.Folder("a/b/c");
  folders.Folder("d");
  for (const TempTree* tree : {&empty, &folders}) {
    FileCatalogue catalogue;
    catalogue.InsertAfterCurrent().name = "left over";
    EXPECT_EQ(ScanFolder(catalogue, tree->path(), "*.*"), 0);
    EXPECT_EQ(catalogue.size(), 0);
  }
}

TEST(FolderWalk, SecondScanReplacesTheFirstEvenWhenItFails) {
  TempTree t;
  t.File("a", "1");
  t.File("not-a-folder", "x");
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, t.path(), "*.*"), 0);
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
    ASSERT_EQ(ScanFolder(catalogue, t.path(), "*.*"), 0);
    EXPECT_EQ(ScanFolder(catalogue, c.folder, "*.*"), c.error) << c.folder;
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
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, t.path(), "*.*"), 0);
  std::vector<std::string> paths = Paths(catalogue);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{t.Path(fits + "/in"), t.Path("top")}));
  EXPECT_EQ(ScanFolder(catalogue, t.Path(fits), "*.*"), 0);
  EXPECT_EQ(catalogue.size(), 1);
  EXPECT_EQ(ScanFolder(catalogue, t.Path(fits) + "/", "*.*"), 0);  // the dropped "/" is no part
  EXPECT_EQ(catalogue.size(), 1);
  EXPECT_EQ(ScanFolder(catalogue, t.Path(tooLong), "*.*"), ENAMETOOLONG);
  EXPECT_EQ(catalogue.size(), 0);
  // A longer pattern leaves less room for the folder text.
  EXPECT_EQ(ScanFolder(catalogue, t.Path(fits), "*.**"), ENAMETOOLONG);
}

TEST(FolderWalk, RelativeFolderIsTakenAgainstTheProgramFolder) {
  ASSERT_FALSE(ProgramFolder().empty());
  TempTree t(ProgramFolder());
  t.File("x.txt", "x");
  t.File("Sub/y.txt", "yy");
  const std::string relative = Basename(t.path());
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, relative + "/", "*.*"), 0);
  std::vector<std::string> paths = Paths(catalogue);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{relative + "/Sub/y.txt", relative + "/x.txt"}));
  const FileRecord* y = Find(catalogue, relative + "/Sub/y.txt");
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->size, 2);
  EXPECT_EQ(y->id, IdOfPath(t.Path("Sub/y.txt")));
}

TEST(FolderWalk, PatternAppliesToFilesAndFolders) {
  TempTree t;
  t.File("a.txt", "a");
  t.File("b.dat", "b");
  t.File("docs/inner.txt", "walked only if docs matched");
  t.File("notes.txt/c.txt", "c");
  t.File("notes.txt/d.dat", "d");
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, t.path(), "*.txt"), 0);
  std::vector<std::string> paths = Paths(catalogue);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{t.Path("a.txt"), t.Path("notes.txt/c.txt")}));
  ASSERT_EQ(ScanFolder(catalogue, t.path(), ""), 0);
  EXPECT_EQ(catalogue.size(), 5);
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
  const int error = ScanFolder(catalogue, "/", name + 1);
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
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, "/", base), 0);
  ASSERT_EQ(catalogue.size(), 1);
  EXPECT_EQ(catalogue[0].folder.str(), "/" + base);
  EXPECT_EQ(FullPath(catalogue[0]), "/" + base + "/" + base);
}

}  // namespace
}  // namespace quorvane
