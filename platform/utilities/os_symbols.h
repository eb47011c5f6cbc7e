// Settings and trace. A setting is read from the process environment, with a documented
// default:
//   VM_USE_CHECKSUMS  1     VmSymbols::UseChecksums()
//   VM_RECORD_STORE   $XDG_DATA_HOME/velmontari/records.db (else ~/.local/share/velmontari/...;
//                     none when neither XDG_DATA_HOME nor HOME is set)
//   VM_HOST           the real host; "os390" makes UniPlatform::GetHost() answer UP_OS390
//   VM_TRACE          off; a file path, or "stderr", receives QFSTrace lines (a path that is no
//                     regular file, such as a FIFO, is refused with a line on standard error)
//   VM_FSYNC          0; 1 flushes property files to disk before they replace the old file
//   VM_READ_THREADS   the number of cores, at most 16; threads (1 to 64) that list a folder view's
//                     folders and read its record files ahead (FileSystem::ReadAhead); 1: none
#ifndef VELMONTARI_PLATFORM_UTILITIES_OS_SYMBOLS_H
#define VELMONTARI_PLATFORM_UTILITIES_OS_SYMBOLS_H

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace Utilities {

class VM_PLATFORM_API VmSymbols {
 public:
  VmSymbols() = delete;
  static bool UseChecksums();
};

}  // namespace Utilities
}  // namespace Velmontari

extern "C" {
// The value of a setting (its default when unset); a new string the caller frees, or null
// when the setting is unset and has no default.
VM_PLATFORM_API char* OsGetSymbol(const char* name);
// Settings read once and kept (VM_HOST) are read again at their next use: for a process that
// changes its environment while it runs (tests).
VM_PLATFORM_API void OsSettingsChanged(void);
// Names of record files and of the folder that holds them: ".vmi", ".vmd", ".vmeta".
VM_PLATFORM_API const char* GetItemMetadataSuffixSymbol(void);
VM_PLATFORM_API const char* GetDirMetadataSuffixSymbol(void);
VM_PLATFORM_API const char* GetMetadataDirNameSymbol(void);
// The folder separator of a platform code (UniPlatform::Platform).
VM_PLATFORM_API char OsGetDirSeparator(int platform);
// printf-style trace line to the VM_TRACE target: QFSTrace(format, 0, values..., 0). The
// first integer is a level kept for callers; values follow. Each call writes one line (a
// newline is added when the text has none). Costs one relaxed atomic load when tracing is off;
// VM_TRACE is read on the first call.
VM_PLATFORM_API void QFSTrace(const char* format, int level, ...);
// Sets this process's trace target, whatever VM_TRACE says (tests): a file path (appended to),
// "stderr", null (= stderr) or "" (tracing off). A file that cannot be opened turns tracing off.
VM_PLATFORM_API void QFSTraceSetTarget(const char* target);
}

#endif
