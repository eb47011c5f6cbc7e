// The record store in a SQLite database file: the database handle and its prepared statements.
// Opening checks that the file is a record store (or empty, or missing: then it becomes one).
#ifndef VELMONTARI_PLATFORM_RECORDSTORE_SQLITE_CONNECTION_H
#define VELMONTARI_PLATFORM_RECORDSTORE_SQLITE_CONNECTION_H

#include <sqlite3.h>

#include <memory>
#include <string>

#include "velmontari/platform/recordstore/sqlite_statement.h"
#include "velmontari/platform/recordstore/store_connection.h"
#include "velmontari/platform/recordstore/store_report.h"

namespace Velmontari {
namespace RecordStore {

class SqliteConnection : public StoreConnection {
 public:
  // How long a connection waits for another one's write lock, in milliseconds.
  static constexpr int kBusyTimeoutMs = 30000;

  explicit SqliteConnection(StoreReport& report) : m_report(report) {}
  ~SqliteConnection() override;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Opens (and if need be creates) the store file at path; the reason of a failure is the
  // report's text.
  int Open(const std::string& path);

  int Load(const std::string& path, int kind, AttributeSink& sink, bool* found) override;
  int Put(const std::string& path, int kind, const Updates& updates) override;
  int Delete(const std::string& path, int kind) override;

 private:
  struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };

  int CheckHeader();
  int SetWalJournal();
  int CheckSchema(bool* needsSchema);
  int CreateSchema();
  int PrepareStatements();
  // Maps a SQLite failure to an error number, sets the information text (what, the path and
  // SQLite's message) and reports storage failures through the push function.
  int SqlFail(int sqliteResult, const std::string& what);
  int Exec(const char* sql, const std::string& what);
  // Ends a failed write transaction (nothing of it is kept) and returns result.
  int Rollback(int result);
  int Fail(int result, std::string text) { return m_report.Fail(result, std::move(text)); }
  std::string Quoted(const std::string& path) const { return "\"" + path + "\""; }

  StoreReport& m_report;
  std::string m_storePath;
  std::unique_ptr<sqlite3, DbCloser> m_db;
  // Statements are declared after the database so they are finalised before it closes.
  SqliteStatement m_load;
  SqliteStatement m_begin;
  SqliteStatement m_commit;
  SqliteStatement m_rollback;
  SqliteStatement m_upsertRecord;
  SqliteStatement m_setAttribute;
  SqliteStatement m_deleteRecord;
  SqliteStatement m_deleteAttributes;
};

}  // namespace RecordStore
}  // namespace Velmontari

#endif
