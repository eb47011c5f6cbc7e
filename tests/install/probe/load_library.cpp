// Loads the library named on the command line by its path alone: no run path of this program's
// own and no LD_LIBRARY_PATH, so the library's dependencies are found only through the library's
// own run path. Prints "loaded" on success.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  std::printf("loaded\n");
  return 0;
}
