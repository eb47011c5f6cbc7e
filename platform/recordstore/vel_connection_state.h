// The private side of a record-store connection: the store it is on (a SQLite file or a
// PostgreSQL server, as VM_RECORD_STORE says), the current record (attributes as stored plus
// pending updates), the search over it, the file-system facts of the last path opened and the
// last information text. The C functions of vel_record_store.h check their handle and hand each
// call to this class.
#ifndef VELMONTARI_PLATFORM_RECORDSTORE_VEL_CONNECTION_STATE_H
#define VELMONTARI_PLATFORM_RECORDSTORE_VEL_CONNECTION_STATE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "velmontari/platform/recordstore/store_connection.h"
#include "velmontari/platform/recordstore/store_report.h"
#include "velmontari/platform/recordstore/vel_record_store.h"

struct VelConnectionState final : private Velmontari::RecordStore::AttributeSink {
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

  void SetMsgStrPushFunc(VelMsgStrPushFunc func) { m_report.SetPush(func); }
  void SetOsGetSymbolFunc(VelOsGetSymbolFunc func);

  const char* Info() const { return m_report.Info().c_str(); }
  // Sets the information text and returns result, so failures read "return Fail(n, text)".
  int Fail(int result, std::string text) { return m_report.Fail(result, std::move(text)); }

 private:
  // Takes one stored attribute into m_values.
  void Add(std::int32_t code, const char* bytes, std::size_t length) override;
  // Reads the stored attributes of the current record into m_values; sets *found.
  int LoadRecord(bool* found);
  void EndRecord();
  // Empties m_values, keeping its nodes for the next record.
  void SpareValues();
  void Stat();
  std::string Quoted(const std::string& path) const;

  Velmontari::RecordStore::StoreReport m_report;
  std::unique_ptr<Velmontari::RecordStore::StoreConnection> m_store;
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
