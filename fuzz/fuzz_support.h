// Helpers shared by the fuzz targets: a check that stops the run when a property breaks, and
// a private temporary folder for the targets that touch the disk.
#ifndef VELMONTARI_FUZZ_FUZZ_SUPPORT_H
#define VELMONTARI_FUZZ_FUZZ_SUPPORT_H

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

// Stops the run with a message: the fuzzer records the input as a crash.
#define FUZZ_CHECK(condition)                                                          \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                                         \
    }                                                                                  \
  } while (0)

namespace fuzz {

inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

// Removes path and everything below it (no error when it is missing).
inline void RemoveTree(const std::string& path) {
  nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

inline char* TempFolderName() {
  static char name[4096];
  return name;
}

inline void RemoveTempFolder() {
  if (TempFolderName()[0] != '\0') RemoveTree(TempFolderName());
}

// A new folder under TMPDIR (or /tmp), made once per process and removed at a normal exit
// (after a crash it stays, with the state the crash left).
inline const std::string& TempFolder() {
  static const std::string folder = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vm-fuzz-XXXXXX";
    if (pattern.size() >= 4096 || mkdtemp(&pattern[0]) == nullptr) abort();
    std::strcpy(TempFolderName(), pattern.c_str());
    atexit(RemoveTempFolder);
    return pattern;
  }();
  return folder;
}

}  // namespace fuzz

#endif
