// A shared library the platform loads on first use rather than at start: a program that never
// needs it (a status over a stat cache needs no digest, say) never maps it, and starts faster.
// Loaded once for the process and never unloaded, so that what it hands out stays valid.
#ifndef VELMONTARI_PLATFORM_UTILITIES_LOADED_LIBRARY_H
#define VELMONTARI_PLATFORM_UTILITIES_LOADED_LIBRARY_H

#include <mutex>
#include <string>
#include <vector>

namespace Velmontari {
namespace Utilities {

class LoadedLibrary {
 public:
  // The library of that file name (its soname), loaded on the first call from any thread;
  // null, with the loader's reason in *error (when not null), when it cannot be loaded.
  static const LoadedLibrary* Open(const char* soname, std::string* error);
  // The function or object of that name, or null when the library has none.
  void* Symbol(const char* name) const;

 private:
  explicit LoadedLibrary(void* handle) : m_handle(handle) {}
  void* m_handle;
};

// One function of a library's table: its name in the library and the member it goes to.
struct LibrarySymbol {
  const char* name;
  void** slot;
};
template <class Function>
LibrarySymbol Symbol(const char* name, Function*& slot) {
  return {name, reinterpret_cast<void**>(&slot)};
}

// The table of functions of the library soname, resolved on the first call from any thread and
// kept for the process: Table lists its members in Entries() (LibrarySymbols). Null, with the
// loader's reason or the first missing name in *error (when not null), when they cannot be had.
template <class Table>
const Table* LoadTable(const char* soname, std::string* error) {
  static Table table{};
  static bool loaded = false;
  static std::string why;
  static std::once_flag once;
  std::call_once(once, [soname] {
    const LoadedLibrary* library = LoadedLibrary::Open(soname, &why);
    loaded = library != nullptr;
    for (const LibrarySymbol& entry : table.Entries()) {
      if (!loaded) break;
      *entry.slot = library->Symbol(entry.name);
      if (*entry.slot == nullptr) {
        why = std::string("the library lacks ") + entry.name;
        loaded = false;
      }
    }
  });
  if (!loaded && error != nullptr) *error = why;
  return loaded ? &table : nullptr;
}

}  // namespace Utilities
}  // namespace Velmontari

#endif
