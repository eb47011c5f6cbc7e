// File stat and checksum functions of the file-system library, with plain C linkage: the blob's
// change detection calls them with plain pointers and integers. Sizes and times are 64-bit, so
// files of 2 GiB and more and times past 2038 are reported as they are.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_OS_FILE_H
#define VELMONTARI_PLATFORM_FILESYSTEM_OS_FILE_H

#include <stdint.h>

#include "velmontari/platform/platform_export.h"

extern "C" {

// What OsStat reports of a file or folder.
typedef struct OsStatRecord {
  int64_t size;     // bytes
  int64_t modTime;  // modification time, seconds since 1970
  uint32_t mode;    // the POSIX st_mode bits (type and permissions)
  int isFolder;     // non-zero for a folder
} OsStatRecord;

// Fills *record and returns 0; on failure returns the error number (2: no such file), also
// left in errno, and leaves *record zeroed.
VM_PLATFORM_API int OsStat(const char* path, OsStatRecord* record);
// The modification time of path in seconds since 1970; 0 when it cannot be had.
VM_PLATFORM_API int64_t OsGetFileModTime(const char* path);
// Writes the lowercase hex MD5 of the file's bytes (32 characters and a NUL) into checksum and
// its size into *size, and returns 0. On failure returns an error number (errno style: 2 no
// such file, 21 a folder, 22 an invalid argument), leaves checksum empty and, when errorText is
// not null, sets *errorText to a new text (released with OsFreeMemoryFunc) naming the cause.
VM_PLATFORM_API int metadata_checkfile(const char* path, char checksum[33], int64_t* size,
                                       char** errorText);
// Non-zero when path names an existing file or folder.
VM_PLATFORM_API int metadata_checkfile_exists(const char* path);
}

#endif
