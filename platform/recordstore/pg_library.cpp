/*
 * Resolves the store's libpq functions by name into a table of pointers, through which
 * PgConnection makes its calls. LoadPgLibrary hands the table type to LoadTable, and Entries
 * supplies the names with the pointers to fill.
 */
#include "velmontari/platform/recordstore/pg_library.h"


#include "velmontari/platform/utilities/loaded_library.h"

namespace Velmontari {
namespace RecordStore {

// A function added to the struct needs its entry here too, or its pointer is never resolved.
std::vector<Utilities::LibrarySymbol> PgLibrary::Entries() {
  return {Utilities::Symbol("PQconnectdbParams", connectdbParams),
          Utilities::Symbol("PQstatus", status),
          Utilities::Symbol("PQerrorMessage", errorMessage),
          Utilities::Symbol("PQfinish", finish),
          Utilities::Symbol("PQreset", reset),
          Utilities::Symbol("PQsocket", socket),
          Utilities::Symbol("PQsetNoticeProcessor", setNoticeProcessor),
          Utilities::Symbol("PQexec", exec),
          Utilities::Symbol("PQexecPrepared", execPrepared),
          Utilities::Symbol("PQresultStatus", resultStatus),
          Utilities::Symbol("PQresultErrorField", resultErrorField),
          Utilities::Symbol("PQclear", clear),
          Utilities::Symbol("PQntuples", ntuples),
          Utilities::Symbol("PQgetvalue", getvalue),
          Utilities::Symbol("PQgetlength", getlength),
          Utilities::Symbol("PQgetisnull", getisnull)};
}

const PgLibrary* LoadPgLibrary(std::string* error) {
  std::string why;
  const PgLibrary* library = Utilities::LoadTable<PgLibrary>("libpq.so.5", &why);
  // The reason goes to *error only on failure, so error must not be null then.
  if (library == nullptr) *error = "the PostgreSQL client library cannot be loaded (" + why + ")";
  return library;
}

}  // namespace RecordStore
}  // namespace Velmontari
