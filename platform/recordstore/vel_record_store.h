// The record store: item, directory and work-area configuration records with numbered
// attributes, kept where the VM_RECORD_STORE setting says: in a SQLite database at a file path,
// or on a PostgreSQL server at a libpq URI (postgresql://... or postgres://...). Plain C
// functions on an opaque handle (a VelConnection*); every int result is 0 for success or one
// of the VEL_ error numbers below, which mean the same for both kinds of store.
//
// A connection owns at most one current record at a time. VelGetRecord, VelGetRecord2 and
// VelGetWorkAreaRecord open it (opening another record drops the current one and its pending
// updates); VelUpdateAttribute changes it in memory only; VelPutRecord stores the updates in one
// transaction and ends the record; VelCloseRecordEx ends it without storing anything.
//
// Several connections, in one process or in several (on several hosts, for a server), may share
// one store. A put writes
// only the attributes the record's updates touched, inside one write transaction: two puts on
// the same record at once are both applied, whole, one after the other; for an attribute both
// updated, the put that commits last wins; attributes neither touched keep their stored
// values. A connection is used by one thread at a time.
#ifndef VELMONTARI_PLATFORM_RECORDSTORE_VEL_RECORD_STORE_H
#define VELMONTARI_PLATFORM_RECORDSTORE_VEL_RECORD_STORE_H

#include <stdint.h>

#include "velmontari/platform/platform_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*VelMsgStrPushFunc)(const char* code, const char* text);
typedef char* (*VelOsGetSymbolFunc)(const char* name);

// The connection record a handle points to. The third field is the last information text.
typedef struct VelConnection {
  int version;       // VEL_CONNECTION_VERSION
  int lastResult;    // result of the last call on the connection
  const char* info;  // last information or error text; never null; owned by the connection
  struct VelConnectionState* state;  // private to the store
} VelConnection;

// One attribute of the current record, as VelGetNextAttribute hands it out; valid until the
// next call on the connection. next is the following entry of the same search (null at its
// end); value is never null, also for a 0-length value.
typedef struct VelAttribute {
  struct VelAttribute* next;
  int32_t code;
  int32_t length;
  const void* value;
} VelAttribute;

#define VEL_CONNECTION_VERSION 1

// Error numbers. The numbers 3, 7, 8 and 10 are left out: callers use them for outcomes of
// their own beside the store's numbers.
#define VEL_OK 0
#define VEL_NO_RECORD 2    // the path has no record (or no work-area record)
#define VEL_BAD_HANDLE 20  // null handle, or not a connection of this store
#define VEL_BAD_ARGUMENT \
  21                              // null or empty path, unknown mode or flags, negative code or
                                  // length, null value with a length, unusable buffer
#define VEL_NO_CURRENT_RECORD 22  // search, update or put without a current record
#define VEL_NO_SEARCH 23          // next attribute without a search on the current record
#define VEL_READ_ONLY 24          // update or put of a record opened for reading (mode 1)
#define VEL_NO_STORE_PATH 25      // VM_RECORD_STORE names no file
#define VEL_OPEN_FAILED \
  26  // the store's folder cannot be made or its file opened; or the server cannot be
      // reached (the server's or libpq's reason in the text), or libpq cannot be loaded
#define VEL_NOT_A_STORE \
  27  // the file is not a SQLite database, or one holding other tables, or the server's
      // schema velmontari holds other tables, or the store has a newer schema version
#define VEL_STORE_ERROR \
  28  // SQLite or the server failed (I/O error, corrupt file, disk full, ...), or the
      // connection to the server was lost (a put cut off so may have applied, whole)
#define VEL_BUSY \
  29  // another connection held the store past the busy timeout (on a server, the lock
      // timeout: the busy timeout unless the URI sets its own)
#define VEL_NO_MEMORY 30  // memory exhausted

// VelGetRecord and VelGetWorkAreaRecord modes.
#define VEL_MODE_UPDATE 0  // open the record for update, creating it (at put) when missing
#define VEL_MODE_READ 1    // open an existing record for reading; VEL_NO_RECORD when none

// VelGetRecord2 flag: take the path's file-system facts (type and size) when the record is
// opened rather than on the first VelGetRecordType or VelGetDiskSize.
#define VEL_FLAG_STAT 1
// VelCloseRecordEx flag: drop the pending updates (the only way a record is closed).
#define VEL_CLOSE_DISCARD 1
// VelUpdateAttribute flag: set the attribute, replacing a value it had.
#define VEL_UPDATE_REPLACE 1

// Opens the store at VM_RECORD_STORE (creating the file, its folder and the schema when
// missing; on a server, the schema) and gives the handle through *handle. On failure *handle is
// null and the message, NUL-terminated and cut to fit, is in buffer (bufferSize bytes, at least 1).
// An existing file that is not a record store is refused and left untouched.
VM_PLATFORM_API int VelInitMetaData(void** handle, char* buffer, int bufferSize);
// Ends the connection (dropping any current record) and frees it; the handle is invalid after.
VM_PLATFORM_API int VelTermMetaData(void* handle);
// Installs the function the store reports storage errors through (code, text); null: none.
VM_PLATFORM_API int VelSetMsgStrPushFunc(void* handle, VelMsgStrPushFunc func);
// Installs the setting lookup of the connection (null: the utilities' OsGetSymbol). The
// store's only setting, VM_RECORD_STORE, is read when it opens, before any handle exists, so
// it is always read through OsGetSymbol; the function given here is only kept.
VM_PLATFORM_API int VelSetOsGetSymbolFunc(void* handle, VelOsGetSymbolFunc func);
// Opens the item or directory record of path as the current record (mode 0 or 1, above).
VM_PLATFORM_API int VelGetRecord(void* handle, const char* path, int mode);
// The same for the work-area configuration record of path.
VM_PLATFORM_API int VelGetWorkAreaRecord(void* handle, const char* path, int mode);
// VelGetRecord with flags 0 or VEL_FLAG_STAT. After VEL_NO_RECORD the path stays the one
// VelGetRecordType and VelGetDiskSize answer for.
VM_PLATFORM_API int VelGetRecord2(void* handle, const char* path, int mode, int flags);
// 1 when the path last opened (found or not) is a directory, 0 when it is anything else or
// does not exist, -1 when no path was opened or it cannot be examined (see info).
VM_PLATFORM_API int VelGetRecordType(void* handle);
// The size in bytes of the regular file at the path last opened; -1 when it is not a regular
// file, does not exist, or no path was opened.
VM_PLATFORM_API int64_t VelGetDiskSize(void* handle);
// What the stat of the path last opened found (taken now if VelGetRecordType or VelGetDiskSize
// has not taken it yet), for change detection without a second stat: VEL_OK with *error 0,
// *size the size of whatever the path names and *modTime its modification time in seconds
// since 1970; or VEL_OK with *error the stat's error number (2: no such file) and *size and
// *modTime 0. VEL_NO_CURRENT_RECORD when no path was opened, VEL_BAD_ARGUMENT for a null
// output.
VM_PLATFORM_API int VelGetFileStat(void* handle, int64_t* size, int64_t* modTime, int* error);
// Stores the current record's updates (creating the record when missing) in one transaction
// and ends the record, also when storing fails (then nothing of it is stored).
VM_PLATFORM_API int VelPutRecord(void* handle);
// Ends the current record without storing (flags VEL_CLOSE_DISCARD); 0 also when none is open.
VM_PLATFORM_API int VelCloseRecordEx(void* handle, int flags);
// Deletes the item or directory record of path with all its attributes (flags 0);
// VEL_NO_RECORD when there is none. The current record, if any, is left as it is.
VM_PLATFORM_API int VelDeleteRecord(void* handle, const char* path, int flags);
// Starts a walk over the current record's attributes with this code (-1: all, by code), as
// stored plus the pending updates.
VM_PLATFORM_API int VelStartSearch(void* handle, int code);
// The next attribute of the search through *attribute; null after the last (and on every
// call after that).
VM_PLATFORM_API int VelGetNextAttribute(void* handle, VelAttribute** attribute);
// Sets attribute code (>= 0) of the current record to the length bytes at value (flags
// VEL_UPDATE_REPLACE), in memory until the put; ends a search in progress.
VM_PLATFORM_API int VelUpdateAttribute(void* handle, int code, int flags, const void* value,
                                       int length);
#ifdef __cplusplus
}
#endif

#endif
