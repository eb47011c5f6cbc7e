/*
 * Checks what is known about single file-system entries. LocalOS::Stat turns a path, or a folder
 * and a name below it, into a LocalStat that the caller owns, with kind, existence, size, time and
 * path, and raises when there is no such entry. These tests and the one for LocalFile::Delete work
 * on real files in a temporary folder. The tests for Reset and for documents build their stats
 * from made-up paths and never touch the disk.
 */
#include "velmontari/platform/filesystem/local_stat.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/support/temp_dir.h"
#include "velmontari/platform/filesystem/local_file.h"
#include "velmontari/platform/filesystem/local_os.h"
#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/platform_init.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {
namespace {

using Testing::TempDir;
using Utilities::UniPath;

std::string Text(const UniPath& path) { return path.ToString(); }

class LocalStatTest : public ::testing::Test {
 protected:
  void SetUp() override { Utilities::PlatformDispatching::Init(); }
  TempDir dir_;
};

TEST_F(LocalStatTest, StatReportsKindSizeTimeAndPath) {
  dir_.WriteFile("a.c", "12345");
  dir_.MakeDir("sub");
  struct stat st;
  // The system's own answer serves as the reference for the modification time, which the test
  // cannot know in advance.
  ASSERT_EQ(0, ::stat(dir_.Sub("a.c").c_str(), &st));
  struct Case {
    std::string path;
    bool folder;
    std::string expectedText;
  } cases[] = {
      {dir_.Sub("a.c"), false, dir_.Sub("a.c")},
      {dir_.Sub("sub"), true, dir_.Sub("sub/")},  // a folder named without separator
      {dir_.Sub("sub/"), true, dir_.Sub("sub/")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<LocalStat> stat(LocalOS::Stat(c.path.c_str()));
    EXPECT_EQ(c.folder, stat->IsFolder());
    EXPECT_EQ(c.folder, stat->GetUniPath().IsFolder());
    EXPECT_TRUE(stat->Exists());
    EXPECT_EQ(c.expectedText, Text(stat->GetUniPath()));
    // Size and time are compared for the file alone, as a folder's size depends on the file
    // system.
    if (!c.folder) {
      EXPECT_EQ(5, stat->GetSize());
      EXPECT_EQ(static_cast<std::int64_t>(st.st_mtim.tv_sec), stat->GetModTime());
    }
  }
}

TEST_F(LocalStatTest, SizesBeyondFourGibibytesAreKept) {
  std::string path = dir_.Sub("sparse");
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // The cast comes before the shift because 5 << 30 does not fit an int. The size is 5,368,709,127
  // bytes; cut to 32 bits it would read 1,073,741,831, so a narrowed field is noticed.
  const off_t size = (static_cast<off_t>(5) << 30) + 7;
  // Extends the empty file without writing data, so the test needs hardly any disk space.
  ASSERT_EQ(0, ::ftruncate(fd, size));
  ::close(fd);
  std::unique_ptr<LocalStat> stat(LocalOS::Stat(path.c_str()));
  EXPECT_EQ(static_cast<std::int64_t>(size), stat->GetSize());
}

TEST_F(LocalStatTest, MissingEntriesRaiseNoFileException) {
  dir_.WriteFile("file", "x");
  // Three ways to be missing: the last name is absent, the folders above it are absent, or a plain
  // file stands where a folder is needed. All three must raise the same exception.
  const std::string missing[] = {dir_.Sub("nothing"), dir_.Sub("no/such/folder/x"),
                                 dir_.Sub("file/below-a-file")};
  for (const std::string& path : missing) {
    SCOPED_TRACE(path);
    EXPECT_THROW(delete LocalOS::Stat(path.c_str()), NoFileException);
    EXPECT_FALSE(LocalOS::Exists(path.c_str()));
  }
  EXPECT_THROW(delete LocalOS::Stat(static_cast<const char*>(nullptr)),
               Utilities::InvalidArgumentException);
  // Stat treats a null path as a wrong argument and raises, while Exists simply answers false for
  // null and for "".
  EXPECT_FALSE(LocalOS::Exists(nullptr));
  EXPECT_FALSE(LocalOS::Exists(""));
  EXPECT_TRUE(LocalOS::Exists(dir_.Sub("file").c_str()));
}

TEST_F(LocalStatTest, StatInsideFolderKeepsRootOffsetAndTakesNestedNames) {
  dir_.WriteFile("w/src/.vmeta/a.c.vmi", "k=v\n");
  UniPath folder(dir_.Sub("w/src").c_str(), false);
  folder.SetRootOffset(folder.GetFolderCount() - 1);  // the work-area root is w/
  // The name spans two levels, yet the root offset must remain the folder's, so the record still
  // counts as part of the work area w/.
  std::unique_ptr<LocalStat> stat(LocalOS::Stat(folder, ".vmeta/a.c.vmi"));
  EXPECT_EQ(dir_.Sub("w/src/.vmeta/a.c.vmi"), Text(stat->GetUniPath()));
  EXPECT_EQ(folder.GetRootOffset(), stat->GetUniPath().GetRootOffset());
  EXPECT_EQ(4, stat->GetSize());
  EXPECT_THROW(delete LocalOS::Stat(folder, ".vmeta/b.c.vmi"), NoFileException);
}

TEST_F(LocalStatTest, SymbolicLinksAreReportedNotFollowed) {
  dir_.MakeDir("target");
  ASSERT_EQ(0, ::symlink(dir_.Sub("target").c_str(), dir_.Sub("link").c_str()));
  ASSERT_EQ(0, ::symlink(dir_.Sub("gone").c_str(), dir_.Sub("dangling").c_str()));
  std::unique_ptr<LocalStat> link(LocalOS::Stat(dir_.Sub("link").c_str()));
  // The target is a folder, but the stat describes the link itself and so reports none.
  EXPECT_FALSE(link->IsFolder());
  // Even a link whose target is missing exists, because the link is what is looked at.
  EXPECT_TRUE(LocalOS::Exists(dir_.Sub("dangling").c_str()));
}

TEST_F(LocalStatTest, DeleteRemovesFilesAndIgnoresMissingOnes) {
  std::string file = dir_.WriteFile("d/.vmeta/a.vmi", "x");
  // True means that something was removed. A missing file gives false without raising, whereas a
  // folder or an empty path raises, and the folder stays.
  EXPECT_TRUE(LocalFile::Delete(file.c_str()));
  EXPECT_FALSE(Testing::PathExists(file));
  EXPECT_FALSE(LocalFile::Delete(file.c_str()));                       // already gone
  EXPECT_FALSE(LocalFile::Delete(dir_.Sub("no/such/dir/x").c_str()));  // folder missing too
  std::string folder = dir_.MakeDir("keep");
  EXPECT_THROW(LocalFile::Delete(folder.c_str()), Utilities::VmException);
  EXPECT_TRUE(Testing::PathExists(folder));
  EXPECT_THROW(LocalFile::Delete(""), Utilities::InvalidArgumentException);
}

TEST_F(LocalStatTest, ResetMakesTheStatOfAnotherElement) {
  UniPath record("/w/.vmeta/sub.vmd", true);
  record.SetRootOffset(1);
  // The arguments after the path are folder, exists, size and time: a file that exists, of size 10
  // and time 20.
  LocalStat stat(record, false, true, 10, 20);
  UniPath& own = stat.GetUniPath();
  UniPath element("/w/sub/", false);
  element.SetRootOffset(1);
  // Only path and kind are replaced, so the folder sub/ takes over the size and time read from its
  // record.
  stat.Reset(element, true);
  EXPECT_EQ(&own, &stat.GetUniPath());  // the same path object, changed in place
  EXPECT_TRUE(stat.IsFolder());
  EXPECT_EQ("/w/sub/", Text(stat.GetUniPath()));
  EXPECT_EQ(1, stat.GetUniPath().GetRootOffset());
  EXPECT_EQ(10, stat.GetSize());
  EXPECT_EQ(20, stat.GetModTime());
}

TEST_F(LocalStatTest, DocumentRoundTripThroughTheDispatcher) {
  UniPath path("/w/a b/c.d", true);
  path.SetRootOffset(1);
  // Chosen for values a text form could lose: a blank in a name, a size of 1,099,511,627,779, a
  // negative time, an entry that does not exist, and a stat with nothing set.
  const LocalStat stats[] = {
      LocalStat(path, false, true, (std::int64_t{1} << 40) + 3, 1700000000),
      LocalStat(UniPath("/w/gone/", false), true, false, 0, -5),
      LocalStat(),
  };
  for (const LocalStat& stat : stats) {
    Utilities::OwnedText text(stat.AsString());
    std::unique_ptr<Utilities::VmDocumentWrite> document(
        Utilities::VmDocument::FromXml(text.get()));
    int top = document->GetChild(Utilities::VmDocument::ROOT, 0);
    std::unique_ptr<Utilities::VmObject> back(
        Utilities::VmDisp::Get().FromDocument(*document, top));
    ASSERT_NE(nullptr, dynamic_cast<LocalStat*>(back.get()));
    EXPECT_TRUE(Utilities::VmDisp::GetDouble().Equals(stat, *back, 0, 0)) << text.get();
    // The root offset is compared by itself, so its loss would be reported separately from the
    // result of Equals.
    EXPECT_EQ(stat.GetUniPath().GetRootOffset(),
              static_cast<LocalStat&>(*back).GetUniPath().GetRootOffset());
  }
  EXPECT_FALSE(Utilities::VmDisp::GetDouble().Equals(stats[0], stats[1], 0, 0));
  LocalStat other(stats[0]);
  other.SetSize(1);
  EXPECT_FALSE(LocalStat::Equals(stats[0], other, 0, 0));
}

TEST_F(LocalStatTest, MalformedDocumentsAreRefused) {
  // Each row breaks one thing and keeps the rest valid, so the refusal can only come from that.
  // "12x" shows that a number must be read to its end, and the long row of nines is far above the
  // 9.2e18 or so that a signed 64-bit value holds.
  struct Case {
    const char* what;
    const char* folder;
    const char* size;
    bool withPath;
  } cases[] = {
      {"no path", "false", "1", false},
      {"bad flag", "yes", "1", true},
      {"bad size", "false", "12x", true},
      {"size out of range", "false", "99999999999999999999999", true},
      {"empty size", "false", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Utilities::VmDocumentWrite document;
    int node = document.AddElement(Utilities::VmDocument::ROOT, LocalStat::TYPENAME, nullptr);
    document.SetAttribute(node, "folder", c.folder);
    document.SetAttribute(node, "exists", "true");
    document.SetAttribute(node, "size", c.size);
    document.SetAttribute(node, "time", "0");
    if (c.withPath) UniPath("/a/b", true).AddToDocument(document, node);
    EXPECT_THROW(delete LocalStat::FromDocument(document, node),
                 Utilities::InvalidArgumentException);
  }
}

}  // namespace
}  // namespace FileSystem
}  // namespace Velmontari
