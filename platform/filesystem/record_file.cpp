#include "velmontari/platform/filesystem/record_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/utilities/os_calls.h"

namespace Velmontari {
namespace FileSystem {

ScopedDescriptor::~ScopedDescriptor() {
  if (m_fd >= 0) ::close(m_fd);
}

namespace {

// Reads up to size bytes of fd into out; the count read, or -1 with errno set. The size comes
// from fstat of the open descriptor: a record file is replaced by rename, never rewritten in
// place, so the inode we hold keeps its size, and no further system call is needed to see its
// end. A file that ends early (truncated by someone else meanwhile) gives what it holds.
long ReadUpTo(int fd, char* out, std::size_t size) {
  std::size_t used = 0;
  while (used < size) {
    ssize_t n = ::read(fd, out + used, size - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  return static_cast<long>(used);
}

}  // namespace

RecordFileStatus ReadRecordFile(int folderFd, const char* name, RecordFileBytes& bytes, int& error,
                                bool listedRegular) {
  error = 0;
  bytes.data = nullptr;
  bytes.length = 0;
  // A record file is never a symbolic link: one is refused, not followed.
  ScopedDescriptor file(
      OsCalls::OpenAt(folderFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (file.Get() < 0) {
    error = errno;
    if (error == ENOENT || error == ENOTDIR) return RecordFileStatus::kMissing;
    if (error == ELOOP) return RecordFileStatus::kNotRegular;
    return error == EISDIR ? RecordFileStatus::kFolder : RecordFileStatus::kFailed;
  }
  // A file its folder listed as a regular file is read at once: a read that returns less than
  // the buffer has reached the end of a regular file, and no stat is needed. It reads at an
  // offset, which a FIFO or socket put in the file's place since the listing refuses, also one
  // that holds bytes. Anything else (an empty or larger file, a failure, a file that changed its
  // kind meanwhile) is settled by the checks below, from the start of the file.
  if (listedRegular && bytes.buffer != nullptr && bytes.capacity > 0) {
    ssize_t n;
    do {
      n = ::pread(file.Get(), bytes.buffer, bytes.capacity, 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0 && static_cast<std::size_t>(n) < bytes.capacity) {
      bytes.data = bytes.buffer;
      bytes.length = static_cast<std::size_t>(n);
      return RecordFileStatus::kRead;
    }
  }
  struct stat info;
  if (OsCalls::Fstat(file.Get(), &info) != 0) {
    error = errno;
    return RecordFileStatus::kFailed;
  }
  if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
    return RecordFileStatus::kFolder;
  }
  // A FIFO, device or socket in a metadata folder is not a record file.
  if (!S_ISREG(info.st_mode)) {
    error = EINVAL;
    return RecordFileStatus::kNotRegular;
  }
  if (info.st_size > PropertiesSession::MAX_FILE_SIZE) return RecordFileStatus::kTooLarge;
  const std::size_t size = static_cast<std::size_t>(info.st_size);
  char* out = bytes.buffer;
  if (size > bytes.capacity || out == nullptr) {
    bytes.heap.resize(size);
    out = &bytes.heap[0];
  }
  long length = ReadUpTo(file.Get(), out, size);
  if (length < 0) {
    error = errno;
    return RecordFileStatus::kFailed;
  }
  if (out != bytes.buffer) {
    bytes.heap.resize(static_cast<std::size_t>(length));
    out = &bytes.heap[0];
  }
  bytes.data = out;
  bytes.length = static_cast<std::size_t>(length);
  return RecordFileStatus::kRead;
}

}  // namespace FileSystem
}  // namespace Velmontari
