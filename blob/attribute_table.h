// The blob's attribute table: the fifteen attribute names of the metadata string and the
// numeric codes under which the record store keeps the same values (named in
// record_store_attributes.h). A code's thousands tell the value kind: 7000s a 4-byte integer or
// flag, 14000s an 8-byte integer, 21000s a text.
//
// The table is built once per process, on first use, under one process-wide lock, and shared by
// every thread through counted handles; it is freed when the last handle goes. Lookups in the
// built table take no lock.
#ifndef VELMONTARI_BLOB_ATTRIBUTE_TABLE_H
#define VELMONTARI_BLOB_ATTRIBUTE_TABLE_H

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "velmontari/metadata_export.h"
#include "velmontari/platform/collections/rw_mutex_lock.h"
#include "velmontari/platform/collections/rw_t_counting_body.h"
#include "velmontari/platform/recordstore/record_store_attributes.h"

namespace Velmontari {
namespace Metadata {

class VM_METADATA_API MetadataAttributeTable : public RWTCountingBody<RWMutexLock> {
 public:
  // The code of a name (exact, case-sensitive); -1 for a name the table does not list.
  int CodeOf(const char* name) const;
  // The name of a code and, through length when given, its length in bytes; null for a code
  // the table does not list.
  const char* NameOf(int code, std::size_t* length = nullptr) const;

 private:
  friend class MetadataAttributeTableHandle;
  MetadataAttributeTable();

  std::map<std::string, int, std::less<>> m_codes;             // name -> code
  std::map<int, std::pair<std::string, std::size_t>> m_names;  // code -> (name, bytes)
};

// A counted handle on the table: every copy adds a reference, every handle that goes removes
// one, and the last one frees the table. Using a null handle raises RWTHRInvalidPointer
// "Invalid pointer".
class VM_METADATA_API MetadataAttributeTableHandle {
 public:
  MetadataAttributeTableHandle() noexcept = default;
  MetadataAttributeTableHandle(const MetadataAttributeTableHandle& other) noexcept;
  MetadataAttributeTableHandle& operator=(const MetadataAttributeTableHandle& other) noexcept;
  ~MetadataAttributeTableHandle();

  bool IsValid() const noexcept { return m_table != nullptr; }
  // The table; RWTHRInvalidPointer when the handle is null.
  const MetadataAttributeTable& operator*() const;
  const MetadataAttributeTable* operator->() const { return &**this; }
  // Lets go of the table (the last handle frees it); the handle is null afterwards.
  void Release() noexcept;

  // The process-wide handle, building the table on its first use (the only place the lock is
  // taken). Safe from any thread, also while libraries are still being loaded.
  static MetadataAttributeTableHandle Global();
  // Releases the process-wide handle (at unload); a later Global() builds a new table.
  static void ReleaseGlobal() noexcept;
  // The references the table of the process-wide handle counts; 0 when there is none.
  static unsigned GlobalReferences();

 private:
  explicit MetadataAttributeTableHandle(MetadataAttributeTable* table) noexcept;
  MetadataAttributeTable* m_table = nullptr;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
