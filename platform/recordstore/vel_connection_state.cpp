/*
 * Keeps records, each a path and kind with coded attributes, in a SQLite file, and works on one
 * current record at a time. Open comes first: it checks the file, switches it to WAL, creates the
 * tables where needed and prepares the statements the other methods use. GetRecord picks the
 * record; StartSearch and GetNextAttribute read its attributes, Update collects changes in
 * m_updates, and Put writes them in one transaction and ends the record. Delete works by path,
 * apart from the current record. A VEL_ failure code comes with its explanation in m_info.
 */
#include "velmontari/platform/recordstore/vel_connection_state.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>
#include <utility>

#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/os_symbols.h"

namespace {

using Velmontari::RecordStore::StatementUse;

// CreateSchema writes this number as a literal in its INSERT; both must change together, or
// CheckSchema refuses the stores this library makes.
constexpr int kSchemaVersion = 1;
// Long enough for another process to finish any put or schema creation it is in.
constexpr int kBusyTimeoutMs = 30000;
const char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// The tables, views and indexes a record store of this schema holds.
const std::set<std::string>& SchemaObjects() {
  // CheckSchema refuses a file that holds a name not listed here, so a table or index added to
  // CreateSchema must be added here too. The index SQLite makes for UNIQUE(path, kind) needs no
  // entry, since its name begins with sqlite_.
  static const std::set<std::string> names = {"vel_schema", "vel_records", "vel_attributes"};
  return names;
}

std::string ErrnoText(int error) { return std::string(std::strerror(error)); }

// Creates the folders above path that are missing; returns 0 or an errno value.
int MakeParentFolders(const std::string& path) {
  // The search starts at 1 to pass over a leading slash, and the part after the last slash is not
  // created: for /a/b/store the calls are mkdir /a and mkdir /a/b.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

}  // namespace

VelConnectionState::~VelConnectionState() = default;

int VelConnectionState::Fail(int result, std::string text) {
  m_info = std::move(text);
  return result;
}

std::string VelConnectionState::Quoted(const std::string& path) const { return "\"" + path + "\""; }

void VelConnectionState::SetOsGetSymbolFunc(VelOsGetSymbolFunc func) {
  m_symbol = func != nullptr ? func : &OsGetSymbol;
}

int VelConnectionState::SqlFail(int sqliteResult, const std::string& what) {
  // The low byte of an extended result code is its primary code: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff
  // is 5, SQLITE_BUSY, so it becomes VEL_BUSY. Codes with no match below stay VEL_STORE_ERROR.
  int primary = sqliteResult & 0xff;
  int result = VEL_STORE_ERROR;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) result = VEL_BUSY;
  if (primary == SQLITE_NOMEM) result = VEL_NO_MEMORY;
  if (primary == SQLITE_NOTADB) result = VEL_NOT_A_STORE;
  const char* detail = m_db ? sqlite3_errmsg(m_db.get()) : sqlite3_errstr(sqliteResult);
  m_info = what + " in the record store " + Quoted(m_storePath) + ": " + detail + " (SQLite " +
           std::to_string(sqliteResult) + ").";
  if (m_push != nullptr && result != VEL_NOT_A_STORE) {
    // Six letters, seven digits, the E and the NUL take 15 bytes: a result of 12 would give
    // QRXVEL0000012E.
    char code[16];
    std::snprintf(code, sizeof code, "QRXVEL%07dE", result);
    m_push(code, m_info.c_str());
  }
  return result;
}

int VelConnectionState::Exec(const char* sql, const std::string& what) {
  int rc = sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? VEL_OK : SqlFail(rc, what);
}

// Returns the result it is given, so that callers can roll back and report in one expression. A
// SqlFail call as the argument is evaluated first, and so reads SQLite's message before ROLLBACK
// replaces it.
int VelConnectionState::Rollback(int result) {
  // Autocommit is off only inside a transaction. After a BEGIN that failed, or an error on which
  // SQLite rolled back by itself, there is nothing to undo and ROLLBACK would fail.
  if (m_db && sqlite3_get_autocommit(m_db.get()) == 0) {
    StatementUse use(m_rollback);
    m_rollback.Step();
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Opening

int VelConnectionState::Open() {
  m_symbol = &OsGetSymbol;
  Velmontari::Utilities::OwnedText setting(OsGetSymbol("VM_RECORD_STORE"));
  if (!setting) {
    return Fail(VEL_NO_STORE_PATH,
                "No record-store file is known: set VM_RECORD_STORE to the store's file (by "
                "default the store lives below $XDG_DATA_HOME or $HOME, and neither is set).");
  }
  if (setting.get()[0] == '\0') {
    return Fail(VEL_NO_STORE_PATH, "The setting VM_RECORD_STORE names no record-store file.");
  }
  m_storePath = setting.get();

  struct stat st;
  bool exists = stat(m_storePath.c_str(), &st) == 0;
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
  // SQLite usually hands back a handle even when opening fails, so it is owned before rc is looked
  // at, and its message is copied into a string before the handle is given up.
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
  m_info = "Record store " + Quoted(m_storePath) + " open.";
  return VEL_OK;
}

int VelConnectionState::SetWalJournal() {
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

int VelConnectionState::CheckHeader() {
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
  // A shorter file is not read, since xRead would report a short read as an error. A file of 10
  // bytes goes straight to the refusal below as VEL_NOT_A_STORE.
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

// Sorts the file into three cases: no objects at all (needsSchema becomes true), a store of this
// version (false), or anything else, which is refused.
int VelConnectionState::CheckSchema(bool* needsSchema) {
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
  // max() gives one row even for an empty table; its NULL reads as 0, which is refused as a wrong
  // version.
  int stored = sqlite3_column_int(version.Get(), 0);
  if (stored != kSchemaVersion) {
    return Fail(VEL_NOT_A_STORE, "The record store " + Quoted(m_storePath) +
                                     " has schema version " + std::to_string(stored) +
                                     "; this library reads version " +
                                     std::to_string(kSchemaVersion) + ".");
  }
  return VEL_OK;
}

int VelConnectionState::CreateSchema() {
  // BEGIN IMMEDIATE takes the write lock first, so that of several processes opening a new
  // store at once exactly one creates the tables and the others find them.
  int result = Exec("BEGIN IMMEDIATE", "Cannot start creating the schema");
  if (result != VEL_OK) return result;
  bool needsSchema = false;
  // Open's answer was taken before the write lock was held and may be out of date; under the lock
  // it holds until COMMIT. When another process was first, needsSchema is false and COMMIT ends an
  // empty transaction.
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

int VelConnectionState::PrepareStatements() {
  struct Entry {
    SqliteStatement* statement;
    const char* sql;
  };
  // The LEFT JOIN gives a record without attributes one row of NULLs, which tells it from a
  // missing record. The upsert's DO UPDATE changes nothing (kind is the same already) but makes
  // RETURNING yield the id of an existing row; DO NOTHING would yield no row.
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

// ---------------------------------------------------------------------------------------------
// The current record

void VelConnectionState::SpareValues() {
  // Large values are let go rather than kept for a record that may never need them.
  constexpr std::size_t kLargestKept = 4096;
  while (!m_values.empty()) {
    // extract takes the map node whole, so LoadRecord can reuse both the node and its string's
    // buffer. A node with more than 4096 bytes of capacity is freed at the end of the turn.
    Values::node_type node = m_values.extract(m_values.begin());
    if (node.mapped().capacity() <= kLargestKept) m_spareValues.push_back(std::move(node));
  }
}

// Drops the current record together with updates not yet put. m_statPath and the stat results
// stay, so GetFileStat, GetRecordType and GetDiskSize still answer after Put or Close.
void VelConnectionState::EndRecord() {
  m_hasRecord = false;
  m_readOnly = false;
  m_loaded = false;
  SpareValues();
  m_updates.clear();
  m_searching = false;
  m_found.clear();
  m_cursor = 0;
}

// Fills m_values from the store and reports in found whether the record exists. A missing record
// is VEL_OK too, since StartSearch accepts one and GetRecord does not.
int VelConnectionState::LoadRecord(bool* found) {
  StatementUse use(m_load);
  m_load.BindText(1, m_path.data(), m_path.size());
  m_load.BindInt(2, m_kind);
  SpareValues();
  *found = false;
  int rc;
  while ((rc = m_load.Step()) == SQLITE_ROW) {
    *found = true;
    sqlite3_stmt* stmt = m_load.Get();
    if (sqlite3_column_type(stmt, 0) == SQLITE_NULL) continue;  // a record without attributes
    auto code = static_cast<std::int32_t>(sqlite3_column_int(stmt, 0));
    // For an empty blob SQLite returns a null pointer, so begin and end are both null: an empty
    // range, which gives an empty string. The bytes last only until the next Step, so they are
    // copied below.
    const void* bytes = sqlite3_column_blob(stmt, 1);
    int length = sqlite3_column_bytes(stmt, 1);
    const char* begin = static_cast<const char*>(bytes);
    const char* end = length > 0 ? begin + length : begin;
    // Rows come by code, each code once: a spare node goes in at the end without a search.
    if (!m_spareValues.empty()) {
      Values::node_type node = std::move(m_spareValues.back());
      m_spareValues.pop_back();
      node.key() = code;
      node.mapped().assign(begin, end);
      auto at = m_values.insert(m_values.end(), std::move(node));
      if (node) at->second.assign(begin, end);  // a code given twice: the later row wins
    } else {
      m_values[code].assign(begin, end);
    }
  }
  if (rc != SQLITE_DONE) {
    // Rows read before the failure are dropped and m_loaded stays false, so a partial record is
    // never searched.
    SpareValues();
    return SqlFail(rc, "Cannot read the record of " + Quoted(m_path));
  }
  // Updates made before the load go over the stored values: with 7002 stored as A and updated to
  // B, a search sees B although the store still holds A.
  for (const auto& update : m_updates) m_values[update.first] = update.second;
  m_loaded = true;
  return VEL_OK;
}

int VelConnectionState::GetRecord(const char* path, Kind kind, int mode, bool statNow) {
  if (path == nullptr || path[0] == '\0') {
    return Fail(VEL_BAD_ARGUMENT, "A record needs a path.");
  }
  if (mode != VEL_MODE_UPDATE && mode != VEL_MODE_READ) {
    return Fail(VEL_BAD_ARGUMENT, "Unknown record mode " + std::to_string(mode) + ".");
  }
  // Arguments are checked first, so a bad call leaves the current record and its updates as they
  // were; from here on they are gone.
  EndRecord();
  m_path = path;
  m_kind = kind;
  m_statPath = m_path;
  m_statDone = false;
  if (statNow) Stat();

  if (mode == VEL_MODE_UPDATE) {
    // The stored attributes are read only if a search asks for them: a write that only
    // updates needs none of them.
    m_hasRecord = true;
    return VEL_OK;
  }
  bool found = false;
  int result = LoadRecord(&found);
  if (result != VEL_OK) return result;
  if (!found) {
    // LoadRecord marks an empty result as loaded too, so the flag is taken back. m_hasRecord stays
    // false, but the path can still be asked for its stat.
    m_values.clear();
    m_loaded = false;
    return Fail(VEL_NO_RECORD, "No " + std::string(kind == KIND_ITEM ? "" : "work-area ") +
                                   "record for " + Quoted(m_path) + ".");
  }
  m_hasRecord = true;
  m_readOnly = true;
  return VEL_OK;
}

void VelConnectionState::Stat() {
  // Set before the call, so a failure is remembered too and not retried until GetRecord opens a
  // path again. Type -1 and size -1 stand for a path that could not be examined.
  m_statDone = true;
  m_statType = -1;
  m_statSize = -1;
  m_statError = 0;
  m_statAnySize = 0;
  m_statModTime = 0;
  struct stat st;
  if (stat(m_statPath.c_str(), &st) != 0) {
    int error = errno;
    m_statError = error;
    // A missing path counts as type 0, the same as a file; m_statError and the size of -1 tell
    // them apart. Other errors leave the type at -1 and put a text in m_info.
    if (error == ENOENT || error == ENOTDIR) {
      m_statType = 0;
    } else {
      Fail(VEL_OK, "Cannot examine " + Quoted(m_statPath) + ": " + ErrnoText(error) + ".");
    }
    return;
  }
  m_statType = S_ISDIR(st.st_mode) ? 1 : 0;
  m_statAnySize = static_cast<std::int64_t>(st.st_size);
  m_statModTime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  // A folder of 4096 bytes gives type 1, m_statAnySize 4096 and m_statSize -1; a regular file has
  // the same number in both sizes.
  if (S_ISREG(st.st_mode)) m_statSize = m_statAnySize;
}

// Returns VEL_OK even when the path could not be examined: error then holds the errno, and size
// and time are 0.
int VelConnectionState::GetFileStat(std::int64_t* size, std::int64_t* modTime, int* error) {
  if (m_statPath.empty()) return Fail(VEL_NO_CURRENT_RECORD, "No path was opened.");
  if (!m_statDone) Stat();
  *size = m_statAnySize;
  *modTime = m_statModTime;
  *error = m_statError;
  return VEL_OK;
}

int VelConnectionState::GetRecordType() {
  if (m_statPath.empty()) return -1;
  if (!m_statDone) Stat();
  return m_statType;
}

std::int64_t VelConnectionState::GetDiskSize() {
  if (m_statPath.empty()) return -1;
  if (!m_statDone) Stat();
  return m_statSize;
}

int VelConnectionState::Close() {
  EndRecord();
  return VEL_OK;
}

int VelConnectionState::Put() {
  if (!m_hasRecord) return Fail(VEL_NO_CURRENT_RECORD, "There is no current record to store.");
  if (m_readOnly) {
    return Fail(VEL_READ_ONLY,
                "The record of " + Quoted(m_path) + " was opened for reading; it is not stored.");
  }
  // Only what this record's updates touched is written, inside one write transaction: a put
  // made meanwhile by another connection keeps every attribute this one did not update.
  int result = VEL_OK;
  {
    StatementUse use(m_begin);
    int rc = m_begin.Step();
    if (rc != SQLITE_DONE) result = SqlFail(rc, "Cannot start storing " + Quoted(m_path));
  }
  std::int64_t id = 0;
  if (result == VEL_OK) {
    StatementUse use(m_upsertRecord);
    m_upsertRecord.BindText(1, m_path.data(), m_path.size());
    m_upsertRecord.BindInt(2, m_kind);
    int rc = m_upsertRecord.Step();
    // SQLite hands out the RETURNING row only after the insert or update is done, so one Step is
    // enough and the reset by use loses nothing.
    if (rc == SQLITE_ROW) {
      id = sqlite3_column_int64(m_upsertRecord.Get(), 0);
    } else {
      result = SqlFail(rc, "Cannot store the record of " + Quoted(m_path));
    }
  }
  for (auto it = m_updates.begin(); result == VEL_OK && it != m_updates.end(); ++it) {
    StatementUse use(m_setAttribute);
    m_setAttribute.BindInt(1, id);
    m_setAttribute.BindInt(2, it->first);
    m_setAttribute.BindBlob(3, it->second.data(), it->second.size());
    int rc = m_setAttribute.Step();
    if (rc != SQLITE_DONE) {
      result = SqlFail(
          rc, "Cannot store attribute " + std::to_string(it->first) + " of " + Quoted(m_path));
    }
  }
  if (result == VEL_OK) {
    StatementUse use(m_commit);
    int rc = m_commit.Step();
    if (rc != SQLITE_DONE) result = SqlFail(rc, "Cannot commit the record of " + Quoted(m_path));
  }
  // A COMMIT that fails as busy leaves the transaction open, and the next BEGIN would fail, so it
  // is rolled back as well. m_info keeps the text of the first failure.
  if (result != VEL_OK) Rollback(result);
  // The record ends on failure too, and its updates with it: to try again the caller opens it and
  // updates it anew.
  EndRecord();
  return result;
}

// Removes the record and its attributes in one transaction. A current record of the same path
// keeps its values and updates, and a later Put creates it again.
int VelConnectionState::Delete(const char* path, Kind kind) {
  if (path == nullptr || path[0] == '\0') return Fail(VEL_BAD_ARGUMENT, "Delete needs a path.");
  std::string target = path;
  {
    StatementUse use(m_begin);
    int rc = m_begin.Step();
    if (rc != SQLITE_DONE) return SqlFail(rc, "Cannot start deleting " + Quoted(target));
  }
  std::int64_t id = 0;
  {
    StatementUse use(m_deleteRecord);
    m_deleteRecord.BindText(1, target.data(), target.size());
    m_deleteRecord.BindInt(2, kind);
    int rc = m_deleteRecord.Step();
    // SQLITE_DONE at the first Step means that RETURNING had no row, so no record matched; the
    // transaction is ended before the result goes back.
    if (rc == SQLITE_DONE) {
      Rollback(VEL_OK);
      return Fail(VEL_NO_RECORD, "No record for " + Quoted(target) + " to delete.");
    }
    if (rc != SQLITE_ROW) {
      return Rollback(SqlFail(rc, "Cannot delete the record of " + Quoted(target)));
    }
    id = sqlite3_column_int64(m_deleteRecord.Get(), 0);
  }
  {
    // The tables have no foreign key, so the attributes are removed separately. Left behind, they
    // could turn up in a new record, since SQLite may give a freed id out again.
    StatementUse use(m_deleteAttributes);
    m_deleteAttributes.BindInt(1, id);
    int rc = m_deleteAttributes.Step();
    if (rc != SQLITE_DONE) {
      return Rollback(SqlFail(rc, "Cannot delete the attributes of " + Quoted(target)));
    }
  }
  StatementUse use(m_commit);
  int rc = m_commit.Step();
  if (rc != SQLITE_DONE) return Rollback(SqlFail(rc, "Cannot commit deleting " + Quoted(target)));
  return VEL_OK;
}

// ---------------------------------------------------------------------------------------------
// Attributes

int VelConnectionState::StartSearch(int code) {
  if (!m_hasRecord) return Fail(VEL_NO_CURRENT_RECORD, "There is no current record to search.");
  m_searching = false;
  m_found.clear();
  m_cursor = 0;
  // A record opened for update is read at its first search and not again. found is not looked at,
  // since a new record simply has no stored attributes.
  if (!m_loaded) {
    bool found = false;
    int result = LoadRecord(&found);
    if (result != VEL_OK) return result;
  }
  // The data pointers lead into m_values, without a copy, so they hold only until an Update or the
  // end of the record.
  auto add = [this](const std::pair<const std::int32_t, std::string>& entry) {
    m_found.push_back(VelAttribute{
        nullptr, entry.first, static_cast<std::int32_t>(entry.second.size()), entry.second.data()});
  };
  if (code == -1) {
    m_found.reserve(m_values.size());
    for (const auto& entry : m_values) add(entry);
  } else {
    auto it = m_values.find(static_cast<std::int32_t>(code));
    if (it != m_values.end()) add(*it);
  }
  // Linked only once m_found is full, because adding entries can move the earlier ones. With three
  // entries 0 points to 1, 1 to 2, and 2 keeps null; i + 1 < size() also holds for an empty list,
  // where size() - 1 would wrap.
  for (std::size_t i = 0; i + 1 < m_found.size(); ++i) m_found[i].next = &m_found[i + 1];
  m_searching = true;
  return VEL_OK;
}

int VelConnectionState::GetNextAttribute(VelAttribute** attribute) {
  if (attribute == nullptr) return Fail(VEL_BAD_ARGUMENT, "No place for the attribute.");
  *attribute = nullptr;
  if (!m_searching) return Fail(VEL_NO_SEARCH, "No search was started on the current record.");
  // Past the last entry the attribute stays null and the result is still VEL_OK; that is how the
  // caller sees the end.
  if (m_cursor < m_found.size()) *attribute = &m_found[m_cursor++];
  return VEL_OK;
}

int VelConnectionState::Update(int code, int flags, const void* value, int length) {
  if (!m_hasRecord) return Fail(VEL_NO_CURRENT_RECORD, "There is no current record to update.");
  if (m_readOnly) {
    return Fail(VEL_READ_ONLY, "The record of " + Quoted(m_path) + " was opened for reading.");
  }
  if (flags != VEL_UPDATE_REPLACE) {
    return Fail(VEL_BAD_ARGUMENT, "Unknown update flags " + std::to_string(flags) + ".");
  }
  if (code < 0) return Fail(VEL_BAD_ARGUMENT, "Bad attribute code " + std::to_string(code) + ".");
  if (length < 0 || (value == nullptr && length > 0)) {
    return Fail(VEL_BAD_ARGUMENT, "Bad value for attribute " + std::to_string(code) + ".");
  }
  // The values a search handed out point into m_values: the update ends that search.
  m_searching = false;
  m_found.clear();
  std::string bytes;
  // Copied before m_values changes, since value may be the data of an attribute from the search
  // just ended.
  if (length > 0) bytes.assign(static_cast<const char*>(value), static_cast<std::size_t>(length));
  // Once loaded, m_values is kept in step so that a new search sees the change; before that,
  // LoadRecord lays m_updates over the rows. Put writes only m_updates, where a second update of a
  // code replaces the first.
  if (m_loaded) m_values[code] = bytes;
  m_updates[code] = std::move(bytes);
  return VEL_OK;
}
