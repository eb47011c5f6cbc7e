// A shared library the platform loads on first use rather than at start: a program that never
// needs it (a status over a stat cache needs no digest, say) never maps it, and starts faster.
// Loaded once for the process and never unloaded, so that what it hands out stays valid.
#ifndef VELMONTARI_PLATFORM_UTILITIES_LOADED_LIBRARY_H
#define VELMONTARI_PLATFORM_UTILITIES_LOADED_LIBRARY_H

#include <string>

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

// Resolves each named function of a table from one library: true when all are there, else
// false with the first missing name or the loader's reason in *error.
template <class Table>
bool ResolveAll(const LoadedLibrary* library, Table& table, std::string* error) {
  if (library == nullptr) return false;
  for (auto& entry : table.Entries()) {
    *entry.slot = library->Symbol(entry.name);
    if (*entry.slot == nullptr) {
      if (error != nullptr) *error = std::string("the library lacks ") + entry.name;
      return false;
    }
  }
  return true;
}

}  // namespace Utilities
}  // namespace Velmontari

#endif
