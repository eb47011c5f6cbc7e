// Registers the readers, comparers and type hierarchy of the utilities and the file-system
// library with the dispatchers. The library makes this call itself when it is loaded, since
// the views and providers compare and order paths through the dispatchers while they are
// built; a host may call it again, which registers everything again.
#ifndef VELMONTARI_PLATFORM_PLATFORM_INIT_H
#define VELMONTARI_PLATFORM_PLATFORM_INIT_H

#include "velmontari/platform/platform_export.h"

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
