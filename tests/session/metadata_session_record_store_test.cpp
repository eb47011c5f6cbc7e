/*
 * Checks when a session connects to the record store. With the host set to OS/390, making a
 * session opens the store that VM_RECORD_STORE names, destroying the session closes it, and a
 * store that cannot be opened makes the factory throw; with Unix or Windows the store's path stays
 * untouched. A session reads both settings from process-wide state, so a test sets the store and
 * the host before it calls the factory. The outcome is judged from outside, by files on disk and
 * collected messages.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scoped_settings.h"
#include "tests/support/temp_dir.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/messages/msg.h"
#include "velmontari/platform/utilities/uni_platform.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_session.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Testing::PathExists;
using Testing::TempDir;
using Utilities::UniPlatform;

// Points the record store at a path and picks the host for one test; restores both after.
class RecordStoreConnectionTest : public ::testing::Test {
 protected:
  // The host is static state and no member's destructor resets it, so without this the next test
  // would start with the host this one chose.
  void TearDown() override { UniPlatform::SetHost(UniPlatform::UP_UNKNOWN); }
  void UseStore(const std::string& path) { m_store.Set(path.c_str()); }

  TempDir m_dir;
  Testing::ScopedEnv m_store{"VM_RECORD_STORE", nullptr};
  Testing::MessageCollector m_sink;
  // An alias into the collector: clearing it empties m_sink itself.
  std::vector<Testing::MessageCollector::Message>& m_messages = m_sink.messages;
};

TEST_F(RecordStoreConnectionTest, OnOS390AStoreThatCannotBeOpenedFailsTheSession) {
  const std::string notADatabase =
      m_dir.WriteFile("records.db", std::string(4096, 'x') + "definitely not SQLite\n");
  // The parent is a regular file, so no folder can be made below it to hold a database.
  const std::string underAFile = m_dir.WriteFile("plain-file", "x") + "/sub/records.db";
  const std::string noServer = "postgresql:///records?host=" + m_dir.Sub("no-server-here");
  UniPlatform::SetHost(UniPlatform::UP_OS390);
  for (const std::string& store : {notADatabase, underAFile, noServer}) {
    SCOPED_TRACE(store);
    UseStore(store);
    m_messages.clear();
    for (int side = 0; side < 2; ++side) {
      try {
        if (side == 0) {
          delete MetadataFactory::NewMetadataOutput();
        } else {
          delete MetadataFactory::NewMetadataInput();
        }
        ADD_FAILURE() << "the session was made";
      } catch (const NoMetadataException&) {
        ADD_FAILURE() << "wrong exception class";
      } catch (const MetadataException& e) {
        EXPECT_STREQ(e.GetCode(), "QRXMDT6900908E");
        // A handler by reference also accepts derived classes; the type name pins the exact one.
        EXPECT_STREQ(e.GetTypeName(), "Velmontari::Metadata::MetadataException");
      }
    }
    // One message for each of the two failed constructions; without the clear for each store, the
    // second store would end with 4.
    ASSERT_EQ(m_messages.size(), 2u);
    for (const auto& message : m_messages) {
      EXPECT_EQ(message.code, "QRXMDT6900909I");
      // "meta: <result> <store's error text>", with a non-zero result and a text.
      ASSERT_EQ(message.text.rfind("meta: ", 0), 0u) << message.text;
      const std::string rest = message.text.substr(6);
      EXPECT_NE(rest.substr(0, 2), "0 ") << message.text;
      EXPECT_NE(rest.find(' '), std::string::npos);
      // With no space, find returns npos and npos + 1 wraps to 0, so this check would pass; the
      // one before it catches that case.
      EXPECT_GT(rest.size(), rest.find(' ') + 1) << "no error text: " << message.text;
    }
  }
  EXPECT_FALSE(PathExists(m_dir.Sub("plain-file/sub")));
}

TEST_F(RecordStoreConnectionTest, OnOS390ASessionOpensTheStoreAndClosesItAtTheEnd) {
  // The host at destruction: the connection is closed even when the setting changed meanwhile.
  for (UniPlatform::Platform hostAtEnd : {UniPlatform::UP_OS390, UniPlatform::UP_UNIX}) {
    SCOPED_TRACE(UniPlatform::GetName(hostAtEnd));
    const std::string store =
        m_dir.Sub(std::string("store-") + UniPlatform::GetName(hostAtEnd) + "/records.db");
    UseStore(store);
    UniPlatform::SetHost(UniPlatform::UP_OS390);
    std::unique_ptr<MetadataOutput> session(MetadataFactory::NewMetadataOutput());
    EXPECT_TRUE(PathExists(store));
    EXPECT_TRUE(PathExists(store + "-wal"));  // an open connection keeps its journal
    session->NewItemMetadataWrite().SetItemSpec("x");
    UniPlatform::SetHost(hostAtEnd);
    session.reset();
    // Closing the last connection folds the journal back into the database.
    EXPECT_FALSE(PathExists(store + "-wal"));
  }
  // The collector is not cleared between rounds, so this covers opening and closing for both
  // hosts.
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(RecordStoreConnectionTest, OnOtherHostsTheStoreIsNeverCalled) {
  const std::string store = m_dir.Sub("absent/records.db");
  UseStore(store);
  for (UniPlatform::Platform host : {UniPlatform::UP_UNIX, UniPlatform::UP_WINDOWS}) {
    UniPlatform::SetHost(host);
    std::unique_ptr<MetadataInput> session(MetadataFactory::NewMetadataInput());
    // Using and destroying a session are covered for each host, not just making one.
    session->NewItemMetadata();
    session.reset();
  }
  // Opening the store would have made its folder and its database.
  EXPECT_FALSE(PathExists(m_dir.Sub("absent")));
  EXPECT_TRUE(m_messages.empty());
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
