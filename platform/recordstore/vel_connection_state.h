// The private side of a record-store connection: the SQLite database handle and its prepared
// statements, the current record (attributes as stored plus pending updates), the search over
// it, the file-system facts of the last path opened and the last information text. The C
// functions of vel_record_store.h check their handle and hand each call to this class.
#ifndef VELMONTARI_PLATFORM_RECORDSTORE_VEL_CONNECTION_STATE_H
#define VELMONTARI_PLATFORM_RECORDSTORE_VEL_CONNECTION_STATE_H

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "velmontari/platform/recordstore/sqlite_statement.h"
#include "velmontari/platform/recordstore/vel_record_store.h"

struct VelConnectionState {
  using SqliteStatement = Velmontari::RecordStore::SqliteStatement;

 public:
  // The two kinds of record a path can have.
  enum Kind { KIND_ITEM = 0, KIND_WORKAREA = 1 };

  VelConnectionState() = default;
  ~VelConnectionState();
  VelConnectionState(const VelConnectionState&) = delete;
  VelConnectionState& operator=(const VelConnectionState&) = delete;

  // Opens (and if need be creates) the store the VM_RECORD_STORE setting names. On failure
  // the reason is the information text.
  int Open();

  int GetRecord(const char* path, Kind kind, int mode, bool statNow);
  int GetRecordType();
  std::int64_t GetDiskSize();
  int GetFileStat(std::int64_t* size, std::int64_t* modTime, int* error);
  int Put();
  int Close();
  int Delete(const char* path, Kind kind);
  int StartSearch(int code);
  int GetNextAttribute(VelAttribute** attribute);
  int Update(int code, int flags, const void* value, int length);

  void SetMsgStrPushFunc(VelMsgStrPushFunc func) { m_push = func; }
  void SetOsGetSymbolFunc(VelOsGetSymbolFunc func);

  const char* Info() const { return m_info.c_str(); }
  // Sets the information text and returns result, so failures read "return Fail(n, text)".
  int Fail(int result, std::string text);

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
  // SQLite's message) and reports storage failures through the installed push function.
  int SqlFail(int sqliteResult, const std::string& what);
  int Exec(const char* sql, const std::string& what);
  // Ends a failed write transaction (nothing of it is kept) and returns result.
  int Rollback(int result);
  // Reads the stored attributes of the current record into m_values; sets *found.
  int LoadRecord(bool* found);
  void EndRecord();
  // Empties m_values, keeping its nodes for the next record.
  void SpareValues();
  void Stat();
  std::string Quoted(const std::string& path) const;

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

  std::string m_storePath;
  std::string m_info;
  VelMsgStrPushFunc m_push = nullptr;
  VelOsGetSymbolFunc m_symbol = nullptr;

  // The current record.
  bool m_hasRecord = false;
  bool m_readOnly = false;
  bool m_loaded = false;  // m_values holds the stored attributes (plus the updates)
  Kind m_kind = KIND_ITEM;
  std::string m_path;
  using Values = std::map<std::int32_t, std::string>;
  Values m_values;
  // Nodes of earlier records' values, kept with their text capacity so that reading a record
  // like the one before allocates nothing.
  std::vector<Values::node_type> m_spareValues;
  std::map<std::int32_t, std::string> m_updates;

  // The search over the current record.
  bool m_searching = false;
  std::vector<VelAttribute> m_found;
  std::size_t m_cursor = 0;

  // File-system facts of the last path opened.
  std::string m_statPath;
  bool m_statDone = false;
  int m_statType = -1;
  std::int64_t m_statSize = -1;    // regular files only
  int m_statError = 0;             // errno of a failed stat
  std::int64_t m_statAnySize = 0;  // st_size of whatever the path names
  std::int64_t m_statModTime = 0;
};

#endif
