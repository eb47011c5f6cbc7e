#include "velmontari/platform/utilities/os_symbols.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "velmontari/platform/utilities/os_calls.h"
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

// Opens the trace file name for appending. It is opened without blocking (a FIFO with no
// reader would hold the first traced call for ever) and taken only when it is a regular file;
// anything else is refused with one line on standard error, and tracing stays off.
std::FILE* OpenTraceFile(const char* name) {
  int fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  const char* why = nullptr;
  struct stat info;
  if (fd < 0) {
    why = std::strerror(errno);
  } else if (Velmontari::OsCalls::Fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = "it is not a regular file";
  } else {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (std::FILE* file = ::fdopen(fd, "a")) return file;
    why = std::strerror(errno);
  }
  if (fd >= 0) ::close(fd);
  std::fprintf(stderr, "velmontari: trace target \"%s\" (VM_TRACE) refused: %s; tracing is off\n",
               name, why);
  return nullptr;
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
    target.file = OpenTraceFile(name);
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

void OsSettingsChanged(void) { UniPlatform::RereadHostSetting(); }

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
