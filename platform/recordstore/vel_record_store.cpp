// The C entry points of the record store: each checks its handle, hands the call to the
// connection's state and records the result and the information text in the connection record.
// No exception leaves these functions.
#include "velmontari/platform/recordstore/vel_record_store.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "velmontari/platform/recordstore/vel_connection_state.h"

namespace {

// Turns the opaque handle into a usable connection, or null for a null pointer, a version other
// than VEL_CONNECTION_VERSION or a missing state. Callers test for null before they touch any
// field, so Run can dereference the state without checking it again.
VelConnection* ToConnection(void* handle) {
  auto* connection = static_cast<VelConnection*>(handle);
  if (connection == nullptr || connection->version != VEL_CONNECTION_VERSION ||
      connection->state == nullptr) {
    return nullptr;
  }
  return connection;
}

// Runs call on the connection's state and files its result; the result of call is returned
// as it is (it may be a type or a size rather than an error number).
template <typename Result, typename Call>
Result Run(VelConnection* connection, Result failure, Call call) {
  VelConnectionState& state = *connection->state;
  Result result = failure;
  // Kept apart from result because a type or size is not an error number: a call that returns 4096
  // bytes still has to leave VEL_OK in lastResult. A call that sets no status counts as
  // successful.
  int status = VEL_OK;
  try {
    result = call(state, &status);
  } catch (const std::bad_alloc&) {
    status = state.Fail(VEL_NO_MEMORY, "Out of memory in the record store.");
    result = failure;
  } catch (const std::exception& e) {
    status = state.Fail(VEL_STORE_ERROR, std::string("Record store failure: ") + e.what());
    result = failure;
  }
  connection->lastResult = status;
  // Info() points into the state's own string, which may move its text when it is reassigned, so
  // the pointer is taken afresh after each call, successful or not.
  connection->info = state.Info();
  return result;
}

// For entry points whose result is itself an error number: when call returns normally, that number
// becomes both the return value and lastResult. With a bad handle there is no connection to record
// anything in, so only the return value tells of it.
template <typename Call>
int RunStatus(void* handle, Call call) {
  VelConnection* connection = ToConnection(handle);
  if (connection == nullptr) return VEL_BAD_HANDLE;
  return Run(connection, static_cast<int>(VEL_NO_MEMORY),
             [&](VelConnectionState& state, int* status) {
               *status = call(state);
               return *status;
             });
}

// Copies message into buffer, cut to fit and NUL-terminated, without splitting a UTF-8
// character.
void CopyMessage(const std::string& message, char* buffer, int bufferSize) {
  // Needs bufferSize of at least 1; with 0 the unsigned subtraction would wrap to a huge room.
  // With 1 the room is 0 and just the terminator is written.
  std::size_t room = static_cast<std::size_t>(bufferSize) - 1;
  std::size_t length = message.size() < room ? message.size() : room;
  // message[length] is the first byte left out. While it is a continuation byte (10xxxxxx), the
  // cut lies inside a character and moves back. With "abé" (4 bytes) and a buffer of 4, length
  // starts at 3 on é's second byte, drops to 2, and "ab" is copied.
  if (length < message.size()) {
    while (length > 0 && (static_cast<unsigned char>(message[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(buffer, message.data(), length);
  buffer[length] = '\0';
}

}  // namespace

extern "C" {

// Builds the state first and the connection around it, and sets *handle to non-null as the last
// step, so a caller never receives a half-built connection.
int VelInitMetaData(void** handle, char* buffer, int bufferSize) {
  if (handle == nullptr) {
    if (buffer != nullptr && bufferSize >= 1) {
      CopyMessage("No place for the record-store handle.", buffer, bufferSize);
    }
    return VEL_BAD_ARGUMENT;
  }
  *handle = nullptr;
  if (buffer == nullptr || bufferSize < 1) return VEL_BAD_ARGUMENT;
  try {
    auto state = std::make_unique<VelConnectionState>();
    int result = state->Open();
    if (result != VEL_OK) {
      // The text belongs to state, which is destroyed on return, so it has to be copied out first.
      CopyMessage(state->Info(), buffer, bufferSize);
      return result;
    }
    auto connection = std::make_unique<VelConnection>();
    connection->version = VEL_CONNECTION_VERSION;
    connection->lastResult = VEL_OK;
    connection->info = state->Info();
    // Ownership passes only once the connection exists: had its allocation thrown, the unique_ptr
    // would still have freed the state and closed the store.
    connection->state = state.release();
    buffer[0] = '\0';
    *handle = connection.release();
    return VEL_OK;
  } catch (const std::bad_alloc&) {
    CopyMessage("Out of memory opening the record store.", buffer, bufferSize);
    return VEL_NO_MEMORY;
  } catch (const std::exception& e) {
    CopyMessage(std::string("Cannot open the record store: ") + e.what(), buffer, bufferSize);
    return VEL_OPEN_FAILED;
  }
}

int VelTermMetaData(void* handle) {
  VelConnection* connection = ToConnection(handle);
  if (connection == nullptr) return VEL_BAD_HANDLE;
  // VelConnection is a plain C struct with no destructor to do this. The info text lives in the
  // state, so pointers a caller kept to it end here too.
  delete connection->state;
  connection->state = nullptr;
  connection->version = 0;
  delete connection;
  return VEL_OK;
}

int VelSetMsgStrPushFunc(void* handle, VelMsgStrPushFunc func) {
  return RunStatus(handle, [func](VelConnectionState& state) {
    state.SetMsgStrPushFunc(func);
    return VEL_OK;
  });
}

int VelSetOsGetSymbolFunc(void* handle, VelOsGetSymbolFunc func) {
  return RunStatus(handle, [func](VelConnectionState& state) {
    state.SetOsGetSymbolFunc(func);
    return VEL_OK;
  });
}

int VelGetRecord(void* handle, const char* path, int mode) {
  return RunStatus(handle, [&](VelConnectionState& state) {
    return state.GetRecord(path, VelConnectionState::KIND_ITEM, mode, false);
  });
}

int VelGetWorkAreaRecord(void* handle, const char* path, int mode) {
  return RunStatus(handle, [&](VelConnectionState& state) {
    return state.GetRecord(path, VelConnectionState::KIND_WORKAREA, mode, false);
  });
}

int VelGetRecord2(void* handle, const char* path, int mode, int flags) {
  return RunStatus(handle, [&](VelConnectionState& state) {
    // Tested inside the call so that the refusal reaches lastResult and info. GetRecord is not
    // reached, so a current record stays open.
    if (flags != 0 && flags != VEL_FLAG_STAT) {
      return state.Fail(VEL_BAD_ARGUMENT, "Unknown record flags " + std::to_string(flags) + ".");
    }
    return state.GetRecord(path, VelConnectionState::KIND_ITEM, mode, flags == VEL_FLAG_STAT);
  });
}

int VelGetRecordType(void* handle) {
  VelConnection* connection = ToConnection(handle);
  if (connection == nullptr) return -1;
  return Run(connection, -1, [](VelConnectionState& state, int* status) {
    int type = state.GetRecordType();
    // A negative type is the one sign of failure here, so it is translated into an error number
    // for lastResult while the caller still gets -1.
    if (type < 0) *status = VEL_BAD_ARGUMENT;
    return type;
  });
}

std::int64_t VelGetDiskSize(void* handle) {
  VelConnection* connection = ToConnection(handle);
  if (connection == nullptr) return -1;
  // The status is left alone: -1 is an ordinary answer for something that is not a regular file,
  // and lastResult then reads VEL_OK.
  return Run(connection, static_cast<std::int64_t>(-1),
             [](VelConnectionState& state, int*) { return state.GetDiskSize(); });
}

int VelGetFileStat(void* handle, std::int64_t* size, std::int64_t* modTime, int* error) {
  return RunStatus(handle, [&](VelConnectionState& state) {
    if (size == nullptr || modTime == nullptr || error == nullptr) {
      return state.Fail(VEL_BAD_ARGUMENT, "No place for the file's stat.");
    }
    return state.GetFileStat(size, modTime, error);
  });
}

int VelPutRecord(void* handle) {
  return RunStatus(handle, [](VelConnectionState& state) { return state.Put(); });
}

int VelCloseRecordEx(void* handle, int flags) {
  return RunStatus(handle, [flags](VelConnectionState& state) {
    // Flags of 0 are refused as well, and the record then stays open with its pending updates.
    if (flags != VEL_CLOSE_DISCARD) {
      return state.Fail(VEL_BAD_ARGUMENT, "Unknown close flags " + std::to_string(flags) + ".");
    }
    return state.Close();
  });
}

int VelDeleteRecord(void* handle, const char* path, int flags) {
  return RunStatus(handle, [&](VelConnectionState& state) {
    if (flags != 0) {
      return state.Fail(VEL_BAD_ARGUMENT, "Unknown delete flags " + std::to_string(flags) + ".");
    }
    return state.Delete(path, VelConnectionState::KIND_ITEM);
  });
}

int VelStartSearch(void* handle, int code) {
  return RunStatus(handle, [code](VelConnectionState& state) { return state.StartSearch(code); });
}

int VelGetNextAttribute(void* handle, VelAttribute** attribute) {
  // Cleared before the handle is checked, so a caller that loops until null also stops on a bad
  // handle or a failed call.
  if (attribute != nullptr) *attribute = nullptr;
  return RunStatus(
      handle, [attribute](VelConnectionState& state) { return state.GetNextAttribute(attribute); });
}

int VelUpdateAttribute(void* handle, int code, int flags, const void* value, int length) {
  return RunStatus(
      handle, [&](VelConnectionState& state) { return state.Update(code, flags, value, length); });
}

}  // extern "C"
