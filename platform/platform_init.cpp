#include "platform/platform_init.h"

namespace Velmontari {
namespace Utilities {

void PlatformDispatching::Init() {
  RegisterUtilitiesTypes();
  RegisterFileSystemTypes();
}

}  // namespace Utilities
}  // namespace Velmontari
