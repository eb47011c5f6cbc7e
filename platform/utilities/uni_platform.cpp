#include "velmontari/platform/utilities/uni_platform.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Velmontari {
namespace Utilities {

namespace {

// The platform this library was built for.
constexpr UniPlatform::Platform kRealHost =
#if defined(_WIN32)
    UniPlatform::UP_WINDOWS;
#elif defined(__MVS__)
    UniPlatform::UP_OS390;
#elif defined(__APPLE__) && !defined(__MACH__)
    UniPlatform::UP_MAC;
#else
    UniPlatform::UP_UNIX;
#endif

std::atomic<int> g_override{UniPlatform::UP_UNKNOWN};

struct NameEntry {
  UniPlatform::Platform platform;
  const char* name;
};

const NameEntry kNames[] = {
    {UniPlatform::UP_UNKNOWN, "unknown"}, {UniPlatform::UP_WINDOWS, "windows"},
    {UniPlatform::UP_OS2, "os2"},         {UniPlatform::UP_MAC, "mac"},
    {UniPlatform::UP_OS390, "os390"},     {UniPlatform::UP_OS400, "os400"},
    {UniPlatform::UP_UNIX, "unix"},
};

bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
    char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

UniPlatform::Platform UniPlatform::GetHost() {
  int overridden = g_override.load(std::memory_order_relaxed);
  if (overridden != UP_UNKNOWN) return static_cast<Platform>(overridden);
  // VM_HOST is read on every call so that a test or a host may change it at run time; the
  // environment lookup is cheap next to what a caller does with the answer.
  const char* setting = std::getenv("VM_HOST");
  if (setting != nullptr && *setting != '\0') {
    Platform named = FromName(setting);
    if (named != UP_UNKNOWN) return named;
  }
  return kRealHost;
}

void UniPlatform::SetHost(Platform platform) {
  g_override.store(platform, std::memory_order_relaxed);
}

bool UniPlatform::Equals(Platform a, Platform b) { return a == b; }

bool UniPlatform::IsCaseInsensitive(Platform platform) {
  return platform == UP_WINDOWS || platform == UP_OS2;
}

char UniPlatform::GetSeparator(Platform platform) {
  return (platform == UP_WINDOWS || platform == UP_OS2) ? '\\' : '/';
}

const char* UniPlatform::GetName(Platform platform) {
  for (const NameEntry& entry : kNames) {
    if (entry.platform == platform) return entry.name;
  }
  return "unknown";
}

UniPlatform::Platform UniPlatform::FromName(const char* name) {
  if (name == nullptr) return UP_UNKNOWN;
  for (const NameEntry& entry : kNames) {
    if (EqualsIgnoringAsciiCase(entry.name, name)) return entry.platform;
  }
  return UP_UNKNOWN;
}

}  // namespace Utilities
}  // namespace Velmontari
