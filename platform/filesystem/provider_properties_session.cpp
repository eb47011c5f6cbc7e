/*
 * Creates item properties that point back to their session, and deletes those still owned when the
 * session ends.
 */
#include "velmontari/platform/filesystem/provider_properties_session.h"

#include <memory>

namespace Velmontari {
namespace Providers {

ProviderPropertiesSession::ProviderPropertiesSession() = default;

ProviderPropertiesSession::~ProviderPropertiesSession() {
  std::set<ItemProperties*> owned;
  owned.swap(m_owned);
  for (ItemProperties* properties : owned) {
    // Cleared before the delete, so the dying object has no session to leave.
    properties->m_session = nullptr;
    delete properties;
  }
}

ItemProperties* ProviderPropertiesSession::NewItemProperties() {
  std::unique_ptr<ItemProperties> properties(new ItemProperties());
  // If the insert throws, the unique_ptr still frees the object.
  m_owned.insert(properties.get());
  properties->m_session = this;
  return properties.release();
}

}  // namespace Providers
}  // namespace Velmontari
