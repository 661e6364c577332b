// SPDX-License-Identifier: GPL-3.0-or-later
// FIEMAP and FIDEDUPERANGE on Linux.
#include "extent_sharing.h"

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "posix_file.h"
#include "shared_storage.h"

namespace quorvane {
namespace {

// The most one deduplication call is asked to share: the kernel cuts larger ranges short
// anyway (btrfs at 16 MiB), and smaller calls let a stop come between them.
constexpr std::int64_t kShareRange = 16 * 1024 * 1024;
constexpr unsigned kExtentsPerCall = 256;
// A file in more extents than this is not compared extent by extent; it counts as not shared.
constexpr std::size_t kMostExtents = 1U << 20U;

struct Extent {
  std::uint64_t logical, physical, length;
  bool operator==(const Extent&) const = default;
};

// The file's data extents, all marked shared; false when one is not, when the map cannot be
// read, or when an extent has no place of its own (inline data, delayed allocation, unknown).
// Extents from the file's end on hold no data of it: space reserved there (by fallocate, or by
// XFS for a file appended to) is neither shared nor a reason to share again.
bool SharedExtents(int fd, std::vector<Extent>& extents) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return false;
  }
  const auto end = static_cast<std::uint64_t>(status.st_size);
  const std::size_t bytes = sizeof(fiemap) + kExtentsPerCall * sizeof(fiemap_extent);
  const auto buffer = std::make_unique<std::uint64_t[]>(bytes / sizeof(std::uint64_t) + 1);
  auto* map = reinterpret_cast<fiemap*>(buffer.get());
  std::uint64_t start = 0;
  for (;;) {
    std::fill_n(buffer.get(), bytes / sizeof(std::uint64_t) + 1, 0);
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kExtentsPerCall;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
      return false;
    }
    if (map->fm_mapped_extents == 0) {
      return true;
    }
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent& e = map->fm_extents[i];
      if (e.fe_logical >= end) {
        return true;
      }
      constexpr std::uint32_t kNoPlace = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC |
                                         FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_NOT_ALIGNED;
      if ((e.fe_flags & FIEMAP_EXTENT_SHARED) == 0 || (e.fe_flags & kNoPlace) != 0 ||
          extents.size() >= kMostExtents) {
        return false;
      }
      extents.push_back({e.fe_logical, e.fe_physical, e.fe_length});
      if ((e.fe_flags & FIEMAP_EXTENT_LAST) != 0) {
        return true;
      }
      start = e.fe_logical + e.fe_length;
    }
  }
}

// A refusal of the deduplication call as an answer of ActOnDuplicate.
int ShareRefusal(int error) {
  switch (error) {
    case EXDEV:
      return OtherFileSystem;
    case EOPNOTSUPP:
    case EINVAL:
    case ENOTTY:
      return CannotShare;
    default:
      return error;
  }
}

}  // namespace

bool ExtentsShared(int first, int second) {
  std::vector<Extent> a, b;
  return SharedExtents(first, a) && SharedExtents(second, b) && a == b;
}

int ShareRanges(int source, int target, std::int64_t size, ScanProgress* progress,
                const GuardHook& hook) {
  if (progress != nullptr) {
    progress->compareTotal.fetch_add(size, std::memory_order_relaxed);
  }
  auto skipRest = [&](std::int64_t done) {
    if (progress != nullptr) {
      progress->compareSkipped.fetch_add(size - done, std::memory_order_relaxed);
    }
  };
  const std::size_t bytes = sizeof(file_dedupe_range) + sizeof(file_dedupe_range_info);
  const auto buffer = std::make_unique<std::uint64_t[]>(bytes / sizeof(std::uint64_t) + 1);
  auto* range = reinterpret_cast<file_dedupe_range*>(buffer.get());
  std::int64_t done = 0;
  while (done < size) {
    if (hook) {
      hook(GuardStep::kSharing);
    }
    if (progress != nullptr && progress->ShouldStop()) {
      skipRest(done);
      return Cancelled;
    }
    std::fill_n(buffer.get(), bytes / sizeof(std::uint64_t) + 1, 0);
    range->src_offset = static_cast<std::uint64_t>(done);
    range->src_length = static_cast<std::uint64_t>(std::min(size - done, kShareRange));
    range->dest_count = 1;
    range->info[0].dest_fd = target;
    range->info[0].dest_offset = static_cast<std::uint64_t>(done);
    if (::ioctl(source, FIDEDUPERANGE, range) != 0) {
      const int error = errno;
      skipRest(done);
      return ShareRefusal(error);
    }
    const file_dedupe_range_info& answer = range->info[0];
    if (answer.status == FILE_DEDUPE_RANGE_DIFFERS) {
      skipRest(done);
      return FilesDiffer;
    }
    if (answer.status < 0) {
      skipRest(done);
      return ShareRefusal(-answer.status);
    }
    if (answer.status != FILE_DEDUPE_RANGE_SAME || answer.bytes_deduped == 0) {
      skipRest(done);
      return CannotShare;  // nothing shared and no reason given: no use asking again
    }
    const auto shared =
        static_cast<std::int64_t>(std::min<std::uint64_t>(answer.bytes_deduped, range->src_length));
    done += shared;
    if (progress != nullptr) {
      progress->compareRead.fetch_add(shared, std::memory_order_relaxed);
    }
  }
  return Passed;
}

bool StorageIsShared(std::string_view first, std::string_view second) {
  const OpenedFile a = OpenForReading(ResolvePath(first));
  const OpenedFile b = OpenForReading(ResolvePath(second));
  return a.error == 0 && b.error == 0 && S_ISREG(a.status.st_mode) && S_ISREG(b.status.st_mode) &&
         a.status.st_size == b.status.st_size && IdOf(a.status) != IdOf(b.status) &&
         ExtentsShared(a.handle.get(), b.handle.get());
}

ActResult SharingPossible(std::string_view first, std::string_view second) {
  // linux/magic.h: the file systems whose FIDEDUPERANGE shares storage.
  constexpr long kBtrfs = 0x9123683E;
  constexpr long kXfs = 0x58465342;
  struct stat a {
  }, b{};
  struct statfs system {};
  const std::string firstPath = ResolvePath(first);
  if (::stat(firstPath.c_str(), &a) != 0 || ::stat(ResolvePath(second).c_str(), &b) != 0 ||
      ::statfs(firstPath.c_str(), &system) != 0) {
    return ResultOf(errno);
  }
  if (a.st_dev != b.st_dev) {
    return ActOutcome::kOtherFileSystem;
  }
  const auto type = static_cast<long>(system.f_type);
  return type == kBtrfs || type == kXfs ? ActOutcome::kDone : ActOutcome::kCannotShare;
}

}  // namespace quorvane
