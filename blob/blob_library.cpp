// Load and unload of the blob subsystem. The objects below are defined in load order, so that
// unloading (which destroys them in reverse) undoes the steps in reverse:
//   load:   take the module-wide handle on the attribute table (this builds the table),
//           enter MetadataBlob in the collectable factory (class id 2, "MetadataBlob"),
//           construct the process-wide lock that guards the table build;
//   unload: destroy the lock, release the table's global handle, remove the class from the
//           factory (by class id, then by string id), release the module-wide handle; the
//           table itself goes with its last handle.
// The first step already takes the lock, before the lock's own definition is reached: the lock
// is constant-initialised, so it is ready before any code runs, and its static-construction
// form does not reset it.
#include "velmontari/blob/blob_library.h"

#include <atomic>

#include "velmontari/blob/attribute_table.h"
#include "velmontari/blob/metablob.h"
#include "velmontari/platform/collections/rw_factory.h"
#include "velmontari/platform/collections/rw_mutex_lock.h"
#include "velmontari/platform/collections/rw_string_id.h"

namespace Velmontari {
namespace Metadata {

namespace {

constexpr char kStringId[] = "MetadataBlob";

// The process-wide handle's table; null until the first Global() and after unload.
std::atomic<MetadataAttributeTable*> g_globalTable{nullptr};

RWMutexLock& TableLock();

RWCollectable* NewBlob() { return new MetadataBlob(); }

struct FactoryEntry {
  FactoryEntry() { rwAddToFactory(NewBlob, MetadataBlob::myAtom, RWStringID(kStringId)); }
  ~FactoryEntry() {
    rwRemoveFromFactory(MetadataBlob::myAtom);
    rwRemoveFromFactory(RWStringID(kStringId));
  }
};

struct GlobalHandleRelease {
  ~GlobalHandleRelease() { MetadataAttributeTableHandle::ReleaseGlobal(); }
};

// Load step 1.
MetadataAttributeTableHandle g_moduleTable = MetadataAttributeTableHandle::Global();
// Load step 2.
FactoryEntry g_factoryEntry;
// Nothing at load; at unload the global handle is released right after the lock goes.
GlobalHandleRelease g_globalHandleRelease;
// Load step 3.
RWMutexLock g_tableLock(RW_STATIC_CTOR);

RWMutexLock& TableLock() { return g_tableLock; }

}  // namespace

const MetadataAttributeTable& ModuleAttributeTable() { return *g_moduleTable; }

MetadataAttributeTableHandle MetadataAttributeTableHandle::Global() {
  MetadataAttributeTable* table = g_globalTable.load(std::memory_order_acquire);
  if (table == nullptr) {
    RWMutexLock::LockGuard guard(TableLock());
    table = g_globalTable.load(std::memory_order_relaxed);
    if (table == nullptr) {
      table = new MetadataAttributeTable();  // counts the global handle's reference
      g_globalTable.store(table, std::memory_order_release);
    }
  }
  table->addReference();
  return MetadataAttributeTableHandle(table);
}

void MetadataAttributeTableHandle::ReleaseGlobal() noexcept {
  MetadataAttributeTableHandle(g_globalTable.exchange(nullptr, std::memory_order_acq_rel))
      .Release();
}

unsigned MetadataAttributeTableHandle::GlobalReferences() {
  MetadataAttributeTable* table = g_globalTable.load(std::memory_order_acquire);
  return table == nullptr ? 0 : table->references();
}

}  // namespace Metadata
}  // namespace Velmontari
