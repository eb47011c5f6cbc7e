/*
 * Judges one tracked file or link against its record, reading content only where cheaper facts
 * cannot settle it. RecordedFacts::Of takes the needed facts out of a record, and Judge compares
 * kind, size, time and, if need be, content with them. CacheVouches and WrittenSince hold the
 * stamps of an earlier proof against the present ones: the first tells whether that proof still
 * stands, the second whether the file changed while its record did not, as Judge's writtenSince
 * asks.
 */
#include "status_rule.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "record_keys.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/os_file.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/records/item_metadata.h"

namespace Velmontari {
namespace Tools {

using FileSystem::EntryKind;

namespace {

constexpr std::int64_t kSecond = 1000000000LL;

bool HasText(const char* text) { return text != nullptr && *text != '\0'; }

// Whether the record's whole-second "mtime" can tell this time apart: after 1970 and before
// the 32-bit seconds run out.
bool TimeFitsRecord(std::int64_t mtimeNs) {
  return mtimeNs >= kSecond && mtimeNs / kSecond <= std::numeric_limits<std::int32_t>::max();
}

bool SameTime(std::int64_t mtimeNs, const RecordedFacts& record) {
  // A recorded nanosecond time decides alone; only a record without one falls back to whole
  // seconds.
  if (record.hasMtimeNs) return mtimeNs == record.mtimeNs;
  return RecordKeys::ClampedSeconds(mtimeNs) == record.modTime;
}

Judgement Say(Verdict verdict) {
  Judgement judgement;
  judgement.verdict = verdict;
  return judgement;
}

Judgement ByContent(const std::string& path, const RecordedFacts& record) {
  char checksum[33] = {0};
  std::int64_t size = 0;
  char* errorText = nullptr;
  int error = metadata_checkfile(path.c_str(), checksum, &size, &errorText);
  Metadata::ScopedText owned(errorText);
  if (error != 0) {
    Judgement judgement = Say(Verdict::UNKNOWN);
    judgement.why = HasText(errorText) ? errorText : std::strerror(error);
    return judgement;
  }
  return Say(size == record.fetchSize && record.checksum == checksum ? Verdict::UNCHANGED
                                                                     : Verdict::MODIFIED);
}

}  // namespace

RecordedFacts RecordedFacts::Of(const Metadata::ItemMetadata& record,
                                std::int64_t recordFileTimeNs) {
  RecordedFacts facts;
  const char* target = record.GetCustomValue(RecordKeys::LINK_TARGET);
  facts.isLink = target != nullptr;
  if (target != nullptr) facts.linkTarget = target;
  facts.fetchSize = record.GetFetchSize();
  facts.modTime = record.GetModTime();
  const char* ns = record.GetCustomValue(RecordKeys::MTIME_NS);
  if (HasText(ns)) {
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so it is set to 0
    // first. Text such as "12x" or a number that overflows is not taken as a time, and SameTime
    // then compares seconds.
    errno = 0;
    long long value = std::strtoll(ns, &end, 10);
    if (errno == 0 && end != nullptr && *end == '\0') {
      facts.hasMtimeNs = true;
      facts.mtimeNs = value;
    }
  }
  const char* executable = record.GetCustomValue(RecordKeys::EXECUTABLE);
  // Text other than "1" counts as not executable; a record without the value keeps the default.
  // Judge compares the execute bit only when this is not negative.
  if (HasText(executable)) facts.executable = std::strcmp(executable, "1") == 0 ? 1 : 0;
  const char* checksum = record.GetChecksum();
  if (checksum != nullptr) facts.checksum = checksum;
  facts.takenNs = recordFileTimeNs;
  return facts;
}

bool Racy(std::int64_t mtimeNs, std::int64_t takenNs) {
  // A time on a whole second may come from a file system with coarse times, so it gets 2 s of
  // doubt, others 20 ms. With facts taken at 11.5 s, a file time of 10.0 s is racy (10.0 >= 9.5)
  // and one of 10.3 s is not (10.3 < 11.48).
  const std::int64_t granularity = mtimeNs % kSecond == 0 ? 2 * kSecond : kSecond / 50;
  return mtimeNs >= takenNs - granularity;
}

bool CacheVouches(const CachedStamps* cached, const Stamp& file, const Stamp& record,
                  std::int64_t cacheTakenNs, const RuleOptions& options) {
  return cached != nullptr && !options.checkAll && options.useChecksums &&
         cached->record == record && cached->file == file && !Racy(file.mtimeNs, cacheTakenNs);
}

// False without a cached entry, and also when the record's stamp differs, since the old proof was
// then made against another state of the record.
bool WrittenSince(const CachedStamps* cached, const Stamp& file, const Stamp& record) {
  return cached != nullptr && cached->record == record && !(cached->file == file);
}

Judgement Judge(const std::string& path, const FileSystem::EntryFacts& disk,
                const RecordedFacts& record, const RuleOptions& options, bool writtenSince) {
  const EntryKind wanted = record.isLink ? EntryKind::LINK : EntryKind::FILE;
  if (disk.kind != wanted) return Say(Verdict::TYPE_CHANGED);
  if (record.isLink) {
    std::string target;
    int error = FileSystem::ReadLinkText(path.c_str(), target);
    if (error != 0) {
      Judgement judgement = Say(Verdict::UNKNOWN);
      judgement.why = std::strerror(error);
      return judgement;
    }
    Judgement judgement = Say(target == record.linkTarget ? Verdict::UNCHANGED : Verdict::MODIFIED);
    judgement.proven = judgement.verdict == Verdict::UNCHANGED;
    return judgement;
  }
  const bool modeChanged = record.executable >= 0 && (record.executable == 1) != disk.Executable();
  Judgement judgement;
  const bool hasChecksum = !record.checksum.empty();
  if (disk.size != record.fetchSize) {
    judgement = Say(Verdict::MODIFIED);
  } else if (hasChecksum && (options.checkAll || !TimeFitsRecord(disk.mtimeNs) ||
                             (SameTime(disk.mtimeNs, record) &&
                              (writtenSince || Racy(disk.mtimeNs, record.takenNs))))) {
    // Read even with useChecksums off: the time is no evidence when it is out of the record's
    // range, or equal but racy or on a file written since; checkAll asks for the reading in any
    // case.
    judgement = ByContent(path, record);
  } else if (SameTime(disk.mtimeNs, record)) {
    judgement = Say(Verdict::UNCHANGED);
  } else if (hasChecksum && options.useChecksums) {
    judgement = ByContent(path, record);
  } else {
    judgement = Say(Verdict::MODIFIED);
  }
  if (judgement.verdict == Verdict::UNCHANGED) {
    // Matching content with a changed execute bit ends as MODIFIED, and is not marked proven.
    judgement.proven = !modeChanged;
    if (modeChanged) judgement.verdict = Verdict::MODIFIED;
  }
  judgement.modeChanged = modeChanged;
  return judgement;
}

}  // namespace Tools
}  // namespace Velmontari
