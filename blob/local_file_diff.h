// The one comparison of a local file with the facts recorded when it was fetched (size,
// modification time, checksum), used by the blob's change detection and by status listings.
// Sizes and times are the 64-bit values of the file-system library's stat, so files of 4 GiB
// and more and times past 2038 compare as they are.
#ifndef VELMONTARI_BLOB_LOCAL_FILE_DIFF_H
#define VELMONTARI_BLOB_LOCAL_FILE_DIFF_H

#include <cstdint>
#include <string>

#include "velmontari/metadata_export.h"
#include "velmontari/platform/filesystem/os_file.h"

namespace Velmontari {
namespace Metadata {

// When the checksum settles a file whose size is unchanged.
enum class ChecksumUse {
  NEVER,             // the modification time alone decides
  ALWAYS,            // the checksum alone decides; the time is not compared
  WHEN_TIME_DIFFERS  // an equal time means unchanged; a changed time is settled by the checksum
};

struct LocalFileDiff {
  // What decided the outcome.
  enum Step {
    STAT_FAILED,      // the file cannot be examined (error: the error number; 2 = missing)
    NOT_JUDGED,       // the file has no modification time (0 or less) or no size
    SIZE,             // the size differs from the fetched size
    TIME,             // the modification time differs
    CHECKSUM,         // the checksum differs
    CHECKSUM_FAILED,  // the checksum cannot be taken (error, errorText)
    SAME              // nothing compared differs
  };
  // 1 unchanged, 2 modified, 4 missing, 8 cannot be judged, -1 cannot be examined: the change
  // type bits of MetadataBlob.
  int change = -1;
  Step decidedBy = STAT_FAILED;
  int error = 0;
  std::string errorText;
};

// Compares the file at path with what was fetched. stat, when not null, is the file's stat
// already taken (no stat is made then); checksum is the fetched checksum text, compared byte
// for byte with the file's (null counts as empty).
VM_METADATA_API LocalFileDiff DiffLocalFile(const char* path, const OsStatRecord* stat,
                                            std::int64_t fetchSize, std::int64_t fetchModTime,
                                            const char* checksum, ChecksumUse use);

// The part of DiffLocalFile's comparison that the file's stat settles alone, for a caller that
// holds the stat already: true with diff filled as DiffLocalFile fills it; false (diff left as
// it is) when only the checksum can settle it, which DiffLocalFile then takes. Needs neither the
// path nor the fetched checksum and makes no system call.
VM_METADATA_API bool DiffLocalFileByStat(const OsStatRecord& stat, std::int64_t fetchSize,
                                         std::int64_t fetchModTime, ChecksumUse use,
                                         LocalFileDiff& diff);

}  // namespace Metadata
}  // namespace Velmontari

#endif
