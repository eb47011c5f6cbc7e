// Reading the bytes of one record file, shared by PropertiesSession::Read and the read-ahead
// threads so that both accept and refuse exactly the same files (not part of the library's
// interface). The function touches only the file and the buffers it is given: it raises
// nothing and traces nothing, so it may run on any thread.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_RECORD_FILE_H
#define VELMONTARI_PLATFORM_FILESYSTEM_RECORD_FILE_H

#include <cstddef>
#include <string>

namespace Velmontari {
namespace FileSystem {

class PropertyValues;

// Closes a descriptor when it goes out of scope, unless released.
class ScopedDescriptor {
 public:
  explicit ScopedDescriptor(int fd) : m_fd(fd) {}
  ~ScopedDescriptor();
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
  int Get() const { return m_fd; }
  int Release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
  }

 private:
  int m_fd;
};

// What reading a record file found.
enum class RecordFileStatus {
  kRead,        // the bytes are there
  kMissing,     // nothing of that name (or a folder on the way is missing)
  kFolder,      // the name is a folder
  kNotRegular,  // a FIFO, device, socket or link where a record file should be (ELOOP: a link)
  kTooLarge,    // larger than PropertiesSession::MAX_FILE_SIZE
  kFailed,      // open or read failed otherwise (permission, I/O); error says why
};

// The bytes of a record file: in the caller's buffer when they fit, else in heap; data and
// length say where they are.
struct RecordFileBytes {
  char* buffer = nullptr;  // the caller's, capacity bytes (none: always heap)
  std::size_t capacity = 0;
  std::string heap;
  const char* data = nullptr;
  std::size_t length = 0;
};

// Opens name relative to the folder open at folderFd (AT_FDCWD: name is a path as given),
// checks that it is a regular file no larger than the limit, and reads it whole into bytes.
// error is the errno of a failure (0 otherwise). listedRegular: the folder's listing showed
// name as a regular file, so a file that fits the caller's buffer is read without a stat.
RecordFileStatus ReadRecordFile(int folderFd, const char* name, RecordFileBytes& bytes, int& error,
                                bool listedRegular = false);

// Parses length bytes of property-file text into values, as PropertiesSession::Read does; null
// when the text is well formed, else the code of the fault (values then undefined). Raises
// nothing but std::bad_alloc.
const char* ParsePropertyText(const char* data, std::size_t length, PropertyValues& values);

}  // namespace FileSystem
}  // namespace Velmontari

#endif
