// The record store: item, directory and work-area configuration records with numbered
// attributes, kept in a SQLite database at the file the VM_RECORD_STORE setting names. Plain C
// functions on an opaque handle (a VelConnection*); every int result is 0 for success or one
// of the VEL_ error numbers below.
#ifndef VELMONTARI_PLATFORM_RECORDSTORE_VEL_RECORD_STORE_H
#define VELMONTARI_PLATFORM_RECORDSTORE_VEL_RECORD_STORE_H

#include <cstdint>

#include "platform/platform_export.h"

extern "C" {

typedef int (*VelMsgStrPushFunc)(const char* code, const char* text);
typedef char* (*VelOsGetSymbolFunc)(const char* name);

// The connection record a handle points to. The third field is the last information text.
typedef struct VelConnection {
  int version;
  int lastResult;
  const char* info;
  struct VelConnectionState* state;  // private to the store
} VelConnection;

// One attribute of the current record, as VelGetNextAttribute hands it out; valid until the
// next call on the connection.
typedef struct VelAttribute {
  struct VelAttribute* next;
  std::int32_t code;
  std::int32_t length;
  const void* value;
} VelAttribute;

// Error numbers (see vel_record_store.cpp for the full list).
#define VEL_OK 0
#define VEL_NO_RECORD 2

VM_PLATFORM_API int VelInitMetaData(void** handle, char* buffer, int bufferSize);
VM_PLATFORM_API int VelTermMetaData(void* handle);
VM_PLATFORM_API int VelSetMsgStrPushFunc(void* handle, VelMsgStrPushFunc func);
VM_PLATFORM_API int VelSetOsGetSymbolFunc(void* handle, VelOsGetSymbolFunc func);
VM_PLATFORM_API int VelGetRecord(void* handle, const char* path, int mode);
VM_PLATFORM_API int VelGetWorkAreaRecord(void* handle, const char* path, int mode);
VM_PLATFORM_API int VelGetRecord2(void* handle, const char* path, int mode, int flags);
VM_PLATFORM_API int VelGetRecordType(void* handle);
VM_PLATFORM_API std::int64_t VelGetDiskSize(void* handle);
VM_PLATFORM_API int VelPutRecord(void* handle);
VM_PLATFORM_API int VelCloseRecordEx(void* handle, int flags);
VM_PLATFORM_API int VelDeleteRecord(void* handle, const char* path, int flags);
VM_PLATFORM_API int VelStartSearch(void* handle, int code);
VM_PLATFORM_API int VelGetNextAttribute(void* handle, VelAttribute** attribute);
VM_PLATFORM_API int VelUpdateAttribute(void* handle, int code, int flags, const void* value,
                                       int length);
}

#endif
