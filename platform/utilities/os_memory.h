// The suite's allocator. Every non-const char* that a library of the suite hands out belongs to
// the receiver, who releases it with OsFreeMemoryFunc; file and line name the calling place and
// are kept for diagnostics only. The four functions have C linkage and this header is C as well
// as C++, so that C callers of the suite can release what they are handed.
#ifndef VELMONTARI_PLATFORM_UTILITIES_OS_MEMORY_H
#define VELMONTARI_PLATFORM_UTILITIES_OS_MEMORY_H

#include <stddef.h>

#include "velmontari/platform/platform_export.h"

#ifdef __cplusplus
#include <memory>

extern "C" {
#endif

// Allocates size bytes (at least one); throws std::bad_alloc when memory is exhausted.
VM_PLATFORM_API void* OsGetMemoryFunc(size_t size, const char* file, int line);
// Releases what OsGetMemoryFunc (or any function of the suite returning char*) gave; null is a
// no-op.
VM_PLATFORM_API void OsFreeMemoryFunc(void* pointer, const char* file, int line);
// Makes the heap grow by at least bytes whenever it has to grow (and keep as much when it
// shrinks), for a program that builds one large structure and exits: every growth of the heap
// takes the address-space lock that page faults on all threads wait for, so fewer, larger steps
// cost less; reserve that is never touched costs nothing. The first step is taken at once and,
// where the system allows, backed by large pages: the same memory in far fewer page faults.
// Returns 0 where the allocator has no such setting.
VM_PLATFORM_API int OsGrowHeapInSteps(size_t bytes);
// For a helper thread of such a program, called first thing on the thread: the allocator gives
// each thread a heap of its own, made a whole step at once (up to its size of one heap) once
// OsGrowHeapInSteps was called; this asks for that heap to be backed by large pages as well,
// once per heap (a heap passes on to the next thread when its thread ends). The part of the
// heap's first large page that the allocator had not used yet is set aside until the process
// ends (never used: address space, and a small page for each set-aside block's header), so that
// the thread's blocks come from large pages. Returns 1 when the thread's heap is asked for large
// pages now or was earlier, 0 when nothing was asked (no steps set, the heap smaller than a
// large page, or the system without large pages).
// It relies on the C library's allocator: a 4 KiB block is taken from the thread's own heap (no
// cache of freed blocks holds one that large), that heap is one mapping of /proc/self/maps, and
// a 96 KiB block is cut from the heap's top (it is below the size mapped apart). Where any of
// that does not hold (another allocator, a sanitizer's, or a thread sharing the main heap once
// there are more threads than heaps) nothing breaks: at worst a mapping is asked for large pages
// that did not need them and up to a large page of it is set aside for nothing.
VM_PLATFORM_API int OsAdviseThreadHeap(void);
// A new copy of text, released with OsFreeMemoryFunc; null for a null text.
VM_PLATFORM_API char* StrAlloc(const char* text);
// A new copy of the first length bytes of text (fewer when text ends first), NUL-terminated;
// null for a null text.
VM_PLATFORM_API char* StrAllocN(const char* text, size_t length);

#ifdef __cplusplus
}
#endif

#define VM_ALLOC(size) OsGetMemoryFunc((size), __FILE__, __LINE__)
#define VM_FREE(pointer) OsFreeMemoryFunc((pointer), __FILE__, __LINE__)

#ifdef __cplusplus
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

#endif
