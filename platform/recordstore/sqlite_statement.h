// A prepared SQLite statement owned for the life of a record-store connection: prepared once,
// reset after every use, finalised with the object. Values are always bound as parameters.
#ifndef VELMONTARI_PLATFORM_RECORDSTORE_SQLITE_STATEMENT_H
#define VELMONTARI_PLATFORM_RECORDSTORE_SQLITE_STATEMENT_H

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace Velmontari {
namespace RecordStore {

class SqliteStatement {
 public:
  SqliteStatement() = default;
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Prepares sql on db; returns the SQLite result code.
  int Prepare(sqlite3* db, const char* sql);
  sqlite3_stmt* Get() const { return m_stmt; }

  // Binders return the SQLite result code; index counts from 1.
  int BindText(int index, const char* text, std::size_t length);
  int BindInt(int index, std::int64_t value);
  // A blob of length bytes; a 0-length value is stored as an empty blob, never as NULL.
  int BindBlob(int index, const void* value, std::size_t length);

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  // Resets the statement and clears its bindings, ready for the next use.
  void Reset();

 private:
  sqlite3_stmt* m_stmt = nullptr;
};

// Resets a statement when the scope that used it ends, whatever path it leaves by.
class StatementUse {
 public:
  explicit StatementUse(SqliteStatement& statement) : m_statement(statement) {}
  ~StatementUse() { m_statement.Reset(); }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  SqliteStatement& m_statement;
};

}  // namespace RecordStore
}  // namespace Velmontari

#endif
