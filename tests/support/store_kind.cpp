#include "tests/support/store_kind.h"

#include "tests/support/pg_test_server.h"

namespace Velmontari {
namespace Testing {

const char* StoreKindName(StoreKind kind) {
  return kind == StoreKind::kSqlite ? "SQLite" : "PostgreSQL";
}

void PrintTo(StoreKind kind, std::ostream* out) { *out << StoreKindName(kind); }

std::string FreshStore(StoreKind kind, const TempDir& dir, const std::string& relative,
                       std::string* skip) {
  skip->clear();
  if (kind == StoreKind::kSqlite) return dir.Sub(relative);
  PgTestServer& server = PgTestServer::Shared();
  if (!server.Ready()) {
    *skip = server.Why();
    return "";
  }
  bool ok = false;
  server.Sql("DROP SCHEMA IF EXISTS velmontari CASCADE", &ok);
  // A server that is there but refuses is a failure, not a skip: no setting, so the open fails.
  return ok ? server.Uri() : "";
}

}  // namespace Testing
}  // namespace Velmontari
