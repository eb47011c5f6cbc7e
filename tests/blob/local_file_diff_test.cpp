/*
 * Checks how a local file is judged against the size, time and checksum recorded when it was
 * fetched. DiffLocalFile gives the full answer, taking its own stat when none is passed and
 * reading the file where a checksum is needed, while DiffLocalFileByStat answers from a stat alone
 * or declines. Each result carries a change number and the step that decided it: 1 is unchanged, 2
 * changed, 4 missing, 8 not judged and -1 a failure with its error number.
 */
#include "velmontari/blob/local_file_diff.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/blob/store_fixture.h"

using Velmontari::Metadata::ChecksumUse;
using Velmontari::Metadata::DiffLocalFile;
using Velmontari::Metadata::DiffLocalFileByStat;
using Velmontari::Metadata::LocalFileDiff;

namespace {

constexpr char kHelloSum[] = "5d41402abc4b2a76b9719d911017c592";
constexpr long kTime = 1600000000;

class LocalFileDiffTest : public Velmontari::Testing::BlobStoreTest {};

// Each way of using the checksum, against files whose time or content changed.
TEST_F(LocalFileDiffTest, ChecksumUses) {
  // One file state and the expected verdict. "hello" and "jello" are both 5 bytes, so only a
  // checksum tells them apart, and under NEVER or with an unchanged time under WHEN_TIME_DIFFERS
  // "jello" passes as the same. "hello!" has 6 bytes, so its size decides before any checksum is
  // taken. A file time of 0 leaves the file unjudged, even under ALWAYS with matching content.
  struct Case {
    ChecksumUse use;
    const char* content;
    long time;
    int change;
    LocalFileDiff::Step step;
  } cases[] = {
      {ChecksumUse::NEVER, "jello", kTime, 1, LocalFileDiff::SAME},
      {ChecksumUse::NEVER, "hello", kTime + 1, 2, LocalFileDiff::TIME},
      {ChecksumUse::ALWAYS, "jello", kTime, 2, LocalFileDiff::CHECKSUM},
      {ChecksumUse::ALWAYS, "hello", kTime + 1, 1, LocalFileDiff::SAME},
      {ChecksumUse::WHEN_TIME_DIFFERS, "jello", kTime, 1, LocalFileDiff::SAME},
      {ChecksumUse::WHEN_TIME_DIFFERS, "hello", kTime + 1, 1, LocalFileDiff::SAME},
      {ChecksumUse::WHEN_TIME_DIFFERS, "jello", kTime + 1, 2, LocalFileDiff::CHECKSUM},
      {ChecksumUse::WHEN_TIME_DIFFERS, "hello!", kTime + 1, 2, LocalFileDiff::SIZE},
      {ChecksumUse::ALWAYS, "hello", 0, 8, LocalFileDiff::NOT_JUDGED},
  };
  int i = 0;
  for (const Case& c : cases) {
    // A new file name for each case keeps an earlier file's content and time out of the next one.
    const std::string path = File("f" + std::to_string(i++), c.content, c.time);
    const LocalFileDiff diff = DiffLocalFile(path.c_str(), nullptr, 5, kTime, kHelloSum, c.use);
    EXPECT_EQ(diff.change, c.change) << path;
    EXPECT_EQ(diff.decidedBy, c.step) << path;
  }
}

TEST_F(LocalFileDiffTest, GivenStatIsUsedAsItIs) {
  const std::string path = File("a", "hello", kTime);
  // The file on disk still has kTime, so a result of 2 can only come from the time in this record.
  OsStatRecord stat = {5, kTime + 9, 0100644, 0};
  EXPECT_EQ(DiffLocalFile(path.c_str(), &stat, 5, kTime, "", ChecksumUse::NEVER).change, 2);
  // A negative size means there is nothing to compare, so the answer is 8 and not a size
  // difference.
  stat.size = -1;
  EXPECT_EQ(DiffLocalFile(path.c_str(), &stat, 5, kTime, "", ChecksumUse::NEVER).change, 8);
  // A given stat of a file that is gone: the checksum settles it, and cannot be taken.
  stat = {5, kTime + 9, 0100644, 0};
  // The size matches and the time is 9 seconds off, so the checksum has to decide. Opening the
  // absent file then fails with error 2 (ENOENT), which is reported as a failure and not as a
  // deleted file, since the given stat said it was there.
  const LocalFileDiff gone = DiffLocalFile(Path("gone").c_str(), &stat, 5, kTime, kHelloSum,
                                           ChecksumUse::WHEN_TIME_DIFFERS);
  EXPECT_EQ(gone.change, -1);
  EXPECT_EQ(gone.decidedBy, LocalFileDiff::CHECKSUM_FAILED);
  EXPECT_EQ(gone.error, 2);
  EXPECT_FALSE(gone.errorText.empty());
}

// The stat-only step settles exactly the cases that need no checksum, with DiffLocalFile's
// answer, and leaves the others (the checksum's) to DiffLocalFile untouched.
TEST_F(LocalFileDiffTest, StatStepSettlesWhatNeedsNoChecksum) {
  const std::string path = File("s", "hello", kTime);
  const ChecksumUse uses[] = {ChecksumUse::NEVER, ChecksumUse::ALWAYS,
                              ChecksumUse::WHEN_TIME_DIFFERS};
  // Eight stats under three uses make 24 cases. The times 0 and -3 are settled without a checksum
  // even where the size matches.
  const OsStatRecord stats[] = {{5, kTime, 0100644, 0},     {5, kTime + 1, 0100644, 0},
                                {6, kTime, 0100644, 0},     {6, kTime + 1, 0100644, 0},
                                {5, 0, 0100644, 0},         {-1, kTime, 0100644, 0},
                                {0, kTime - 1, 0100644, 0}, {5, -3, 0100644, 0}};
  int settled = 0;
  for (ChecksumUse use : uses) {
    for (const OsStatRecord& stat : stats) {
      const LocalFileDiff full = DiffLocalFile(path.c_str(), &stat, 5, kTime, "0", use);
      LocalFileDiff byStat;
      // A marker that is no real change number, so that a declined call can be seen to have left
      // the result alone.
      byStat.change = 77;
      const std::string label = std::to_string(static_cast<int>(use)) + " size " +
                                std::to_string(stat.size) + " time " + std::to_string(stat.modTime);
      if (DiffLocalFileByStat(stat, 5, kTime, use, byStat)) {
        // Counted so that a step which declined too often would not pass unnoticed.
        ++settled;
        EXPECT_EQ(byStat.change, full.change) << label;
        EXPECT_EQ(byStat.decidedBy, full.decidedBy) << label;
        EXPECT_NE(full.decidedBy, LocalFileDiff::CHECKSUM) << label;
      } else {
        EXPECT_EQ(byStat.change, 77) << label;
        // "0" is no file's checksum: the case was the checksum's to settle.
        EXPECT_EQ(full.decidedBy, LocalFileDiff::CHECKSUM) << label;
      }
    }
  }
  // Left to the checksum: ALWAYS with the fetched size (two times), WHEN_TIME_DIFFERS with the
  // fetched size and another time (one).
  EXPECT_EQ(settled, 24 - 3);
}

TEST_F(LocalFileDiffTest, FilesThatCannotBeStatted) {
  const LocalFileDiff missing =
      DiffLocalFile(Path("missing").c_str(), nullptr, 5, kTime, "", ChecksumUse::NEVER);
  // Only a path that doesn't exist counts as missing; the stat error is still kept in the result.
  EXPECT_EQ(missing.change, 4);
  EXPECT_EQ(missing.error, 2);
  const std::string file = File("plain", "x", kTime);
  // The path runs through a plain file, so stat fails with ENOTDIR and not ENOENT. That doesn't
  // show the file was deleted, so it is a failure, not a 4.
  const LocalFileDiff through =
      DiffLocalFile((file + "/x").c_str(), nullptr, 5, kTime, "", ChecksumUse::NEVER);
  EXPECT_EQ(through.change, -1);
  EXPECT_EQ(through.decidedBy, LocalFileDiff::STAT_FAILED);
  EXPECT_EQ(through.error, ENOTDIR);
}

}  // namespace
