// How vmeta status judges one tracked file or link against its record, in one place. In order:
//
//   1. Kinds. A record with "link-target" describes a link, any other item record a file. A
//      file that became a link, a link that became a file, or either replaced by something that
//      is neither (a FIFO, a device): TYPE_CHANGED. A folder where a file was is the scan's
//      business: the file is missing and the folder untracked.
//   2. The stat cache (used only with checksums) vouches for a file when it holds the path, the
//   record file's stamp is the
//      one the proof was made against, the file's stamp (size, modification and change times in
//      nanoseconds, inode, mode) is the cached one, and the file's time is earlier, by more than
//      the granularity, than the moment the cached facts were taken: UNCHANGED, nothing read.
//   3. A link: its target text against the record's: UNCHANGED or MODIFIED.
//   4. A file: its owner's execute bit against "is-executable"; a change is MODIFIED even when
//      the bytes are the same. A record without the key reports no mode change.
//   5. Another size than "fetch-size": MODIFIED.
//   6. The content decides (its MD5 against "checksum") under --checksums; when the file's time
//      is 0, before 1970 or past 2038 (a time the record cannot tell apart); when the file is
//      racily clean: its time is the recorded one but not earlier, by more than the granularity,
//      than the moment the record's facts were taken (the record file's own time); and when the
//      cache knows the file against this same record with another change time or inode (it was
//      written since, though its size and time were put back).
//   7. Else the time: "mtime-ns" when the record has it, else the whole seconds of "mtime". The
//      same: UNCHANGED. Another: the content decides when checksums are used (VM_USE_CHECKSUMS),
//      else MODIFIED.
//   Where the content must decide and the record has no checksum, the time decides; where the
//   file cannot be read, it is UNKNOWN with the reason. A file found UNCHANGED with its recorded
//   execute bit is proven: the next cache holds its stamp.
//
// The granularity: 2 s for a time without a fraction of a second (file systems that keep whole
// or even seconds), else a little more than a tick of the clock the kernel stamps files with.
#ifndef VELMONTARI_TOOLS_VMETA_STATUS_RULE_H
#define VELMONTARI_TOOLS_VMETA_STATUS_RULE_H

#include <cstdint>
#include <string>

#include "stat_cache.h"
#include "velmontari/platform/filesystem/entry_facts.h"

namespace Velmontari {
namespace Metadata {
class ItemMetadata;
}
namespace Tools {

// What an item record says that the rule reads.
struct RecordedFacts {
  bool isLink = false;
  std::string linkTarget;
  std::int64_t fetchSize = 0;
  long modTime = 0;
  bool hasMtimeNs = false;
  std::int64_t mtimeNs = 0;
  int executable = -1;  // -1: not recorded
  std::string checksum;
  std::int64_t takenNs = 0;  // when the facts were taken: the record file's own time

  static RecordedFacts Of(const Metadata::ItemMetadata& record, std::int64_t recordFileTimeNs);
};

enum class Verdict { UNCHANGED, MODIFIED, TYPE_CHANGED, UNKNOWN };

struct Judgement {
  Verdict verdict = Verdict::UNKNOWN;
  bool modeChanged = false;  // the execute bit differs from the record's
  bool proven = false;       // goes into the next stat cache
  std::string why;           // UNKNOWN: why the file cannot be judged
};

struct RuleOptions {
  bool checkAll = false;     // --checksums
  bool useChecksums = true;  // VM_USE_CHECKSUMS
};

// Whether a time is not earlier, by more than the granularity, than takenNs.
bool Racy(std::int64_t mtimeNs, std::int64_t takenNs);
// Step 2: whether the cache's entry vouches for the file (cached null: it does not).
bool CacheVouches(const CachedStamps* cached, const Stamp& file, const Stamp& record,
                  std::int64_t cacheTakenNs, const RuleOptions& options);
// Steps 1 and 3 to 7 for the entry at path, whose facts on disk are disk; writtenSince: the
// cache knows it against this record with another stamp.
Judgement Judge(const std::string& path, const FileSystem::EntryFacts& disk,
                const RecordedFacts& record, const RuleOptions& options, bool writtenSince);
// Whether the cache knows the file against this record, with a stamp it has no longer.
bool WrittenSince(const CachedStamps* cached, const Stamp& file, const Stamp& record);

}  // namespace Tools
}  // namespace Velmontari

#endif
