// A throwaway PostgreSQL server for tests and benchmarks, run by pg_test_server.sh: either the
// one the CTest fixture started (the folder VM_TEST_PG_SERVER names, with a database named
// after the test program) or one a program starts in a folder of its own and stops when done.
#ifndef VELMONTARI_TESTS_SUPPORT_PG_TEST_SERVER_H
#define VELMONTARI_TESTS_SUPPORT_PG_TEST_SERVER_H

#include <string>

namespace Velmontari {
namespace Testing {

class PgTestServer {
 public:
  // The CTest fixture's server, found once for the program.
  static PgTestServer& Shared();
  // Starts a server of this object's own in folder (which must not exist), with database db.
  PgTestServer(const std::string& folder, const std::string& db);
  ~PgTestServer();
  PgTestServer(const PgTestServer&) = delete;
  PgTestServer& operator=(const PgTestServer&) = delete;

  // Whether the server is there; when not, Why() says why (for a test's skip).
  bool Ready() const { return m_why.empty(); }
  const std::string& Why() const { return m_why; }
  // The libpq URI of the database, with query parameters extra ("a=b&c=d") added.
  std::string Uri(const std::string& extra = "") const;
  // Runs sql on the database through psql; its rows, unaligned, one a line. *ok (when given)
  // tells whether psql succeeded.
  std::string Sql(const std::string& sql, bool* ok = nullptr) const;
  // Stops the server at once, as a crash would, and starts it again; true on success.
  bool Crash() const;
  bool Restart() const;

 private:
  PgTestServer() = default;
  void Attach(const std::string& folder, const std::string& db);
  bool Run(const std::string& action) const;

  std::string m_folder;
  std::string m_db;
  std::string m_bin;
  std::string m_socket;
  std::string m_why;
  bool m_own = false;
};

}  // namespace Testing
}  // namespace Velmontari

#endif
