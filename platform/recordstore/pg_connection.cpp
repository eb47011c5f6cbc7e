/*
 * Keeps attribute records in PostgreSQL tables through libpq's function table. Open parses the
 * URI, loads libpq, connects, checks or creates the schema and prepares the three statements,
 * stopping at the first step that fails. Load, Put and Delete first refuse an oversized path, then
 * pass through Connected, which renews a dead connection, and send their statement through Run in
 * binary form. Failed statements go through ServerFail, which picks the error number and adds the
 * text from Reason. The calls share one connection and Put's two buffers without a lock here, so
 * calls on one object must not overlap.
 */
#include "velmontari/platform/recordstore/pg_connection.h"

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include "velmontari/platform/recordstore/pg_statements.h"
#include "velmontari/platform/recordstore/sqlite_connection.h"

namespace Velmontari {
namespace RecordStore {

namespace {

// The version CheckSchema accepts. kCreateSchema writes the same number as a literal in its
// INSERT, so the two must change together.
constexpr int kSchemaVersion = 1;
// The SQLite store's busy timeout, so that both kinds wait as long for another's lock.
constexpr int kBusyTimeoutMs = SqliteConnection::kBusyTimeoutMs;
// The largest field the server takes (a gigabyte, less a byte): longer paths and puts are
// refused here, with a text that says why, before anything is sent.
constexpr std::size_t kLongestField = (std::size_t{1} << 30) - 1;
// Type numbers of the server's built-in types, fixed by its catalogue.
constexpr std::uint32_t kByteaOid = 17;
constexpr std::uint32_t kInt4Oid = 23;

// Yields one row whose second column is the sorted list of tables and views in the schema, or an
// empty text when there are none. Indexes and the identity column's sequence have other relkinds
// and stay out of the list.
const char kCheckSchema[] =
    "SELECT (SELECT count(*) FROM pg_catalog.pg_namespace WHERE nspname = 'velmontari'),"
    " coalesce((SELECT pg_catalog.string_agg(c.relname::text, ',' ORDER BY c.relname)"
    " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = 'velmontari' AND c.relkind IN ('r', 'p', 'v', 'm', 'f')), '')";
// Compared as a whole with the list kCheckSchema returns, so the names must stay in alphabetical
// order.
const char kOurTables[] = "attributes,records,schema";

// The lock keeps two clients opening a new store at once from both creating it.
const char kLockSchema[] = "BEGIN; SELECT pg_catalog.pg_advisory_xact_lock(1986358381, 1)";
// Runs inside the transaction kLockSchema began; its COMMIT publishes the tables and releases the
// advisory lock together. IF NOT EXISTS accepts a schema that exists but is still empty.
const char kCreateSchema[] =
    "CREATE SCHEMA IF NOT EXISTS velmontari;"
    "CREATE TABLE velmontari.schema(version integer NOT NULL);"
    "INSERT INTO velmontari.schema(version) VALUES (1);"
    "CREATE TABLE velmontari.records(id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " path bytea NOT NULL, kind integer NOT NULL);"
    // Keyed by a hash of the path, as an index entry cannot hold a long path itself.
    "CREATE UNIQUE INDEX records_key ON velmontari.records (kind, (pg_catalog.sha256(path)));"
    "CREATE TABLE velmontari.attributes(record bigint NOT NULL"
    " REFERENCES velmontari.records(id) ON DELETE CASCADE, code integer NOT NULL,"
    " value bytea NOT NULL, PRIMARY KEY (record, code));"
    "COMMIT";

// Sets the lock timeout and prepares the statements, in one round trip. An empty search path
// lets no schema of the connection's choice stand in for the catalogue's operators; a lock
// timeout the connection's URI, role or database chose is kept.
std::string PrepareSql() {
  // Both settings and the prepared statements belong to the server session, so a new connection
  // needs this text again. A lock_timeout of 0 means no limit, and only then is the busy timeout
  // put in its place. PREPARE stands last because Exec hands back the last command's result, which
  // Prepare expects to be a plain command.
  return "SELECT pg_catalog.set_config('search_path', '', false);"
         "SELECT pg_catalog.set_config('lock_timeout', '" +
         std::to_string(kBusyTimeoutMs) +
         "', false) WHERE pg_catalog.current_setting('lock_timeout') = '0';" + "PREPARE vel_load" +
         kPgLoadTypes + " AS " + kPgLoad + ";" + "PREPARE vel_put" + kPgPutTypes + " AS " + kPgPut +
         ";" + "PREPARE vel_delete" + kPgDeleteTypes + " AS " + kPgDelete;
}

// Takes the place of libpq's default processor, which prints notices to standard error, such as
// the one for a schema that already exists.
void IgnoreNotice(void*, const char*) {}

// Writes the byte order of PostgreSQL's binary format whatever the host's own order is: 7001
// becomes 00 00 1B 59.
void AppendBig32(std::string& out, std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  out.append(bytes, 4);
}

// The inverse of AppendBig32. The bytes are read as unsigned so that one of 80 or above is not
// sign-extended over its neighbours; FF FF FF FF gives -1. The caller must make sure that four
// bytes are there.
std::int32_t ReadBig32(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) << 24 |
                                   static_cast<std::uint32_t>(b[1]) << 16 |
                                   static_cast<std::uint32_t>(b[2]) << 8 | b[3]);
}

// The server's binary form of a one-dimensional array without NULLs, its header only.
void StartArray(std::string& out, std::uint32_t elementOid, std::size_t count) {
  // Clearing keeps the capacity, which is what lets Put fill the same buffers again without
  // allocating.
  out.clear();
  AppendBig32(out, count == 0 ? 0 : 1);
  AppendBig32(out, 0);
  AppendBig32(out, elementOid);
  // An empty array has zero dimensions and ends here, after 12 bytes. Otherwise the element count
  // and the lower bound 1 follow, which makes a header of 20 bytes.
  if (count == 0) return;
  AppendBig32(out, static_cast<std::uint32_t>(count));
  AppendBig32(out, 1);
}

// text on one line: libpq's messages end in a line break and may hold more.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\t' || c == '\r') c = ' ';
  }
  std::size_t end = text.find_last_not_of(' ');
  // A text of blanks only has no last non-blank and is erased whole.
  text.erase(end == std::string::npos ? 0 : end + 1);
  std::string out;
  for (char c : text) {
    // Keeps the first space of each run, so "a\n\tb\n" ends up as "a b".
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  }
  return out;
}

}  // namespace

// Without a connection there is nothing to finish, and m_pq may itself be null when libpq could
// not be loaded.
PgConnection::~PgConnection() {
  if (m_conn != nullptr) m_pq->finish(m_conn);
}

// Sends SQL that may hold several statements. libpq returns the result of the last one, or of the
// one that failed, so the caller's expected status must fit the last statement. The returned owner
// clears the result.
PgConnection::Result PgConnection::Exec(const char* sql) {
  return Result(m_pq->exec(m_conn, sql), ResultCloser{m_pq});
}

// The values are only pointed to, so the caller's buffers must outlive the call. The last result
// comes back whether it succeeded or not; callers check it with Succeeded.
PgConnection::Result PgConnection::Run(const char* name, int count, const char* const* values,
                                       const int* lengths) {
  // One entry for each parameter, up to the four of vel_put; a statement with more parameters
  // needs a longer array.
  static const int kFormats[] = {PgLibrary::kBinary, PgLibrary::kBinary, PgLibrary::kBinary,
                                 PgLibrary::kBinary};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (int attempt = 1;; ++attempt) {
    Result result(
        m_pq->execPrepared(m_conn, name, count, values, lengths, kFormats, PgLibrary::kBinary),
        ResultCloser{m_pq});
    if (Succeeded(result, PgLibrary::kCommandOk) || Succeeded(result, PgLibrary::kTuplesOk)) {
      return result;
    }
    const char* state =
        result ? m_pq->resultErrorField(result.get(), PgLibrary::kDiagSqlState) : nullptr;
    // A serialization failure (40001) or a deadlock (40P01) has rolled the whole statement back,
    // so running it again cannot apply it twice.
    bool retry =
        state != nullptr && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0);
    // The deadline is tested only after a failure, so the statement runs at least once. A lost
    // connection is left to the caller, since only a reset could help.
    if (!retry || Lost() || std::chrono::steady_clock::now() >= deadline) return result;
    // The pause grows by a millisecond per attempt, 1, 2, 3 and so on up to 10, and then stays at
    // 10 until the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt < 10 ? attempt : 10));
  }
}

// libpq can return no result at all, for instance when memory runs out; that counts as a failure
// for either status.
bool PgConnection::Succeeded(const Result& result, int expected) const {
  return result && m_pq->resultStatus(result.get()) == expected;
}

bool PgConnection::Lost() const { return m_pq->status(m_conn) != PgLibrary::kConnectionOk; }

std::string PgConnection::Reason(const Result& result) const {
  // Without a result, or without a primary message in it, the text comes from the connection, as
  // after a failed connect.
  const char* primary =
      result ? m_pq->resultErrorField(result.get(), PgLibrary::kDiagMessagePrimary) : nullptr;
  std::string text = primary != nullptr ? primary : m_pq->errorMessage(m_conn);
  const char* state =
      result ? m_pq->resultErrorField(result.get(), PgLibrary::kDiagSqlState) : nullptr;
  if (state != nullptr) text += std::string(" (SQLSTATE ") + state + ")";
  // Passwords are replaced before the blanks are folded; the other way round, a password holding a
  // line break or two spaces would no longer match.
  text = OneLine(m_uri.Scrubbed(std::move(text)));
  while (!text.empty() && text.back() == '.') text.pop_back();  // the caller ends the sentence
  return text.empty() ? "no reason given" : text;
}

int PgConnection::ServerFail(const Result& result, const std::string& what, const char* lostNote) {
  const char* state =
      result ? m_pq->resultErrorField(result.get(), PgLibrary::kDiagSqlState) : nullptr;
  std::string sqlState = state != nullptr ? state : "";
  int code = VEL_STORE_ERROR;
  if (sqlState == "55P03") code = VEL_BUSY;  // lock_not_available: the lock timeout passed
  if (sqlState == "53200") code = VEL_NO_MEMORY;
  std::string text = what + Where() + ": " + Reason(result) + ".";
  // A lost connection overrides the code chosen above, because the outcome of the statement is
  // then unknown; lostNote tells the user what that means for a write.
  if (Lost()) {
    code = VEL_STORE_ERROR;
    text += " The connection to the server was lost";
    text += lostNote != nullptr ? std::string("; ") + lostNote + "." : ".";
  }
  return m_report.StorageFail(code, std::move(text));
}

// ---------------------------------------------------------------------------------------------
// Opening

int PgConnection::Open(const std::string& uri) {
  // Parsed before anything can fail, since the messages below show the store by m_uri.Shown() and
  // not by the URI as given.
  m_uri = ServerUri(uri);
  std::string error;
  m_pq = LoadPgLibrary(&error);
  if (m_pq == nullptr) {
    return Fail(VEL_OPEN_FAILED,
                "Cannot open the record store " + Quoted(m_uri.Shown()) + ": " + error + ".");
  }
  // The URI's own settings come after the defaults and win over them.
  const char* const keywords[] = {"connect_timeout", "fallback_application_name", "dbname",
                                  nullptr};
  // A server that does not answer within the busy timeout is one that cannot be reached.
  const std::string timeout = std::to_string(kBusyTimeoutMs / 1000);
  const char* const values[] = {timeout.c_str(), "velmontari", uri.c_str(), nullptr};
  // The final 1 makes libpq expand dbname as a connection string, which is how the whole URI gets
  // in.
  m_conn = m_pq->connectdbParams(keywords, values, 1);
  // Null means only that no connection object could be allocated. A refused or failed connect
  // still returns an object, which Lost detects below and the destructor finishes.
  if (m_conn == nullptr) {
    return Fail(VEL_NO_MEMORY,
                "Out of memory connecting to the record store " + Quoted(m_uri.Shown()) + ".");
  }
  m_pq->setNoticeProcessor(m_conn, &IgnoreNotice, nullptr);
  if (Lost()) {
    return Fail(VEL_OPEN_FAILED, "Cannot reach the record store " + Quoted(m_uri.Shown()) + ": " +
                                     Reason(Result(nullptr, ResultCloser{m_pq})) + ".");
  }
  bool needsSchema = false;
  // Each step runs only if the one before succeeded. The statements name the store's tables, so
  // the tables must exist before Prepare.
  int result = CheckSchema(&needsSchema);
  if (result == VEL_OK && needsSchema) result = CreateSchema();
  if (result == VEL_OK) result = Prepare();
  if (result != VEL_OK) return result;
  return Fail(VEL_OK, "Record store " + Quoted(m_uri.Shown()) + " open.");
}

int PgConnection::CheckSchema(bool* needsSchema) {
  Result tables = Exec(kCheckSchema);
  // Any answer but a single row is treated as a failed read.
  if (!Succeeded(tables, PgLibrary::kTuplesOk) || m_pq->ntuples(tables.get()) != 1) {
    return ServerFail(tables, "Cannot read the schema", nullptr);
  }
  const std::string names = m_pq->getvalue(tables.get(), 0, 1);
  *needsSchema = names.empty();
  if (names.empty()) return VEL_OK;
  // From here on the schema holds something, and nothing is created in it: it is either exactly
  // this store or refused.
  if (names != kOurTables) {
    std::string others;
    std::size_t start = 0;
    // Collects the names that are not ours: "attributes,extra,records" gives "extra". When only
    // some of our own tables are there, as in "records,schema", others stays empty and the message
    // calls the tables incomplete.
    while (start <= names.size()) {
      std::size_t end = names.find(',', start);
      if (end == std::string::npos) end = names.size();
      std::string name = names.substr(start, end - start);
      if (name != "attributes" && name != "records" && name != "schema") {
        others += (others.empty() ? "" : ", ") + name;
      }
      start = end + 1;
    }
    return Fail(VEL_NOT_A_STORE, "The schema velmontari" + Where() + " is not a record store: " +
                                     (others.empty() ? std::string("its tables are incomplete.")
                                                     : "it holds other tables (" + others + ")."));
  }
  Result version = Exec("SELECT max(version) FROM velmontari.schema");
  if (!Succeeded(version, PgLibrary::kTuplesOk) || m_pq->ntuples(version.get()) != 1) {
    return ServerFail(version, "Cannot read the schema version", nullptr);
  }
  // max over an empty table is a single NULL, which libpq hands out as an empty string; the
  // message shows it as "(none)".
  const std::string stored = m_pq->getvalue(version.get(), 0, 0);
  if (stored != std::to_string(kSchemaVersion)) {
    return Fail(VEL_NOT_A_STORE,
                "The record store " + Quoted(m_uri.Shown()) + " has schema version " +
                    (stored.empty() ? std::string("(none)") : stored) +
                    "; this library reads version " + std::to_string(kSchemaVersion) + ".");
  }
  return VEL_OK;
}

int PgConnection::CreateSchema() {
  // The lock lasts until the transaction ends, so each path below must reach COMMIT or ROLLBACK.
  Result locked = Exec(kLockSchema);
  int result = VEL_OK;
  if (!Succeeded(locked, PgLibrary::kTuplesOk)) {
    result = ServerFail(locked, "Cannot start creating the schema", nullptr);
  }
  // Another client may have created the store while this one waited for the lock.
  bool needsSchema = false;
  if (result == VEL_OK) result = CheckSchema(&needsSchema);
  if (result == VEL_OK) {
    // When the other client has created the tables meanwhile, a bare COMMIT ends the transaction
    // and frees the lock.
    Result created = Exec(needsSchema ? kCreateSchema : "COMMIT");
    if (!Succeeded(created, PgLibrary::kCommandOk)) {
      result = ServerFail(created, "Cannot create the schema", nullptr);
    }
  }
  // Also ends the transaction when CheckSchema refused what it found. On a lost connection the
  // server drops the transaction by itself.
  if (result != VEL_OK && !Lost()) Exec("ROLLBACK");
  return result;
}

int PgConnection::Prepare() {
  // Built once for the process, as the text is the same for each connection.
  static const std::string sql = PrepareSql();
  Result prepared = Exec(sql.c_str());
  if (!Succeeded(prepared, PgLibrary::kCommandOk)) {
    return ServerFail(prepared, "Cannot prepare the store's statements", nullptr);
  }
  return VEL_OK;
}

// A poll with a zero timeout only looks. Data, a hang-up or an error of poll itself makes the
// result differ from 0, and the connection then counts as not quiet.
bool PgConnection::Quiet() const {
  pollfd socket{m_pq->socket(m_conn), POLLIN, 0};
  return socket.fd >= 0 && poll(&socket, 1, 0) == 0;
}

int PgConnection::Connected() {
  // libpq's status alone can still say the connection is up after the server closed it, until the
  // socket is used; Quiet notices the close beforehand.
  if (!Lost() && Quiet()) return VEL_OK;
  // Reconnects with the parameters Open gave. The new session has none of the prepared statements,
  // hence the Prepare below.
  m_pq->reset(m_conn);
  if (Lost()) {
    return m_report.StorageFail(VEL_STORE_ERROR,
                                "Cannot reach the record store " + Quoted(m_uri.Shown()) + ": " +
                                    Reason(Result(nullptr, ResultCloser{m_pq})) + ".");
  }
  return Prepare();
}

// ---------------------------------------------------------------------------------------------
// Records

int PgConnection::PathTooLong(const std::string& path) {
  return Fail(VEL_BAD_ARGUMENT, "The path " + Quoted(path.substr(0, 200)) +
                                    "... is longer than a field can be" + Where() + ".");
}

int PgConnection::Load(const std::string& path, int kind, AttributeSink& sink, bool* found) {
  *found = false;
  // Besides the server's limit, this keeps the length within an int for the parameter lengths
  // below.
  if (path.size() > kLongestField) return PathTooLong(path);
  std::string kindBytes;
  AppendBig32(kindBytes, static_cast<std::uint32_t>(kind));
  const char* values[] = {path.data(), kindBytes.data()};
  const int lengths[] = {static_cast<int>(path.size()), 4};
  for (int attempt = 0;; ++attempt) {
    int result = Connected();
    if (result != VEL_OK) return result;
    Result rows = Run("vel_load", 2, values, lengths);
    if (!Succeeded(rows, PgLibrary::kTuplesOk)) {
      // A read on a connection the server dropped (it restarted, say) is made once more on a
      // new one: reading twice is harmless, unlike storing twice.
      if (attempt == 0 && Lost()) continue;
      // Reached on the second loss, or at once for a failure that left the connection up.
      return ServerFail(rows, "Cannot read the record of " + Quoted(path), nullptr);
    }
    int count = m_pq->ntuples(rows.get());
    *found = count > 0;
    for (int row = 0; row < count; ++row) {
      // The left join gives a record without attributes one row with a NULL code, so the record
      // counts as found though nothing is added.
      if (m_pq->getisnull(rows.get(), row, 0)) continue;  // a record without attributes
      if (m_pq->getlength(rows.get(), row, 0) != 4) continue;
      // The pointers lead into the result, which is cleared on return.
      sink.Add(ReadBig32(m_pq->getvalue(rows.get(), row, 0)), m_pq->getvalue(rows.get(), row, 1),
               static_cast<std::size_t>(m_pq->getlength(rows.get(), row, 1)));
    }
    return VEL_OK;
  }
}

int PgConnection::Put(const std::string& path, int kind, const Updates& updates) {
  if (path.size() > kLongestField) return PathTooLong(path);
  int result = Connected();
  if (result != VEL_OK) return result;
  // With no updates both arrays are empty; the statement still inserts the record's row, and Load
  // then finds a record without attributes.
  StartArray(m_codes, kInt4Oid, updates.size());
  StartArray(m_values, kByteaOid, updates.size());
  for (const auto& update : updates) {
    // Each array element is its length followed by its bytes. Both arrays get one element per
    // update in the same order, since the statement pairs codes and values by position.
    AppendBig32(m_codes, 4);
    AppendBig32(m_codes, static_cast<std::uint32_t>(update.first));
    // Tested before appending, so m_values never passes the limit and the subtraction cannot wrap.
    // After the 20-byte header and its own length, a single value can have at most 1073741799
    // bytes.
    if (update.second.size() + 4 > kLongestField - m_values.size()) {
      // Swapping with an empty string gives the memory back, which clear would keep.
      std::string().swap(m_values);
      return Fail(VEL_BAD_ARGUMENT, "The values of the record of " + Quoted(path.substr(0, 200)) +
                                        " are larger than a field can be" + Where() + ".");
    }
    AppendBig32(m_values, static_cast<std::uint32_t>(update.second.size()));
    m_values += update.second;
  }
  std::string kindBytes;
  AppendBig32(kindBytes, static_cast<std::uint32_t>(kind));
  const char* values[] = {path.data(), kindBytes.data(), m_codes.data(), m_values.data()};
  const int lengths[] = {static_cast<int>(path.size()), 4, static_cast<int>(m_codes.size()),
                         static_cast<int>(m_values.size())};
  Result stored = Run("vel_put", 4, values, lengths);
  // Large values are let go rather than kept for puts that may never need the room.
  if (m_values.capacity() > (1 << 20)) std::string().swap(m_values);
  // vel_put returns no rows, so success is a plain command status. A put on a lost connection is
  // not sent again, as the server may already have applied it.
  if (!Succeeded(stored, PgLibrary::kCommandOk)) {
    return ServerFail(stored, "Cannot store the record of " + Quoted(path),
                      "the put may have been applied, whole, or not at all");
  }
  return VEL_OK;
}

int PgConnection::Delete(const std::string& path, int kind) {
  if (path.size() > kLongestField) return PathTooLong(path);
  int result = Connected();
  if (result != VEL_OK) return result;
  std::string kindBytes;
  AppendBig32(kindBytes, static_cast<std::uint32_t>(kind));
  const char* values[] = {path.data(), kindBytes.data()};
  const int lengths[] = {static_cast<int>(path.size()), 4};
  Result deleted = Run("vel_delete", 2, values, lengths);
  // RETURNING makes this statement answer with rows, even when it deletes none. The attributes go
  // with the record through the foreign key's cascade.
  if (!Succeeded(deleted, PgLibrary::kTuplesOk)) {
    return ServerFail(deleted, "Cannot delete the record of " + Quoted(path),
                      "the delete may have been applied, whole, or not at all");
  }
  if (m_pq->ntuples(deleted.get()) == 0) {
    return Fail(VEL_NO_RECORD, "No record for " + Quoted(path) + " to delete.");
  }
  return VEL_OK;
}

}  // namespace RecordStore
}  // namespace Velmontari
