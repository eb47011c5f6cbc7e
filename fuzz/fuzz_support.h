// Helpers shared by the fuzz targets: a check that stops the run when a property breaks, and
// a private temporary folder for the targets that touch the disk.
#ifndef VELMONTARI_FUZZ_FUZZ_SUPPORT_H
#define VELMONTARI_FUZZ_FUZZ_SUPPORT_H

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "tests/support/temp_dir.h"

// Stops the run with a message: the fuzzer records the input as a crash.
#define FUZZ_CHECK(condition)                                                          \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                                         \
    }                                                                                  \
  } while (0)

namespace fuzz {

using Velmontari::Testing::RemoveTree;

// A new folder under TMPDIR (or /tmp), made once per process and removed at a normal exit
// (after a crash it stays, with the state the crash left).
inline const std::string& TempFolder() {
  static const Velmontari::Testing::TempDir folder;
  return folder.Path();
}

}  // namespace fuzz

#endif
