#include "velmontari/platform/recordstore/sqlite_connection.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <utility>

#include "velmontari/platform/utilities/os_calls.h"

namespace Velmontari {
namespace RecordStore {

namespace {

constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = SqliteConnection::kBusyTimeoutMs;
const char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// The tables, views and indexes a record store of this schema holds.
const std::set<std::string>& SchemaObjects() {
  static const std::set<std::string> names = {"vel_schema", "vel_records", "vel_attributes"};
  return names;
}

std::string ErrnoText(int error) { return std::string(std::strerror(error)); }

// Creates the folders above path that are missing; returns 0 or an errno value.
int MakeParentFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

}  // namespace

SqliteConnection::~SqliteConnection() = default;

int SqliteConnection::SqlFail(int sqliteResult, const std::string& what) {
  int primary = sqliteResult & 0xff;
  int result = VEL_STORE_ERROR;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) result = VEL_BUSY;
  if (primary == SQLITE_NOMEM) result = VEL_NO_MEMORY;
  if (primary == SQLITE_NOTADB) result = VEL_NOT_A_STORE;
  const char* detail = m_db ? sqlite3_errmsg(m_db.get()) : sqlite3_errstr(sqliteResult);
  std::string text = what + " in the record store " + Quoted(m_storePath) + ": " + detail +
                     " (SQLite " + std::to_string(sqliteResult) + ").";
  if (result == VEL_NOT_A_STORE) return Fail(result, std::move(text));
  return m_report.StorageFail(result, std::move(text));
}

int SqliteConnection::Exec(const char* sql, const std::string& what) {
  int rc = sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? VEL_OK : SqlFail(rc, what);
}

int SqliteConnection::Rollback(int result) {
  if (m_db && sqlite3_get_autocommit(m_db.get()) == 0) {
    StatementUse use(m_rollback);
    m_rollback.Step();
  }
  return result;
}

int SqliteConnection::Open(const std::string& path) {
  m_storePath = path;
  struct stat st;
  bool exists = Velmontari::OsCalls::Stat(m_storePath.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) {
      return Fail(VEL_OPEN_FAILED,
                  "The record store " + Quoted(m_storePath) + " is not a regular file.");
    }
  } else {
    if (errno != ENOENT) {
      return Fail(VEL_OPEN_FAILED, "Cannot examine the record store " + Quoted(m_storePath) + ": " +
                                       ErrnoText(errno) + ".");
    }
    int error = MakeParentFolders(m_storePath);
    if (error != 0) {
      return Fail(VEL_OPEN_FAILED, "Cannot create the folder of the record store " +
                                       Quoted(m_storePath) + ": " + ErrnoText(error) + ".");
    }
  }

  // An existing file is opened without the create flag: if it goes away meanwhile, the open
  // fails instead of making a new store in its place.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (exists ? 0 : SQLITE_OPEN_CREATE);
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(m_storePath.c_str(), &raw, flags, nullptr);
  m_db.reset(raw);
  if (rc != SQLITE_OK) {
    std::string detail = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    m_db.reset();
    return Fail(rc == SQLITE_NOMEM ? VEL_NO_MEMORY : VEL_OPEN_FAILED,
                "Cannot open the record store " + Quoted(m_storePath) + ": " + detail + ".");
  }
  // Checked before SQLite reads the file, so that nothing (not even a hot journal beside it)
  // can make SQLite write to a file that is not a database.
  int result = CheckHeader();
  if (result != VEL_OK) {
    m_db.reset();
    return result;
  }
  sqlite3_busy_timeout(m_db.get(), kBusyTimeoutMs);

  bool needsSchema = false;
  result = CheckSchema(&needsSchema);
  if (result != VEL_OK) return result;
  // WAL lets readers go on while another connection writes. The file is known to be an empty
  // database or a record store by now, so changing its journal mode is safe.
  result = SetWalJournal();
  if (result != VEL_OK) return result;
  if (needsSchema) {
    result = CreateSchema();
    if (result != VEL_OK) return result;
  }
  result = PrepareStatements();
  if (result != VEL_OK) return result;
  Fail(VEL_OK, "Record store " + Quoted(m_storePath) + " open.");
  return VEL_OK;
}

int SqliteConnection::SetWalJournal() {
  // Changing the journal mode needs the file to itself for a moment. When several processes
  // open a new store at once SQLite answers "busy" at once rather than waiting (waiting could
  // deadlock), so the change is retried here for as long as the busy timeout lasts.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    int rc = sqlite3_exec(m_db.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return VEL_OK;
    int primary = rc & 0xff;
    if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) ||
        std::chrono::steady_clock::now() >= deadline) {
      return SqlFail(rc, "Cannot set the journal mode");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int SqliteConnection::CheckHeader() {
  // The header is read through the descriptor SQLite itself opened, never through one of our
  // own: closing any descriptor of a file drops every POSIX lock this process holds on it, and
  // with them the locks of the process's other connections to the same store.
  sqlite3_file* file = nullptr;
  int rc = sqlite3_file_control(m_db.get(), "main", SQLITE_FCNTL_FILE_POINTER, &file);
  if (rc != SQLITE_OK || file == nullptr || file->pMethods == nullptr) {
    return SqlFail(rc != SQLITE_OK ? rc : SQLITE_CANTOPEN, "Cannot examine the file");
  }
  sqlite3_int64 size = 0;
  rc = file->pMethods->xFileSize(file, &size);
  if (rc != SQLITE_OK) return SqlFail(rc, "Cannot examine the file");
  // An empty file is an empty database: it becomes a record store.
  if (size == 0) return VEL_OK;
  char header[sizeof kSqliteHeader] = {};
  if (size >= static_cast<sqlite3_int64>(sizeof header)) {
    rc = file->pMethods->xRead(file, header, sizeof header, 0);
    if (rc != SQLITE_OK) return SqlFail(rc, "Cannot read the header");
  }
  if (size < static_cast<sqlite3_int64>(sizeof header) ||
      std::memcmp(header, kSqliteHeader, sizeof header) != 0) {
    return Fail(VEL_NOT_A_STORE, "The file " + Quoted(m_storePath) +
                                     " is not a record store: it is not a SQLite database.");
  }
  return VEL_OK;
}

int SqliteConnection::CheckSchema(bool* needsSchema) {
  SqliteStatement objects;
  int rc = objects.Prepare(m_db.get(), "SELECT name FROM sqlite_schema");
  if (rc != SQLITE_OK) return SqlFail(rc, "Cannot read the schema");
  bool any = false;
  bool ours = false;
  while ((rc = objects.Step()) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(objects.Get(), 0));
    std::string text = name != nullptr ? name : "";
    any = true;
    if (text == "vel_schema") ours = true;
    // SQLite's own tables (statistics of ANALYZE, say) may sit beside the store's.
    if (SchemaObjects().count(text) == 0 && text.compare(0, 7, "sqlite_") != 0) {
      return Fail(VEL_NOT_A_STORE, "The file " + Quoted(m_storePath) +
                                       " is not a record store: it holds other data (" + text +
                                       ").");
    }
  }
  if (rc != SQLITE_DONE) return SqlFail(rc, "Cannot read the schema");
  if (any && !ours) {
    return Fail(VEL_NOT_A_STORE, "The file " + Quoted(m_storePath) +
                                     " is not a record store: its schema is "
                                     "incomplete.");
  }
  *needsSchema = !any;
  if (!any) return VEL_OK;

  SqliteStatement version;
  rc = version.Prepare(m_db.get(), "SELECT max(version) FROM vel_schema");
  if (rc != SQLITE_OK) return SqlFail(rc, "Cannot read the schema version");
  rc = version.Step();
  if (rc != SQLITE_ROW) return SqlFail(rc, "Cannot read the schema version");
  int stored = sqlite3_column_int(version.Get(), 0);
  if (stored != kSchemaVersion) {
    return Fail(VEL_NOT_A_STORE, "The record store " + Quoted(m_storePath) +
                                     " has schema version " + std::to_string(stored) +
                                     "; this library reads version " +
                                     std::to_string(kSchemaVersion) + ".");
  }
  return VEL_OK;
}

int SqliteConnection::CreateSchema() {
  // BEGIN IMMEDIATE takes the write lock first, so that of several processes opening a new
  // store at once exactly one creates the tables and the others find them.
  int result = Exec("BEGIN IMMEDIATE", "Cannot start creating the schema");
  if (result != VEL_OK) return result;
  bool needsSchema = false;
  result = CheckSchema(&needsSchema);
  if (result != VEL_OK) return Rollback(result);
  if (needsSchema) {
    result = Exec(
        "CREATE TABLE vel_schema(version INTEGER NOT NULL);"
        "INSERT INTO vel_schema(version) VALUES(1);"
        "CREATE TABLE vel_records(id INTEGER PRIMARY KEY, path TEXT NOT NULL,"
        " kind INTEGER NOT NULL, UNIQUE(path, kind));"
        "CREATE TABLE vel_attributes(record INTEGER NOT NULL, code INTEGER NOT NULL,"
        " value BLOB NOT NULL, PRIMARY KEY(record, code)) WITHOUT ROWID;",
        "Cannot create the schema");
    if (result != VEL_OK) return Rollback(result);
  }
  result = Exec("COMMIT", "Cannot store the schema");
  return result != VEL_OK ? Rollback(result) : VEL_OK;
}

int SqliteConnection::PrepareStatements() {
  struct Entry {
    SqliteStatement* statement;
    const char* sql;
  };
  const Entry entries[] = {
      {&m_load,
       "SELECT a.code, a.value FROM vel_records AS r LEFT JOIN vel_attributes AS a"
       " ON a.record = r.id WHERE r.path = ?1 AND r.kind = ?2 ORDER BY a.code"},
      {&m_begin, "BEGIN IMMEDIATE"},
      {&m_commit, "COMMIT"},
      {&m_rollback, "ROLLBACK"},
      {&m_upsertRecord,
       "INSERT INTO vel_records(path, kind) VALUES(?1, ?2)"
       " ON CONFLICT(path, kind) DO UPDATE SET kind = excluded.kind RETURNING id"},
      {&m_setAttribute,
       "INSERT INTO vel_attributes(record, code, value) VALUES(?1, ?2, ?3)"
       " ON CONFLICT(record, code) DO UPDATE SET value = excluded.value"},
      {&m_deleteRecord, "DELETE FROM vel_records WHERE path = ?1 AND kind = ?2 RETURNING id"},
      {&m_deleteAttributes, "DELETE FROM vel_attributes WHERE record = ?1"},
  };
  for (const Entry& entry : entries) {
    int rc = entry.statement->Prepare(m_db.get(), entry.sql);
    if (rc != SQLITE_OK) return SqlFail(rc, "Cannot prepare the store's statements");
  }
  return VEL_OK;
}

int SqliteConnection::Load(const std::string& path, int kind, AttributeSink& sink, bool* found) {
  StatementUse use(m_load);
  m_load.BindText(1, path.data(), path.size());
  m_load.BindInt(2, kind);
  *found = false;
  int rc;
  while ((rc = m_load.Step()) == SQLITE_ROW) {
    *found = true;
    sqlite3_stmt* stmt = m_load.Get();
    if (sqlite3_column_type(stmt, 0) == SQLITE_NULL) continue;  // a record without attributes
    auto code = static_cast<std::int32_t>(sqlite3_column_int(stmt, 0));
    const void* bytes = sqlite3_column_blob(stmt, 1);
    int length = sqlite3_column_bytes(stmt, 1);
    sink.Add(code, static_cast<const char*>(bytes), length > 0 ? length : 0);
  }
  if (rc != SQLITE_DONE) return SqlFail(rc, "Cannot read the record of " + Quoted(path));
  return VEL_OK;
}

int SqliteConnection::Put(const std::string& path, int kind, const Updates& updates) {
  int result = VEL_OK;
  {
    StatementUse use(m_begin);
    int rc = m_begin.Step();
    if (rc != SQLITE_DONE) result = SqlFail(rc, "Cannot start storing " + Quoted(path));
  }
  std::int64_t id = 0;
  if (result == VEL_OK) {
    StatementUse use(m_upsertRecord);
    m_upsertRecord.BindText(1, path.data(), path.size());
    m_upsertRecord.BindInt(2, kind);
    int rc = m_upsertRecord.Step();
    if (rc == SQLITE_ROW) {
      id = sqlite3_column_int64(m_upsertRecord.Get(), 0);
    } else {
      result = SqlFail(rc, "Cannot store the record of " + Quoted(path));
    }
  }
  for (auto it = updates.begin(); result == VEL_OK && it != updates.end(); ++it) {
    StatementUse use(m_setAttribute);
    m_setAttribute.BindInt(1, id);
    m_setAttribute.BindInt(2, it->first);
    m_setAttribute.BindBlob(3, it->second.data(), it->second.size());
    int rc = m_setAttribute.Step();
    if (rc != SQLITE_DONE) {
      result = SqlFail(
          rc, "Cannot store attribute " + std::to_string(it->first) + " of " + Quoted(path));
    }
  }
  if (result == VEL_OK) {
    StatementUse use(m_commit);
    int rc = m_commit.Step();
    if (rc != SQLITE_DONE) result = SqlFail(rc, "Cannot commit the record of " + Quoted(path));
  }
  return result != VEL_OK ? Rollback(result) : VEL_OK;
}

int SqliteConnection::Delete(const std::string& path, int kind) {
  {
    StatementUse use(m_begin);
    int rc = m_begin.Step();
    if (rc != SQLITE_DONE) return SqlFail(rc, "Cannot start deleting " + Quoted(path));
  }
  std::int64_t id = 0;
  {
    StatementUse use(m_deleteRecord);
    m_deleteRecord.BindText(1, path.data(), path.size());
    m_deleteRecord.BindInt(2, kind);
    int rc = m_deleteRecord.Step();
    if (rc == SQLITE_DONE) {
      Rollback(VEL_OK);
      return Fail(VEL_NO_RECORD, "No record for " + Quoted(path) + " to delete.");
    }
    if (rc != SQLITE_ROW) {
      return Rollback(SqlFail(rc, "Cannot delete the record of " + Quoted(path)));
    }
    id = sqlite3_column_int64(m_deleteRecord.Get(), 0);
  }
  {
    StatementUse use(m_deleteAttributes);
    m_deleteAttributes.BindInt(1, id);
    int rc = m_deleteAttributes.Step();
    if (rc != SQLITE_DONE) {
      return Rollback(SqlFail(rc, "Cannot delete the attributes of " + Quoted(path)));
    }
  }
  StatementUse use(m_commit);
  int rc = m_commit.Step();
  if (rc != SQLITE_DONE) return Rollback(SqlFail(rc, "Cannot commit deleting " + Quoted(path)));
  return VEL_OK;
}

}  // namespace RecordStore
}  // namespace Velmontari
