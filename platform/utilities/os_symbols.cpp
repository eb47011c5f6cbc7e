#include "velmontari/platform/utilities/os_symbols.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/uni_platform.h"

namespace Velmontari {
namespace Utilities {

namespace {

// The record store's file when VM_RECORD_STORE is not set; empty when neither XDG_DATA_HOME nor
// HOME is set, since a store below whatever the current folder happens to be would be a new,
// empty store each time.
std::string DefaultRecordStore() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && *data != '\0') return std::string(data) + "/velmontari/records.db";
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::string();
  return std::string(home) + "/.local/share/velmontari/records.db";
}

// Trace state: kUnread until VM_TRACE has been looked at, then off or on. When off, QFSTrace
// costs one relaxed load.
enum TraceState : int { kUnread = 0, kOff = 1, kOn = 2 };
std::atomic<int> g_traceState{kUnread};

struct TraceTarget {
  std::mutex mutex;
  std::FILE* file = nullptr;  // stderr, or a file opened for append
  bool owned = false;
};

TraceTarget& Target() {
  static TraceTarget* target = new TraceTarget();  // lives to the end of the process
  return *target;
}

// Sets the target under its mutex; null or "" target means off, "stderr" the standard error.
void OpenTarget(TraceTarget& target, const char* name) {
  if (target.owned && target.file != nullptr) std::fclose(target.file);
  target.file = nullptr;
  target.owned = false;
  if (name == nullptr || *name == '\0') {
    g_traceState.store(kOff, std::memory_order_relaxed);
    return;
  }
  if (std::strcmp(name, "stderr") == 0) {
    target.file = stderr;
  } else {
    target.file = std::fopen(name, "a");
    target.owned = target.file != nullptr;
  }
  g_traceState.store(target.file != nullptr ? kOn : kOff, std::memory_order_relaxed);
}

}  // namespace

bool VmSymbols::UseChecksums() {
  OwnedText value(OsGetSymbol("VM_USE_CHECKSUMS"));
  return StrUtils::FromStringToBool(value.get());
}

}  // namespace Utilities
}  // namespace Velmontari

using namespace Velmontari::Utilities;

char* OsGetSymbol(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  const char* value = std::getenv(name);
  if (value != nullptr) return StrAlloc(value);
  if (std::strcmp(name, "VM_USE_CHECKSUMS") == 0) return StrAlloc("1");
  if (std::strcmp(name, "VM_FSYNC") == 0) return StrAlloc("0");
  if (std::strcmp(name, "VM_RECORD_STORE") == 0) {
    const std::string store = DefaultRecordStore();
    return store.empty() ? nullptr : StrAlloc(store.c_str());
  }
  return nullptr;
}

const char* GetItemMetadataSuffixSymbol(void) { return ".vmi"; }
const char* GetDirMetadataSuffixSymbol(void) { return ".vmd"; }
const char* GetMetadataDirNameSymbol(void) { return ".vmeta"; }

char OsGetDirSeparator(int platform) {
  return UniPlatform::GetSeparator(static_cast<UniPlatform::Platform>(platform));
}

void QFSTrace(const char* format, int level, ...) {
  if (g_traceState.load(std::memory_order_relaxed) == kOff) return;
  TraceTarget& target = Target();
  std::lock_guard<std::mutex> lock(target.mutex);
  if (g_traceState.load(std::memory_order_relaxed) == kUnread) {
    OpenTarget(target, std::getenv("VM_TRACE"));
  }
  if (target.file == nullptr || format == nullptr) return;
  va_list values;
  va_start(values, level);
  std::vfprintf(target.file, format, values);
  va_end(values);
  std::size_t length = std::strlen(format);
  if (length == 0 || format[length - 1] != '\n') std::fputc('\n', target.file);
  std::fflush(target.file);
}

void QFSTraceSetTarget(const char* target) {
  TraceTarget& trace = Target();
  std::lock_guard<std::mutex> lock(trace.mutex);
  OpenTarget(trace, target == nullptr ? "stderr" : target);
}
