/*
 * Keeps one current record in memory and passes its reads and writes to the store that Open chose.
 * GetRecord makes a record current, a search hands out pointers into the loaded values, and Update
 * collects changes that Put writes in one go before it ends the record. Open must have succeeded
 * before a record is loaded, put or deleted, because it sets m_store. The file-system facts of the
 * path are kept apart from the record and outlive it.
 */
#include "velmontari/platform/recordstore/vel_connection_state.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "velmontari/platform/recordstore/pg_connection.h"
#include "velmontari/platform/recordstore/sqlite_connection.h"
#include "velmontari/platform/utilities/os_calls.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/os_symbols.h"

namespace {

std::string ErrnoText(int error) { return std::string(std::strerror(error)); }

}  // namespace

VelConnectionState::~VelConnectionState() = default;

std::string VelConnectionState::Quoted(const std::string& path) const { return "\"" + path + "\""; }

void VelConnectionState::SetOsGetSymbolFunc(VelOsGetSymbolFunc func) {
  // A null func brings the default back, so m_symbol stays callable.
  m_symbol = func != nullptr ? func : &OsGetSymbol;
}

// ---------------------------------------------------------------------------------------------
// Opening

int VelConnectionState::Open() {
  // A function set before Open is replaced here; the setting itself is read through OsGetSymbol
  // directly.
  m_symbol = &OsGetSymbol;
  Velmontari::Utilities::OwnedText setting(OsGetSymbol("VM_RECORD_STORE"));
  if (!setting) {
    return Fail(VEL_NO_STORE_PATH,
                "No record-store file is known: set VM_RECORD_STORE to the store's file (by "
                "default the store lives below $XDG_DATA_HOME or $HOME, and neither is set).");
  }
  if (setting.get()[0] == '\0') {
    return Fail(VEL_NO_STORE_PATH, "The setting VM_RECORD_STORE names no record-store file.");
  }
  const std::string where = setting.get();
  if (Velmontari::RecordStore::IsServerUri(where)) {
    auto server = std::make_unique<Velmontari::RecordStore::PgConnection>(m_report);
    int result = server->Open(where);
    // Only an open connection is taken over; a failed one goes with this scope, while its reason
    // stays in m_report.
    if (result == VEL_OK) m_store = std::move(server);
    return result;
  }
  auto file = std::make_unique<Velmontari::RecordStore::SqliteConnection>(m_report);
  int result = file->Open(where);
  if (result == VEL_OK) m_store = std::move(file);
  return result;
}

// ---------------------------------------------------------------------------------------------
// The current record

void VelConnectionState::SpareValues() {
  // Large values are let go rather than kept for a record that may never need them.
  constexpr std::size_t kLargestKept = 4096;
  while (!m_values.empty()) {
    // The extracted node keeps its string's buffer, so Add can fill it again without allocating. A
    // string of capacity 4096 is kept, one of 5000 is freed.
    Values::node_type node = m_values.extract(m_values.begin());
    if (node.mapped().capacity() <= kLargestKept) m_spareValues.push_back(std::move(node));
  }
}

// Leaves m_path and the stat fields alone, so the file facts of the last path can still be asked
// for after Close or Put.
void VelConnectionState::EndRecord() {
  m_hasRecord = false;
  m_readOnly = false;
  m_loaded = false;
  SpareValues();
  m_updates.clear();
  m_searching = false;
  m_found.clear();
  m_cursor = 0;
}

void VelConnectionState::Add(std::int32_t code, const char* bytes, std::size_t length) {
  // SQLite gives null bytes for an empty blob; both ends are then equal and the value becomes an
  // empty string.
  const char* end = length > 0 ? bytes + length : bytes;
  // Rows come by code, each code once: a spare node goes in at the end without a search.
  if (!m_spareValues.empty()) {
    Values::node_type node = std::move(m_spareValues.back());
    m_spareValues.pop_back();
    node.key() = code;
    node.mapped().assign(bytes, end);
    // When the code is already in the map, insert leaves node holding its element, which is how
    // the next line notices the clash.
    auto at = m_values.insert(m_values.end(), std::move(node));
    if (node) at->second.assign(bytes, end);  // a code given twice: the later row wins
  } else {
    m_values[code].assign(bytes, end);
  }
}

// A record that does not exist is a successful load with *found false, so in update mode a search
// on a new record simply finds the pending updates.
int VelConnectionState::LoadRecord(bool* found) {
  SpareValues();
  int result = m_store->Load(m_path, m_kind, *this, found);
  if (result != VEL_OK) {
    // Rows may have arrived before the failure; m_loaded stays false, so the next search reads
    // afresh.
    SpareValues();
    return result;
  }
  // Pending updates go over the stored values: with code 5 stored as "a" and updated to "b", a
  // search gives "b" before any put.
  for (const auto& update : m_updates) m_values[update.first] = update.second;
  m_loaded = true;
  return VEL_OK;
}

int VelConnectionState::GetRecord(const char* path, Kind kind, int mode, bool statNow) {
  if (path == nullptr || path[0] == '\0') {
    return Fail(VEL_BAD_ARGUMENT, "A record needs a path.");
  }
  if (mode != VEL_MODE_UPDATE && mode != VEL_MODE_READ) {
    return Fail(VEL_BAD_ARGUMENT, "Unknown record mode " + std::to_string(mode) + ".");
  }
  // Comes after the argument checks, so a bad call leaves the current record as it was; a good one
  // drops updates that were not put.
  EndRecord();
  m_path = path;
  m_kind = kind;
  m_statPath = m_path;
  m_statDone = false;
  // Without statNow the facts are those of the moment they are first asked for.
  if (statNow) Stat();

  if (mode == VEL_MODE_UPDATE) {
    // The stored attributes are read only if a search asks for them: a write that only
    // updates needs none of them.
    m_hasRecord = true;
    return VEL_OK;
  }
  bool found = false;
  int result = LoadRecord(&found);
  if (result != VEL_OK) return result;
  if (!found) {
    m_values.clear();
    // LoadRecord marked the empty load as done. With m_hasRecord still false, a search, update or
    // put now answers VEL_NO_CURRENT_RECORD.
    m_loaded = false;
    return Fail(VEL_NO_RECORD, "No " + std::string(kind == KIND_ITEM ? "" : "work-area ") +
                                   "record for " + Quoted(m_path) + ".");
  }
  m_hasRecord = true;
  m_readOnly = true;
  return VEL_OK;
}

void VelConnectionState::Stat() {
  m_statDone = true;
  m_statType = -1;
  m_statSize = -1;
  m_statError = 0;
  m_statAnySize = 0;
  m_statModTime = 0;
  struct stat st;
  if (Velmontari::OsCalls::Stat(m_statPath.c_str(), &st) != 0) {
    int error = errno;
    m_statError = error;
    // A missing path is an ordinary answer: type 0, size -1 and no text. Other errors leave the
    // type at -1.
    if (error == ENOENT || error == ENOTDIR) {
      m_statType = 0;
    } else {
      Fail(VEL_OK, "Cannot examine " + Quoted(m_statPath) + ": " + ErrnoText(error) + ".");
    }
    return;
  }
  m_statType = S_ISDIR(st.st_mode) ? 1 : 0;
  m_statAnySize = static_cast<std::int64_t>(st.st_size);
  m_statModTime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  // A directory with st_size 4096 has type 1, m_statAnySize 4096 and m_statSize -1; a regular file
  // of 120 bytes has 120 in both.
  if (S_ISREG(st.st_mode)) m_statSize = m_statAnySize;
}

// Returns VEL_OK even when the path could not be examined: *error then holds the errno value, and
// size and time are 0. The pointers must not be null.
int VelConnectionState::GetFileStat(std::int64_t* size, std::int64_t* modTime, int* error) {
  if (m_statPath.empty()) return Fail(VEL_NO_CURRENT_RECORD, "No path was opened.");
  if (!m_statDone) Stat();
  *size = m_statAnySize;
  *modTime = m_statModTime;
  *error = m_statError;
  return VEL_OK;
}

int VelConnectionState::GetRecordType() {
  if (m_statPath.empty()) return -1;
  if (!m_statDone) Stat();
  return m_statType;
}

// Gives -1 for no path, a failed look-up and anything but a regular file.
std::int64_t VelConnectionState::GetDiskSize() {
  if (m_statPath.empty()) return -1;
  if (!m_statDone) Stat();
  return m_statSize;
}

int VelConnectionState::Close() {
  // Updates that were not put are dropped.
  EndRecord();
  return VEL_OK;
}

int VelConnectionState::Put() {
  if (!m_hasRecord) return Fail(VEL_NO_CURRENT_RECORD, "There is no current record to store.");
  if (m_readOnly) {
    return Fail(VEL_READ_ONLY,
                "The record of " + Quoted(m_path) + " was opened for reading; it is not stored.");
  }
  // Only what this record's updates touched is written, inside one write transaction: a put
  // made meanwhile by another connection keeps every attribute this one did not update.
  int result = m_store->Put(m_path, m_kind, m_updates);
  // The record ends even when the store failed, so trying again takes a new GetRecord and the
  // updates once more.
  EndRecord();
  return result;
}

int VelConnectionState::Delete(const char* path, Kind kind) {
  if (path == nullptr || path[0] == '\0') return Fail(VEL_BAD_ARGUMENT, "Delete needs a path.");
  // Works on the store alone: the current record keeps its values and updates, even if it has the
  // same path.
  return m_store->Delete(path, kind);
}

// ---------------------------------------------------------------------------------------------
// Attributes

int VelConnectionState::StartSearch(int code) {
  if (!m_hasRecord) return Fail(VEL_NO_CURRENT_RECORD, "There is no current record to search.");
  // The old search ends first because loading empties m_values, which its results point into.
  m_searching = false;
  m_found.clear();
  m_cursor = 0;
  if (!m_loaded) {
    bool found = false;
    int result = LoadRecord(&found);
    if (result != VEL_OK) return result;
  }
  auto add = [this](const std::pair<const std::int32_t, std::string>& entry) {
    // The bytes are not copied: each entry points at the string in m_values.
    m_found.push_back(VelAttribute{
        nullptr, entry.first, static_cast<std::int32_t>(entry.second.size()), entry.second.data()});
  };
  if (code == -1) {
    m_found.reserve(m_values.size());
    for (const auto& entry : m_values) add(entry);
  } else {
    // A code the record lacks gives an empty search, not a failure.
    auto it = m_values.find(static_cast<std::int32_t>(code));
    if (it != m_values.end()) add(*it);
  }
  // Linked only after the last push_back, which may move the entries; the last one keeps its null
  // next.
  for (std::size_t i = 0; i + 1 < m_found.size(); ++i) m_found[i].next = &m_found[i + 1];
  m_searching = true;
  return VEL_OK;
}

int VelConnectionState::GetNextAttribute(VelAttribute** attribute) {
  if (attribute == nullptr) return Fail(VEL_BAD_ARGUMENT, "No place for the attribute.");
  *attribute = nullptr;
  if (!m_searching) return Fail(VEL_NO_SEARCH, "No search was started on the current record.");
  // The end is VEL_OK with a null attribute: after two found entries, the third call gives null.
  if (m_cursor < m_found.size()) *attribute = &m_found[m_cursor++];
  return VEL_OK;
}

int VelConnectionState::Update(int code, int flags, const void* value, int length) {
  if (!m_hasRecord) return Fail(VEL_NO_CURRENT_RECORD, "There is no current record to update.");
  if (m_readOnly) {
    return Fail(VEL_READ_ONLY, "The record of " + Quoted(m_path) + " was opened for reading.");
  }
  if (flags != VEL_UPDATE_REPLACE) {
    return Fail(VEL_BAD_ARGUMENT, "Unknown update flags " + std::to_string(flags) + ".");
  }
  if (code < 0) return Fail(VEL_BAD_ARGUMENT, "Bad attribute code " + std::to_string(code) + ".");
  // Null with length 0 is accepted and stores an empty value.
  if (length < 0 || (value == nullptr && length > 0)) {
    return Fail(VEL_BAD_ARGUMENT, "Bad value for attribute " + std::to_string(code) + ".");
  }
  // The values a search handed out point into m_values: the update ends that search.
  m_searching = false;
  m_found.clear();
  // Copied before m_values changes, as value may point into a string that a search handed out.
  std::string bytes;
  if (length > 0) bytes.assign(static_cast<const char*>(value), static_cast<std::size_t>(length));
  // If nothing is loaded yet, m_updates is enough, since LoadRecord applies it later.
  if (m_loaded) m_values[code] = bytes;
  m_updates[code] = std::move(bytes);
  return VEL_OK;
}
