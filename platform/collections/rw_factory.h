// The collectable factory: creation functions registered under a class id and a string id,
// so that an object can be made from either. Process-wide, safe to use from several threads
// and during the loading and unloading of libraries (it is never destroyed).
#ifndef VELMONTARI_PLATFORM_COLLECTIONS_RW_FACTORY_H
#define VELMONTARI_PLATFORM_COLLECTIONS_RW_FACTORY_H

#include "velmontari/platform/collections/rw_collectable.h"
#include "velmontari/platform/collections/rw_string_id.h"
#include "velmontari/platform/platform_export.h"

// Makes a new object; the caller deletes it.
typedef RWCollectable* (*RWUserCreator)();

// Registers creator under id and under stringId (an empty string id registers the class id
// only); a later registration under the same key replaces the earlier one. Null is ignored.
VM_PLATFORM_API void rwAddToFactory(RWUserCreator creator, RWClassID id, RWStringID stringId);
// Removes the registration under the class id only; the string id stays until it is removed.
VM_PLATFORM_API void rwRemoveFromFactory(RWClassID id);
// Removes the registration under the string id only.
VM_PLATFORM_API void rwRemoveFromFactory(RWStringID stringId);
// A new object from the creator registered under the key; null when there is none.
VM_PLATFORM_API RWCollectable* rwCreateFromFactory(RWClassID id);
VM_PLATFORM_API RWCollectable* rwCreateFromFactory(RWStringID stringId);

#endif
