/* The free-function entry points of the metadata library: plain pointer and integer arguments,
 * for callers that hold a record-store connection (a handle from VelInitMetaData). They fetch a
 * path's record as a metadata string, test for records and work-area configuration records,
 * mark a path as a directory record or a work-area configuration, and turn the path of a record
 * file back into the path it describes. None of them throws: every outcome is a number or a
 * string. Results are 3 when a required argument is null, else the record store's result (0
 * success, 2 no record) or the blob's result code. Texts handed out belong to the caller, who
 * releases them with OsFreeMemoryFunc. This header is C as well as C++. */
#ifndef VELMONTARI_BLOB_MTACUTIL_H
#define VELMONTARI_BLOB_MTACUTIL_H

#include "velmontari/metadata_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero when path ends with suffix: exactly, or, unless caseSensitiveOnly is 1, ignoring
 * case. */
VM_METADATA_API int PathEndsWith(const char* path, const char* suffix, int caseSensitiveOnly);

/* The path a record file describes (dir/.vmeta/a.c.vmi gives dir/a.c, with the folder separator
 * of platform, a UniPlatform code), or path itself when it is not the path of an item or
 * directory record file inside a record folder. A new text is also stored through allocated
 * (else null is stored there); the caller frees it. */
VM_METADATA_API const char* CleanMetadataRecordPath(const char* path, int platform,
                                                    char** allocated);

/* Reads the record of path (a record file's path is cleaned first) and compares it with the
 * local file: the blob's result code; through text the metadata string or null, through
 * changeType the change type and through diskSize the size the store reports (-1 for none).
 * changeType and diskSize may be null. */
VM_METADATA_API int GetMetadataRecordStrEx(const char* path, void* store, char** text,
                                           int* changeType, long long* diskSize);
VM_METADATA_API int GetMetadataRecordStr(const char* path, void* store, char** text,
                                         int* changeType);

/* 0 when path has a record, else the store's result. */
VM_METADATA_API int HasMetadataRecord(void* store, const char* path);
/* 0 when the record of path now carries IS_DIR = 1, else the store's result. */
VM_METADATA_API int WriteDirectoryMetadataRecord(void* store, const char* path);
/* 0 when path has a work-area configuration record, else the store's result. */
VM_METADATA_API int HasWorkAreaMetadataConfig(void* store, const char* path);
/* 0 when the work-area configuration record of path now carries IS_DIR = 1, else the store's
 * result. */
VM_METADATA_API int WriteWorkAreaMetadataConfig(void* store, const char* path);

#ifdef __cplusplus
}
#endif

#endif
