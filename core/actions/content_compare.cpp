// SPDX-License-Identifier: GPL-3.0-or-later
// The byte-for-byte comparison of two open files, through the descriptors the caller holds, so
// that what is compared is what the caller goes on to act on, whatever happens to the paths.
#include "content_compare.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "guard_answers.h"
#include "posix_file.h"

namespace quorvane {

// Compares two open files in step, one chunk from each at the same offset, and ends at the first
// difference, failed read or stop. Progress is counted over both files, so every total is twice
// the size, and each way out after a partial run books the remainder as skipped.
int CompareFileContents(int first, int second, std::int64_t size, ScanProgress* progress) {
  const std::int64_t total = 2 * size;
  if (progress != nullptr) {
    progress->compareTotal.fetch_add(total, std::memory_order_relaxed);
  }
  std::int64_t done = 0;
  auto skipRest = [&] {
    if (progress != nullptr) {
      // With 600 KiB files that differ in the second 256 KiB chunk, done is still 256 KiB, so 1200
      // - 512 = 688 KiB are skipped; the differing chunk counts as skipped, not as read.
      progress->compareSkipped.fetch_add(total - 2 * done, std::memory_order_relaxed);
    }
  };
  if (size == 0) {
    return 0;
  }
  ::posix_fadvise(first, 0, 0, POSIX_FADV_SEQUENTIAL);
  ::posix_fadvise(second, 0, 0, POSIX_FADV_SEQUENTIAL);
  const std::size_t chunk = static_cast<std::size_t>(
      std::min<std::int64_t>(size, static_cast<std::int64_t>(kCompareChunk)));
  const auto buffers = std::make_unique<unsigned char[]>(2 * chunk);
  unsigned char* a = buffers.get();
  unsigned char* b = a + chunk;
  while (done < size) {
    if (progress != nullptr && progress->ShouldStop()) {
      skipRest();
      return Cancelled;
    }
    const auto length = static_cast<std::size_t>(
        std::min<std::int64_t>(size - done, static_cast<std::int64_t>(chunk)));
    const auto want = static_cast<std::int64_t>(length);
    const std::int64_t gotA = ReadAt(first, a, length, done);
    // errno is saved at once, because the second read may overwrite it.
    const int errorA = errno;
    const std::int64_t gotB = gotA == want ? ReadAt(second, b, length, done) : 0;
    const int errorB = errno;
    if (gotA < 0 || gotB < 0) {
      skipRest();
      return gotA < 0 ? errorA : errorB;
    }
    // A short read means the file ended before size; testing it first keeps memcmp away from stale
    // buffer bytes.
    if (gotA != want || gotB != want || std::memcmp(a, b, length) != 0) {
      skipRest();
      return FilesDiffer;
    }
    done += want;
    if (progress != nullptr) {
      progress->compareRead.fetch_add(2 * want, std::memory_order_relaxed);
    }
  }
  return 0;
}

}  // namespace quorvane
