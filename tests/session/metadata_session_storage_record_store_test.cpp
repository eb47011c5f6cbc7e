// Item records of "//" paths kept in a real record store on a simulated OS/390 host.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/codes.h"
#include "tests/support/scoped_settings.h"
#include "tests/support/store_kind.h"
#include "tests/support/temp_dir.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/messages/msg.h"
#include "velmontari/platform/recordstore/vel_record_store.h"
#include "velmontari/platform/utilities/uni_platform.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_session.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Testing::FreshStore;
using Testing::PathExists;
using Testing::TempDir;
using Utilities::UniPlatform;

// Attribute values as the store holds them: code -> bytes.
using Attributes = std::map<int, std::string>;
using Velmontari::Testing::CodeOf;

// Turns a number into its raw in-memory bytes, so its width and byte order are those of this
// machine: `Bytes<std::int32_t>(1)` gives 4 bytes, `Bytes<std::int64_t>(1)` gives 8. The type
// argument must match the width the store uses for that code, or the map comparison fails.
template <class T>
std::string Bytes(T value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// A fresh store of the test's kind (a file in a temporary folder, or the PostgreSQL test
// server's database), the OS/390 host, and a message sink; all undone after.
class RecordStoreModeTest : public ::testing::TestWithParam<Testing::StoreKind> {
 protected:
  // The host is set before the session is created, because a session gets its store connection at
  // creation and only when the host is OS/390. The raw connection comes last and is separate from
  // the session's.
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so neither the session nor the raw connection exists then.
    // TearDown still runs and has to cope with that.
    if (!m_skip.empty()) GTEST_SKIP() << m_skip;
    UniPlatform::SetHost(UniPlatform::UP_OS390);
    m_out.reset(MetadataFactory::NewMetadataOutput());
    ASSERT_EQ(VelInitMetaData(&m_raw, m_error, sizeof m_error), 0) << m_error;
  }
  void TearDown() override {
    // Null when SetUp skipped the test or ended before the connection was opened.
    if (m_raw != nullptr) VelTermMetaData(m_raw);
    m_out.reset();
    // The host setting is static and outlives the fixture, so it is put back for the tests that
    // follow.
    UniPlatform::SetHost(UniPlatform::UP_UNKNOWN);
  }

  // What the store holds for path, read through a connection of its own.
  Attributes Stored(const char* path) {
    // An empty map stands for "no record": a record that cannot be opened yields one, which is
    // what the `empty()` checks in the tests rely on.
    Attributes found;
    if (VelGetRecord(m_raw, path, VEL_MODE_READ) != 0) return found;
    // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(VelStartSearch(m_raw, -1), 0);
    VelAttribute* attribute = nullptr;
    while (VelGetNextAttribute(m_raw, &attribute) == 0 && attribute != nullptr) {
      // Built from pointer and length, since number values contain zero bytes: a 4-byte 1 would be
      // cut short if read as a C string.
      found[attribute->code] =
          std::string(static_cast<const char*>(attribute->value), attribute->length);
    }
    VelCloseRecordEx(m_raw, VEL_CLOSE_DISCARD);
    return found;
  }
  // Writes a record directly, bypassing the session, so a test can set up contents that a
  // session's Write would not produce. A failed ASSERT leaves this helper but not the calling
  // test, which goes on with its own checks.
  void Store(const char* path, const Attributes& attributes) {
    ASSERT_EQ(VelGetRecord(m_raw, path, VEL_MODE_UPDATE), 0);
    for (const auto& entry : attributes) {
      ASSERT_EQ(VelUpdateAttribute(m_raw, entry.first, VEL_UPDATE_REPLACE, entry.second.data(),
                                   static_cast<int>(entry.second.size())),
                0);
    }
    ASSERT_EQ(VelPutRecord(m_raw), 0);
  }

  // Declaration order matters from here on: the initializer of m_store uses m_dir and fills
  // m_skip, so both must already be constructed. Destruction runs in reverse, so the environment
  // variable is undone before the folder goes.
  TempDir m_dir;
  std::string m_skip;
  Testing::ScopedEnv m_store{"VM_RECORD_STORE",
                             FreshStore(GetParam(), m_dir, "store/records.db", &m_skip).c_str()};
  Testing::MessageCollector m_sink;
  // Bound to a member of m_sink, which therefore has to be declared first.
  std::vector<Testing::MessageCollector::Message>& m_messages = m_sink.messages;
  std::unique_ptr<MetadataOutput> m_out;
  void* m_raw = nullptr;
  char m_error[1000] = {};
};

TEST_P(RecordStoreModeTest, ItemRecordIsStoredAndReadBackInANewSession) {
  ItemMetadataWrite& item = m_out->NewItemMetadataWrite();
  item.SetChecksum("0123456789abcdef0123456789abcdef");
  item.SetExtracted(true);
  // Larger than 32 bits can hold: cut to 32 bits it would come back as 705032704.
  item.SetFetchSize(5000000000LL);
  item.SetFileVersion(7);
  item.SetHeaderSubst(false);
  item.SetItemSpec("proj/file.c");
  item.SetModTime(1700000000L);
  item.SetItemStatus("current");
  item.SetItemUid(-42);
  // None of these has a place in the store.
  item.SetMovedPath("old/place.c");
  item.SetComment("a comment");
  item.SetRevisionList("1,2");
  m_out->Write(item, "//USER.PROJ(FILE)", false);

  // Compared as a whole map, so an extra attribute fails the test just as a missing one does. That
  // is how the moved path, comment and revision list are shown to stay out of the store.
  const Attributes expected = {
      {21002, "0123456789abcdef0123456789abcdef"},
      {7005, Bytes<std::int32_t>(1)},
      {14001, Bytes<std::int64_t>(5000000000LL)},
      {7002, Bytes<std::int32_t>(7)},
      {7006, Bytes<std::int32_t>(0)},
      {21001, "proj/file.c"},
      {7004, Bytes<std::int32_t>(1700000000)},
      {21003, "current"},
      {7001, Bytes<std::int32_t>(-42)},
  };
  EXPECT_EQ(Stored("//USER.PROJ(FILE)"), expected);
  // Write leaves the value in the session's own record even though the store has no place for it.
  EXPECT_STREQ(m_out->GetItemMetadata(item).GetMovedPath(), "old/place.c");

  // A separate session, so the values below can come only from the store and not from the record
  // still held by m_out.
  std::unique_ptr<MetadataInput> reader(MetadataFactory::NewMetadataInput());
  ItemMetadata& back = reader->NewItemMetadata();
  reader->Read("//USER.PROJ(FILE)", back, false);
  EXPECT_STREQ(back.GetChecksum(), "0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(back.GetExtracted());
  EXPECT_EQ(back.GetFetchSize(), 5000000000LL);
  EXPECT_EQ(back.GetFileVersion(), 7);
  EXPECT_FALSE(back.GetHeaderSubst());
  EXPECT_STREQ(back.GetItemSpec(), "proj/file.c");
  EXPECT_EQ(back.GetModTime(), 1700000000L);
  EXPECT_STREQ(back.GetItemStatus(), "current");
  EXPECT_EQ(back.GetItemUid(), -42);
  // Null, not an empty text: the reader leaves a field without a stored attribute unset.
  EXPECT_EQ(back.GetMovedPath(), nullptr);
  EXPECT_EQ(back.GetComment(), nullptr);
  EXPECT_TRUE(m_messages.empty());

  // An item without values stores empty texts.
  ItemMetadataWrite& bare = m_out->NewItemMetadataWrite();
  m_out->Write(bare, "//USER.BARE", false);
  const Attributes stored = Stored("//USER.BARE");
  // The same nine codes' worth as in the full record above, so numbers and flags that were never
  // set are written too.
  EXPECT_EQ(stored.size(), 9u);
  EXPECT_EQ(stored.at(21001), "");
}

TEST_P(RecordStoreModeTest, ReadSkipsMissingAttributesAndTakesExtractedOnlyForOne) {
  struct Case {
    std::int32_t extracted;
    bool expected;
  };
  // The values 2 and -1 tell "equal to 1" apart from "not zero".
  const Case cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extracted);
    // No checksum; a uid of the wrong width, which the store's reader cannot take as a number.
    Store("//A.B", {{7005, Bytes(c.extracted)},
                    {7006, Bytes<std::int32_t>(1)},
                    {21001, "spec"},
                    {7001, std::string("\x01\x02", 2)}});
    ItemMetadata& item = m_out->GetMetadataInput().NewItemMetadata();
    // Preloads the record so that a skipped attribute is visible: the old value must survive the
    // Read.
    m_out->GetMetadataInput().FromString("checksum=kept\nitem-uid=9\nfile-version=3\n", item);
    m_out->GetMetadataInput().Read("//A.B", item, false);
    EXPECT_EQ(item.GetExtracted(), c.expected);
    EXPECT_STREQ(item.GetChecksum(), "kept");
    // The stored uid has two bytes instead of four, so it is passed over and 9 stays, as if it
    // were absent.
    EXPECT_EQ(item.GetItemUid(), 9);
    EXPECT_EQ(item.GetFileVersion(), 3);
    EXPECT_TRUE(item.GetHeaderSubst());
    EXPECT_STREQ(item.GetItemSpec(), "spec");
  }
}

TEST_P(RecordStoreModeTest, OnlyItemRecordsLiveInTheStore) {
  MetadataInput& in = m_out->GetMetadataInput();
  DirMetadataWrite& dir = m_out->NewDirMetadataWrite();
  WorkAreaMetadataWrite& area = m_out->NewWorkAreaMetadataWrite();
  // The record exists, so the refused reads below are due to the kind of record asked for and not
  // to a missing one.
  Store("//X.Y", {{21001, "spec"}});
  EXPECT_EQ(CodeOf([&] { in.Read("//X.Y", in.NewDirMetadata(), false); }), "QRXMDT6900910E");
  EXPECT_EQ(CodeOf([&] { in.Read("//X.Y", in.NewWorkAreaMetadata(), false); }), "QRXMDT6900910E");
  EXPECT_EQ(CodeOf([&] { m_out->Write(dir, "//D.E", false); }), "QRXMDT6900913E");
  EXPECT_EQ(CodeOf([&] { m_out->Write(area, "//D.E", "D.E", false); }), "QRXMDT6900913E");
  EXPECT_TRUE(Stored("//D.E").empty());
  EXPECT_TRUE(m_messages.empty());
}

TEST_P(RecordStoreModeTest, ReadOfAMissingRecordReportsTheStoreResult) {
  ItemMetadata& item = m_out->GetMetadataInput().NewItemMetadata();
  try {
    m_out->GetMetadataInput().Read("//NO.SUCH", item, false);
    // Reached only if Read did not throw; without it the test would pass with the catch block
    // never run.
    ADD_FAILURE() << "a missing record was read";
  } catch (const NoMetadataException& e) {
    EXPECT_STREQ(e.GetCode(), "QRXMDT6900912E");
    EXPECT_STREQ(e.GetPath(), "//NO.SUCH");
  }
  // The store's result goes out as a message, while the exception carries a different code and the
  // path.
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0].code, "QRXMDT6900911I");
  EXPECT_EQ(m_messages[0].text, "meta: 2");
}

TEST_P(RecordStoreModeTest, FailedStoreWriteReportsTheStoreResultAndItsText) {
  // A session made before the host became OS/390 has no store connection.
  UniPlatform::SetHost(UniPlatform::UP_UNIX);
  std::unique_ptr<MetadataOutput> unconnected(MetadataFactory::NewMetadataOutput());
  // Back to OS/390 before the Write, so that the "//" path is routed to the store, where this
  // session has no handle to use.
  UniPlatform::SetHost(UniPlatform::UP_OS390);
  ItemMetadataWrite& item = unconnected->NewItemMetadataWrite();
  EXPECT_EQ(CodeOf([&] { unconnected->Write(item, "//F.G", false); }), "QRXMDT6900915E");
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0].code, "QRXMDT6900914E");
  EXPECT_EQ(m_messages[0].text, "Unexpected response from Metadata interface: " +
                                    std::to_string(VEL_BAD_HANDLE) + " - ");
  EXPECT_EQ(CodeOf([&] { unconnected->Delete("//F.G", true); }), "QRXMDT6901026E");
  // Read through m_raw, which SetUp connected, so an empty result means that nothing was stored
  // and not that the connection is missing.
  EXPECT_TRUE(Stored("//F.G").empty());
}

TEST_P(RecordStoreModeTest, DeleteRemovesStoredRecordsOfFilesOnly) {
  Store("//K.L", {{21001, "spec"}});
  // Directories have no records in the store: nothing happens, nothing is raised.
  EXPECT_EQ(CodeOf([&] { m_out->Delete("//K.L", false); }), "none");
  EXPECT_EQ(Stored("//K.L").size(), 1u);

  m_out->Delete("//K.L", true);
  EXPECT_TRUE(Stored("//K.L").empty());
  // A second delete raises, unlike for property files, where deleting an absent record is no
  // failure.
  try {
    m_out->Delete("//K.L", true);
    ADD_FAILURE() << "a missing record was deleted";
  } catch (const NoMetadataException& e) {
    EXPECT_STREQ(e.GetCode(), "QRXMDT6901025E");
    EXPECT_STREQ(e.GetPath(), "//K.L");
  }
  // A missing record adds no message on Delete, whereas Read reports the store's result for one.
  EXPECT_TRUE(m_messages.empty());
}

TEST_P(RecordStoreModeTest, OtherPathsAndOtherHostsUseRecordFiles) {
  // On OS/390 a path without the prefix is an ordinary path.
  const std::string local = m_dir.Sub("w/a.c");
  ItemMetadataWrite& item = m_out->NewItemMetadataWrite();
  item.SetItemSpec("local");
  m_out->Write(item, local.c_str(), false);
  EXPECT_TRUE(PathExists(m_dir.Sub("w/.vmeta/a.c.vmi")));

  // On another host a "//" path is an ordinary path too: the record goes to a property file and
  // the store is not touched.
  UniPlatform::SetHost(UniPlatform::UP_UNIX);
  // The added slash turns the absolute path of the temporary folder into one that starts with
  // "//", which still names the same file on a Unix host.
  const std::string doubled = "/" + m_dir.Sub("u/b.c");
  std::unique_ptr<MetadataOutput> unix(MetadataFactory::NewMetadataOutput());
  ItemMetadataWrite& other = unix->NewItemMetadataWrite();
  other.SetItemSpec("unix");
  unix->Write(other, doubled.c_str(), false);
  EXPECT_TRUE(PathExists(m_dir.Sub("u/.vmeta/b.c.vmi")));
  ItemMetadata& back = unix->GetMetadataInput().NewItemMetadata();
  unix->GetMetadataInput().Read(doubled.c_str(), back, false);
  EXPECT_STREQ(back.GetItemSpec(), "unix");
  unix->Delete(doubled.c_str(), true);
  EXPECT_FALSE(PathExists(m_dir.Sub("u/.vmeta/b.c.vmi")));
  // The raw connection calls the store directly and ignores the host setting, so this still looks
  // in the real store after the switch to Unix.
  EXPECT_TRUE(Stored(doubled.c_str()).empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, RecordStoreModeTest,
                         ::testing::Values(Testing::StoreKind::kSqlite,
                                           Testing::StoreKind::kPostgres),
                         [](const ::testing::TestParamInfo<Testing::StoreKind>& info) {
                           // Becomes the suffix of the test name, so it must be unique for each
                           // kind and made of characters that GoogleTest accepts in names.
                           return Testing::StoreKindName(info.param);
                         });

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
