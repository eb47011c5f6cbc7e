/*
 * Keeps creators in two independent maps, by class id and by name, behind one mutex. Registration
 * can fill both, while each removal clears one. Creation looks the function up under the lock and
 * calls it afterwards.
 */
#include "velmontari/platform/collections/rw_factory.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct Factory {
  std::mutex mutex;
  std::map<RWClassID, RWUserCreator> byId;
  std::map<std::string, RWUserCreator> byName;
};

// Never destroyed: libraries register at load and remove at unload, possibly after the static
// objects of this library have gone.
Factory& TheFactory() {
  // Initialised on the first call, even when threads race for it, so registrations made during
  // static construction find it ready.
  static Factory* factory = new Factory();
  return *factory;
}

}  // namespace

void rwAddToFactory(RWUserCreator creator, RWClassID id, RWStringID stringId) {
  if (creator == nullptr) return;
  Factory& factory = TheFactory();
  std::lock_guard<std::mutex> lock(factory.mutex);
  factory.byId[id] = creator;
  if (stringId.length() > 0) factory.byName[stringId.data()] = creator;
}

void rwRemoveFromFactory(RWClassID id) {
  Factory& factory = TheFactory();
  std::lock_guard<std::mutex> lock(factory.mutex);
  // Erasing an unknown id does nothing. A library that registered both keys must remove both
  // before unloading, or the name still leads to its creator.
  factory.byId.erase(id);
}

void rwRemoveFromFactory(RWStringID stringId) {
  Factory& factory = TheFactory();
  std::lock_guard<std::mutex> lock(factory.mutex);
  factory.byName.erase(stringId.data());
}

RWCollectable* rwCreateFromFactory(RWClassID id) {
  RWUserCreator creator = nullptr;
  {
    Factory& factory = TheFactory();
    std::lock_guard<std::mutex> lock(factory.mutex);
    auto it = factory.byId.find(id);
    if (it != factory.byId.end()) creator = it->second;
  }
  // Runs outside the lock: std::mutex is not recursive, so a creator that itself used the factory
  // would deadlock.
  return creator != nullptr ? creator() : nullptr;
}

RWCollectable* rwCreateFromFactory(RWStringID stringId) {
  RWUserCreator creator = nullptr;
  {
    Factory& factory = TheFactory();
    std::lock_guard<std::mutex> lock(factory.mutex);
    auto it = factory.byName.find(stringId.data());
    if (it != factory.byName.end()) creator = it->second;
  }
  return creator != nullptr ? creator() : nullptr;
}
