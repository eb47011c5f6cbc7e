#include "velmontari/platform/recordstore/pg_library.h"

#include <mutex>

#include "velmontari/platform/utilities/loaded_library.h"

namespace Velmontari {
namespace RecordStore {

std::vector<PgLibrary::Entry> PgLibrary::Entries() {
  return {{"PQconnectdbParams", reinterpret_cast<void**>(&connectdbParams)},
          {"PQstatus", reinterpret_cast<void**>(&status)},
          {"PQerrorMessage", reinterpret_cast<void**>(&errorMessage)},
          {"PQfinish", reinterpret_cast<void**>(&finish)},
          {"PQreset", reinterpret_cast<void**>(&reset)},
          {"PQsocket", reinterpret_cast<void**>(&socket)},
          {"PQsetNoticeProcessor", reinterpret_cast<void**>(&setNoticeProcessor)},
          {"PQexec", reinterpret_cast<void**>(&exec)},
          {"PQexecPrepared", reinterpret_cast<void**>(&execPrepared)},
          {"PQresultStatus", reinterpret_cast<void**>(&resultStatus)},
          {"PQresultErrorField", reinterpret_cast<void**>(&resultErrorField)},
          {"PQclear", reinterpret_cast<void**>(&clear)},
          {"PQntuples", reinterpret_cast<void**>(&ntuples)},
          {"PQgetvalue", reinterpret_cast<void**>(&getvalue)},
          {"PQgetlength", reinterpret_cast<void**>(&getlength)},
          {"PQgetisnull", reinterpret_cast<void**>(&getisnull)}};
}

const PgLibrary* LoadPgLibrary(std::string* error) {
  static PgLibrary library{};
  static bool loaded = false;
  static std::string why;
  static std::once_flag once;
  std::call_once(once, [] {
    loaded =
        Utilities::ResolveAll(Utilities::LoadedLibrary::Open("libpq.so.5", &why), library, &why);
  });
  if (!loaded) {
    *error = "the PostgreSQL client library cannot be loaded (" + why + ")";
    return nullptr;
  }
  return &library;
}

}  // namespace RecordStore
}  // namespace Velmontari
