/*
 * Decides whether a local file still matches its fetched facts, going from the cheap tests to the
 * costly one. DiffLocalFile obtains a stat if none was given, lets DiffLocalFileByStat judge size
 * and time, and reads the file for its checksum when that leaves the question open.
 */
#include "velmontari/blob/local_file_diff.h"

#include <cstring>

#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/utilities/os_memory.h"

namespace Velmontari {
namespace Metadata {

bool DiffLocalFileByStat(const OsStatRecord& stat, std::int64_t fetchSize,
                         std::int64_t fetchModTime, ChecksumUse use, LocalFileDiff& diff) {
  // Tested before the sizes are compared, so a missing size of -1 cannot match a recorded fetch
  // size of -1 and pass as unchanged.
  if (stat.modTime < 1 || stat.size == -1) {
    diff.change = 8;
    diff.decidedBy = LocalFileDiff::NOT_JUDGED;
    return true;
  }
  if (stat.size != fetchSize) {
    diff.change = 2;
    diff.decidedBy = LocalFileDiff::SIZE;
    return true;
  }
  const bool sameTime = stat.modTime == fetchModTime;
  // With ALWAYS this is skipped even when the times agree, so a file of equal size goes on to the
  // checksum.
  if (use == ChecksumUse::NEVER || (use == ChecksumUse::WHEN_TIME_DIFFERS && sameTime)) {
    diff.change = sameTime ? 1 : 2;
    diff.decidedBy = sameTime ? LocalFileDiff::SAME : LocalFileDiff::TIME;
    return true;
  }
  return false;
}

LocalFileDiff DiffLocalFile(const char* path, const OsStatRecord* stat, std::int64_t fetchSize,
                            std::int64_t fetchModTime, const char* checksum, ChecksumUse use) {
  LocalFileDiff diff;
  OsStatRecord own;
  if (stat == nullptr) {
    const int error = OsStat(path, &own);
    if (error != 0) {
      diff.change = error == 2 ? 4 : -1;  // 2: no such file
      diff.decidedBy = LocalFileDiff::STAT_FAILED;
      diff.error = error;
      return diff;
    }
    stat = &own;
  }
  if (DiffLocalFileByStat(*stat, fetchSize, fetchModTime, use, diff)) return diff;
  char local[33] = {0};
  std::int64_t size = 0;
  char* errorText = nullptr;
  const int error = metadata_checkfile(path, local, &size, &errorText);
  // Frees the text on both returns below; diff keeps its own copy.
  ScopedText ownedError(errorText);
  if (error != 0) {
    diff.change = -1;
    diff.decidedBy = LocalFileDiff::CHECKSUM_FAILED;
    diff.error = error;
    if (errorText != nullptr) diff.errorText = errorText;
    return diff;
  }
  const bool sameSum = std::strcmp(local, checksum != nullptr ? checksum : "") == 0;
  diff.change = sameSum ? 1 : 2;
  diff.decidedBy = sameSum ? LocalFileDiff::SAME : LocalFileDiff::CHECKSUM;
  return diff;
}

}  // namespace Metadata
}  // namespace Velmontari
