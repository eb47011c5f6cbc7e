// ProviderPropertiesSession makes the item properties of a provider and owns them: they live
// until the session is destroyed (or until they are deleted, which takes them off the session).
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_PROVIDER_PROPERTIES_SESSION_H
#define VELMONTARI_PLATFORM_FILESYSTEM_PROVIDER_PROPERTIES_SESSION_H

#include <cstddef>
#include <set>

#include "velmontari/platform/filesystem/item_properties.h"
#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace Providers {

class VM_PLATFORM_API ProviderPropertiesSession {
 public:
  ProviderPropertiesSession();
  ProviderPropertiesSession(const ProviderPropertiesSession&) = delete;
  ProviderPropertiesSession& operator=(const ProviderPropertiesSession&) = delete;
  // Deletes every item properties object still owned.
  virtual ~ProviderPropertiesSession();

  // New empty properties owned by this session (the pointer is not the caller's to delete,
  // though deleting it is safe).
  virtual ItemProperties* NewItemProperties();
  std::size_t GetOwnedCount() const { return m_owned.size(); }

 private:
  friend class ItemProperties;
  void Forget(ItemProperties* properties) { m_owned.erase(properties); }

  std::set<ItemProperties*> m_owned;
};

}  // namespace Providers
}  // namespace Velmontari

#endif
