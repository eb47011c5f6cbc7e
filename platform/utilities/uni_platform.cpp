/*
 * Decides which platform's path rules apply and supplies the separator, case rule and name that go
 * with a platform. GetHost takes the first answer of three: the value given to SetHost, the
 * VM_HOST setting, then the platform compiled for. The first two are process-wide atomics in which
 * UP_UNKNOWN means "no answer here", so the question falls through to the next.
 */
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
    // Current macOS compilers define both macros, so a build there falls through to UP_UNIX.
    UniPlatform::UP_MAC;
#else
    UniPlatform::UP_UNIX;
#endif

std::atomic<int> g_override{UniPlatform::UP_UNKNOWN};

// The host VM_HOST names, read once: every path and every record read asks for the host, and a
// lookup in the environment each time is measurable on a tree of many files.
constexpr int kSettingUnread = -1;
// The -1 lies outside the enum's 0 to 6, so "not read yet" stays distinct from a stored
// UP_UNKNOWN, which means the setting was read and names no platform.
std::atomic<int> g_setting{kSettingUnread};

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
  // At least one text has ended here, so this is true only when both have: "unix" against "unixx"
  // compares NUL with 'x' and fails.
  return *a == *b;
}

}  // namespace

UniPlatform::Platform UniPlatform::GetHost() {
  int overridden = g_override.load(std::memory_order_relaxed);
  if (overridden != UP_UNKNOWN) return static_cast<Platform>(overridden);
  int setting = g_setting.load(std::memory_order_relaxed);
  // Several threads may get here together and each read the environment. Relaxed order is enough
  // because the number stands alone and publishes no other data.
  if (setting == kSettingUnread) {
    const char* text = std::getenv("VM_HOST");
    // A name missing from kNames also becomes UP_UNKNOWN, so a misspelled setting silently gives
    // kRealHost.
    setting = text != nullptr && *text != '\0' ? FromName(text) : UP_UNKNOWN;
    g_setting.store(setting, std::memory_order_relaxed);
  }
  return setting != UP_UNKNOWN ? static_cast<Platform>(setting) : kRealHost;
}

void UniPlatform::RereadHostSetting() {
  g_setting.store(kSettingUnread, std::memory_order_relaxed);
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
