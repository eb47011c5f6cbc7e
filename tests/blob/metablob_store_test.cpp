#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "tests/blob/store_fixture.h"
#include "tests/support/pg_test_server.h"
#include "velmontari/blob/attribute_table.h"
#include "velmontari/blob/metablob.h"
#include "velmontari/blob/mtacutil.h"
#include "velmontari/platform/utilities/os_memory.h"

using Velmontari::Metadata::MetadataBlob;
namespace A = Velmontari::RecordStore;

namespace {

constexpr char kHelloSum[] = "5d41402abc4b2a76b9719d911017c592";  // MD5 of "hello"
constexpr long kTime = 1600000000;

std::string S(const Velmontari::Utilities::CXString* text) { return text->data(); }

std::string OwnedDirString(const MetadataBlob& b) {
  Velmontari::Utilities::OwnedText text(b.ToString());
  return text == nullptr ? "(null)" : text.get();
}

using Velmontari::Testing::StoreKind;

// Blobs written and read through a store; Param chooses the kind of store (see BlobStoreTestOn).
template <class Param>
class BlobTest : public Velmontari::Testing::BlobStoreTestOn<Param> {
 protected:
  // A blob describing a 5-byte file fetched at kTime with the checksum of "hello".
  static MetadataBlob Fetched() {
    MetadataBlob b;
    b.SetUid(42);
    b.SetFileVersion(3);
    b.SetSpec("/proj/a.c");
    b.SetStatus("ok");
    b.SetChecksum(kHelloSum);
    b.SetFetchSize(5);
    b.SetModTime(kTime);
    b.SetIsExtracted(1);
    b.SetIsHeaderSubstitutionOn(1);
    b.SetRevisionList("1.1 1.2");
    b.SetRelPath("not stored");
    b.SetFileEncoding("not stored");
    return b;
  }
  int Write(MetadataBlob blob, const std::string& path, int flags = 0) {
    return blob.WriteToFile(this->store, path.c_str(), flags);
  }
};

using MetadataBlobStoreTest = BlobTest<StoreKind>;
INSTANTIATE_TEST_SUITE_P(Stores, MetadataBlobStoreTest, Velmontari::Testing::AllStoreKinds(),
                         [](const ::testing::TestParamInfo<StoreKind>& info) {
                           return Velmontari::Testing::StoreKindName(info.param);
                         });

// A case's test name: the store's kind, then the case's name.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<std::tuple<StoreKind, Case>>& info) {
  return std::string(Velmontari::Testing::StoreKindName(std::get<0>(info.param))) + "_" +
         std::get<1>(info.param).name;
}
// The tests that damage the SQLite store's file.
class SqliteBlobStoreTest : public Velmontari::Testing::BlobStoreTest {};

TEST_P(MetadataBlobStoreTest, WrittenRecordReadsBackWithItsChangeType) {
  const std::string path = File("a.c", "hello", kTime);
  MetadataBlob written = Fetched();
  written.SetMovedFrom("old/a.c");
  ASSERT_EQ(written.WriteToFile(store, path.c_str(), 0), 0);
  EXPECT_EQ(written.GetResultCode(), 0);

  const auto stored = Stored(path);
  EXPECT_EQ(stored.size(), 11u);
  EXPECT_EQ(stored.count(A::REL_PATH) + stored.count(A::IS_DIR) + stored.count(A::DIFFTYPE) +
                stored.count(A::IS_MODIFIED),
            0u);
  EXPECT_EQ(AsInt32(stored.at(A::UID)), 42);
  EXPECT_EQ(AsInt64(stored.at(A::FETCH_SIZE)), 5);
  EXPECT_EQ(stored.at(A::REVISION_LIST), "1.1 1.2");

  MetadataBlob read;
  EXPECT_EQ(read.ReadFromFile(store, path.c_str(), 0), 0);
  EXPECT_EQ(read.GetUid(), 42);
  EXPECT_EQ(read.GetFileVersion(), 3);
  EXPECT_EQ(S(read.GetSpec()), "/proj/a.c");
  EXPECT_EQ(S(read.GetStatus()), "ok");
  EXPECT_EQ(S(read.GetChecksum()), kHelloSum);
  EXPECT_EQ(read.GetFetchSize(), 5);
  EXPECT_EQ(read.GetModTime(), kTime);
  EXPECT_EQ(read.IsExtracted(), 1);
  EXPECT_EQ(read.IsHeaderSubstitutionOn(), 1);
  EXPECT_EQ(S(read.GetMovedFrom()), "old/a.c");
  EXPECT_EQ(S(read.GetRevisionList()), "1.1 1.2");
  EXPECT_EQ(S(read.GetRelPath()), "");
  EXPECT_EQ(S(read.GetFileEncoding()), "");
  EXPECT_EQ(read.GetDiskSize(), 5);
  EXPECT_EQ(read.GetChangeType(), 1 | 0x10);
  EXPECT_EQ(read.IsModified(), 0);

  // Reading again gives the same texts, not doubled ones.
  EXPECT_EQ(read.ReadFromFile(store, path.c_str(), 0), 0);
  EXPECT_EQ(S(read.GetSpec()), "/proj/a.c");
  EXPECT_EQ(S(read.GetRevisionList()), "1.1 1.2");
  EXPECT_TRUE(messages.messages.empty());
}

TEST_P(MetadataBlobStoreTest, FreshBlobAppendsStoredTextsToWhatItsSettersGave) {
  const std::string path = File("a.c", "hello", kTime);
  ASSERT_EQ(Write(Fetched(), path), 0);
  MetadataBlob fresh;
  fresh.SetSpec("prefix:");
  EXPECT_EQ(fresh.ReadFromFile(store, path.c_str(), 0), 0);
  EXPECT_EQ(S(fresh.GetSpec()), "prefix:/proj/a.c");
}

TEST_P(MetadataBlobStoreTest, StoredFlagsAndOddValues) {
  const std::string path = File("a.c", "hello", kTime);
  Put(path, {{A::IS_EXTRACTED, Int32(5)},
             {A::IS_HEADERSUBST, Int32(-1)},
             {A::IS_DIR, Int32(0)},
             {A::UID, "xy"},  // not 4 bytes: skipped
             {A::FETCH_SIZE, Int32(5)},
             {A::MOD_TIME, Int32(static_cast<std::int32_t>(kTime))},
             {A::IS_MODIFIED, Int32(1)},
             {A::DIFFTYPE, Int32(2)},
             {99, "other user"}});
  MetadataBlob b;
  EXPECT_EQ(b.ReadFromFile(store, path.c_str(), 0), 0);
  EXPECT_EQ(b.IsExtracted(), 1);
  EXPECT_EQ(b.IsHeaderSubstitutionOn(), 0);
  EXPECT_EQ(b.GetUid(), -1);
  EXPECT_EQ(b.GetFetchSize(), -1);  // not 8 bytes: skipped, so the size differs
  EXPECT_EQ(b.GetChangeType(), 2);
}

TEST_P(MetadataBlobStoreTest, NoRecord) {
  const std::string file = File("f.c", "12345678", kTime);
  const std::string dir = Dir("sub");
  struct Case {
    std::string path;
    int result, isDir;
    std::int64_t diskSize;
  } cases[] = {{Path("missing.c"), 3, 0, -1}, {file, 2, 0, 8}, {dir, 2, 1, -1}};
  for (const Case& c : cases) {
    MetadataBlob b;
    EXPECT_EQ(b.ReadFromFile(store, c.path.c_str(), 0), c.result) << c.path;
    EXPECT_EQ(b.GetResultCode(), c.result);
    EXPECT_EQ(b.IsDir(), c.isDir);
    EXPECT_EQ(b.GetDiskSize(), c.diskSize);
    EXPECT_EQ(b.GetChangeType(), 8);
    EXPECT_EQ(b.IsModified(), c.result == 2 ? 2 : -1);
    EXPECT_EQ(b.GetUid(), -1);
  }
  // The read closed its record: nothing is left to store.
  EXPECT_EQ(VelPutRecord(store), VEL_NO_CURRENT_RECORD);
  EXPECT_TRUE(messages.messages.empty());
}

TEST_P(MetadataBlobStoreTest, PathThatCannotBeExamined) {
  // A path through a file: neither missing (ENOENT) nor there.
  const std::string file = File("plain", "x", kTime);
  const std::string through = file + "/a.c";
  MetadataBlob b;
  EXPECT_EQ(b.ReadFromFile(store, through.c_str(), 0), 7);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].code, "QRXMDA4501173E");
  EXPECT_EQ(messages.messages[0].text,
            "Error: Failed to access file \"" + through + "\" (" + std::to_string(ENOTDIR) + ").");

  // A record whose file cannot be examined fails the read with 7; the fields read stay.
  Put(through, {{A::UID, Int32(9)}});
  MetadataBlob r;
  EXPECT_EQ(r.ReadFromFile(store, through.c_str(), 0), 7);
  EXPECT_EQ(r.GetUid(), 9);
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(messages.messages[1].code, "QRXMDA4501169E");
}

TEST_P(MetadataBlobStoreTest, NullStoreAndPath) {
  MetadataBlob b;
  EXPECT_EQ(b.ReadFromFile(nullptr, Path("a").c_str(), 0), VEL_BAD_HANDLE);
  EXPECT_EQ(b.ReadFromFile(store, nullptr, 0), VEL_BAD_ARGUMENT);
  EXPECT_EQ(b.WriteToFile(store, nullptr, 0), VEL_BAD_ARGUMENT);
  EXPECT_EQ(b.GetResultCode(), VEL_BAD_ARGUMENT);
}

// What each combination of write flags stores for checksum, fetch size and modification time.
struct FlagCase {
  const char* name;
  int flags;
  bool checksumStored;  // the record holds a checksum before the write
  bool fileExists;
  int result;
  const char* checksum;  // stored afterwards; "now" below for the time
  std::int64_t fetchSize;
  long modTime;  // -1: the current time
};

class WriteFlagTest : public BlobTest<std::tuple<StoreKind, FlagCase>> {};

TEST_P(WriteFlagTest, StoresTheRightLocalProperties) {
  const FlagCase& c = std::get<1>(GetParam());
  const std::string path = c.fileExists ? File("a.c", "hello", kTime) : Path("a.c");
  if (c.checksumStored) {
    Put(path, {{A::CHECKSUM, "stored"}, {A::FETCH_SIZE, Int64(77)}, {A::MOD_TIME, Int32(1234)}});
  }
  MetadataBlob b = Fetched();
  b.SetChecksum("from blob");
  b.SetFetchSize(99);
  b.SetModTime(4321);
  const std::time_t before = std::time(nullptr);
  EXPECT_EQ(b.WriteToFile(store, path.c_str(), c.flags), c.result);
  const std::time_t after = std::time(nullptr);
  EXPECT_EQ(b.GetResultCode(), c.result);
  const auto stored = Stored(path);
  if (c.result != 0) {
    EXPECT_EQ(stored.count(A::UID), 0u) << "nothing stored";
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].code, "QRXNCL4501262E");
    EXPECT_EQ(VelPutRecord(store), VEL_NO_CURRENT_RECORD);
    return;
  }
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(AsInt32(stored.at(A::UID)), 42);
  EXPECT_EQ(stored.at(A::CHECKSUM), c.checksum);
  EXPECT_EQ(AsInt64(stored.at(A::FETCH_SIZE)), c.fetchSize);
  const std::int32_t time = AsInt32(stored.at(A::MOD_TIME));
  if (c.modTime == -1) {
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);
  } else {
    EXPECT_EQ(time, c.modTime);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, WriteFlagTest,
    ::testing::Combine(
        Velmontari::Testing::AllStoreKinds(),
        ::testing::Values(
            FlagCase{"none", 0, false, true, 0, "from blob", 99, 4321},
            FlagCase{"local", 0x100, false, true, 0, kHelloSum, 5, kTime},
            FlagCase{"local_missing_file", 0x100, false, false, 10, "", 0, 0},
            FlagCase{"keep", 0x200, true, true, 0, "stored", 77, 1234},
            FlagCase{"keep_without_stored_checksum", 0x200, false, true, 0, kHelloSum, 5, kTime},
            FlagCase{"keep_and_fake_without_checksum", 0xA00, false, true, 0, "dummy", 0, -1},
            FlagCase{"keep_and_fake_without_checksum_or_file", 0xA00, false, false, 10, "", 0, 0},
            FlagCase{"keep_and_fake_with_checksum", 0xA00, true, true, 0, "stored", 77, 1234},
            FlagCase{"keep_over_local", 0x300, true, true, 0, "stored", 77, 1234},
            FlagCase{"fake", 0x800, false, true, 0, "dummy", 0, -1},
            FlagCase{"fake_missing_file", 0x800, true, false, 0, "dummy", 0, -1},
            FlagCase{"local_over_fake", 0x900, false, true, 0, kHelloSum, 5, kTime})),
    CaseName<FlagCase>);

TEST_P(MetadataBlobStoreTest, WriteOverwritesTheAttributesItWrites) {
  const std::string path = File("a.c", "hello", kTime);
  Put(path, {{A::REL_PATH, "kept"}, {A::MOVED_FROM, "old"}, {A::ITEM_STATUS, "old status"}});
  MetadataBlob b = Fetched();
  ASSERT_EQ(b.WriteToFile(store, path.c_str(), 0), 0);
  const auto stored = Stored(path);
  EXPECT_EQ(stored.at(A::REL_PATH), "kept");
  EXPECT_EQ(stored.at(A::MOVED_FROM), "");  // an empty text is sent with length 0
  EXPECT_EQ(stored.at(A::ITEM_STATUS), "ok");
}

TEST_P(MetadataBlobStoreTest, OwnConnectionForms) {
  const std::string path = File("a.c", "hello", kTime);
  MetadataBlob b = Fetched();
  EXPECT_EQ(b.WriteToFile(path.c_str(), 0), 0);
  MetadataBlob r;
  EXPECT_EQ(r.ReadFromFile(path.c_str(), 0), 0);
  EXPECT_EQ(S(r.GetSpec()), "/proj/a.c");
  EXPECT_EQ(r.GetChangeType(), 1);

  // A store that cannot be opened: its error number, and a trace line.
  const bool file = kind == StoreKind::kSqlite;
  const std::string badStore =
      file ? File("not-a-store", "plain text, not a database", kTime)
           : Velmontari::Testing::PgTestServer::Shared().Uri("no_such_option=1");
  const int refused = file ? VEL_NOT_A_STORE : VEL_OPEN_FAILED;
  Velmontari::Testing::ScopedEnv bad("VM_RECORD_STORE", badStore.c_str());
  MetadataBlob failed;
  EXPECT_EQ(failed.ReadFromFile(path.c_str(), 0), refused);
  EXPECT_EQ(failed.GetResultCode(), refused);
  EXPECT_EQ(failed.GetChangeType(), 8);
  EXPECT_EQ(b.WriteToFile(path.c_str(), 0), refused);
  EXPECT_NE(Trace().find("Metadata initialization failed with " + std::to_string(refused) + " ("),
            std::string::npos)
      << Trace();
}

// Change detection against real files: what a read reports for each state of the file.
struct DiffCase {
  const char* name;
  const char* checksums;  // VM_USE_CHECKSUMS
  const char* storedChecksum;
  std::string content;  // "" with deleted: the file is gone
  long fileTime;
  bool deleted;
  int changeType, isModified, result;
  const char* trace;  // "" for none
};

class ChangeDetectionTest : public BlobTest<std::tuple<StoreKind, DiffCase>> {};

TEST_P(ChangeDetectionTest, ComparesTheFileWithWhatWasFetched) {
  const DiffCase& c = std::get<1>(GetParam());
  Velmontari::Testing::ScopedEnv checksums("VM_USE_CHECKSUMS", c.checksums);
  const std::string path = File("a.c", c.content, c.fileTime);
  MetadataBlob b = Fetched();
  b.SetChecksum(c.storedChecksum);
  ASSERT_EQ(b.WriteToFile(store, path.c_str(), 0), 0);
  if (c.deleted) {
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
  MetadataBlob r;
  EXPECT_EQ(r.ReadFromFile(store, path.c_str(), 0), c.result);
  EXPECT_EQ(r.GetChangeType(), c.changeType);
  EXPECT_EQ(r.IsModified(), c.isModified);
  if (*c.trace == '\0') {
    EXPECT_EQ(Trace(), "");
  } else {
    EXPECT_EQ(Trace(), "File " + path + " " + c.trace + " from when it was fetched\n");
  }
  EXPECT_TRUE(messages.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChangeDetectionTest,
    ::testing::Combine(
        Velmontari::Testing::AllStoreKinds(),
        ::testing::Values(
            DiffCase{"same_size_and_time", "0", kHelloSum, "hello", kTime, false, 1, 0, 0, ""},
            DiffCase{"time_changed", "0", kHelloSum, "hello", kTime + 1, false, 2, 1, 0,
                     "has a different mod time"},
            DiffCase{"size_changed", "1", kHelloSum, "hello!", kTime, false, 2, 1, 0,
                     "has a different size"},
            DiffCase{"time_changed_content_same", "1", kHelloSum, "hello", kTime + 60, false, 1, 0,
                     0, ""},
            DiffCase{"content_changed_time_same", "1", kHelloSum, "jello", kTime, false, 2, 1, 0,
                     "has a different checksum"},
            DiffCase{"content_changed_checksums_off", "0", kHelloSum, "jello", kTime, false, 1, 0,
                     0, ""},
            DiffCase{"no_stored_checksum", "1", "", "jello", kTime + 5, false, 2, 1, 0,
                     "has a different mod time"},
            DiffCase{"no_modification_time", "1", kHelloSum, "hello", 0, false, 8, 2, 2, ""},
            DiffCase{"deleted", "1", kHelloSum, "hello", kTime, true, 4, -1, 0, ""})),
    CaseName<DiffCase>);

TEST_P(MetadataBlobStoreTest, FileOfMoreThanFourGigabytes) {
  const std::int64_t size = (std::int64_t{5} << 30) + 3;
  const std::string path = File("big", "", kTime);
  {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);  // sparse: no blocks are written
    close(fd);
    SetModTime(path, kTime);
  }
  Velmontari::Testing::ScopedEnv checksums("VM_USE_CHECKSUMS", "0");
  struct Case {
    std::int64_t fetchSize;
    int changeType;
  } cases[] = {{size, 1}, {size & 0xFFFFFFFF, 2}, {size - (std::int64_t{1} << 32), 2}};
  for (const Case& c : cases) {
    MetadataBlob b = Fetched();
    b.SetFetchSize(c.fetchSize);
    ASSERT_EQ(b.WriteToFile(store, path.c_str(), 0), 0);
    MetadataBlob r;
    EXPECT_EQ(r.ReadFromFile(store, path.c_str(), 0), 0);
    EXPECT_EQ(r.GetFetchSize(), c.fetchSize);
    EXPECT_EQ(r.GetDiskSize(), size);
    EXPECT_EQ(r.GetChangeType(), c.changeType) << c.fetchSize;
  }
}

TEST_P(MetadataBlobStoreTest, Directories) {
  const std::string dir = Dir("sub");
  MetadataBlob b;
  b.SetIsDir(1);
  ASSERT_EQ(b.WriteToFile(store, dir.c_str(), 0), 0);
  Put(dir, {{A::IS_DIR, Int32(1)}});
  MetadataBlob r;
  EXPECT_EQ(r.ReadFromFile(store, dir.c_str(), 0), 0);
  EXPECT_EQ(r.IsDir(), 1);
  EXPECT_EQ(r.GetChangeType(), 1);
  EXPECT_EQ(OwnedDirString(r), "11 IS_DIR=true 17 IS_MODIFIED=false ");
  EXPECT_EQ(Trace(), "");

  ASSERT_EQ(rmdir(dir.c_str()), 0);
  EXPECT_EQ(r.ReadFromFile(store, dir.c_str(), 0), 0);
  EXPECT_EQ(r.GetChangeType(), 4);
  EXPECT_EQ(r.IsModified(), -1);
  EXPECT_EQ(Trace(), "Directory " + dir + " was deleted\n");
  EXPECT_TRUE(messages.messages.empty());

  // A directory record whose path cannot be examined.
  const std::string file = File("plain", "x", kTime);
  const std::string through = file + "/d";
  Put(through, {{A::IS_DIR, Int32(1)}});
  EXPECT_EQ(r.ReadFromFile(store, through.c_str(), 0), 7);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].code, "QRXMDA4501168E");
  EXPECT_EQ(messages.messages[0].text, "Error: Failed to access directory \"" + through + "\" (" +
                                           std::to_string(ENOTDIR) + ").");
}

TEST_P(MetadataBlobStoreTest, ChecksumThatCannotBeTaken) {
  // A file record for a folder, with the folder's own size: the checksum settles it and fails.
  const std::string dir = Dir("folder");
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  MetadataBlob b = Fetched();
  b.SetFetchSize(st.st_size);
  ASSERT_EQ(b.WriteToFile(store, dir.c_str(), 0), 0);
  MetadataBlob r;
  EXPECT_EQ(r.ReadFromFile(store, dir.c_str(), 0), 7);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].code, "QRXMDA4501170E");
  EXPECT_EQ(
      messages.messages[0].text.rfind("Error: Failed to checksum file \"" + dir + "\" (21, ", 0),
      0u)
      << messages.messages[0].text;
}

TEST_P(MetadataBlobStoreTest, FifoWhereAFileShouldBe) {
  // Neither change detection nor taking local properties waits for a writer.
  const std::string fifo = Path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  MetadataBlob b = Fetched();
  b.SetFetchSize(0);
  ASSERT_EQ(b.WriteToFile(store, fifo.c_str(), 0), 0);
  MetadataBlob r;
  EXPECT_EQ(r.ReadFromFile(store, fifo.c_str(), 0), 7);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].code, "QRXMDA4501170E");
  EXPECT_EQ(b.WriteToFile(store, fifo.c_str(), 0x100), 10);
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(messages.messages[1].code, "QRXNCL4501262E");
}

// Records whose stored attributes were damaged behind the store's back (written with SQLite
// directly): a number of the wrong length or type, a NULL value or code, a code that is text, a
// code beyond 32 bits, a huge text. Reading takes what it can, skips the rest, and
// neither crashes nor reads outside a value.
TEST_F(SqliteBlobStoreTest, DamagedStoredAttributesAreSkippedOrTakenWhole) {
  const std::string path = File("a.c", "hello", kTime);
  const std::string db = Path("store/records.db");
  Put(path, {{A::UID, Int32(1)}});
  // A store file made by hand with the store's table names and keys but without its NOT NULL
  // constraints, so that SQLite keeps any value and even a NULL code: the store opens it.
  const std::string handMade = Path("store/hand-made.db");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(handMade.c_str(), &raw), SQLITE_OK);
  const std::string bigText(3 << 20, 'x');
  const std::string sql =
      "CREATE TABLE vel_schema(version INTEGER NOT NULL); INSERT INTO vel_schema VALUES(1);"
      "CREATE TABLE vel_records(id INTEGER PRIMARY KEY, path TEXT, kind INTEGER,"
      " UNIQUE(path, kind));"
      "CREATE TABLE vel_attributes(record, code, value, PRIMARY KEY(record, code));"
      "INSERT INTO vel_records VALUES(1, '" +
      path +
      "', 0);"
      "INSERT INTO vel_attributes VALUES(1, 7001, x'07000000');"
      "INSERT INTO vel_attributes VALUES(1, 7002, 3);"    // an SQL integer, not bytes
      "INSERT INTO vel_attributes VALUES(1, 7004, 1.5);"  // a real
      "INSERT INTO vel_attributes VALUES(1, 14001, x'0500000000000000');"
      "INSERT INTO vel_attributes VALUES(1, 21001, NULL);"              // no value at all
      "INSERT INTO vel_attributes VALUES(1, NULL, x'01');"              // no code
      "INSERT INTO vel_attributes VALUES(1, 'text', x'01');"            // a code that is text
      "INSERT INTO vel_attributes VALUES(1, 4294974297, x'2a000000');"  // 2^32 + 7001
      "INSERT INTO vel_attributes VALUES(1, -5, x'01');"
      "INSERT INTO vel_attributes VALUES(1, 21003, replace(hex(zeroblob(" +
      std::to_string(bigText.size() / 2) + ")), '0', 'x'));";  // a text, not bytes
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
  sqlite3_close(raw);

  void* handMadeStore = nullptr;
  char message[1000];
  {
    Velmontari::Testing::ScopedEnv other("VM_RECORD_STORE", handMade.c_str());
    ASSERT_EQ(VelInitMetaData(&handMadeStore, message, sizeof message), 0) << message;
  }
  for (int round = 0; round < 2; ++round) {
    MetadataBlob b;
    EXPECT_EQ(b.ReadFromFile(handMadeStore, path.c_str(), 0), 0);
    // One of the rows of code 7001; the code beyond 32 bits reads as its low 32 bits.
    EXPECT_TRUE(b.GetUid() == 7 || b.GetUid() == 42) << b.GetUid();
    EXPECT_EQ(b.GetFileVersion(), -1);  // "3": one byte, not a 4-byte number
    EXPECT_EQ(b.GetModTime(), 0);       // "1.5": three bytes
    EXPECT_EQ(b.GetFetchSize(), 5);
    EXPECT_EQ(S(b.GetSpec()), "");
    EXPECT_EQ(b.GetStatus()->length(), bigText.size());
    EXPECT_EQ(b.GetChangeType(), 2);  // no modification time was taken
    // The metadata string of the damaged record is written whole and reads back.
    char* text = nullptr;
    int changeType = 0;
    EXPECT_EQ(GetMetadataRecordStr(path.c_str(), handMadeStore, &text, &changeType), 0);
    ASSERT_NE(text, nullptr);
    Velmontari::Utilities::OwnedText owned(text);
    EXPECT_GT(std::strlen(text), bigText.size());
    EXPECT_EQ(changeType, 2);
  }
  VelTermMetaData(handMadeStore);

  // The fixture's own store, its pages overwritten with garbage behind the open connection:
  // the read gives the store's error number, nothing else.
  ASSERT_EQ(VelTermMetaData(store), 0);
  store = nullptr;
  {
    const int fd = ::open(db.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Every page after the table list and the schema version: the records and attributes.
    constexpr off_t kFirstDamaged = 2 * 4096;
    struct stat st;
    ASSERT_EQ(::fstat(fd, &st), 0);
    ASSERT_GT(st.st_size, kFirstDamaged);
    const std::string garbage(static_cast<std::size_t>(st.st_size - kFirstDamaged), '\x5a');
    ASSERT_EQ(::pwrite(fd, garbage.data(), garbage.size(), kFirstDamaged),
              static_cast<ssize_t>(garbage.size()));
    ::close(fd);
    ::unlink((db + "-wal").c_str());
    ::unlink((db + "-shm").c_str());
  }
  void* damaged = nullptr;
  ASSERT_EQ(VelInitMetaData(&damaged, message, sizeof message), 0) << message;
  MetadataBlob b;
  EXPECT_EQ(b.ReadFromFile(damaged, path.c_str(), 0), VEL_STORE_ERROR);
  EXPECT_EQ(b.GetResultCode(), VEL_STORE_ERROR);
  char* text = reinterpret_cast<char*>(1);
  EXPECT_EQ(GetMetadataRecordStr(path.c_str(), damaged, &text, nullptr), VEL_STORE_ERROR);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(HasMetadataRecord(damaged, path.c_str()), VEL_STORE_ERROR);
  EXPECT_EQ(WriteDirectoryMetadataRecord(damaged, path.c_str()), VEL_STORE_ERROR);
  EXPECT_EQ(b.WriteToFile(damaged, path.c_str(), 0x200), VEL_STORE_ERROR);
  EXPECT_EQ(VelPutRecord(damaged), VEL_NO_CURRENT_RECORD);
  VelTermMetaData(damaged);
}

// Two connections of one process on one store: what one writes the other reads at once; a
// record one has open for update is neither seen nor spoilt by the other's reads and writes.
TEST_P(MetadataBlobStoreTest, TwoConnectionsInOneProcess) {
  const std::string path = File("a.c", "hello", kTime);
  void* second = nullptr;
  char message[1000];
  ASSERT_EQ(VelInitMetaData(&second, message, sizeof message), 0) << message;
  ASSERT_EQ(Write(Fetched(), path), 0);
  MetadataBlob read;
  EXPECT_EQ(read.ReadFromFile(second, path.c_str(), 0), 0);
  EXPECT_EQ(read.GetUid(), 42);
  EXPECT_EQ(read.GetChangeType(), 1);

  // The first connection holds the record open with a pending update ...
  ASSERT_EQ(VelGetRecord(store, path.c_str(), VEL_MODE_UPDATE), 0);
  const std::int32_t pending = 77;
  ASSERT_EQ(VelUpdateAttribute(store, A::FILE_VERSION, VEL_UPDATE_REPLACE, &pending, 4), 0);
  // ... while the second reads and writes the same record through the blob.
  EXPECT_EQ(read.ReadFromFile(second, path.c_str(), 0), 0);
  EXPECT_EQ(read.GetFileVersion(), 3);
  MetadataBlob other = Fetched();
  other.SetUid(43);
  EXPECT_EQ(other.WriteToFile(second, path.c_str(), 0), 0);
  EXPECT_EQ(WriteDirectoryMetadataRecord(second, path.c_str()), 0);
  ASSERT_EQ(VelPutRecord(store), 0);
  // Each put kept what the other wrote and did not touch.
  EXPECT_EQ(read.ReadFromFile(second, path.c_str(), 0), 0);
  EXPECT_EQ(read.GetUid(), 43);
  EXPECT_EQ(read.GetFileVersion(), 77);
  EXPECT_EQ(read.IsDir(), 1);
  VelTermMetaData(second);
}

}  // namespace
