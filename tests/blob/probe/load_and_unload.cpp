// Loads the metadata library into a program that is not linked with it, and checks what its
// loading and its unloading at exit do to the collectable factory and the attribute table: at
// load MetadataBlob is in the factory under class id 2 and "MetadataBlob" and the table has its
// global and module-wide handles; once the library's exit handlers have run, the class is gone
// from the factory and the global handle is released. Exit status 0 when all holds.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "velmontari/platform/collections/rw_collectable.h"
#include "velmontari/platform/collections/rw_factory.h"
#include "velmontari/platform/collections/rw_string_id.h"

namespace {

using References = unsigned (*)();
References g_references = nullptr;

void Fail(const char* what) {
  std::fprintf(stderr, "load and unload: %s\n", what);
  std::fflush(stderr);
  _exit(1);
}

bool Registered(RWClassID id, const char* stringId) {
  std::unique_ptr<RWCollectable> byId(rwCreateFromFactory(id));
  std::unique_ptr<RWCollectable> byName(rwCreateFromFactory(RWStringID(stringId)));
  if ((byId == nullptr) != (byName == nullptr)) Fail("class id and string id disagree");
  if (byId != nullptr && (byId->isA() != 2 || byName->isA() != 2)) Fail("not a blob");
  return byId != nullptr;
}

// Registered before the library loads: runs after the library's exit handlers.
void AfterUnload() {
  if (Registered(2, "MetadataBlob")) Fail("the blob is still in the factory after unload");
  if (g_references() != 0) Fail("the global handle is still held after unload");
  std::printf("unloaded\n");
  std::fflush(stdout);
}

// Registered after the library loaded: runs before its exit handlers.
void BeforeUnload() {
  if (!Registered(2, "MetadataBlob")) Fail("the blob left the factory too early");
}

}  // namespace

int main() {
  if (Registered(2, "MetadataBlob")) Fail("the blob is in the factory before the library loads");
  std::atexit(AfterUnload);
  void* library = dlopen(VM_METADATA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) Fail(dlerror());
  g_references = reinterpret_cast<References>(
      dlsym(library, "_ZN10Velmontari8Metadata28MetadataAttributeTableHandle16GlobalReferencesEv"));
  if (g_references == nullptr) Fail("no GlobalReferences");
  if (!Registered(2, "MetadataBlob")) Fail("the blob is not in the factory after load");
  // The global handle and the library's own module-wide copy.
  if (g_references() != 2) Fail("the table does not count its global and module-wide handles");
  std::atexit(BeforeUnload);
  std::printf("loaded\n");
  return 0;
}
