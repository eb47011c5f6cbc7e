// A real record store for the blob's tests (a file in a temporary folder, or the PostgreSQL test
// server's database), an open connection, files with chosen content and modification times, the
// trace lines and the messages sent while a test runs.
#ifndef VELMONTARI_TESTS_BLOB_STORE_FIXTURE_H
#define VELMONTARI_TESTS_BLOB_STORE_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "tests/support/scoped_settings.h"
#include "tests/support/store_kind.h"
#include "tests/support/temp_dir.h"
#include "velmontari/platform/recordstore/vel_record_store.h"
#include "velmontari/platform/utilities/os_symbols.h"

namespace Velmontari {
namespace Testing {

class BlobStoreTest : public ::testing::Test {
 protected:
  explicit BlobStoreTest(StoreKind storeKind = StoreKind::kSqlite)
      : kind(storeKind),
        m_store("VM_RECORD_STORE",
                FreshStore(storeKind, m_dir, "store/records.db", &m_skip).c_str()),
        m_checksums("VM_USE_CHECKSUMS", "1") {
    m_tracePath = m_dir.Sub("trace.txt");
    QFSTraceSetTarget(m_tracePath.c_str());
  }
  void SetUp() override {
    if (!m_skip.empty()) GTEST_SKIP() << m_skip;
    char message[1000];
    ASSERT_EQ(VelInitMetaData(&store, message, sizeof message), 0) << message;
  }
  ~BlobStoreTest() override {
    QFSTraceSetTarget("");
    if (store != nullptr) VelTermMetaData(store);
  }

  // A file with content and modification time (seconds); its full path.
  std::string File(const std::string& name, const std::string& content, long modTime) {
    const std::string path = m_dir.WriteFile(name, content);
    SetModTime(path, modTime);
    return path;
  }
  static void SetModTime(const std::string& path, long modTime) {
    struct timeval times[2] = {{modTime, 0}, {modTime, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
  }
  std::string Trace() const { return ReadWholeFile(m_tracePath); }
  std::string Path(const std::string& name) const { return m_dir.Sub(name); }
  std::string Dir(const std::string& name) const { return m_dir.MakeDir(name); }

  // The stored attributes of the record of path; empty when it has none.
  std::map<int, std::string> Stored(const std::string& path) {
    std::map<int, std::string> found;
    if (VelGetRecord(store, path.c_str(), VEL_MODE_READ) == 0 && VelStartSearch(store, -1) == 0) {
      VelAttribute* attribute = nullptr;
      while (VelGetNextAttribute(store, &attribute) == 0 && attribute != nullptr) {
        found[attribute->code].assign(static_cast<const char*>(attribute->value),
                                      static_cast<std::size_t>(attribute->length));
      }
    }
    VelCloseRecordEx(store, VEL_CLOSE_DISCARD);
    return found;
  }
  // Stores raw attributes as the record of path.
  void Put(const std::string& path, const std::map<int, std::string>& attributes) {
    ASSERT_EQ(VelGetRecord(store, path.c_str(), VEL_MODE_UPDATE), 0);
    for (const auto& a : attributes) {
      ASSERT_EQ(VelUpdateAttribute(store, a.first, VEL_UPDATE_REPLACE, a.second.data(),
                                   static_cast<int>(a.second.size())),
                0);
    }
    ASSERT_EQ(VelPutRecord(store), 0);
  }
  static std::string Int32(std::int32_t value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
  }
  static std::string Int64(std::int64_t value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
  }
  static std::int64_t AsInt64(const std::string& bytes) {
    std::int64_t value = 0;
    EXPECT_EQ(bytes.size(), sizeof value);
    if (bytes.size() == sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
    return value;
  }
  static std::int32_t AsInt32(const std::string& bytes) {
    std::int32_t value = 0;
    EXPECT_EQ(bytes.size(), sizeof value);
    if (bytes.size() == sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
    return value;
  }

  const StoreKind kind;
  TempDir m_dir;
  std::string m_skip;
  ScopedEnv m_store;
  ScopedEnv m_checksums;
  MessageCollector messages;
  void* store = nullptr;
  std::string m_tracePath;
};

// A blob store test for each kind of store: Param is the kind, or a tuple whose first member is.
template <class Param>
class BlobStoreTestOn : public ::testing::WithParamInterface<Param>, public BlobStoreTest {
 protected:
  BlobStoreTestOn() : BlobStoreTest(KindOf(this->GetParam())) {}

 private:
  static StoreKind KindOf(StoreKind kind) { return kind; }
  template <class Case>
  static StoreKind KindOf(const std::tuple<StoreKind, Case>& param) {
    return std::get<0>(param);
  }
};

// The kinds of store, as test parameters.
inline auto AllStoreKinds() { return ::testing::Values(StoreKind::kSqlite, StoreKind::kPostgres); }

}  // namespace Testing
}  // namespace Velmontari

#endif
