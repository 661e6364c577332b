// SPDX-License-Identifier: GPL-3.0-or-later
// Plans a tree from the seed first (folders, and per file its path, size, content stream and an
// optional changed byte), then writes the files in parallel. The bytes of a file depend only on
// its plan, never on the thread that writes it or on the chunking of the writes.
#include "tree_generator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "seeded_random.h"

namespace quorvane::bench {
namespace {

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;

struct FilePlan {
  std::int32_t folder = 0;  // index into the folder paths
  std::string name;
  std::int64_t size = 0;
  std::uint64_t contentSeed = 0;  // files with the same seed and size start out identical
  std::int64_t changedByte = -1;  // position whose byte is flipped, -1 for none
};

struct TreePlan {
  std::vector<std::string> folders;  // [0] is the root; parents come before their children
  std::vector<FilePlan> files;
};

std::int64_t Scaled(std::int64_t count, double scale) {
  return std::max<std::int64_t>(1, std::llround(static_cast<double>(count) * scale));
}

// Shuffles the planned files, puts each into one of the folders 1 to folderCount (never the
// root) and names it by its place in the shuffled order.
void ScatterFiles(TreePlan& plan, SeededRandom& random, std::int64_t folderCount) {
  random.Shuffle(plan.files);
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    plan.files[i].folder = 1 + static_cast<std::int32_t>(random.Below(folderCount));
    plan.files[i].name = "f" + std::to_string(i) + ".bin";
  }
}

// a: 200,000 files of 0 to 64 KiB in 12,000 folders of a random tree (at most 10 deep, so
// that paths stay short); about 15 % of the files are in groups of 2 to 5 copies, 1 % empty.
// Sizes are half uniform, half log-uniform from 64 bytes, so small sizes are shared by many
// different files, as on a real disk.
TreePlan PlanManySmall(std::uint64_t seed, double scale, const std::string& root) {
  SeededRandom random(seed ^ 0xA11CEull);
  TreePlan plan;
  const std::int64_t folderCount = Scaled(12000, scale);
  const std::int64_t fileCount = Scaled(200000, scale);
  std::vector<int> depth{0};
  plan.folders.push_back(root);
  for (std::int64_t i = 1; i <= folderCount; ++i) {
    std::size_t parent = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
      parent = static_cast<std::size_t>(random.Below(static_cast<std::uint64_t>(i)));
      if (depth[parent] < 10)
        break;
      parent = 0;
    }
    depth.push_back(depth[parent] + 1);
    plan.folders.push_back(plan.folders[parent] + "/d" + std::to_string(i));
  }

  const std::int64_t emptyCount = fileCount / 100;
  std::uint64_t item = 0;
  while (static_cast<std::int64_t>(plan.files.size()) < fileCount - emptyCount) {
    std::int64_t size;
    if (random.Below(2) == 0) {
      size = 1 + static_cast<std::int64_t>(random.Below(64 * kKiB));
    } else {
      size = static_cast<std::int64_t>(std::exp(std::log(64.0) + random.Unit() * std::log(1024.0)));
    }
    std::int64_t copies =
        random.Unit() < 0.048 ? 2 + static_cast<std::int64_t>(random.Below(4)) : 1;
    copies =
        std::min(copies, fileCount - emptyCount - static_cast<std::int64_t>(plan.files.size()));
    const std::uint64_t contentSeed = Mix(seed, ++item);
    for (std::int64_t c = 0; c < copies; ++c)
      plan.files.push_back({0, "", size, contentSeed, -1});
  }
  for (std::int64_t i = 0; i < emptyCount; ++i)
    plan.files.push_back({0, "", 0, 0, -1});
  ScatterFiles(plan, random, folderCount);
  return plan;
}

// The shape of trees b and e.
struct NearCopiesShape {
  std::uint64_t salt;      // mixed into the seed, so that b and e differ
  std::int64_t sizeCount;  // at most, and never more than one size per 20 files
  std::int64_t smallest;
  std::int64_t largest;
};

// 20,000 files over shape.sizeCount sizes in 200 folders. Per size: 0 to 4 exact copies of a
// base content; of the rest 30 % own random bytes and 70 % the base with one byte changed at the
// start, the middle or the end (a different position for every such file, so no two of them
// are equal either).
TreePlan PlanNearCopies(std::uint64_t seed, double scale, const std::string& root,
                        const NearCopiesShape& shape) {
  SeededRandom random(seed ^ shape.salt);
  TreePlan plan;
  const std::int64_t fileCount = Scaled(20000, scale);
  const std::int64_t sizeCount =
      std::min<std::int64_t>(shape.sizeCount, std::max<std::int64_t>(1, fileCount / 20));
  const std::int64_t folderCount = Scaled(200, scale);
  plan.folders.push_back(root);
  for (std::int64_t i = 0; i < folderCount; ++i)
    plan.folders.push_back(root + "/d" + std::to_string(i));

  std::set<std::int64_t> sizes;
  while (static_cast<std::int64_t>(sizes.size()) < sizeCount) {
    sizes.insert(shape.smallest + static_cast<std::int64_t>(random.Below(static_cast<std::uint64_t>(
                                      shape.largest - shape.smallest + 1))));
  }
  std::uint64_t item = 0;
  std::int64_t sizeIndex = 0;
  for (const std::int64_t size : sizes) {
    const std::int64_t count =
        fileCount / sizeCount + (sizeIndex++ < fileCount % sizeCount ? 1 : 0);
    const std::uint64_t baseSeed = Mix(seed, ++item);
    const std::int64_t copies =
        std::min<std::int64_t>(count, static_cast<std::int64_t>(random.Below(5)));
    std::int64_t atStart = 0, inMiddle = 0, atEnd = 0;
    for (std::int64_t f = 0; f < count; ++f) {
      FilePlan file{0, "", size, baseSeed, -1};
      if (f >= copies) {
        const std::uint64_t role = random.Below(10);
        if (role < 3) {
          file.contentSeed = Mix(seed, ++item);
        } else if (role < 5) {
          file.changedByte = atStart++;
        } else if (role < 8) {
          file.changedByte = size / 2 + inMiddle++;
        } else {
          file.changedByte = size - 1 - atEnd++;
        }
      }
      plan.files.push_back(file);
    }
  }
  ScatterFiles(plan, random, folderCount);
  return plan;
}

// c: 40 files of 50 to 400 MiB (times scale) in 4 folders: 8 identical pairs, 8 same-size
// pairs that differ in one byte (3 at the start, 3 in the middle, 2 at the last byte) and 8
// files of a size of their own.
TreePlan PlanLarge(std::uint64_t seed, double scale, const std::string& root) {
  SeededRandom random(seed ^ 0xC0FFEEull);
  TreePlan plan;
  plan.folders.push_back(root);
  for (int i = 0; i < 4; ++i)
    plan.folders.push_back(root + "/d" + std::to_string(i));
  const auto low = static_cast<std::int64_t>(50.0 * static_cast<double>(kMiB) * scale);
  const auto high = static_cast<std::int64_t>(400.0 * static_cast<double>(kMiB) * scale);
  std::set<std::int64_t> taken;
  std::vector<std::int64_t> sizes;
  while (sizes.size() < 24) {
    const std::int64_t size =
        low + static_cast<std::int64_t>(
                  random.Below(static_cast<std::uint64_t>(std::max<std::int64_t>(1, high - low))));
    if (size > 0 && taken.insert(size).second)
      sizes.push_back(size);
  }
  std::uint64_t item = 0;
  for (int i = 0; i < 24; ++i) {
    const std::int64_t size = sizes[static_cast<std::size_t>(i)];
    const std::uint64_t contentSeed = Mix(seed, ++item);
    plan.files.push_back({0, "", size, contentSeed, -1});
    if (i < 8) {
      plan.files.push_back({0, "", size, contentSeed, -1});
    } else if (i < 16) {
      const int k = i - 8;
      const std::int64_t position = k < 3 ? 0 : k < 6 ? size / 2 : size - 1;
      plan.files.push_back({0, "", size, contentSeed, position});
    }
  }
  ScatterFiles(plan, random, 4);
  return plan;
}

TreeSummary Summarise(const TreePlan& plan) {
  TreeSummary summary;
  summary.folders = static_cast<std::int64_t>(plan.folders.size()) - 1;
  std::map<std::pair<std::uint64_t, std::int64_t>, std::int64_t> identical;  // by content
  std::map<std::int64_t, std::int64_t> bySize;
  for (const FilePlan& file : plan.files) {
    ++summary.files;
    summary.bytes += file.size;
    if (file.size == 0) {
      ++summary.emptyFiles;
      continue;
    }
    ++bySize[file.size];
    // A changed byte makes a file unique: its position is used by no other file of its seed.
    if (file.changedByte < 0)
      ++identical[{file.contentSeed, file.size}];
  }
  for (const auto& [key, count] : identical) {
    if (count < 2)
      continue;
    summary.filesInCopyGroups += count;
    summary.expectedPairs += count * (count - 1) / 2;
  }
  for (const auto& [size, count] : bySize) {
    if (count >= 2)
      summary.candidateBytes += size * count;
  }
  return summary;
}

// Writes one file: the content stream of its seed, cut to its size, with the planned byte
// flipped. Returns 0 or errno.
int WriteFile(const std::string& path, const FilePlan& file, std::vector<unsigned char>& buffer) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    return errno;
  ContentStream stream(file.contentSeed);
  std::int64_t written = 0;
  int error = 0;
  while (written < file.size && error == 0) {
    const std::size_t chunk = static_cast<std::size_t>(
        std::min<std::int64_t>(file.size - written, static_cast<std::int64_t>(buffer.size())));
    stream.Fill(buffer.data(), chunk);
    if (file.changedByte >= written &&
        file.changedByte < written + static_cast<std::int64_t>(chunk)) {
      buffer[static_cast<std::size_t>(file.changedByte - written)] ^= 0x5A;
    }
    std::size_t done = 0;
    while (done < chunk) {
      const ssize_t n = ::write(fd, buffer.data() + done, chunk - done);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        error = errno;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    written += static_cast<std::int64_t>(chunk);
  }
  if (::close(fd) != 0 && error == 0)
    error = errno;
  return error;
}

}  // namespace

int GenerateTree(const TreeOptions& options, TreeSummary& summary) {
  std::error_code ec;
  if (std::filesystem::exists(options.out, ec) && !std::filesystem::is_empty(options.out, ec)) {
    std::fprintf(stderr, "gen-tree: %s exists and is not empty\n", options.out.c_str());
    return EEXIST;
  }
  std::string root = options.out;
  while (root.size() > 1 && root.back() == '/')
    root.pop_back();
  TreePlan plan;
  switch (options.kind) {
    case TreeKind::kManySmall:
      plan = PlanManySmall(options.seed, options.scale, root);
      break;
    case TreeKind::kNearCopies:
      // b: 300 sizes of 8 to 256 KiB.
      plan = PlanNearCopies(options.seed, options.scale, root,
                            NearCopiesShape{0xB0Bull, 300, 8 * kKiB, 256 * kKiB});
      break;
    case TreeKind::kFewSizes:
      // e: 6 sizes of 48 to 80 KiB (about 1.3 GB): fixed-size chunks, recordings of one length.
      plan = PlanNearCopies(options.seed, options.scale, root,
                            NearCopiesShape{0xE5ull, 6, 48 * kKiB, 80 * kKiB});
      break;
    case TreeKind::kLarge:
      plan = PlanLarge(options.seed, options.scale, root);
      break;
  }
  std::filesystem::create_directories(root, ec);
  if (ec) {
    std::fprintf(stderr, "gen-tree: cannot create %s: %s\n", root.c_str(), ec.message().c_str());
    return ec.value();
  }
  for (std::size_t i = 1; i < plan.folders.size(); ++i) {
    if (::mkdir(plan.folders[i].c_str(), 0755) != 0) {
      const int error = errno;
      std::fprintf(stderr, "gen-tree: mkdir %s: %s\n", plan.folders[i].c_str(),
                   std::strerror(error));
      return error;
    }
  }

  std::atomic<std::size_t> next{0};
  std::atomic<int> firstError{0};
  auto worker = [&] {
    std::vector<unsigned char> buffer(4 * kMiB);
    for (std::size_t i = next++; i < plan.files.size() && firstError == 0; i = next++) {
      const FilePlan& file = plan.files[i];
      const std::string path =
          plan.folders[static_cast<std::size_t>(file.folder)] + "/" + file.name;
      if (const int error = WriteFile(path, file, buffer); error != 0) {
        int expected = 0;
        if (firstError.compare_exchange_strong(expected, error)) {
          std::fprintf(stderr, "gen-tree: writing %s: %s\n", path.c_str(), std::strerror(error));
        }
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < std::max(1, options.threads); ++t)
    threads.emplace_back(worker);
  for (std::thread& thread : threads)
    thread.join();
  if (firstError != 0)
    return firstError;
  summary = Summarise(plan);
  return 0;
}

}  // namespace quorvane::bench
