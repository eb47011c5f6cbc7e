// The record store on a PostgreSQL server, reached through libpq at the URI VM_RECORD_STORE
// gives: its tables live in a schema of their own, created on first use; paths and values are
// bytes, sent only as parameters of prepared statements. Each put and each delete is one
// statement, so one transaction. A lost connection is made again at the next call.
#ifndef VELMONTARI_PLATFORM_RECORDSTORE_PG_CONNECTION_H
#define VELMONTARI_PLATFORM_RECORDSTORE_PG_CONNECTION_H

#include <memory>
#include <string>

#include "velmontari/platform/recordstore/pg_library.h"
#include "velmontari/platform/recordstore/server_uri.h"
#include "velmontari/platform/recordstore/store_connection.h"
#include "velmontari/platform/recordstore/store_report.h"

namespace Velmontari {
namespace RecordStore {

class PgConnection : public StoreConnection {
 public:
  explicit PgConnection(StoreReport& report) : m_report(report), m_uri("") {}
  ~PgConnection() override;
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Loads libpq, connects to the server at uri and makes sure the store's schema is there; the
  // reason of a failure is the report's text.
  int Open(const std::string& uri);

  int Load(const std::string& path, int kind, AttributeSink& sink, bool* found) override;
  int Put(const std::string& path, int kind, const Updates& updates) override;
  int Delete(const std::string& path, int kind) override;

 private:
  struct ResultCloser {
    const PgLibrary* pq;
    void operator()(PgLibrary::Result* result) const { pq->clear(result); }
  };
  using Result = std::unique_ptr<PgLibrary::Result, ResultCloser>;

  Result Exec(const char* sql);
  // Runs a prepared statement with binary parameters and results, again after a
  // serialization failure or a deadlock, for as long as the busy timeout lasts.
  Result Run(const char* name, int count, const char* const* values, const int* lengths);
  bool Succeeded(const Result& result, int expected) const;
  int CheckSchema(bool* needsSchema);
  int CreateSchema();
  // Sets the lock timeout and prepares the statements, after each connect.
  int Prepare();
  // VEL_OK when the connection is up, making a lost one again; a connection the server ended
  // between calls is found here, before a statement is sent on it.
  int Connected();
  bool Lost() const;
  // Nothing waits to be read. Between calls nothing comes but a server's last words before it
  // closes the connection (or, rarely, a setting's new value): either way it is made again.
  bool Quiet() const;
  // The server's or libpq's reason for the last failure, on one line, without passwords.
  std::string Reason(const Result& result) const;
  // Maps a failed statement to an error number, sets the text (what, the server's reason) and
  // reports it; lostNote is added when the connection went away meanwhile.
  int ServerFail(const Result& result, const std::string& what, const char* lostNote);
  int Fail(int result, std::string text) { return m_report.Fail(result, std::move(text)); }
  int PathTooLong(const std::string& path);
  std::string Quoted(const std::string& text) const { return "\"" + text + "\""; }
  std::string Where() const { return " in the record store " + Quoted(m_uri.Shown()); }

  StoreReport& m_report;
  ServerUri m_uri;
  const PgLibrary* m_pq = nullptr;
  PgLibrary::Conn* m_conn = nullptr;
  // The parameter bytes of the last put, kept to be filled again without allocating.
  std::string m_codes;
  std::string m_values;
};

}  // namespace RecordStore
}  // namespace Velmontari

#endif
