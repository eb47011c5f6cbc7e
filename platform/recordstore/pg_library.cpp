#include "velmontari/platform/recordstore/pg_library.h"

#include <dlfcn.h>

namespace Velmontari {
namespace RecordStore {

namespace {

constexpr char kLibraryName[] = "libpq.so.5";

struct Loaded {
  PgLibrary library{};
  bool ok = false;
  std::string error;
};

template <typename Function>
bool Resolve(void* handle, const char* name, Function* function, std::string* error) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    *error = std::string(kLibraryName) + " has no function " + name + ".";
    return false;
  }
  *function = reinterpret_cast<Function>(symbol);
  return true;
}

Loaded Load() {
  Loaded loaded;
  void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    loaded.error = std::string("the PostgreSQL client library cannot be loaded (") +
                   (reason != nullptr ? reason : kLibraryName) + ")";
    return loaded;
  }
  PgLibrary& pq = loaded.library;
  std::string* error = &loaded.error;
  loaded.ok = Resolve(handle, "PQconnectdbParams", &pq.connectdbParams, error) &&
              Resolve(handle, "PQstatus", &pq.status, error) &&
              Resolve(handle, "PQerrorMessage", &pq.errorMessage, error) &&
              Resolve(handle, "PQfinish", &pq.finish, error) &&
              Resolve(handle, "PQreset", &pq.reset, error) &&
              Resolve(handle, "PQsocket", &pq.socket, error) &&
              Resolve(handle, "PQsetNoticeProcessor", &pq.setNoticeProcessor, error) &&
              Resolve(handle, "PQexec", &pq.exec, error) &&
              Resolve(handle, "PQexecPrepared", &pq.execPrepared, error) &&
              Resolve(handle, "PQresultStatus", &pq.resultStatus, error) &&
              Resolve(handle, "PQresultErrorField", &pq.resultErrorField, error) &&
              Resolve(handle, "PQclear", &pq.clear, error) &&
              Resolve(handle, "PQntuples", &pq.ntuples, error) &&
              Resolve(handle, "PQgetvalue", &pq.getvalue, error) &&
              Resolve(handle, "PQgetlength", &pq.getlength, error) &&
              Resolve(handle, "PQgetisnull", &pq.getisnull, error);
  // The library stays loaded even when it lacks a function: unloading libraries that libpq
  // pulled in (TLS, Kerberos) is not safe once they may have started anything.
  return loaded;
}

}  // namespace

const PgLibrary* LoadPgLibrary(std::string* error) {
  static const Loaded loaded = Load();
  if (!loaded.ok) {
    *error = loaded.error;
    return nullptr;
  }
  return &loaded.library;
}

}  // namespace RecordStore
}  // namespace Velmontari
