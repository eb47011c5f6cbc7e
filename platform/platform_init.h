// The one init call a host makes before it reads objects from documents or compares them:
// registers the readers, comparers and type hierarchy of the utilities and the file-system
// library with the dispatchers. Calling it again registers everything again.
#ifndef VELMONTARI_PLATFORM_PLATFORM_INIT_H
#define VELMONTARI_PLATFORM_PLATFORM_INIT_H

#include "platform/platform_export.h"

namespace Velmontari {
namespace Utilities {

class VM_PLATFORM_API PlatformDispatching {
 public:
  PlatformDispatching() = delete;
  static void Init();
};

// The registrations of each library, called by PlatformDispatching::Init.
VM_PLATFORM_API void RegisterUtilitiesTypes();
VM_PLATFORM_API void RegisterFileSystemTypes();

}  // namespace Utilities
}  // namespace Velmontari

#endif
