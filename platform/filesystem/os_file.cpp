/*
 * Answers questions about a path by stat and computes the MD5 of a file's contents. The
 * modification-time and existence queries both go through OsStat and reduce its result to one
 * number. The checksum works on its own descriptor instead: it opens the file, checks its type,
 * hashes it in chunks and writes the digest as hex. Its failures after the null-argument check
 * leave through Fail.
 */
#include "velmontari/platform/filesystem/os_file.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/str_utils.h"

namespace {

// Large reads keep the system-call cost far below the hashing cost.
constexpr std::size_t kChunk = 1 << 20;

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Needs a non-null checksum. The error arrives by value, so the string building here cannot
// disturb it: error 2 with "Cannot open" and path /a gives: Cannot open "/a": No such file or
// directory.
int Fail(int error, const char* what, const char* path, char* checksum, char** errorText) {
  checksum[0] = '\0';
  if (errorText != nullptr) {
    std::string text =
        std::string(what) + " \"" + (path != nullptr ? path : "") + "\": " + std::strerror(error);
    *errorText = StrAllocN(text.data(), text.size());
  }
  return error;
}

class FileCloser {
 public:
  explicit FileCloser(int fd) : m_fd(fd) {}
  ~FileCloser() { ::close(m_fd); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int m_fd;
};

}  // namespace

extern "C" {

int OsStat(const char* path, OsStatRecord* record) {
  if (record == nullptr) {
    errno = EINVAL;
    return EINVAL;
  }
  std::memset(record, 0, sizeof *record);
  if (path == nullptr || *path == '\0') {
    errno = ENOENT;
    return ENOENT;
  }
  struct stat st;
  if (::stat(path, &st) != 0) return errno;
  record->size = static_cast<int64_t>(st.st_size);
  record->modTime = static_cast<int64_t>(st.st_mtim.tv_sec);
  record->mode = static_cast<uint32_t>(st.st_mode);
  record->isFolder = S_ISDIR(st.st_mode) ? 1 : 0;
  return 0;
}

int64_t OsGetFileModTime(const char* path) {
  OsStatRecord record;
  return OsStat(path, &record) == 0 ? record.modTime : 0;
}

int metadata_checkfile(const char* path, char checksum[33], int64_t* size, char** errorText) {
  if (errorText != nullptr) *errorText = nullptr;
  if (checksum == nullptr || size == nullptr) {
    if (errorText != nullptr) *errorText = StrAlloc("metadata_checkfile: null argument");
    return EINVAL;
  }
  *size = 0;
  if (path == nullptr || *path == '\0')
    return Fail(EINVAL, "No file to checksum", "", checksum, errorText);
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the regular-file check
  // below then refuses it.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail(errno, "Cannot open", path, checksum, errorText);
  FileCloser closer(fd);
  // Asks the open descriptor, not the path, so the type checked is that of the very file read
  // below.
  struct stat st;
  if (::fstat(fd, &st) != 0) return Fail(errno, "Cannot stat", path, checksum, errorText);
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR, "Cannot checksum", path, checksum, errorText);
  if (!S_ISREG(st.st_mode)) return Fail(EINVAL, "Not a regular file", path, checksum, errorText);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
    return Fail(ENOMEM, "Cannot start the digest of", path, checksum, errorText);
  }
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
  // Counts the bytes hashed rather than trusting st_size, so size and checksum agree even if the
  // file grows meanwhile. An empty file gives 0 and the MD5 of no bytes.
  int64_t total = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer.get(), kChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno, "Cannot read", path, checksum, errorText);
    }
    if (n == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer.get(), static_cast<std::size_t>(n)) != 1) {
      return Fail(EIO, "Cannot digest", path, checksum, errorText);
    }
    total += n;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != 16) {
    return Fail(EIO, "Cannot finish the digest of", path, checksum, errorText);
  }
  // Byte i fills characters 2i and 2i+1; the last, 15, fills 30 and 31, leaving 32 for the NUL.
  for (unsigned int i = 0; i < 16; ++i)
    Velmontari::Utilities::StrUtils::WriteHexPair(checksum + 2 * i, digest[i], false);
  checksum[32] = '\0';
  *size = total;
  return 0;
}

// Any stat failure counts as absent, including a dangling symbolic link or a parent folder that
// may not be searched.
int metadata_checkfile_exists(const char* path) {
  OsStatRecord record;
  return OsStat(path, &record) == 0 ? 1 : 0;
}
}
