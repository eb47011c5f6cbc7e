// The platforms a path can belong to. The host platform is the real one unless the VM_HOST
// setting names another ("os390", "unix", "windows"), or a test sets it with SetHost. VM_HOST
// is read at the first question and kept; RereadHostSetting (or OsSettingsChanged) makes the
// next question read it again.
#ifndef VELMONTARI_PLATFORM_UTILITIES_UNI_PLATFORM_H
#define VELMONTARI_PLATFORM_UTILITIES_UNI_PLATFORM_H

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace Utilities {

class VM_PLATFORM_API UniPlatform {
 public:
  // The numbers are stable: they are the platform codes of the plain C functions
  // (OsGetDirSeparator(6) is the Unix separator).
  enum Platform {
    UP_UNKNOWN = 0,
    UP_WINDOWS = 1,
    UP_OS2 = 2,
    UP_MAC = 3,
    UP_OS390 = 4,
    UP_OS400 = 5,
    UP_UNIX = 6,
  };

  UniPlatform() = delete;
  static Platform GetHost();
  // Overrides the host for this process (tests); UP_UNKNOWN returns to the real host or
  // VM_HOST.
  static void SetHost(Platform platform);
  // Forgets the VM_HOST value read before, for a process that changed its environment.
  static void RereadHostSetting();
  static bool Equals(Platform a, Platform b);
  // Paths of this platform compare case-insensitively (Windows, OS/2).
  static bool IsCaseInsensitive(Platform platform);
  static char GetSeparator(Platform platform);    // '\\' for Windows and OS/2, '/' otherwise
  static const char* GetName(Platform platform);  // "windows", "unix", "os390", ...
  static Platform FromName(const char* name);     // UP_UNKNOWN for an unknown name
};

}  // namespace Utilities
}  // namespace Velmontari

#endif
