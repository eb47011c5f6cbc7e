// Record store: records of twelve attributes stored and read back through the store's
// functions, beside the floor of the same rows written and selected with bare SQLite
// statements (same schema, same journal mode, prepared once) in the same run. On a PostgreSQL
// server (a throwaway one the program starts): puts and gets through the functions beside the
// floor of the same statements sent bare through libpq, one round trip each, and beside the
// SQLite store, with one connection and with many at once.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/pg_test_server.h"
#include "tests/support/temp_dir.h"
#include "velmontari/platform/recordstore/pg_library.h"
#include "velmontari/platform/recordstore/pg_statements.h"
#include "velmontari/platform/recordstore/vel_record_store.h"

namespace {

// Two workloads, store-then-read and read-only, are templates run once over a store behind the Vel
// functions and once over bare SQLite, so both sides go through the same loop. A store type has to
// offer a default constructor, Write(path), and Read(path) returning the total bytes of the
// values. Both stores write the list from RecordValues() and check in Read that kAttributes rows
// came back, so that constant and the list must change together. Failures surface as exceptions.
constexpr int kAttributes = 12;
constexpr int kStoredRecords = 1000;

// The twelve attributes of an item record: texts, 4-byte ints and one 8-byte size.
struct Value {
  int code;
  std::string bytes;
};
// Built on the first call and kept for the whole process, so writes in the timed loops reuse the
// same strings.
const std::vector<Value>& RecordValues() {
  static const std::vector<Value> values = [] {
    std::int32_t one = 1;
    std::int64_t size = 123456789;
    // The explicit length 4 copies the raw bytes of the int in host order, zero bytes included; on
    // a little-endian machine they are 01 00 00 00.
    std::string four(reinterpret_cast<const char*>(&one), 4);
    return std::vector<Value>{{7001, four},
                              {7002, four},
                              {7004, four},
                              {7005, four},
                              {7006, four},
                              {7008, four},
                              {14001, std::string(reinterpret_cast<const char*>(&size), 8)},
                              {21001, "//PROJECT/src/module/component/file.c"},
                              {21002, "0123456789abcdef0123456789abcdef"},
                              {21003, "checked-in"},
                              {21004, ""},
                              {21006, "1.1 1.2 1.3 1.4"}};
  }();
  return values;
}

std::string PathOf(std::int64_t i) { return "//PROJECT/src/module/f" + std::to_string(i) + ".c"; }

// A connection through the functions to the store a setting names (a file or a server's URI).
class Connection {
 public:
  explicit Connection(const std::string& setting) {
    // Threads of one benchmark open their connections at once; the setting is process-wide.
    static std::mutex opening;
    std::lock_guard<std::mutex> lock(opening);
    setenv("VM_RECORD_STORE", setting.c_str(), 1);
    char message[1000];
    if (VelInitMetaData(&m_handle, message, sizeof message) != 0) {
      throw std::runtime_error(message);
    }
  }
  ~Connection() { VelTermMetaData(m_handle); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Write(const std::string& path) {
    int result = VelGetRecord(m_handle, path.c_str(), 0);
    for (const Value& value : RecordValues()) {
      result |= VelUpdateAttribute(m_handle, value.code, 1, value.bytes.data(),
                                   static_cast<int>(value.bytes.size()));
    }
    result |= VelPutRecord(m_handle);
    if (result != 0) throw std::runtime_error(static_cast<VelConnection*>(m_handle)->info);
  }

  std::int64_t Read(const std::string& path) {
    std::int64_t bytes = 0;
    int count = 0;
    if (VelGetRecord(m_handle, path.c_str(), 1) != 0 || VelStartSearch(m_handle, -1) != 0) {
      throw std::runtime_error(static_cast<VelConnection*>(m_handle)->info);
    }
    VelAttribute* attribute = nullptr;
    while (VelGetNextAttribute(m_handle, &attribute) == 0 && attribute != nullptr) {
      benchmark::DoNotOptimize(attribute->value);
      bytes += attribute->length;
      ++count;
    }
    VelCloseRecordEx(m_handle, 1);
    if (count != kAttributes) throw std::runtime_error("short record");
    return bytes;
  }

 private:
  void* m_handle = nullptr;
};

// A store through the functions, in a folder of its own.
class FunctionStore {
 public:
  FunctionStore() : m_connection(m_folder.Path() + "/records.db") {}
  void Write(const std::string& path) { m_connection.Write(path); }
  std::int64_t Read(const std::string& path) { return m_connection.Read(path); }

 private:
  Velmontari::Testing::TempDir m_folder;
  Connection m_connection;
};

// The floor: the same tables and statements on a bare SQLite connection.
class RawStore {
 public:
  RawStore() {
    sqlite3_open((m_folder.Path() + "/raw.db").c_str(), &m_db);
    Exec("PRAGMA journal_mode=WAL");
    // The tables must exist before the Prepare calls, which compile against the schema. WITHOUT
    // ROWID stores the attributes in (record, code) order, keeping those of one record together.
    Exec(
        "CREATE TABLE vel_records(id INTEGER PRIMARY KEY, path TEXT NOT NULL,"
        " kind INTEGER NOT NULL, UNIQUE(path, kind));"
        "CREATE TABLE vel_attributes(record INTEGER NOT NULL, code INTEGER NOT NULL,"
        " value BLOB NOT NULL, PRIMARY KEY(record, code)) WITHOUT ROWID;");
    Prepare("BEGIN IMMEDIATE", &m_begin);
    Prepare("COMMIT", &m_commit);
    // DO UPDATE rewrites kind with the same value because DO NOTHING would return no row for an
    // existing path; this way the id comes back in both cases.
    Prepare(
        "INSERT INTO vel_records(path, kind) VALUES(?1, 0) ON CONFLICT(path, kind)"
        " DO UPDATE SET kind = excluded.kind RETURNING id",
        &m_record);
    Prepare(
        "INSERT INTO vel_attributes(record, code, value) VALUES(?1, ?2, ?3)"
        " ON CONFLICT(record, code) DO UPDATE SET value = excluded.value",
        &m_attribute);
    // An unknown path gives no rows, and a record without attributes gives one row of NULLs; Read
    // rejects both by its count.
    Prepare(
        "SELECT a.code, a.value FROM vel_records AS r LEFT JOIN vel_attributes AS a"
        " ON a.record = r.id WHERE r.path = ?1 AND r.kind = 0 ORDER BY a.code",
        &m_select);
  }
  ~RawStore() {
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones.
    for (sqlite3_stmt* s : {m_begin, m_commit, m_record, m_attribute, m_select}) {
      sqlite3_finalize(s);
    }
    sqlite3_close(m_db);
  }

  void Write(const std::string& path) {
    StepDone(m_begin);
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so path must stay unchanged
    // until the step is done.
    sqlite3_bind_text(m_record, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
    if (sqlite3_step(m_record) != SQLITE_ROW) throw std::runtime_error("raw insert failed");
    std::int64_t id = sqlite3_column_int64(m_record, 0);
    // Reset discards the row, so it follows the reading of the id; it also ends the insert before
    // COMMIT runs.
    sqlite3_reset(m_record);
    for (const Value& value : RecordValues()) {
      sqlite3_bind_int64(m_attribute, 1, id);
      sqlite3_bind_int(m_attribute, 2, value.code);
      // A zero-length blob is not NULL, so an empty value satisfies the NOT NULL column.
      if (value.bytes.empty()) {
        sqlite3_bind_zeroblob(m_attribute, 3, 0);
      } else {
        sqlite3_bind_blob(m_attribute, 3, value.bytes.data(), static_cast<int>(value.bytes.size()),
                          SQLITE_STATIC);
      }
      StepDone(m_attribute);
    }
    StepDone(m_commit);
  }

  std::int64_t Read(const std::string& path) {
    std::int64_t bytes = 0;
    int count = 0;
    sqlite3_bind_text(m_select, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
    while (sqlite3_step(m_select) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_blob(m_select, 1));
      bytes += sqlite3_column_bytes(m_select, 1);
      ++count;
    }
    sqlite3_reset(m_select);
    if (count != kAttributes) throw std::runtime_error("raw short record");
    return bytes;
  }

 private:
  void Exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(m_db));
    }
  }
  void Prepare(const char* sql, sqlite3_stmt** stmt) {
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(m_db));
    }
  }
  // For statements that return no rows; a row would count as failure, which is why Write steps
  // m_record itself. The reset comes before the throw, leaving the statement ready for reuse.
  void StepDone(sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(m_db));
  }

  // Constructed before the constructor body opens the database in it, and destroyed after the
  // destructor body has closed that database.
  Velmontari::Testing::TempDir m_folder;
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_begin = nullptr;
  sqlite3_stmt* m_commit = nullptr;
  sqlite3_stmt* m_record = nullptr;
  sqlite3_stmt* m_attribute = nullptr;
  sqlite3_stmt* m_select = nullptr;
};

// Store one record of twelve attributes and read it back, a new path every time.
template <class Store>
void StoreAndReadBack(benchmark::State& state) {
  Store store;
  std::int64_t i = 0;
  for (auto _ : state) {
    // Building the path is part of the timed work here, and the store grows by one record per
    // iteration.
    std::string path = PathOf(i++);
    store.Write(path);
    benchmark::DoNotOptimize(store.Read(path));
  }
  state.SetItemsProcessed(state.iterations());
}

// Read back records of twelve attributes from a store of kStoredRecords records.
template <class Store>
void ReadBack(benchmark::State& state) {
  Store store;
  for (int i = 0; i < kStoredRecords; ++i) store.Write(PathOf(i));
  // Filling the store and building the paths happen before the timed loop, which then only reads.
  std::vector<std::string> paths;
  for (int i = 0; i < kStoredRecords; ++i) paths.push_back(PathOf(i));
  std::size_t i = 0;
  for (auto _ : state) {
    // The index wraps around: iteration 1000 reads paths[0] again.
    benchmark::DoNotOptimize(store.Read(paths[i++ % paths.size()]));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_StoreAndReadBack_Functions(benchmark::State& state) {
  StoreAndReadBack<FunctionStore>(state);
}
void BM_StoreAndReadBack_RawSqlite(benchmark::State& state) { StoreAndReadBack<RawStore>(state); }
void BM_ReadBack_Functions(benchmark::State& state) { ReadBack<FunctionStore>(state); }
void BM_ReadBack_RawSqlite(benchmark::State& state) { ReadBack<RawStore>(state); }

BENCHMARK(BM_StoreAndReadBack_Functions);
BENCHMARK(BM_StoreAndReadBack_RawSqlite);
BENCHMARK(BM_ReadBack_Functions);
BENCHMARK(BM_ReadBack_RawSqlite);

// ---------------------------------------------------------------------------------------------
// On a PostgreSQL server, and on a SQLite file shared the same way

using Velmontari::RecordStore::PgLibrary;

// The server of the run, started on first use and stopped at the program's exit, with
// kStoredRecords records stored through the functions for the gets.
struct BenchServer {
  Velmontari::Testing::TempDir folder;
  Velmontari::Testing::PgTestServer server{folder.Sub("pg"), "bench"};
  std::string error;

  BenchServer() {
    if (!server.Ready()) return;
    try {
      Connection store(server.Uri());
      for (int i = 0; i < kStoredRecords; ++i) store.Write(PathOf(i));
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  // Null, with the reason given to state, when there is no server to measure.
  static BenchServer* Get(benchmark::State& state) {
    static BenchServer instance;
    const std::string why = instance.server.Ready() ? instance.error : instance.server.Why();
    if (why.empty()) return &instance;
    state.SkipWithError(why.c_str());
    return nullptr;
  }
};

// A SQLite store file that every connection of the run shares, as they share the server.
const std::string& SharedFile() {
  static Velmontari::Testing::TempDir folder;
  static const std::string path = folder.Path() + "/shared.db";
  return path;
}

void AppendBig32(std::string& out, std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  out.append(bytes, 4);
}

// The floor on the server: the store's tables with the same two statements, prepared once and
// sent bare through libpq with binary parameters and results; the put's arrays made once.
class FloorConnection {
 public:
  explicit FloorConnection(const std::string& uri) {
    std::string error;
    m_pq = Velmontari::RecordStore::LoadPgLibrary(&error);
    if (m_pq == nullptr) throw std::runtime_error(error);
    const char* const keywords[] = {"dbname", nullptr};
    const char* const values[] = {uri.c_str(), nullptr};
    m_conn = m_pq->connectdbParams(keywords, values, 1);
    namespace R = Velmontari::RecordStore;
    const std::string sql = std::string("PREPARE floor_put") + R::kPgPutTypes + " AS " + R::kPgPut +
                            "; PREPARE floor_get" + R::kPgLoadTypes + " AS " + R::kPgLoad;
    PgLibrary::Result* prepared = m_pq->exec(m_conn, sql.c_str());
    bool ok = m_pq->resultStatus(prepared) == PgLibrary::kCommandOk;
    m_pq->clear(prepared);
    if (!ok) throw std::runtime_error(m_pq->errorMessage(m_conn));
    // The arrays' binary form: dimensions, no NULLs, element type, size, lower bound, items.
    for (std::string* array : {&m_codes, &m_values}) {
      AppendBig32(*array, 1);
      AppendBig32(*array, 0);
      AppendBig32(*array, array == &m_codes ? 23 : 17);
      AppendBig32(*array, kAttributes);
      AppendBig32(*array, 1);
    }
    for (const Value& value : RecordValues()) {
      AppendBig32(m_codes, 4);
      AppendBig32(m_codes, static_cast<std::uint32_t>(value.code));
      AppendBig32(m_values, static_cast<std::uint32_t>(value.bytes.size()));
      m_values += value.bytes;
    }
  }
  ~FloorConnection() {
    if (m_conn != nullptr) m_pq->finish(m_conn);
  }
  FloorConnection(const FloorConnection&) = delete;
  FloorConnection& operator=(const FloorConnection&) = delete;

  void Write(const std::string& path) {
    const char* values[] = {path.data(), m_kind, m_codes.data(), m_values.data()};
    const int lengths[] = {static_cast<int>(path.size()), 4, static_cast<int>(m_codes.size()),
                           static_cast<int>(m_values.size())};
    PgLibrary::Result* result =
        m_pq->execPrepared(m_conn, "floor_put", 4, values, lengths, kFormats, 1);
    bool ok = m_pq->resultStatus(result) == PgLibrary::kCommandOk;
    m_pq->clear(result);
    if (!ok) throw std::runtime_error(m_pq->errorMessage(m_conn));
  }

  std::int64_t Read(const std::string& path) {
    const char* values[] = {path.data(), m_kind};
    const int lengths[] = {static_cast<int>(path.size()), 4};
    PgLibrary::Result* result =
        m_pq->execPrepared(m_conn, "floor_get", 2, values, lengths, kFormats, 1);
    std::int64_t bytes = 0;
    int rows = m_pq->resultStatus(result) == PgLibrary::kTuplesOk ? m_pq->ntuples(result) : 0;
    for (int row = 0; row < rows; ++row) {
      benchmark::DoNotOptimize(m_pq->getvalue(result, row, 1));
      bytes += m_pq->getlength(result, row, 1);
    }
    m_pq->clear(result);
    if (rows != kAttributes) throw std::runtime_error("floor short record");
    return bytes;
  }

 private:
  static constexpr int kFormats[] = {1, 1, 1, 1};
  const char m_kind[4] = {0, 0, 0, 0};
  const PgLibrary* m_pq = nullptr;
  PgLibrary::Conn* m_conn = nullptr;
  std::string m_codes;
  std::string m_values;
};

enum class Target { kServer, kServerFloor, kSqliteFile };

// One connection per benchmark thread to the target; null when there is nothing to measure.
template <class Use>
void OnTarget(benchmark::State& state, Target target, Use use) {
  try {
    if (target == Target::kSqliteFile) {
      Connection store(SharedFile());
      use(store);
      return;
    }
    BenchServer* server = BenchServer::Get(state);
    if (server == nullptr) return;
    if (target == Target::kServer) {
      Connection store(server->server.Uri());
      use(store);
    } else {
      FloorConnection floor(server->server.Uri());
      use(floor);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// Puts of records of twelve attributes, each thread over kStoredRecords records of its own.
void Puts(benchmark::State& state, Target target) {
  OnTarget(state, target, [&](auto& store) {
    const std::string prefix = "//PUT/t" + std::to_string(state.thread_index()) + "/f";
    std::int64_t i = 0;
    for (auto _ : state) store.Write(prefix + std::to_string(i++ % kStoredRecords));
    state.SetItemsProcessed(state.iterations());
  });
}

// Gets of the records the server (or the file) was filled with, each thread in its own order.
void Gets(benchmark::State& state, Target target) {
  if (target == Target::kSqliteFile) {
    static std::once_flag filled;
    std::call_once(filled, [] {
      Connection store(SharedFile());
      for (int i = 0; i < kStoredRecords; ++i) store.Write(PathOf(i));
    });
  }
  OnTarget(state, target, [&](auto& store) {
    std::int64_t i = state.thread_index() * 97;
    for (auto _ : state) benchmark::DoNotOptimize(store.Read(PathOf(i++ % kStoredRecords)));
    state.SetItemsProcessed(state.iterations());
  });
}

BENCHMARK_CAPTURE(Puts, Server, Target::kServer)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK_CAPTURE(Puts, ServerFloor, Target::kServerFloor)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK_CAPTURE(Puts, SqliteFile, Target::kSqliteFile)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK_CAPTURE(Gets, Server, Target::kServer)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK_CAPTURE(Gets, ServerFloor, Target::kServerFloor)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK_CAPTURE(Gets, SqliteFile, Target::kSqliteFile)->Threads(1)->Threads(16)->UseRealTime();

}  // namespace
