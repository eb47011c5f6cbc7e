#include "velmontari/platform/recordstore/vel_record_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pg_test_server.h"
#include "tests/support/scoped_settings.h"
#include "tests/support/store_kind.h"
#include "tests/support/temp_dir.h"

using Velmontari::Testing::FreshStore;
using Velmontari::Testing::PgTestServer;
using Velmontari::Testing::ReadWholeFile;
using Velmontari::Testing::StoreKind;
using Velmontari::Testing::TempDir;

namespace {

using Attributes = std::map<std::int32_t, std::string>;

// An open connection for the length of a scope.
class Store {
 public:
  // Opens the store that VM_RECORD_STORE names at this moment, so the variable has to be set
  // first. The message is copied out of the local buffer without looking at the result, which
  // relies on a terminated text being there after success as well as after failure.
  Store() {
    char message[1000];
    result = VelInitMetaData(&handle, message, sizeof message);
    error = message;
  }
  ~Store() {
    // A refused open leaves the handle null, and there is then nothing to terminate. A record
    // still open at this point goes with the connection, which some tests rely on by ending
    // without a close.
    if (handle != nullptr) VelTermMetaData(handle);
  }
  // The object owns its handle; a copy would terminate the same connection twice.
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The interface hands out a plain void pointer, but it points to a VelConnection, whose info,
  // lastResult and version the tests look at. The result is null when the open was refused.
  VelConnection* connection() const { return static_cast<VelConnection*>(handle); }

  void* handle = nullptr;
  int result = -1;
  std::string error;
};

// The length comes from the string's size, so zero bytes inside a value are passed on and an empty
// string is stored as a value of length 0.
int Update(void* handle, int code, const std::string& value) {
  return VelUpdateAttribute(handle, code, 1, value.data(), static_cast<int>(value.size()));
}

// Passes the four bytes of the number as they lie in memory. On a little-endian machine 1 arrives
// as 01 00 00 00, which is what the work-area test compares with.
int UpdateInt32(void* handle, int code, std::int32_t value) {
  return VelUpdateAttribute(handle, code, 1, &value, sizeof value);
}

// Writes attributes as the record of path in one put; returns the first non-zero result.
int WriteRecord(void* handle, const std::string& path, const Attributes& attributes) {
  // Mode 0 also succeeds for a path that has no record yet, so the same helper creates and changes
  // records. With no attributes the loop is skipped and the put still creates an empty record. If
  // an update fails there is no put, and the record stays open with its updates pending.
  int result = VelGetRecord(handle, path.c_str(), 0);
  for (auto it = attributes.begin(); result == 0 && it != attributes.end(); ++it) {
    result = Update(handle, it->first, it->second);
  }
  return result != 0 ? result : VelPutRecord(handle);
}

// All attributes of the current record, through a search over every code.
Attributes ReadAll(void* handle) {
  Attributes found;
  EXPECT_EQ(VelStartSearch(handle, -1), 0);
  VelAttribute* attribute = nullptr;
  // The normal end of a search is result 0 with a null attribute; an error result also stops the
  // loop. Testing the result alone would dereference that null.
  while (VelGetNextAttribute(handle, &attribute) == 0 && attribute != nullptr) {
    EXPECT_NE(attribute->value, nullptr);
    // Copies by length and not up to a zero byte, so binary values compare whole. A code delivered
    // twice would overwrite its first value here, which is why duplicates and order are checked
    // separately in the read-back test.
    found[attribute->code].assign(static_cast<const char*>(attribute->value), attribute->length);
  }
  return found;
}

// The record of path as a fresh reader sees it; empty with *result 2 when there is none.
Attributes ReadRecord(void* handle, const std::string& path, int* result) {
  *result = VelGetRecord(handle, path.c_str(), 1);
  // A missing record and a record without attributes both give an empty map, so callers that care
  // have to look at *result. The close afterwards is made in either case, because a path without a
  // record still becomes the connection's current path.
  Attributes found;
  if (*result == 0) found = ReadAll(handle);
  VelCloseRecordEx(handle, 1);
  return found;
}

// Runs work(child) in count child processes at once, each with its own connections, and waits
// for them: their exit statuses (what work returned, or -1 for a child that did not exit), by
// child.
std::vector<int> InChildren(int count, const std::function<int(int)>& work) {
  std::vector<pid_t> children;
  for (int child = 0; child < count; ++child) {
    pid_t pid = fork();
    if (pid == 0) _exit(work(child));
    children.push_back(pid);
  }
  std::vector<int> statuses;
  for (pid_t pid : children) {
    int status = 0;
    bool exited = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    statuses.push_back(exited ? WEXITSTATUS(status) : -1);
  }
  return statuses;
}

// The bytes of a literal, NUL bytes included.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// Gives the eight bytes of the number in the machine's own order; -1 becomes eight 0xff bytes.
std::string Int64Bytes(std::int64_t value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// The result of PRAGMA integrity_check on the store file: "ok" for a whole database.
std::string IntegrityOf(const std::string& path) {
  // The rows are joined, so a list of problems cannot equal "ok", and a file that cannot be opened
  // or checked gives an empty string. The handle is closed even after a failed open, as SQLite
  // requires.
  sqlite3* db = nullptr;
  std::string answer;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        answer += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      }
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return answer;
}

// A fresh store for each test, of the kind the test is for, named by VM_RECORD_STORE.
template <class Base>
class StoreFixture : public Base {
 protected:
  // For SQLite a folder that does not exist yet: the store creates it.
  void UseStore(StoreKind kind) {
    m_kind = kind;
    m_storePath = FreshStore(kind, m_dir, "data/velmontari/records.db", &m_skip);
    setenv("VM_RECORD_STORE", m_storePath.c_str(), 1);
  }
  // Runs sql on the store behind its connections' backs: its rows, "|" between columns.
  std::string StoreSql(const std::string& sql) {
    if (m_kind == StoreKind::kPostgres) return PgTestServer::Shared().Sql(sql);
    std::string rows;
    sqlite3* db = nullptr;
    if (sqlite3_open(m_storePath.c_str(), &db) == SQLITE_OK) {
      sqlite3_exec(
          db, sql.c_str(),
          [](void* out, int columns, char** values, char**) {
            auto& text = *static_cast<std::string*>(out);
            if (!text.empty()) text += "\n";
            for (int i = 0; i < columns; ++i)
              text += (i ? "|" : "") + std::string(values[i] ? values[i] : "");
            return 0;
          },
          &rows, nullptr);
    }
    sqlite3_close(db);
    return rows;
  }

  // "ok" when the store's tables and indexes are sound.
  std::string Integrity() {
    if (m_kind == StoreKind::kSqlite) return IntegrityOf(m_storePath);
    // amcheck verifies every index of the store; no attribute may lack its record.
    StoreSql("CREATE EXTENSION IF NOT EXISTS amcheck");
    return StoreSql(
        "SELECT CASE WHEN (SELECT count(*) FROM velmontari.attributes a LEFT JOIN"
        " velmontari.records r ON r.id = a.record WHERE r.id IS NULL) = 0 AND (SELECT count(*)"
        " FROM (SELECT public.bt_index_check(i.indexrelid, true) FROM pg_catalog.pg_index i"
        " JOIN pg_catalog.pg_class c ON c.oid = i.indexrelid WHERE c.relnamespace ="
        " 'velmontari'::regnamespace) AS checked) = 3 THEN 'ok' ELSE 'damaged' END");
  }

  TempDir m_dir;
  StoreKind m_kind = StoreKind::kSqlite;
  std::string m_storePath;  // the setting: a file, or the server's URI
  std::string m_skip;
};

// Tests every kind of store must pass.
class RecordStoreTest : public StoreFixture<::testing::TestWithParam<StoreKind>> {
 protected:
  void SetUp() override {
    UseStore(GetParam());
    if (!m_skip.empty()) GTEST_SKIP() << m_skip;
  }
};

// Tests of the SQLite store's file.
class SqliteStoreTest : public StoreFixture<::testing::Test> {
 protected:
  void SetUp() override { UseStore(StoreKind::kSqlite); }
};

// Tests of the store on a PostgreSQL server: the test server of the CTest fixture.
class ServerStoreTest : public StoreFixture<::testing::Test> {
 protected:
  void SetUp() override {
    UseStore(StoreKind::kPostgres);
    if (!m_skip.empty()) GTEST_SKIP() << m_skip;
  }
  PgTestServer& Server() { return PgTestServer::Shared(); }
  // Another client holding the records table for seconds, from a thread of its own; returns
  // once it holds it.
  std::thread HoldRecords(int seconds) {
    std::thread holder([this, seconds] {
      Server().Sql(
          "BEGIN; LOCK TABLE velmontari.records IN ACCESS EXCLUSIVE MODE; SELECT "
          "pg_catalog.pg_sleep(" +
          std::to_string(seconds) + "); COMMIT");
    });
    WaitForRecordsLock(true);
    return holder;
  }
  // Waits until a lock on the records table is granted (or, granted false, waited for).
  void WaitForRecordsLock(bool granted) {
    const std::string query =
        "SELECT count(*) FROM pg_catalog.pg_locks WHERE relation ="
        " 'velmontari.records'::regclass AND " +
        std::string(granted ? "mode = 'AccessExclusiveLock' AND granted" : "NOT granted");
    for (int i = 0; i < 500 && Server().Sql(query) == "0"; ++i) usleep(10000);
  }
};

TEST_P(RecordStoreTest, RecordWrittenIsReadBackByAnotherConnection) {
  const Attributes written = {{21001, "//PROJ/src/a.c"},
                              {21003, ""},
                              {7001, std::string("\x2a\0\0\0", 4)},
                              {14001, Int64Bytes(-1)},
                              {21002, "0123456789abcdef0123456789abcdef"},
                              {21004, std::string("with\0nul", 8)}};
  {
    Store writer;
    ASSERT_EQ(writer.result, 0) << writer.error;
    ASSERT_EQ(WriteRecord(writer.handle, "//PROJ/src/a.c", written), 0);
  }
  Store reader;
  ASSERT_EQ(reader.result, 0) << reader.error;
  ASSERT_EQ(VelGetRecord(reader.handle, "//PROJ/src/a.c", 1), 0);

  // Attribute by attribute, as the blob and the session read them.
  for (const auto& [code, value] : written) {
    ASSERT_EQ(VelStartSearch(reader.handle, code), 0);
    VelAttribute* attribute = nullptr;
    ASSERT_EQ(VelGetNextAttribute(reader.handle, &attribute), 0);
    ASSERT_NE(attribute, nullptr) << code;
    EXPECT_EQ(attribute->code, code);
    ASSERT_EQ(attribute->length, static_cast<std::int32_t>(value.size())) << code;
    ASSERT_NE(attribute->value, nullptr) << "an empty text still has a value pointer";
    EXPECT_EQ(std::memcmp(attribute->value, value.data(), value.size()), 0) << code;
    EXPECT_EQ(attribute->next, nullptr);
    ASSERT_EQ(VelGetNextAttribute(reader.handle, &attribute), 0);
    EXPECT_EQ(attribute, nullptr) << "one attribute per code";
  }
  // A code the record lacks gives no attribute.
  ASSERT_EQ(VelStartSearch(reader.handle, 7005), 0);
  VelAttribute* missing = reinterpret_cast<VelAttribute*>(&reader);
  ASSERT_EQ(VelGetNextAttribute(reader.handle, &missing), 0);
  EXPECT_EQ(missing, nullptr);

  // All codes, in code order, linked through next.
  ASSERT_EQ(VelStartSearch(reader.handle, -1), 0);
  VelAttribute* first = nullptr;
  ASSERT_EQ(VelGetNextAttribute(reader.handle, &first), 0);
  ASSERT_NE(first, nullptr);
  std::vector<std::int32_t> codes;
  for (VelAttribute* entry = first; entry != nullptr; entry = entry->next) {
    codes.push_back(entry->code);
  }
  EXPECT_EQ(codes, (std::vector<std::int32_t>{7001, 14001, 21001, 21002, 21003, 21004}));
  EXPECT_EQ(ReadAll(reader.handle), written);
  EXPECT_EQ(VelCloseRecordEx(reader.handle, 1), 0);
}

// One connection reading records of different attributes, lengths and sizes one after the
// other: each comes back with exactly its own values, nothing of the record read before.
TEST_P(RecordStoreTest, RecordsReadInTurnCarryOnlyTheirOwnValues) {
  const std::vector<std::pair<std::string, Attributes>> records = {
      {"/w/long.c",
       {{7001, std::string(40, 'a')}, {7002, "b"}, {21001, std::string(5000, 'c')}, {21003, "d"}}},
      {"/w/short.c", {{7002, ""}, {7009, "x"}}},
      {"/w/none.c", {}},
      {"/w/more.c",
       {{1, "1"}, {2, "22"}, {3, "333"}, {7001, "z"}, {7002, std::string(100, 'q')}, {9, ""}}},
  };
  Store store;
  ASSERT_EQ(store.result, 0) << store.error;
  for (const auto& [path, attributes] : records) {
    ASSERT_EQ(WriteRecord(store.handle, path, attributes), 0) << path;
  }
  for (int round = 0; round < 3; ++round) {
    for (const auto& [path, attributes] : records) {
      int result = -1;
      EXPECT_EQ(ReadRecord(store.handle, path, &result), attributes) << path << " " << round;
      EXPECT_EQ(result, 0) << path;
    }
  }
}

TEST_P(RecordStoreTest, UpdatesWithoutPutStoreNothing) {
  Store store;
  ASSERT_EQ(store.result, 0) << store.error;
  ASSERT_EQ(WriteRecord(store.handle, "/w/kept", {{7001, "old"}}), 0);

  // A new record, and a change to an existing one, both dropped by the close.
  ASSERT_EQ(VelGetRecord(store.handle, "/w/new", 0), 0);
  ASSERT_EQ(Update(store.handle, 7001, "x"), 0);
  ASSERT_EQ(VelCloseRecordEx(store.handle, 1), 0);
  ASSERT_EQ(VelGetRecord(store.handle, "/w/kept", 0), 0);
  ASSERT_EQ(Update(store.handle, 7001, "new"), 0);
  ASSERT_EQ(Update(store.handle, 7002, "added"), 0);
  ASSERT_EQ(VelCloseRecordEx(store.handle, 1), 0);
  // Opening another record also drops the pending updates of the current one.
  ASSERT_EQ(VelGetRecord(store.handle, "/w/kept", 0), 0);
  ASSERT_EQ(Update(store.handle, 7001, "dropped"), 0);
  ASSERT_EQ(VelGetRecord(store.handle, "/w/other", 0), 0);
  ASSERT_EQ(VelCloseRecordEx(store.handle, 1), 0);

  Store other;
  int result = -1;
  EXPECT_TRUE(ReadRecord(other.handle, "/w/new", &result).empty());
  EXPECT_EQ(result, VEL_NO_RECORD);
  EXPECT_EQ(ReadRecord(other.handle, "/w/other", &result), Attributes{});
  EXPECT_EQ(result, VEL_NO_RECORD);
  EXPECT_EQ(ReadRecord(other.handle, "/w/kept", &result), (Attributes{{7001, "old"}}));
  EXPECT_EQ(result, 0);
}

TEST_P(RecordStoreTest, RecordOpenedForUpdateShowsStoredValuesAndPendingUpdates) {
  Store store;
  ASSERT_EQ(store.result, 0) << store.error;
  ASSERT_EQ(WriteRecord(store.handle, "/w/a", {{21002, "sum"}, {7001, "1"}}), 0);

  ASSERT_EQ(VelGetRecord(store.handle, "/w/a", 0), 0);
  ASSERT_EQ(Update(store.handle, 7001, "2"), 0);
  EXPECT_EQ(ReadAll(store.handle), (Attributes{{21002, "sum"}, {7001, "2"}}));
  ASSERT_EQ(Update(store.handle, 7002, "3"), 0);  // after the first search
  EXPECT_EQ(ReadAll(store.handle), (Attributes{{21002, "sum"}, {7001, "2"}, {7002, "3"}}));
  ASSERT_EQ(VelPutRecord(store.handle), 0);

  int result = -1;
  EXPECT_EQ(ReadRecord(store.handle, "/w/a", &result),
            (Attributes{{21002, "sum"}, {7001, "2"}, {7002, "3"}}));
  // A put writes the updates only: attributes it did not touch keep their stored values.
  ASSERT_EQ(WriteRecord(store.handle, "/w/a", {{7002, "4"}}), 0);
  EXPECT_EQ(ReadRecord(store.handle, "/w/a", &result),
            (Attributes{{21002, "sum"}, {7001, "2"}, {7002, "4"}}));
  // A put without updates creates an empty record.
  ASSERT_EQ(WriteRecord(store.handle, "/w/empty", {}), 0);
  EXPECT_EQ(ReadRecord(store.handle, "/w/empty", &result), Attributes{});
  EXPECT_EQ(result, 0);
}

TEST_P(RecordStoreTest, DeleteAndWorkAreaRecordsAreKeptApart) {
  Store store;
  ASSERT_EQ(store.result, 0) << store.error;
  EXPECT_EQ(VelDeleteRecord(store.handle, "/w", 0), VEL_NO_RECORD);

  ASSERT_EQ(WriteRecord(store.handle, "/w", {{7008, "item"}}), 0);
  ASSERT_EQ(VelGetWorkAreaRecord(store.handle, "/w", 1), VEL_NO_RECORD);
  ASSERT_EQ(VelGetWorkAreaRecord(store.handle, "/w", 0), 0);
  ASSERT_EQ(UpdateInt32(store.handle, 7008, 1), 0);
  ASSERT_EQ(VelPutRecord(store.handle), 0);
  ASSERT_EQ(VelGetWorkAreaRecord(store.handle, "/w", 1), 0);
  EXPECT_EQ(ReadAll(store.handle), (Attributes{{7008, std::string("\1\0\0\0", 4)}}));

  // Deleting the item record leaves the work-area record of the same path.
  EXPECT_EQ(VelDeleteRecord(store.handle, "/w", 0), 0);
  EXPECT_EQ(VelDeleteRecord(store.handle, "/w", 0), VEL_NO_RECORD);
  int result = -1;
  ReadRecord(store.handle, "/w", &result);
  EXPECT_EQ(result, VEL_NO_RECORD);
  EXPECT_EQ(VelGetWorkAreaRecord(store.handle, "/w", 1), 0);
  // A record written again after a delete starts with no attributes.
  ASSERT_EQ(WriteRecord(store.handle, "/w", {{21001, "again"}}), 0);
  EXPECT_EQ(ReadRecord(store.handle, "/w", &result), (Attributes{{21001, "again"}}));
}

TEST_P(RecordStoreTest, PathsAreDataNeverSql) {
  const std::vector<std::string> paths = {"/w/it's a \"file\".c",
                                          "/w/x'); DROP TABLE vel_records; --",
                                          "/w/line\nbreak",
                                          "/w/%_*?[]",
                                          "/w/\xc3\xa9t\xc3\xa9",
                                          "/w/a.c",
                                          "/w/A.C",
                                          "/w/a.c "};
  Store store;
  ASSERT_EQ(store.result, 0) << store.error;
  for (const std::string& path : paths) ASSERT_EQ(WriteRecord(store.handle, path, {{1, path}}), 0);
  for (const std::string& path : paths) {
    int result = -1;
    EXPECT_EQ(ReadRecord(store.handle, path, &result), (Attributes{{1, path}})) << path;
  }
  int result = -1;
  ReadRecord(store.handle, "/w/%", &result);  // no pattern matching on paths
  EXPECT_EQ(result, VEL_NO_RECORD);
}

TEST_P(RecordStoreTest, TypeAndSizeOfPathsWithoutRecordComeFromTheFileSystem) {
  struct Case {
    std::string path;
    int type;
    std::int64_t size;
  };
  const std::vector<Case> cases = {
      {m_dir.MakeDir("tree/sub"), 1, -1},
      {m_dir.WriteFile("tree/five.txt", "12345"), 0, 5},
      {m_dir.WriteFile("tree/empty.txt", ""), 0, 0},
      {m_dir.Sub("tree/missing.txt"), 0, -1},
      {m_dir.Sub("tree/five.txt/under-a-file"), 0, -1},
  };
  const struct timeval times[2] = {{1500000000, 0}, {1500000000, 0}};
  ASSERT_EQ(utimes(cases[1].path.c_str(), times), 0);
  Store store;
  ASSERT_EQ(store.result, 0) << store.error;
  EXPECT_EQ(VelGetRecordType(store.handle), -1) << "no path opened yet";
  EXPECT_EQ(VelGetDiskSize(store.handle), -1);
  std::int64_t size = -5, modTime = -5;
  int error = -5;
  EXPECT_EQ(VelGetFileStat(store.handle, &size, &modTime, &error), VEL_NO_CURRENT_RECORD);
  for (const Case& c : cases) {
    for (int statNow : {1, 0}) {
      EXPECT_EQ(VelGetRecord2(store.handle, c.path.c_str(), 1, statNow), VEL_NO_RECORD) << c.path;
      // The stat change detection uses is the one the type and size come from.
      ASSERT_EQ(VelGetFileStat(store.handle, &size, &modTime, &error), 0) << c.path;
      struct stat st;
      if (::stat(c.path.c_str(), &st) == 0) {
        EXPECT_EQ(error, 0) << c.path;
        EXPECT_EQ(size, static_cast<std::int64_t>(st.st_size)) << c.path;
        EXPECT_EQ(modTime, static_cast<std::int64_t>(st.st_mtim.tv_sec)) << c.path;
      } else {
        EXPECT_EQ(error, errno) << c.path;
        EXPECT_EQ(size, 0) << c.path;
        EXPECT_EQ(modTime, 0) << c.path;
      }
      EXPECT_EQ(VelGetRecordType(store.handle), c.type) << c.path;
      EXPECT_EQ(VelGetDiskSize(store.handle), c.size) << c.path;
      EXPECT_EQ(VelCloseRecordEx(store.handle, 1), 0);
    }
  }
  EXPECT_EQ(modTime, 0);
  ASSERT_EQ(VelGetRecord2(store.handle, cases[1].path.c_str(), 1, 1), VEL_NO_RECORD);
  ASSERT_EQ(VelGetFileStat(store.handle, &size, &modTime, &error), 0);
  EXPECT_EQ(modTime, 1500000000);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(VelGetFileStat(store.handle, nullptr, &modTime, &error), VEL_BAD_ARGUMENT);
  EXPECT_EQ(VelGetFileStat(store.handle, &size, nullptr, &error), VEL_BAD_ARGUMENT);
  EXPECT_EQ(VelGetFileStat(store.handle, &size, &modTime, nullptr), VEL_BAD_ARGUMENT);
  EXPECT_EQ(VelGetFileStat(nullptr, &size, &modTime, &error), VEL_BAD_HANDLE);
  EXPECT_EQ(VelCloseRecordEx(store.handle, 1), 0);
  // A path with a record answers the same way, from the file system.
  const std::string file = m_dir.WriteFile("tree/rec.txt", "1234567");
  ASSERT_EQ(WriteRecord(store.handle, file, {{7001, "x"}}), 0);
  ASSERT_EQ(VelGetRecord2(store.handle, file.c_str(), 1, 1), 0);
  EXPECT_EQ(VelGetRecordType(store.handle), 0);
  EXPECT_EQ(VelGetDiskSize(store.handle), 7);
}

TEST_P(RecordStoreTest, CallsOutOfOrderGiveErrorNumbers) {
  Store store;
  ASSERT_EQ(store.result, 0) << store.error;
  void* h = store.handle;
  VelAttribute* attribute = nullptr;
  const char byte = 'x';
  struct Case {
    const char* what;
    int (*call)(void*, VelAttribute**, const char*);
    int expected;
  };
  const std::vector<Case> cases = {
      {"next without a search",
       [](void* h, VelAttribute** a, const char*) { return VelGetNextAttribute(h, a); },
       VEL_NO_SEARCH},
      {"search without a record",
       [](void* h, VelAttribute**, const char*) { return VelStartSearch(h, -1); },
       VEL_NO_CURRENT_RECORD},
      {"put without a record", [](void* h, VelAttribute**, const char*) { return VelPutRecord(h); },
       VEL_NO_CURRENT_RECORD},
      {"update without a record",
       [](void* h, VelAttribute**, const char* v) { return VelUpdateAttribute(h, 1, 1, v, 1); },
       VEL_NO_CURRENT_RECORD},
      {"close without a record",
       [](void* h, VelAttribute**, const char*) { return VelCloseRecordEx(h, 1); }, VEL_OK},
      {"null path",
       [](void* h, VelAttribute**, const char*) { return VelGetRecord(h, nullptr, 1); },
       VEL_BAD_ARGUMENT},
      {"empty path", [](void* h, VelAttribute**, const char*) { return VelGetRecord(h, "", 0); },
       VEL_BAD_ARGUMENT},
      {"unknown mode",
       [](void* h, VelAttribute**, const char*) { return VelGetRecord(h, "/a", 5); },
       VEL_BAD_ARGUMENT},
      {"delete of a null path",
       [](void* h, VelAttribute**, const char*) { return VelDeleteRecord(h, nullptr, 0); },
       VEL_BAD_ARGUMENT},
      {"next into null",
       [](void* h, VelAttribute**, const char*) { return VelGetNextAttribute(h, nullptr); },
       VEL_BAD_ARGUMENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(h, &attribute, &byte), c.expected) << c.what;
    EXPECT_EQ(store.connection()->lastResult, c.expected) << c.what;
    ASSERT_NE(store.connection()->info, nullptr) << c.what;
  }
  EXPECT_NE(std::string(store.connection()->info), "");

  // A record opened for update: bad values are refused and leave it usable.
  ASSERT_EQ(VelGetRecord(h, "/w/a", 0), 0);
  EXPECT_EQ(VelUpdateAttribute(h, 1, 1, nullptr, 3), VEL_BAD_ARGUMENT);
  EXPECT_EQ(VelUpdateAttribute(h, 1, 1, &byte, -1), VEL_BAD_ARGUMENT);
  EXPECT_EQ(VelUpdateAttribute(h, -1, 1, &byte, 1), VEL_BAD_ARGUMENT);
  EXPECT_EQ(VelUpdateAttribute(h, 1, 7, &byte, 1), VEL_BAD_ARGUMENT);
  EXPECT_EQ(VelUpdateAttribute(h, 1, 1, nullptr, 0), 0) << "null with length 0 is empty";
  ASSERT_EQ(VelStartSearch(h, -1), 0);
  ASSERT_EQ(VelUpdateAttribute(h, 2, 1, &byte, 1), 0);
  EXPECT_EQ(VelGetNextAttribute(h, &attribute), VEL_NO_SEARCH) << "an update ends the search";
  ASSERT_EQ(VelPutRecord(h), 0);
  EXPECT_EQ(VelPutRecord(h), VEL_NO_CURRENT_RECORD) << "the put ended the record";

  // A record opened for reading is not changed.
  ASSERT_EQ(VelGetRecord(h, "/w/a", 1), 0);
  EXPECT_EQ(VelUpdateAttribute(h, 1, 1, &byte, 1), VEL_READ_ONLY);
  EXPECT_EQ(VelPutRecord(h), VEL_READ_ONLY);
  EXPECT_EQ(ReadAll(h), (Attributes{{1, ""}, {2, "x"}}));
  ASSERT_EQ(VelCloseRecordEx(h, 1), 0);
  EXPECT_EQ(VelStartSearch(h, -1), VEL_NO_CURRENT_RECORD);

  // Every function refuses a null handle.
  EXPECT_EQ(VelTermMetaData(nullptr), VEL_BAD_HANDLE);
  EXPECT_EQ(VelSetMsgStrPushFunc(nullptr, nullptr), VEL_BAD_HANDLE);
  EXPECT_EQ(VelSetOsGetSymbolFunc(nullptr, nullptr), VEL_BAD_HANDLE);
  EXPECT_EQ(VelGetRecord(nullptr, "/a", 1), VEL_BAD_HANDLE);
  EXPECT_EQ(VelGetWorkAreaRecord(nullptr, "/a", 1), VEL_BAD_HANDLE);
  EXPECT_EQ(VelGetRecord2(nullptr, "/a", 1, 1), VEL_BAD_HANDLE);
  EXPECT_EQ(VelGetRecordType(nullptr), -1);
  EXPECT_EQ(VelGetDiskSize(nullptr), -1);
  EXPECT_EQ(VelPutRecord(nullptr), VEL_BAD_HANDLE);
  EXPECT_EQ(VelCloseRecordEx(nullptr, 1), VEL_BAD_HANDLE);
  EXPECT_EQ(VelDeleteRecord(nullptr, "/a", 0), VEL_BAD_HANDLE);
  EXPECT_EQ(VelStartSearch(nullptr, -1), VEL_BAD_HANDLE);
  EXPECT_EQ(VelGetNextAttribute(nullptr, &attribute), VEL_BAD_HANDLE);
  EXPECT_EQ(VelUpdateAttribute(nullptr, 1, 1, &byte, 1), VEL_BAD_HANDLE);
}

TEST_F(SqliteStoreTest, StoreIsCreatedWithWalJournalAndSchemaVersion) {
  {
    Store store;
    ASSERT_EQ(store.result, 0) << store.error;
    ASSERT_NE(store.connection()->info, nullptr);
    EXPECT_EQ(store.connection()->version, VEL_CONNECTION_VERSION);
  }
  const std::string content = ReadWholeFile(m_storePath);
  ASSERT_GE(content.size(), 20u);
  EXPECT_EQ(content.substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(content[18], 2) << "WAL write version";
  EXPECT_EQ(content[19], 2) << "WAL read version";

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(m_storePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT version FROM vel_schema", -1, &stmt, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  // SQLite's own statistics tables beside the store's do not make it foreign.
  ASSERT_EQ(sqlite3_open(m_storePath.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  {
    Store analyzed;
    EXPECT_EQ(analyzed.result, 0) << analyzed.error;
  }

  // An empty file is an empty database: it becomes a store too.
  const std::string empty = m_dir.WriteFile("empty.db", "");
  setenv("VM_RECORD_STORE", empty.c_str(), 1);
  Store second;
  EXPECT_EQ(second.result, 0) << second.error;
  EXPECT_EQ(WriteRecord(second.handle, "/w/a", {{1, "v"}}), 0);
}

TEST_F(SqliteStoreTest, WithoutAHomeTheStoreIsRefusedNamingItsSetting) {
  Velmontari::Testing::ScopedEnv store("VM_RECORD_STORE", nullptr);
  Velmontari::Testing::ScopedEnv data("XDG_DATA_HOME", nullptr);
  Velmontari::Testing::ScopedEnv home("HOME", nullptr);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
  Store refused;
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(refused.result, VEL_NO_STORE_PATH);
  EXPECT_EQ(refused.handle, nullptr);
  EXPECT_NE(refused.error.find("set VM_RECORD_STORE"), std::string::npos) << refused.error;
  EXPECT_FALSE(Velmontari::Testing::PathExists(m_dir.Sub(".local")));
}

// Runs sql on a new SQLite database at path (a file that is a database but not a store).
void MakeForeignDatabase(const std::string& path, const char* sql) {
  // The function returns void because the ASSERT macros leave it with a plain return. A failure
  // here marks the test as failed but does not stop the caller.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST_F(SqliteStoreTest, FilesThatAreNoStoreAreRefusedAndLeftAsTheyWere) {
  const std::string notDb = m_dir.WriteFile("text.db", "key=value\nthis is no database\n");
  std::string pageOfJunk("SQLite format 3\0", 16);
  pageOfJunk += std::string(4080, '\x7f');
  const std::string junk = m_dir.WriteFile("junk.db", pageOfJunk);
  const std::string shortFile = m_dir.WriteFile("short.db", "SQLite");
  const std::string foreign = m_dir.Sub("foreign.db");
  MakeForeignDatabase(foreign, "CREATE TABLE people(name TEXT); INSERT INTO people VALUES('a');");
  const std::string newer = m_dir.Sub("newer.db");
  MakeForeignDatabase(newer,
                      "CREATE TABLE vel_schema(version INTEGER NOT NULL);"
                      "INSERT INTO vel_schema VALUES(99);");
  // A hot journal beside a file that is no database must not be played into it.
  m_dir.WriteFile("text.db-journal", std::string(1024, 'j'));

  struct Case {
    std::string path;
    int expected;
  };
  const std::vector<Case> cases = {{notDb, VEL_NOT_A_STORE},
                                   {junk, VEL_NOT_A_STORE},
                                   {shortFile, VEL_NOT_A_STORE},
                                   {foreign, VEL_NOT_A_STORE},
                                   {newer, VEL_NOT_A_STORE},
                                   {m_dir.Path(), VEL_OPEN_FAILED},
                                   {m_dir.Sub("short.db/below/records.db"), VEL_OPEN_FAILED}};
  for (const Case& c : cases) {
    const std::string before = ReadWholeFile(c.path);
    setenv("VM_RECORD_STORE", c.path.c_str(), 1);
    char message[1000];
    void* handle = message;  // overwritten with null on failure
    std::memset(message, 'z', sizeof message);
    EXPECT_EQ(VelInitMetaData(&handle, message, sizeof message), c.expected) << c.path;
    EXPECT_EQ(handle, nullptr) << c.path;
    ASSERT_NE(std::memchr(message, '\0', sizeof message), nullptr) << c.path;
    EXPECT_NE(std::string(message).find(c.path.substr(0, c.path.find("/below"))), std::string::npos)
        << message;
    EXPECT_EQ(ReadWholeFile(c.path), before) << c.path << " was changed";
  }
  EXPECT_FALSE(Velmontari::Testing::PathExists(foreign + "-wal"));
}

TEST_F(SqliteStoreTest, InitMessageFitsAnyBuffer) {
  const std::string notDb = m_dir.WriteFile("text.db", "plain text");
  setenv("VM_RECORD_STORE", notDb.c_str(), 1);
  Store full;
  ASSERT_EQ(full.result, VEL_NOT_A_STORE);
  ASSERT_GT(full.error.size(), 64u);
  for (int size : {1, 2, 7, 64}) {
    std::vector<char> buffer(size + 8, 'z');
    void* handle = nullptr;
    EXPECT_EQ(VelInitMetaData(&handle, buffer.data(), size), VEL_NOT_A_STORE);
    EXPECT_EQ(std::string(buffer.data(), size), full.error.substr(0, size - 1) + '\0') << size;
    for (int i = size; i < size + 8; ++i) EXPECT_EQ(buffer[i], 'z') << "overflow at " << size;
  }
  void* handle = nullptr;
  char one[1];
  EXPECT_EQ(VelInitMetaData(&handle, one, 0), VEL_BAD_ARGUMENT);
  EXPECT_EQ(VelInitMetaData(&handle, nullptr, 1000), VEL_BAD_ARGUMENT);
  EXPECT_EQ(VelInitMetaData(nullptr, one, 1), VEL_BAD_ARGUMENT);
  EXPECT_EQ(one[0], '\0');
}

// The push function receives a code and a text but no context pointer, so what it collects has to
// live outside the test.
std::vector<std::pair<std::string, std::string>> g_pushed;
int RecordPush(const char* code, const char* text) {
  g_pushed.emplace_back(code, text);
  return 0;
}

TEST_P(RecordStoreTest, StorageFailuresAreReportedAndNothingIsHalfStored) {
  Store store;
  ASSERT_EQ(store.result, 0) << store.error;
  ASSERT_EQ(VelSetMsgStrPushFunc(store.handle, &RecordPush), 0);
  ASSERT_EQ(WriteRecord(store.handle, "/w/a", {{1, "one"}}), 0);

  // Another program breaks the store's schema under the open connection.
  const bool file = m_kind == StoreKind::kSqlite;
  const std::string attributes = file ? "vel_attributes" : "velmontari.attributes";
  StoreSql("DROP TABLE " + attributes);

  g_pushed.clear();
  EXPECT_EQ(WriteRecord(store.handle, "/w/b", {{1, "two"}}), VEL_STORE_ERROR);
  ASSERT_EQ(g_pushed.size(), 1u);
  EXPECT_EQ(g_pushed[0].first, "QRXVEL0000028E");
  EXPECT_EQ(g_pushed[0].second, store.connection()->info);
  EXPECT_NE(std::string(store.connection()->info).find(attributes), std::string::npos)
      << store.connection()->info;
  // The failed put rolled back: the record row it began with is not there.
  EXPECT_EQ(StoreSql(file ? "SELECT count(*) FROM vel_records WHERE path = '/w/b'"
                          : "SELECT count(*) FROM velmontari.records WHERE path = '/w/b'::bytea"),
            "0");
  EXPECT_EQ(StoreSql(file ? "SELECT count(*) FROM vel_records WHERE path = '/w/a'"
                          : "SELECT count(*) FROM velmontari.records WHERE path = '/w/a'::bytea"),
            "1");
}

TEST_P(RecordStoreTest, TwoConnectionsUpdatingOneRecordLoseNothing) {
  Store first;
  Store second;
  ASSERT_EQ(first.result, 0) << first.error;
  ASSERT_EQ(second.result, 0) << second.error;
  ASSERT_EQ(WriteRecord(first.handle, "/w/a", {{1, "base"}, {2, "base"}}), 0);

  // Both open the record before either stores.
  ASSERT_EQ(VelGetRecord(first.handle, "/w/a", 0), 0);
  ASSERT_EQ(VelGetRecord(second.handle, "/w/a", 0), 0);
  ASSERT_EQ(Update(first.handle, 2, "first"), 0);
  ASSERT_EQ(Update(first.handle, 3, "first"), 0);
  ASSERT_EQ(Update(second.handle, 3, "second"), 0);
  ASSERT_EQ(Update(second.handle, 4, "second"), 0);
  ASSERT_EQ(VelPutRecord(first.handle), 0);
  ASSERT_EQ(VelPutRecord(second.handle), 0);

  int result = -1;
  EXPECT_EQ(ReadRecord(first.handle, "/w/a", &result),
            (Attributes{{1, "base"}, {2, "first"}, {3, "second"}, {4, "second"}}));
}

// Child processes start together through a pipe, each with a connection of its own.
TEST_P(RecordStoreTest, ProcessesWritingAtOnceLoseNothing) {
  constexpr int kChildren = 4;
  constexpr int kRecords = 40;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int child = 0; child < kChildren; ++child) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char go;
      if (read(gate[0], &go, 1) != 0) _exit(90);
      // The store does not exist yet: the children also race to create it.
      Store store;
      if (store.result != 0) {
        std::fprintf(stderr, "child %d: %d %s\n", child, store.result, store.error.c_str());
        _exit(91);
      }
      for (int i = 0; i < kRecords; ++i) {
        std::string mine = "/w/child" + std::to_string(child) + "/f" + std::to_string(i);
        if (WriteRecord(store.handle, mine, {{1, mine}, {2, std::to_string(i)}}) != 0) _exit(92);
        // The shared record: an attribute of each child's own, and one they all write.
        if (WriteRecord(store.handle, "/w/shared",
                        {{100 + child, std::to_string(i)}, {1, std::to_string(child)}}) != 0) {
          _exit(93);
        }
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // opens the gate: every child's read returns 0
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  Store store;
  ASSERT_EQ(store.result, 0) << store.error;
  int result = -1;
  for (int child = 0; child < kChildren; ++child) {
    for (int i = 0; i < kRecords; ++i) {
      std::string mine = "/w/child" + std::to_string(child) + "/f" + std::to_string(i);
      ASSERT_EQ(ReadRecord(store.handle, mine, &result),
                (Attributes{{1, mine}, {2, std::to_string(i)}}));
    }
  }
  Attributes shared = ReadRecord(store.handle, "/w/shared", &result);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(shared.size(), static_cast<std::size_t>(kChildren + 1));
  for (int child = 0; child < kChildren; ++child) {
    EXPECT_EQ(shared[100 + child], std::to_string(kRecords - 1)) << "last put of child " << child;
  }
  const int winner = std::atoi(shared[1].c_str());
  EXPECT_TRUE(winner >= 0 && winner < kChildren && shared[1] == std::to_string(winner))
      << shared[1];
}

// Several processes, each with several threads and connections: one connection per thread that
// stays open for the whole run, and one thread that keeps opening and closing connections
// beside them (as a provider does beside a session). Closing a connection must not disturb the
// other connections of its process; every put comes back whole and the file stays sound.
TEST_P(RecordStoreTest, ConnectionsOpenedAndClosedBesideOthersLoseNothing) {
  constexpr int kProcesses = 4;
  constexpr int kThreads = 3;  // the last one opens a new connection for every put
  constexpr int kPuts = 150;
  {
    Store create;  // the store exists before the processes start
    ASSERT_EQ(create.result, 0) << create.error;
  }
  std::vector<pid_t> children;
  for (int process = 0; process < kProcesses; ++process) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::atomic<int> failures{0};
      std::vector<std::thread> threads;
      for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
          const bool shortLived = thread == kThreads - 1;
          std::unique_ptr<Store> kept(shortLived ? nullptr : new Store());
          for (int i = 0; i < kPuts; ++i) {
            std::unique_ptr<Store> fresh(shortLived ? new Store() : nullptr);
            Store& store = shortLived ? *fresh : *kept;
            const std::string path = "/w/p" + std::to_string(process) + "/t" +
                                     std::to_string(thread) + "/f" + std::to_string(i);
            if (store.result != 0 ||
                WriteRecord(store.handle, path, {{1, path}, {2, std::string(300, 'v')}}) != 0 ||
                WriteRecord(store.handle, "/w/shared",
                            {{10 + process * kThreads + thread, path}}) != 0) {
              std::fprintf(stderr, "%s: %s\n", path.c_str(),
                           store.handle ? store.connection()->info : store.error.c_str());
              ++failures;
            }
          }
        });
      }
      for (std::thread& t : threads) t.join();
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "some puts failed";
  }
  Store store;
  ASSERT_EQ(store.result, 0) << store.error;
  int result = -1;
  int torn = 0;
  for (int process = 0; process < kProcesses; ++process) {
    for (int thread = 0; thread < kThreads; ++thread) {
      for (int i = 0; i < kPuts; ++i) {
        const std::string path = "/w/p" + std::to_string(process) + "/t" + std::to_string(thread) +
                                 "/f" + std::to_string(i);
        torn += ReadRecord(store.handle, path, &result) !=
                Attributes{{1, path}, {2, std::string(300, 'v')}};
      }
    }
  }
  EXPECT_EQ(torn, 0) << "records lost or torn";
  EXPECT_EQ(ReadRecord(store.handle, "/w/shared", &result).size(),
            static_cast<std::size_t>(kProcesses * kThreads));
  EXPECT_EQ(Integrity(), "ok");
}

// Processes putting and deleting the same few records at once, and one reading them: no call
// fails but a delete or read that finds nothing, no read sees half a put, and every record left
// is whole, as one put wrote it.
TEST_P(RecordStoreTest, PutsAndDeletesOfTheSameRecordsAtOnceNeverTear) {
  constexpr int kChildren = 4;
  constexpr int kRounds = 120;
  constexpr int kShared = 5;
  auto path = [](int record) { return "/w/shared" + std::to_string(record); };
  {
    Store create;  // the store exists before the processes start
    ASSERT_EQ(create.result, 0) << create.error;
  }
  // The last child reads; the others put and delete.
  const std::vector<int> statuses = InChildren(kChildren + 1, [&](int child) {
    Store store;
    if (store.result != 0) return 1;
    for (int i = 0; child == kChildren && i < kRounds * kChildren; ++i) {
      int result = -1;
      Attributes seen = ReadRecord(store.handle, path(i % kShared), &result);
      if (result == VEL_NO_RECORD) continue;
      if (result != 0 || seen.size() != 3 || seen[1] != seen[2]) return 2;
    }
    for (int i = 0; child < kChildren && i < kRounds; ++i) {
      const std::string value = std::to_string(child) + "/" + std::to_string(i);
      int put = WriteRecord(store.handle, path((child + i) % kShared),
                            {{1, value}, {2, value}, {3, std::string(500, 'x')}});
      int deleted = VelDeleteRecord(store.handle, path((child + 2 * i) % kShared).c_str(), 0);
      if (put != 0 || (deleted != 0 && deleted != VEL_NO_RECORD)) {
        std::fprintf(stderr, "child %d round %d: %d %d %s\n", child, i, put, deleted,
                     store.connection()->info);
        return 1;
      }
    }
    return 0;
  });
  for (int child = 0; child <= kChildren; ++child) {
    EXPECT_EQ(statuses[child], 0) << (child == kChildren ? "a read saw half a put (2)"
                                                         : "some calls failed");
  }
  Store store;
  ASSERT_EQ(store.result, 0) << store.error;
  for (int record = 0; record < kShared; ++record) {
    int result = -1;
    Attributes stored = ReadRecord(store.handle, path(record), &result);
    if (result == VEL_NO_RECORD) continue;
    ASSERT_EQ(result, 0);
    EXPECT_EQ(stored.size(), 3u) << path(record);
    EXPECT_EQ(stored[1], stored[2]) << path(record) << " torn";
    EXPECT_EQ(stored[3], std::string(500, 'x')) << path(record);
  }
  EXPECT_EQ(Integrity(), "ok");
}

// Values and paths are bytes the store never reads as SQL or as text: quotes, backslashes,
// bytes that are not UTF-8, NUL bytes and a value of many megabytes come back exactly.
TEST_P(RecordStoreTest, HostileValuesComeBackByteForByte) {
  std::string big(16 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  const Attributes written = {
      {1, Bytes("it's \"quoted\" '' \\' $$ $1 ?")},
      {2, Bytes("back\\slash\\\\ \\x00 \\000 E'\\n'")},
      {3, Bytes("\xff\xfe\x80 not utf-8 \xc3\x28")},
      {4, Bytes("\0nul\0inside\0")},
      {5, std::string(1, '\0')},
      {6, big},
      {7, ""},
  };
  const std::vector<std::string> paths = {
      "/w/'); DROP SCHEMA velmontari CASCADE; DROP TABLE vel_records; --",
      Bytes("/w/\xff\xfe\\' \xc3\x28"), "/w/back\\slash", "/w/$1 $$x$$ E'\\x00'",
      // Longer than any index entry can be, and than any file system's path.
      "/w/" + std::string(5000, 'p'), "/w/" + std::string(100000, 'q')};
  {
    Store writer;
    ASSERT_EQ(writer.result, 0) << writer.error;
    for (const std::string& path : paths) {
      ASSERT_EQ(WriteRecord(writer.handle, path, written), 0) << writer.connection()->info;
    }
  }
  Store reader;
  ASSERT_EQ(reader.result, 0) << reader.error;
  for (const std::string& path : paths) {
    int result = -1;
    const Attributes back = ReadRecord(reader.handle, path, &result);
    EXPECT_EQ(result, 0) << path;
    EXPECT_TRUE(back == written) << "values changed for " << path;
  }
  int result = -1;
  ReadRecord(reader.handle, "/w/back", &result);
  EXPECT_EQ(result, VEL_NO_RECORD) << "a path stops at no backslash";
}

INSTANTIATE_TEST_SUITE_P(Stores, RecordStoreTest,
                         ::testing::Values(StoreKind::kSqlite, StoreKind::kPostgres),
                         [](const ::testing::TestParamInfo<StoreKind>& info) {
                           return Velmontari::Testing::StoreKindName(info.param);
                         });

bool LibpqMapped() {
  return ReadWholeFile("/proc/self/maps").find("/libpq.so") != std::string::npos;
}

// libpq is loaded when a store on a server is opened, never for a store in a file.
TEST_F(ServerStoreTest, LibpqIsLoadedOnlyForAStoreOnAServer) {
  if (LibpqMapped()) GTEST_SKIP() << "an earlier test of this process loaded libpq";
  {
    const std::string file = m_dir.Sub("file/records.db");
    Velmontari::Testing::ScopedEnv setting("VM_RECORD_STORE", file.c_str());
    Store store;
    ASSERT_EQ(store.result, 0) << store.error;
    ASSERT_EQ(WriteRecord(store.handle, "/w/a", {{1, "x"}}), 0);
  }
  EXPECT_FALSE(LibpqMapped());
  Store server;
  ASSERT_EQ(server.result, 0) << server.error;
  EXPECT_TRUE(LibpqMapped());
}

// URIs that reach no store: the server's or libpq's reason, and never a password, in the text;
// nothing is run on the server.
TEST_F(ServerStoreTest, BadUrisAreRefusedWithTheReasonAndWithoutPasswords) {
  const std::string good = Server().Uri();
  const std::string host = good.substr(good.find("?host=") + 6);
  const std::string db = good.substr(good.find("@/") + 2, good.find('?') - good.find("@/") - 2);
  struct Case {
    std::string uri;
    std::string reason;
    std::vector<std::string> secrets;
  };
  const std::vector<Case> cases = {
      {"postgresql://vmtest:Pw-In-User@/no_such_db?host=" + host, "does not exist", {"Pw-In-User"}},
      {"postgres://vmtest@/" + db + "?host=" + m_dir.Sub("no-server-here"), "No such file", {}},
      {Server().Uri("bogus=1"), "invalid URI query parameter", {}},
      {Server().Uri("sslmode=sometimes"), "sslmode", {}},
      {Server().Uri("password=Pw%2DIn%2DParam&port=notaport"),
       "notaport",
       {"Pw%2DIn%2DParam", "Pw-In-Param"}},
      {"postgresql://vmtest:Pw%zzBad@/" + db + "?host=" + host, "percent-encoded", {"Pw%zzBad"}},
      {"postgresql://vmtest:Pw-Before@/" + db + "?host=" + host + "&pass%77ord=Pw-Encoded-Key" +
           "&options=-c%20no_such_setting%3D1",
       "no_such_setting",
       {"Pw-Before", "Pw-Encoded-Key"}},
  };
  for (const Case& c : cases) {
    Velmontari::Testing::ScopedEnv setting("VM_RECORD_STORE", c.uri.c_str());
    Store store;
    EXPECT_EQ(store.result, VEL_OPEN_FAILED) << c.uri;
    EXPECT_EQ(store.handle, nullptr) << c.uri;
    EXPECT_NE(store.error.find(c.reason), std::string::npos) << store.error;
    EXPECT_NE(store.error.find("postgres"), std::string::npos)
        << "names the store: " << store.error;
    for (const std::string& secret : c.secrets) {
      EXPECT_EQ(store.error.find(secret), std::string::npos) << store.error;
    }
  }
  EXPECT_EQ(Server().Sql("SELECT count(*) FROM pg_catalog.pg_namespace WHERE nspname = "
                         "'velmontari'"),
            "0");

  // A password the server does not ask for (one with an '@' left unencoded, which libpq reads
  // as the start of the host, and a parameter): the store opens, and its texts never show it.
  Velmontari::Testing::ScopedEnv setting(
      "VM_RECORD_STORE",
      ("postgresql://vmtest:Pw-Unused@Pw-Rest@/" + db + "?host=" + host + "&password=Pw-Unused-2")
          .c_str());
  Store store;
  ASSERT_EQ(store.result, 0) << store.error;
  EXPECT_EQ(std::string(store.connection()->info).find("Pw-"), std::string::npos)
      << store.connection()->info;
  StoreSql("DROP TABLE velmontari.attributes");
  EXPECT_EQ(WriteRecord(store.handle, "/w/a", {{1, "x"}}), VEL_STORE_ERROR);
  EXPECT_EQ(std::string(store.connection()->info).find("Pw-"), std::string::npos)
      << store.connection()->info;
}

// The store's schema on the server: made on first use with its version; a schema of the name
// holding anything else is refused and left as it was; other schemas are none of its business.
TEST_F(ServerStoreTest, ForeignSchemasAreRefusedAndLeftAsTheyWere) {
  const std::string listing =
      "SELECT coalesce(string_agg(relname, ',' ORDER BY relname), '') FROM pg_catalog.pg_class"
      " WHERE relnamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = "
      "'velmontari') AND relkind = 'r'";
  struct Case {
    const char* what;
    const char* sql;
    int expected;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"other tables",
       "CREATE SCHEMA velmontari; CREATE TABLE velmontari.people(name text);"
       " INSERT INTO velmontari.people VALUES ('a')",
       VEL_NOT_A_STORE, "people"},
      {"newer version",
       "CREATE SCHEMA velmontari; CREATE TABLE velmontari.schema(version integer NOT NULL);"
       " INSERT INTO velmontari.schema VALUES (99); CREATE TABLE velmontari.records(x int);"
       " CREATE TABLE velmontari.attributes(y int)",
       VEL_NOT_A_STORE, "schema version 99"},
      {"incomplete", "CREATE SCHEMA velmontari; CREATE TABLE velmontari.records(x int)",
       VEL_NOT_A_STORE, "incomplete"},
      {"empty schema", "CREATE SCHEMA velmontari", VEL_OK, "open"},
      {"tables elsewhere", "CREATE TABLE IF NOT EXISTS public.people(name text)", VEL_OK, "open"},
  };
  for (const Case& c : cases) {
    StoreSql("DROP SCHEMA IF EXISTS velmontari CASCADE");
    StoreSql(c.sql);
    const std::string before = StoreSql(listing);
    Store store;
    EXPECT_EQ(store.result, c.expected) << c.what << ": " << store.error;
    const std::string text = store.result == 0 ? store.connection()->info : store.error;
    EXPECT_NE(text.find(c.said), std::string::npos) << c.what << ": " << text;
    if (c.expected != VEL_OK) {
      EXPECT_EQ(StoreSql(listing), before) << c.what << " was changed";
    } else {
      EXPECT_EQ(StoreSql(listing), "attributes,records,schema") << c.what;
      EXPECT_EQ(StoreSql("SELECT version FROM velmontari.schema"), "1") << c.what;
      EXPECT_EQ(WriteRecord(store.handle, "/w/a", {{1, "v"}}), 0) << c.what;
    }
  }
  EXPECT_EQ(StoreSql("SELECT count(*) FROM velmontari.people"), "") << "the schema was dropped";
  EXPECT_EQ(StoreSql("SELECT count(*) FROM public.people"), "0");
  StoreSql("DROP TABLE public.people");
}

// Until the server has granted a lock the store waits for (a lock timeout of the URI's choice
// here, the busy timeout otherwise): then VEL_BUSY, and the store is usable again after.
TEST_F(ServerStoreTest, LockHeldPastTheLockTimeoutIsBusy) {
  Velmontari::Testing::ScopedEnv setting("VM_RECORD_STORE",
                                         Server().Uri("options=-c%20lock_timeout%3D300").c_str());
  Store store;
  ASSERT_EQ(store.result, 0) << store.error;
  ASSERT_EQ(WriteRecord(store.handle, "/w/a", {{1, "before"}}), 0);
  std::thread holder = HoldRecords(1);
  EXPECT_EQ(WriteRecord(store.handle, "/w/a", {{1, "during"}}), VEL_BUSY);
  EXPECT_NE(std::string(store.connection()->info).find("lock"), std::string::npos)
      << store.connection()->info;
  EXPECT_EQ(VelGetRecord(store.handle, "/w/a", VEL_MODE_READ), VEL_BUSY);
  holder.join();
  EXPECT_EQ(WriteRecord(store.handle, "/w/a", {{1, "after"}}), 0) << store.connection()->info;
  int result = -1;
  EXPECT_EQ(ReadRecord(store.handle, "/w/a", &result), (Attributes{{1, "after"}}));
}

// A connection the server ended between calls (an administrator, an idle timeout) is made
// again by the next call, which works.
TEST_F(ServerStoreTest, ConnectionEndedByTheServerIsMadeAgainByTheNextCall) {
  Store store;
  ASSERT_EQ(store.result, 0) << store.error;
  ASSERT_EQ(WriteRecord(store.handle, "/w/a", {{1, "before"}}), 0);
  const std::string end =
      "SELECT count(pg_catalog.pg_terminate_backend(pid)) FROM pg_catalog.pg_stat_activity"
      " WHERE application_name = 'velmontari'";
  struct Step {
    const char* what;
    std::function<int()> call;
  };
  int result = -1;
  const std::vector<Step> steps = {
      {"put",
       [&] {
         return WriteRecord(store.handle, "/w/a", {{1, "after"}});
       }},
      {"read", [&] { return ReadRecord(store.handle, "/w/a", &result).size() == 1 ? result : -1; }},
      {"delete", [&] { return VelDeleteRecord(store.handle, "/w/a", 0); }},
  };
  const std::string left =
      "SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE application_name = 'velmontari'";
  for (const Step& step : steps) {
    ASSERT_EQ(StoreSql(end), "1") << step.what;
    // Ended: the server's process has sent its last words and gone.
    for (int i = 0; i < 500 && StoreSql(left) != "0"; ++i) usleep(10000);
    EXPECT_EQ(step.call(), 0) << step.what << ": " << store.connection()->info;
  }
}

// Puts from several processes on one record in transactions the server may refuse to order
// (serializable ones, as the URI asks): the refused ones are made again, and all apply.
TEST_F(ServerStoreTest, SerializationFailuresAreRetried) {
  Velmontari::Testing::ScopedEnv setting(
      "VM_RECORD_STORE",
      Server().Uri("options=-c%20default_transaction_isolation%3Dserializable").c_str());
  constexpr int kChildren = 4;
  constexpr int kPuts = 60;
  {
    Store create;
    ASSERT_EQ(create.result, 0) << create.error;
    ASSERT_EQ(WriteRecord(create.handle, "/w/hot", {{1, "start"}}), 0);
  }
  const std::vector<int> statuses = InChildren(kChildren, [](int child) {
    Store store;
    if (store.result != 0) return 1;
    for (int i = 0; i < kPuts; ++i) {
      if (WriteRecord(store.handle, "/w/hot",
                      {{1, std::to_string(child)}, {10 + child, std::to_string(i)}}) != 0) {
        std::fprintf(stderr, "child %d: %s\n", child, store.connection()->info);
        return 1;
      }
    }
    return 0;
  });
  EXPECT_EQ(statuses, std::vector<int>(kChildren, 0)) << "a put was not retried";
  Store store;
  int result = -1;
  Attributes hot = ReadRecord(store.handle, "/w/hot", &result);
  ASSERT_EQ(result, 0);
  for (int child = 0; child < kChildren; ++child) {
    EXPECT_EQ(hot[10 + child], std::to_string(kPuts - 1)) << "last put of child " << child;
  }
}

// The server stopped at once (as in a crash) and started again in the middle of a loop of puts:
// each record is whole, as before or as after the put that was cut off; while the server is
// gone every call gives its error number, and the first call after the restart works, on the
// connection that saw the failures and on one that sat idle meanwhile.
TEST_F(ServerStoreTest, ServerStoppedMidPutsLeavesRecordsWholeAndCallsWorkAfterRestart) {
  constexpr int kRecords = 8;
  auto path = [](int record) { return "/w/r" + std::to_string(record); };
  auto content = [](int generation) {
    const std::string g = std::to_string(generation);
    return Attributes{
        {1, g}, {2, std::string(2000, static_cast<char>('a' + generation % 26))}, {3, g}};
  };
  Store writer;
  Store idle;
  ASSERT_EQ(writer.result, 0) << writer.error;
  ASSERT_EQ(idle.result, 0) << idle.error;
  std::vector<int> acked(kRecords, 0);  // the generation of each record's last successful put
  std::vector<std::vector<int>> unsure(kRecords);  // failed puts since, which may have applied
  std::atomic<bool> crashed{false};
  std::thread crasher([&] {
    usleep(100000);
    crashed = Server().Crash();
  });
  int failures = 0;
  for (int generation = 1; failures < 3 * kRecords && generation < 100000; ++generation) {
    const int record = generation % kRecords;
    int result = WriteRecord(writer.handle, path(record), content(generation));
    if (result == 0) {
      ASSERT_EQ(failures, 0) << "a put succeeded while the server was down";
      acked[record] = generation;
      unsure[record].clear();
      continue;
    }
    EXPECT_EQ(result, VEL_STORE_ERROR) << writer.connection()->info;
    unsure[record].push_back(generation);
    ++failures;
  }
  crasher.join();
  ASSERT_TRUE(crashed.load()) << "the server was not stopped";
  EXPECT_EQ(VelGetRecord(writer.handle, path(0).c_str(), VEL_MODE_READ), VEL_STORE_ERROR);
  EXPECT_NE(std::string(writer.connection()->info).find("Cannot reach"), std::string::npos)
      << writer.connection()->info;

  ASSERT_TRUE(Server().Restart());
  EXPECT_EQ(WriteRecord(writer.handle, "/w/after", {{1, "x"}}), 0) << writer.connection()->info;
  int result = -1;
  EXPECT_EQ(ReadRecord(idle.handle, "/w/after", &result), (Attributes{{1, "x"}}));
  EXPECT_EQ(result, 0) << idle.connection()->info;
  for (int record = 0; record < kRecords; ++record) {
    const Attributes stored = ReadRecord(writer.handle, path(record), &result);
    const int generation = stored.empty() ? 0 : std::atoi(stored.at(1).c_str());
    bool allowed = generation == acked[record];
    for (int g : unsure[record]) allowed = allowed || generation == g;
    EXPECT_TRUE(allowed) << path(record) << " holds generation " << generation;
    if (generation != 0) {
      EXPECT_TRUE(stored == content(generation)) << path(record) << " torn";
    }
  }

  // A put the server is working on when it goes: the text says it may have applied, whole.
  std::thread holder = HoldRecords(20);
  std::thread stopper([&] {
    WaitForRecordsLock(false);
    crashed = Server().Crash();
  });
  EXPECT_EQ(WriteRecord(idle.handle, path(0), content(0)), VEL_STORE_ERROR);
  EXPECT_NE(std::string(idle.connection()->info).find("may have been applied, whole"),
            std::string::npos)
      << idle.connection()->info;
  stopper.join();
  holder.join();
  ASSERT_TRUE(crashed.load());
  ASSERT_TRUE(Server().Restart());
  EXPECT_EQ(WriteRecord(idle.handle, "/w/after", {{1, "y"}}), 0) << idle.connection()->info;
}

}  // namespace
