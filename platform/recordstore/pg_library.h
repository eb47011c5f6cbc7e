// libpq, the PostgreSQL client library, loaded into the process when a record store on a
// server is first opened, so that a program that never names one never maps it. Only the few
// functions the store calls, resolved by name; declared here so that building needs no libpq.
#ifndef VELMONTARI_PLATFORM_RECORDSTORE_PG_LIBRARY_H
#define VELMONTARI_PLATFORM_RECORDSTORE_PG_LIBRARY_H

#include <string>
#include <vector>

#include "velmontari/platform/utilities/loaded_library.h"

struct pg_conn;
struct pg_result;

namespace Velmontari {
namespace RecordStore {

struct PgLibrary {
  using Conn = pg_conn;
  using Result = pg_result;
  using NoticeProcessor = void (*)(void*, const char*);

  // Values of libpq's enumerations and field codes, fixed by its interface.
  static constexpr int kConnectionOk = 0;
  static constexpr int kCommandOk = 1;
  static constexpr int kTuplesOk = 2;
  static constexpr int kDiagSqlState = 'C';
  static constexpr int kDiagMessagePrimary = 'M';
  static constexpr int kBinary = 1;

  Conn* (*connectdbParams)(const char* const* keywords, const char* const* values,
                           int expandDbname);
  int (*status)(const Conn* conn);
  char* (*errorMessage)(const Conn* conn);
  void (*finish)(Conn* conn);
  void (*reset)(Conn* conn);
  int (*socket)(const Conn* conn);
  NoticeProcessor (*setNoticeProcessor)(Conn* conn, NoticeProcessor processor, void* arg);
  Result* (*exec)(Conn* conn, const char* sql);
  Result* (*execPrepared)(Conn* conn, const char* name, int count, const char* const* values,
                          const int* lengths, const int* formats, int resultFormat);
  int (*resultStatus)(const Result* result);
  char* (*resultErrorField)(const Result* result, int field);
  void (*clear)(Result* result);
  int (*ntuples)(const Result* result);
  char* (*getvalue)(const Result* result, int row, int column);
  int (*getlength)(const Result* result, int row, int column);
  int (*getisnull)(const Result* result, int row, int column);

  // Each function's name in libpq and its place above, for resolving them.
  std::vector<Utilities::LibrarySymbol> Entries();
};

// libpq, loaded once for the process and never unloaded; null, with the reason in *error, when
// it cannot be loaded or lacks a function.
const PgLibrary* LoadPgLibrary(std::string* error);

}  // namespace RecordStore
}  // namespace Velmontari

#endif
