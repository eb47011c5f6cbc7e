#include "velmontari/platform/utilities/os_memory.h"

#include <malloc.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

void* OsGetMemoryFunc(std::size_t size, const char* /*file*/, int /*line*/) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void OsFreeMemoryFunc(void* pointer, const char* /*file*/, int /*line*/) { std::free(pointer); }

int OsGrowHeapInSteps(std::size_t bytes) {
#ifdef M_TOP_PAD
  if (bytes > static_cast<std::size_t>(INT_MAX)) bytes = INT_MAX;
  return mallopt(M_TOP_PAD, static_cast<int>(bytes));
#else
  (void)bytes;
  return 0;
#endif
}

char* StrAlloc(const char* text) {
  if (text == nullptr) return nullptr;
  return StrAllocN(text, std::strlen(text));
}

char* StrAllocN(const char* text, std::size_t length) {
  if (text == nullptr) return nullptr;
  char* copy = static_cast<char*>(OsGetMemoryFunc(length + 1, __FILE__, __LINE__));
  // Copies at most length bytes, never past the text's own terminating NUL.
  std::size_t n = 0;
  while (n < length && text[n] != '\0') ++n;
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}
