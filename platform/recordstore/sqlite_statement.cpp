/*
 * Runs one SQLite statement through Prepare, then binding, Step and Reset for each use; text and
 * blobs are bound without a copy (SQLITE_STATIC), so the caller's bytes must stay in place until
 * Reset drops the bindings.
 */
#include "velmontari/platform/recordstore/sqlite_statement.h"

namespace Velmontari {
namespace RecordStore {

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

int SqliteStatement::Prepare(sqlite3* db, const char* sql) {
  sqlite3_finalize(m_stmt);
  m_stmt = nullptr;
  return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
}

int SqliteStatement::BindText(int index, const char* text, std::size_t length) {
  return sqlite3_bind_text64(m_stmt, index, text, length, SQLITE_STATIC, SQLITE_UTF8);
}

int SqliteStatement::BindInt(int index, std::int64_t value) {
  return sqlite3_bind_int64(m_stmt, index, value);
}

int SqliteStatement::BindBlob(int index, const void* value, std::size_t length) {
  // A null pointer given to sqlite3_bind_blob64 would bind NULL, whatever the length.
  if (length == 0) return sqlite3_bind_zeroblob(m_stmt, index, 0);
  return sqlite3_bind_blob64(m_stmt, index, value, length, SQLITE_STATIC);
}

int SqliteStatement::Step() { return sqlite3_step(m_stmt); }

void SqliteStatement::Reset() {
  sqlite3_reset(m_stmt);
  sqlite3_clear_bindings(m_stmt);
}

}  // namespace RecordStore
}  // namespace Velmontari
