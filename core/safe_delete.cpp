// The check right before a deletion. Both files are looked at through stat(), which follows
// links: what matters is whether the bytes reachable through keptPath survive the removal of
// the entry at path. A link at path pointing to the kept file (or the other way round) gives
// the same device and inode on both sides and is refused, as is anything not a regular file.
#include "safe_delete.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "content_compare.h"
#include "posix_file.h"

namespace quorvane {

int RemoveDuplicate(std::string_view path, std::string_view keptPath, ScanProgress* progress) {
  const std::string doomed = ResolvePath(path);
  const std::string kept = ResolvePath(keptPath);

  struct stat doomedStatus {};
  if (::stat(doomed.c_str(), &doomedStatus) != 0) {
    // The entry may still be a dangling link, which holds no data; an unlink of it loses
    // nothing, but its twin is not known to hold anything either, so leave both alone.
    return errno;
  }
  struct stat keptStatus {};
  if (::stat(kept.c_str(), &keptStatus) != 0) {
    return NotAnEqualCopy;
  }
  if (!S_ISREG(doomedStatus.st_mode) || !S_ISREG(keptStatus.st_mode) ||
      IdOf(doomedStatus) == IdOf(keptStatus) || doomedStatus.st_size != keptStatus.st_size) {
    return NotAnEqualCopy;
  }
  if (CompareFileContents(doomed, kept, static_cast<std::int64_t>(doomedStatus.st_size)) != 1) {
    return NotAnEqualCopy;
  }
  if (progress != nullptr && progress->ShouldStop()) {
    return Cancelled;
  }
  return RemoveFile(doomed);
}

}  // namespace quorvane
