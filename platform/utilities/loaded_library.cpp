#include "velmontari/platform/utilities/loaded_library.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace Velmontari {
namespace Utilities {

namespace {

struct Loaded {
  std::unique_ptr<LoadedLibrary> library;  // null when it could not be loaded
  std::string error;
};

std::mutex g_mutex;
// Every library asked for, by soname; kept for the life of the process.
std::map<std::string, Loaded>& Libraries() {
  static auto* libraries = new std::map<std::string, Loaded>();
  return *libraries;
}

}  // namespace

const LoadedLibrary* LoadedLibrary::Open(const char* soname, std::string* error) {
  std::lock_guard<std::mutex> hold(g_mutex);
  auto found = Libraries().find(soname);
  if (found == Libraries().end()) {
    Loaded loaded;
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) {
      loaded.library.reset(new LoadedLibrary(handle));
    } else {
      const char* why = ::dlerror();
      loaded.error = why != nullptr ? why : std::string("cannot load ") + soname;
    }
    found = Libraries().emplace(soname, std::move(loaded)).first;
  }
  if (found->second.library == nullptr && error != nullptr) *error = found->second.error;
  return found->second.library.get();
}

void* LoadedLibrary::Symbol(const char* name) const { return ::dlsym(m_handle, name); }

}  // namespace Utilities
}  // namespace Velmontari
