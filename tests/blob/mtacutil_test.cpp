/*
 * Checks the C-style functions that find, read and write metadata records by path. The path
 * helpers are tested from tables and need no store; the rest run on the store and the disk folder
 * of the BlobStoreTest fixture. In the results 0 means done or found, 2 no record, 3 a null
 * argument or a missing path, 7 a path that cannot be examined, and the store's own codes pass
 * through. Tests often end with VelPutRecord, whose answer VEL_NO_CURRENT_RECORD shows that no
 * call left a record open.
 */
#include "velmontari/blob/mtacutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/blob/store_fixture.h"
#include "velmontari/blob/attribute_table.h"
#include "velmontari/blob/metablob.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/uni_platform.h"

using Velmontari::Metadata::MetadataBlob;
using Velmontari::Utilities::OwnedText;
using Velmontari::Utilities::UniPlatform;
namespace A = Velmontari::RecordStore;

namespace {

TEST(MtacutilTest, PathEndsWith) {
  struct Case {
    const char* path;
    const char* suffix;
    // Only the value 1 asks for an exact match; 0 and 2 both ignore case. Ignoring case reaches
    // beyond ASCII, as the accented row shows. A path shorter than the suffix does not match, an
    // empty suffix does, and null on either side gives no match.
    int caseSensitiveOnly;
    bool ends;
  } cases[] = {
      {"/w/A.C.VMI", ".vmi", 0, true},
      {"/w/A.C.VMI", ".vmi", 1, false},
      {"/w/A.C.VMI", ".vmi", 2, true},
      {"/w/a.c.vmi", ".vmi", 1, true},
      {"/w/a.c", ".vmi", 0, false},
      {"vmi", ".vmi", 0, false},
      {"/w/\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9", 0, true},
      {"/w/x", "", 1, true},
      {nullptr, ".vmi", 0, false},
      {"/w/a.vmi", nullptr, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathEndsWith(c.path, c.suffix, c.caseSensitiveOnly) != 0, c.ends)
        << (c.path ? c.path : "(null)") << " " << (c.suffix ? c.suffix : "(null)") << " "
        << c.caseSensitiveOnly;
  }
}

TEST(MtacutilTest, CleanMetadataRecordPath) {
  // A path is cleaned when its last part ends in .vmi or .vmd, in either case, and the folder
  // right above it is exactly .vmeta. That folder and the ending are then taken out:
  // /w/src/.vmeta/a.c.vmi becomes /w/src/a.c. With two such folders in a row only the inner one
  // goes. The platform chooses the separator, so a path with slashes is left alone under
  // UP_WINDOWS.
  struct Case {
    const char* path;
    int platform;
    const char* cleaned;  // null: the path itself comes back
  } cases[] = {
      {"/w/src/.vmeta/a.c.vmi", UniPlatform::UP_UNIX, "/w/src/a.c"},
      {"/w/src/.vmeta/sub.vmd", UniPlatform::UP_UNIX, "/w/src/sub"},
      {"/W/SRC/.VMETA/A.C.VMI", UniPlatform::UP_UNIX, "/W/SRC/A.C"},
      {"/w/.VMeta/Makefile.Vmd", UniPlatform::UP_UNIX, "/w/Makefile"},
      {".vmeta/a.vmi", UniPlatform::UP_UNIX, "a"},
      {"/w/\xc3\xa9t\xc3\xa9/.vmeta/\xe2\x82\xac.txt.vmi", UniPlatform::UP_UNIX,
       "/w/\xc3\xa9t\xc3\xa9/\xe2\x82\xac.txt"},
      {"C:\\w\\.vmeta\\a.c.vmi", UniPlatform::UP_WINDOWS, "C:\\w\\a.c"},
      {"/w/src/a", UniPlatform::UP_UNIX, nullptr},                // no dot
      {"/w/src/a.txt", UniPlatform::UP_UNIX, nullptr},            // other ending
      {"/w/src/a.c.vmix", UniPlatform::UP_UNIX, nullptr},         // other ending
      {"/w/.vmeta/workarea.vmc", UniPlatform::UP_UNIX, nullptr},  // configuration record
      {"/w/src/a.c.vmi", UniPlatform::UP_UNIX, nullptr},          // not in a record folder
      {"/w/x.vmeta/a.c.vmi", UniPlatform::UP_UNIX, nullptr},      // folder only ends so
      {"/w/.vmeta/sub/a.c.vmi", UniPlatform::UP_UNIX, nullptr},   // below a record folder
      {"a.c.vmi", UniPlatform::UP_UNIX, nullptr},                 // no folder at all
      {"/w/.vmeta/a.c.vmi", UniPlatform::UP_WINDOWS, nullptr},    // other separator
      {".vmi", UniPlatform::UP_UNIX, nullptr},
      {"", UniPlatform::UP_UNIX, nullptr},
      {"/w/.vmeta/a.vmi", -7, "/w/a"},                          // unknown platform codes
      {"/w/.vmeta/a.vmi", 99999, "/w/a"},                       // use the slash
      {"/w/.vmeta/../a.c.vmi", UniPlatform::UP_UNIX, nullptr},  // ".." is no record folder
      {"/w/..vmeta/a.c.vmi", UniPlatform::UP_UNIX, nullptr},
      {"/w/.vmeta/.vmeta/a.vmi", UniPlatform::UP_UNIX, "/w/.vmeta/a"},
      {"/.vmeta/a.vmi", UniPlatform::UP_UNIX, "/a"},
  };
  for (const Case& c : cases) {
    // A value that is neither null nor a real allocation, so the checks show that the function
    // sets the pointer even when it allocates nothing.
    char* allocated = reinterpret_cast<char*>(1);
    const char* result = CleanMetadataRecordPath(c.path, c.platform, &allocated);
    OwnedText owned(allocated);
    if (c.cleaned == nullptr) {
      // Compares addresses: an uncleaned path comes back as the caller's own pointer, not as a
      // copy.
      EXPECT_EQ(result, c.path) << c.path;
      EXPECT_EQ(allocated, nullptr) << c.path;
    } else {
      // For a cleaned path the result and the allocation are one buffer, so freeing the allocation
      // ends the life of the result too.
      EXPECT_EQ(result, allocated) << c.path;
      ASSERT_NE(result, nullptr) << c.path;
      EXPECT_STREQ(result, c.cleaned) << c.path;
    }
  }
  char* allocated = reinterpret_cast<char*>(1);
  EXPECT_EQ(CleanMetadataRecordPath(nullptr, UniPlatform::UP_UNIX, &allocated), nullptr);
  EXPECT_EQ(allocated, nullptr);
  const char* path = "/w/.vmeta/a.vmi";
  // This path could be cleaned, but without a place to hand over the allocation it comes back
  // unchanged.
  EXPECT_EQ(CleanMetadataRecordPath(path, UniPlatform::UP_UNIX, nullptr), path);
}

class MtacutilStoreTest : public Velmontari::Testing::BlobStoreTest {
 protected:
  // What one call gave back, with the text already copied so that nothing is left to free.
  struct Got {
    int result;
    std::string text;  // "(null)" for none
    int changeType;
    long long diskSize;
  };
  Got Get(const std::string& path) {
    // -99 is a value no check expects from a successful read, so an output that was not written
    // stands out.
    Got got{0, "", -99, -99};
    char* text = reinterpret_cast<char*>(1);
    got.result = GetMetadataRecordStrEx(path.c_str(), store, &text, &got.changeType, &got.diskSize);
    // The text belongs to the caller; it is freed when this returns, after the copy below.
    OwnedText owned(text);
    got.text = text == nullptr ? "(null)" : text;
    return got;
  }
};

TEST_F(MtacutilStoreTest, NullArguments) {
  char* text = reinterpret_cast<char*>(1);
  long long diskSize = 5;
  int changeType = -99;
  EXPECT_EQ(GetMetadataRecordStrEx("/w/a", nullptr, &text, &changeType, &diskSize), 3);
  // Text and disk size are reset even when the arguments are refused, while the change type keeps
  // the caller's value.
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(diskSize, -1);
  EXPECT_EQ(changeType, -99);
  text = reinterpret_cast<char*>(1);
  EXPECT_EQ(GetMetadataRecordStr(nullptr, store, &text, nullptr), 3);
  EXPECT_EQ(text, nullptr);
  // The outputs may be null as well; the call must answer without writing through them.
  EXPECT_EQ(GetMetadataRecordStrEx("/w/a", store, nullptr, nullptr, nullptr), 3);
  // The four functions share one signature, connection first and path second, so one loop covers a
  // null in either place.
  for (auto f : {HasMetadataRecord, WriteDirectoryMetadataRecord, HasWorkAreaMetadataConfig,
                 WriteWorkAreaMetadataConfig}) {
    EXPECT_EQ(f(nullptr, "/w/a"), 3);
    EXPECT_EQ(f(store, nullptr), 3);
  }
}

TEST_F(MtacutilStoreTest, PathsWithoutRecords) {
  const std::string dir = Dir("sub");
  const std::string file = File("a.c", "12345", 1600000000);
  const Got forDir = Get(dir);
  EXPECT_EQ(forDir.result, 2);
  // A directory without a record still gets a string saying so, whereas a file in the same state
  // gets none.
  EXPECT_EQ(forDir.text, "11 IS_DIR=true 18 IS_MODIFIED=nometa ");
  EXPECT_EQ(forDir.changeType, 8);
  const Got forFile = Get(file);
  EXPECT_EQ(forFile.result, 2);
  EXPECT_EQ(forFile.text, "(null)");
  // The size on disk is reported even without a record: 12345 is five bytes.
  EXPECT_EQ(forFile.diskSize, 5);
  const Got missing = Get(Path("gone.c"));
  // 3 sets a path that does not exist apart from one that exists but has no record, which gives 2.
  EXPECT_EQ(missing.result, 3);
  EXPECT_EQ(missing.text, "(null)");
  EXPECT_EQ(missing.diskSize, -1);
  for (const std::string& path : {dir, file}) {
    EXPECT_EQ(HasMetadataRecord(store, path.c_str()), 2);
    EXPECT_EQ(HasWorkAreaMetadataConfig(store, path.c_str()), 2);
  }
  // Each test closed the record it opened.
  EXPECT_EQ(VelPutRecord(store), VEL_NO_CURRENT_RECORD);
}

TEST_F(MtacutilStoreTest, ItemRecordFoundThroughItsRecordFilePath) {
  const std::string file = File("src/a.c", "hello", 1600000000);
  MetadataBlob blob;
  blob.SetUid(42);
  blob.SetFileVersion(3);
  blob.SetSpec("/proj/a.c");
  // Size and time agree with the file just made, hello being five bytes, and the record reads back
  // as unchanged: IS_MODIFIED=false and change type 1.
  blob.SetFetchSize(5);
  blob.SetModTime(1600000000);
  ASSERT_EQ(blob.WriteToFile(store, file.c_str(), 0), 0);
  EXPECT_EQ(HasMetadataRecord(store, file.c_str()), 0);
  EXPECT_EQ(VelPutRecord(store), VEL_NO_CURRENT_RECORD);
  const std::string expected =
      "19 ITEM_SPEC=/proj/a.c 12 ITEM_STATUS= 18 IS_EXTRACTED=false 20 IS_HEADERSUBST=false "
      "6 UID=42 14 FILE_VERSION=3 12 FETCH_SIZE=5 19 MOD_TIME=1600000000 9 CHECKSUM= "
      "17 IS_MODIFIED=false ";
  // The second and third paths name the record file, one of them in capitals. They are turned back
  // into the path of a.c, so all three give the same answer.
  for (const std::string& path : {file, Path("src/.vmeta/a.c.vmi"), Path("src/.VMETA/a.c.VMI")}) {
    const Got got = Get(path);
    EXPECT_EQ(got.result, 0) << path;
    EXPECT_EQ(got.text, expected) << path;
    EXPECT_EQ(got.changeType, 1) << path;
    EXPECT_EQ(got.diskSize, 5) << path;
  }
  char* text = nullptr;
  EXPECT_EQ(GetMetadataRecordStr(file.c_str(), store, &text, nullptr), 0);
  EXPECT_EQ(std::string(OwnedText(text).get()), expected);
}

TEST_F(MtacutilStoreTest, DirectoryAndConfigurationRecordsWrittenAndFoundAgain) {
  const std::string dir = Dir("w/sub");
  const std::string root = Path("w");
  EXPECT_EQ(WriteDirectoryMetadataRecord(store, dir.c_str()), 0);
  EXPECT_EQ(HasMetadataRecord(store, dir.c_str()), 0);
  // The two kinds of record are kept apart: a directory record does not count as a work area
  // configuration, and the check on the root below shows the reverse.
  EXPECT_EQ(HasWorkAreaMetadataConfig(store, dir.c_str()), 2);
  EXPECT_EQ(AsInt32(Stored(dir).at(A::IS_DIR)), 1);
  // The .vmd path leads back to w/sub just as a .vmi path leads to an item.
  const Got got = Get(Path("w/.vmeta/sub.vmd"));
  EXPECT_EQ(got.result, 0);
  EXPECT_EQ(got.text, "11 IS_DIR=true 17 IS_MODIFIED=false ");
  EXPECT_EQ(got.changeType, 1);

  EXPECT_EQ(WriteWorkAreaMetadataConfig(store, root.c_str()), 0);
  EXPECT_EQ(HasWorkAreaMetadataConfig(store, root.c_str()), 0);
  EXPECT_EQ(HasMetadataRecord(store, root.c_str()), 2);
  // Writing again keeps one record.
  EXPECT_EQ(WriteWorkAreaMetadataConfig(store, root.c_str()), 0);
  EXPECT_EQ(HasWorkAreaMetadataConfig(store, root.c_str()), 0);
  EXPECT_EQ(VelPutRecord(store), VEL_NO_CURRENT_RECORD);
}

TEST_F(MtacutilStoreTest, StoreErrorsComeBackAsTheyAre) {
  // An empty path is refused by the store; the write leaves no record open behind it.
  EXPECT_EQ(WriteDirectoryMetadataRecord(store, ""), VEL_BAD_ARGUMENT);
  EXPECT_EQ(HasMetadataRecord(store, ""), VEL_BAD_ARGUMENT);
  EXPECT_EQ(Get("").result, VEL_BAD_ARGUMENT);
  EXPECT_EQ(VelPutRecord(store), VEL_NO_CURRENT_RECORD);
}

// A hostile caller: alias paths, links, a FIFO, handles that are no connection. Each call
// answers with a number and leaves no record open.
TEST_F(MtacutilStoreTest, HostilePathsAndHandles) {
  const std::string file = File("w/a.c", "hello", 1600000000);
  MetadataBlob blob;
  blob.SetUid(1);
  blob.SetFileVersion(1);
  blob.SetSpec("s");
  blob.SetFetchSize(5);
  blob.SetModTime(1600000000);
  ASSERT_EQ(blob.WriteToFile(store, file.c_str(), 0), 0);
  const std::string fifo = Path("w/pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(symlink(file.c_str(), Path("w/link.c").c_str()), 0);
  ASSERT_EQ(symlink(Path("w/nowhere").c_str(), Path("w/dangling").c_str()), 0);
  // A link to itself, so following it cannot end and the system gives up with an error.
  ASSERT_EQ(symlink(Path("w/loop").c_str(), Path("w/loop").c_str()), 0);
  ASSERT_EQ(symlink(fifo.c_str(), Path("w/to-pipe").c_str()), 0);
  struct Case {
    std::string path;
    int result;
    // Whether a string is expected; the result alone does not tell, since a directory with result
    // 2 has one.
    bool text;
  } cases[] = {
      {file, 0, true},
      // Records are kept by the path's text: an alias of the file has no record of its own.
      {Path("w/../w/a.c"), 2, false},
      {Path("w/./a.c"), 2, false},
      {Path("w/link.c"), 2, false},
      {Path("w/.vmeta/../a.c.vmi"), 3, false},  // no record folder on disk: missing
      {Path("w/dangling"), 3, false},
      {Path("w/loop"), 7, false},  // ELOOP: cannot be examined
      {fifo, 2, false},
      {Path("w/to-pipe"), 2, false},
      {Path("w/a.c/under"), 7, false},
      {Path("w/") + std::string(5000, 'n'), 7, false},  // ENAMETOOLONG
  };
  for (const Case& c : cases) {
    const Got got = Get(c.path);
    // The path is cut to 200 characters to keep a failure message readable for the name of 5000.
    EXPECT_EQ(got.result, c.result) << c.path.substr(0, 200);
    EXPECT_EQ(got.text != "(null)", c.text) << c.path.substr(0, 200);
    // This function looks only for a record and not at the disk, so paths that give 3 or 7 above
    // give 2 here.
    EXPECT_EQ(HasMetadataRecord(store, c.path.c_str()), c.result == 0 ? 0 : 2);
    EXPECT_EQ(VelPutRecord(store), VEL_NO_CURRENT_RECORD) << c.path.substr(0, 200);
  }
  // A record written for a FIFO or a link is read back without waiting for a writer.
  for (const std::string& path : {fifo, Path("w/to-pipe")}) {
    // Nothing demands that the path be a directory; the record is written for a pipe as well.
    // Opening a FIFO for reading normally blocks until a writer appears, so a read that opened it
    // would hang here.
    EXPECT_EQ(WriteDirectoryMetadataRecord(store, path.c_str()), 0);
    const Got got = Get(path);
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.text, "11 IS_DIR=true 17 IS_MODIFIED=false ");
  }

  // Handles that are no connection: a zeroed block, one with a version but no state, garbage.
  struct alignas(16) Fake {
    unsigned char bytes[256];
  };
  Fake zeroed{};
  Fake versionOnly{};
  const int version = VEL_CONNECTION_VERSION;
  // Puts a valid version at the start of the block and leaves the rest zero, so the version alone
  // must not be enough.
  std::memcpy(versionOnly.bytes, &version, sizeof version);
  Fake garbage;
  std::memset(garbage.bytes, 0xa5, sizeof garbage.bytes);
  for (Fake* fake : {&zeroed, &versionOnly, &garbage}) {
    char* text = reinterpret_cast<char*>(1);
    long long diskSize = 0;
    EXPECT_EQ(GetMetadataRecordStrEx(file.c_str(), fake, &text, nullptr, &diskSize),
              VEL_BAD_HANDLE);
    // The outputs are reset for a refused handle too, so the caller has no stale pointer to free.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(diskSize, -1);
    for (auto f : {HasMetadataRecord, WriteDirectoryMetadataRecord, HasWorkAreaMetadataConfig,
                   WriteWorkAreaMetadataConfig}) {
      EXPECT_EQ(f(fake, file.c_str()), VEL_BAD_HANDLE);
    }
  }
}

}  // namespace
