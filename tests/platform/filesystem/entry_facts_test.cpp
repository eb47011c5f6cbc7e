/*
 * Checks ChecksumOfFile and LookAt on real entries made in a temporary folder. The first test
 * compares a regular file's results with metadata_checkfile and a separate LookAt, then reuses the
 * same output variables for the refused entries. The second gives a file a far-future modification
 * time, and skips itself where that time is not kept.
 */
#include "velmontari/platform/filesystem/entry_facts.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>

#include "tests/support/temp_dir.h"
#include "velmontari/platform/filesystem/os_file.h"

namespace {

using Velmontari::FileSystem::ChecksumOfFile;
using Velmontari::FileSystem::EntryFacts;
using Velmontari::FileSystem::EntryKind;
using Velmontari::FileSystem::LookAt;
using Velmontari::Testing::TempDir;

// A regular file gives the checksum metadata_checkfile gives and the facts a look gives; any
// other entry is refused without being read through or waited on.
TEST(ChecksumOfFileTest, ReadsOnlyRegularFilesAsThemselves) {
  TempDir dir;
  const std::string file = dir.WriteFile("f.c", std::string(70000, 'x') + "tail");
  const std::string link = dir.Sub("link");
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  const std::string fifo = dir.Sub("fifo");
  // Nothing opens this pipe for writing, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string folder = dir.MakeDir("d");

  char checksum[33];
  std::int64_t size = -1;
  EntryFacts facts;
  ASSERT_EQ(ChecksumOfFile(file.c_str(), checksum, size, facts), 0);
  char expected[33];
  std::int64_t expectedSize = 0;
  char* error = nullptr;
  ASSERT_EQ(metadata_checkfile(file.c_str(), expected, &expectedSize, &error), 0);
  EXPECT_STREQ(checksum, expected);
  EXPECT_EQ(size, 70004);
  EntryFacts looked;
  ASSERT_EQ(LookAt(file.c_str(), looked), 0);
  EXPECT_TRUE(facts.SameAs(looked));
  EXPECT_EQ(facts.kind, EntryKind::FILE);

  // The link's target is a readable regular file, so ELOOP shows that the link itself is refused.
  const struct {
    std::string path;
    int error;
  } refused[] = {{link, ELOOP}, {fifo, EINVAL}, {folder, EINVAL}, {dir.Sub("none"), ENOENT}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ChecksumOfFile(c.path.c_str(), checksum, size, facts), c.error);
    // Checksum and size still hold the earlier success's values on the first pass, so these checks
    // prove that a failure clears them.
    EXPECT_STREQ(checksum, "");
    EXPECT_EQ(size, 0);
  }
}

// Times past what 64 bits of nanoseconds hold are held at the top, never wrapped.
TEST(LookAtTest, TimesPastTheRangeAreHeldAtItsEnd) {
  TempDir dir;
  const std::string file = dir.WriteFile("late", "x");
  // 17179869184 s is about 1.7e19 ns, above the signed 64-bit maximum of about 9.22e18; UTIME_OMIT
  // leaves the access time alone.
  struct timespec times[2] = {{0, UTIME_OMIT}, {17179869184LL, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // 9223372037 is the first whole second whose nanoseconds overflow; a file system may store a
  // smaller time although utimensat succeeded.
  if (st.st_mtim.tv_sec < 9223372037LL) GTEST_SKIP() << "the file system holds no such time";
  EntryFacts facts;
  ASSERT_EQ(LookAt(file.c_str(), facts), 0);
  EXPECT_EQ(facts.mtimeNs, std::numeric_limits<std::int64_t>::max());
}

}  // namespace
