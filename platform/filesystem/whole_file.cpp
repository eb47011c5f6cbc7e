/*
 * Reads, replaces, appends to and removes small files with direct system calls. The functions that
 * change a file open its folder first and name the file relative to that descriptor, so the steps
 * of one call stay in the same folder even if its path is renamed meanwhile. Descriptor closes on
 * every return path, and the errno to be returned is copied before that close can change it.
 */
#include "velmontari/platform/filesystem/whole_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "velmontari/platform/utilities/os_calls.h"

namespace Velmontari {
namespace FileSystem {

namespace {

// Owns one descriptor; the negative result of a failed open may be held too and is never closed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return m_fd; }
  // Closes now, so that a failing close (a full disk, say) is seen.
  int Close() {
    int result = ::close(m_fd);
    // Cleared even when close failed, so that the destructor does not close a number that another
    // thread may have been given since.
    m_fd = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int m_fd;
};

// A write may take only part of the bytes: if 4 of 10 are taken, the next call starts at offset 4.
int WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // No progress and no errno to report; trying again could loop forever.
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int WriteTemporary(int folder, const std::string& temporary, const std::string& bytes, bool flush) {
  Descriptor file(OsCalls::OpenAt(folder, temporary.c_str(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (file.Get() < 0) return errno;
  int error = WriteAll(file.Get(), bytes);
  if (error == 0 && flush && ::fsync(file.Get()) != 0) error = errno;
  // Closed after a failed write too, but the earlier error is the one returned.
  int closed = file.Close();
  return error != 0 ? error : closed;
}

}  // namespace

int ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. The type and size are
  // then taken from the open descriptor, so they belong to the very file that is read.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.Get() < 0) return errno;
  struct stat st;
  if (OsCalls::Fstat(file.Get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) return EFBIG;
  // This size bounds the loop: bytes added to the file after the fstat are not read.
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(file.Get(), &bytes[done], bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;  // cut short while read: what was read is all there is
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return 0;
}

int ReplaceFile(const std::string& folder, const std::string& name, const std::string& temporary,
                const std::string& bytes, bool flush) {
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.Get() < 0) return errno;
  int error = WriteTemporary(dir.Get(), temporary, bytes, flush);
  if (error == 0 && ::renameat(dir.Get(), temporary.c_str(), dir.Get(), name.c_str()) != 0) {
    error = errno;
  }
  // The result is ignored, as error already holds the failure to report.
  if (error != 0) ::unlinkat(dir.Get(), temporary.c_str(), 0);
  return error;
}

int AppendToFile(const std::string& folder, const std::string& name, const std::string& bytes) {
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.Get() < 0) return errno;
  Descriptor file(OsCalls::OpenAt(dir.Get(), name.c_str(),
                                  O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (file.Get() < 0) return errno;
  // A failure part way leaves the bytes already written at the end of the file.
  int error = WriteAll(file.Get(), bytes);
  int closed = file.Close();
  return error != 0 ? error : closed;
}

int RemoveFile(const std::string& folder, const std::string& name) {
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.Get() < 0) return errno;
  if (::unlinkat(dir.Get(), name.c_str(), 0) != 0 && errno != ENOENT) return errno;
  return 0;
}

}  // namespace FileSystem
}  // namespace Velmontari
