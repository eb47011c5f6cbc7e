#include "platform/utilities/providers.h"

#include <memory>

#include "platform/utilities/vm_disp.h"

namespace Velmontari {
namespace Utilities {

const char* const Provider::TYPENAME = "Velmontari::Utilities::Provider";
const char* const UniPathProvider::TYPENAME = "Velmontari::Utilities::UniPathProvider";
const int Provider::NOT_FOUND;

int SimpleProviderImpl::Find(const Provider& provider, const VmObject& object, int) {
  const VmObjectDoubleDispatcher& dispatcher = VmDisp::GetDouble();
  std::unique_ptr<ConstIterator<int>> locations(provider.GetRootNavigator().GetIterator(0));
  while (locations->HasNext()) {
    int location = locations->Next();
    if (dispatcher.Equals(provider.GetLocation(location), object, 0, 0)) return location;
  }
  return Provider::NOT_FOUND;
}

}  // namespace Utilities
}  // namespace Velmontari
