#include "velmontari/platform/platform_init.h"

namespace Velmontari {
namespace Utilities {

void PlatformDispatching::Init() {
  RegisterUtilitiesTypes();
  RegisterFileSystemTypes();
}

namespace {

// The views and providers compare, order and read back the platform's own types (paths,
// stats, navigators, the null object) through the dispatchers while they are being built,
// before any host has made an init call: the registrations are made as soon as the library is
// loaded. Init may still be called; it registers the same functions again.
[[maybe_unused]] const bool g_platformTypesRegistered = (PlatformDispatching::Init(), true);

}  // namespace

}  // namespace Utilities
}  // namespace Velmontari
