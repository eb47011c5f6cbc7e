// The suite's allocator. Every non-const char* that a library of the suite hands out belongs to
// the receiver, who releases it with OsFreeMemoryFunc; file and line name the calling place and
// are kept for diagnostics only.
#ifndef VELMONTARI_PLATFORM_UTILITIES_OS_MEMORY_H
#define VELMONTARI_PLATFORM_UTILITIES_OS_MEMORY_H

#include <cstddef>
#include <memory>

#include "velmontari/platform/platform_export.h"

// Allocates size bytes (at least one); throws std::bad_alloc when memory is exhausted.
VM_PLATFORM_API void* OsGetMemoryFunc(std::size_t size, const char* file, int line);
// Releases what OsGetMemoryFunc (or any function of the suite returning char*) gave; null is a
// no-op.
VM_PLATFORM_API void OsFreeMemoryFunc(void* pointer, const char* file, int line);
// A new copy of text, released with OsFreeMemoryFunc; null for a null text.
VM_PLATFORM_API char* StrAlloc(const char* text);
// A new copy of the first length bytes of text (fewer when text ends first), NUL-terminated;
// null for a null text.
VM_PLATFORM_API char* StrAllocN(const char* text, std::size_t length);

#define VM_ALLOC(size) OsGetMemoryFunc((size), __FILE__, __LINE__)
#define VM_FREE(pointer) OsFreeMemoryFunc((pointer), __FILE__, __LINE__)

namespace Velmontari {
namespace Utilities {

// Deleter for texts of the suite, so that internal code can hold them in a unique_ptr.
struct OsFreeDeleter {
  void operator()(void* pointer) const { OsFreeMemoryFunc(pointer, __FILE__, __LINE__); }
};
using OwnedText = std::unique_ptr<char, OsFreeDeleter>;

}  // namespace Utilities
}  // namespace Velmontari

#endif
