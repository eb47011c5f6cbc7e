// The kinds of record store a test can run against, and a fresh store of each: a SQLite file
// in the test's folder, or the database of the PostgreSQL test server with no store in it yet.
#ifndef VELMONTARI_TESTS_SUPPORT_STORE_KIND_H
#define VELMONTARI_TESTS_SUPPORT_STORE_KIND_H

#include <ostream>
#include <string>

#include "tests/support/temp_dir.h"

namespace Velmontari {
namespace Testing {

enum class StoreKind { kSqlite, kPostgres };

// "SQLite" or "PostgreSQL", for test names.
const char* StoreKindName(StoreKind kind);
// How a test framework prints the kind (in the names of parameterised tests).
void PrintTo(StoreKind kind, std::ostream* out);
// The VM_RECORD_STORE setting of a fresh store of kind: the file dir/relative, or the test
// server's database with any earlier store dropped. Empty, with the reason in *skip, when there
// is no test server.
std::string FreshStore(StoreKind kind, const TempDir& dir, const std::string& relative,
                       std::string* skip);

}  // namespace Testing
}  // namespace Velmontari

#endif
