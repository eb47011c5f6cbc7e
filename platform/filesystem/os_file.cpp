/*
 * Answers stat and MD5 checksum queries through plain C functions that report failure as error
 * numbers. OsStat does the path lookup for the time and existence queries, which reduce its result
 * to one value. The checksum query instead opens the file and does its checks and its digest on
 * that one descriptor, so a rename of the path in between cannot mix two files.
 */
#include "velmontari/platform/filesystem/os_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "velmontari/platform/filesystem/md5.h"
#include "velmontari/platform/utilities/os_calls.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/str_utils.h"

namespace {

// Returns error unchanged so that a caller can report and return in one statement. It writes to
// checksum unconditionally, so checksum must not be null.
int Fail(int error, const char* what, const char* path, char* checksum, char** errorText) {
  checksum[0] = '\0';
  if (errorText != nullptr) {
    std::string text =
        std::string(what) + " \"" + (path != nullptr ? path : "") + "\": " + std::strerror(error);
    *errorText = StrAllocN(text.data(), text.size());
  }
  return error;
}

// Owns an open descriptor, so the early returns after the open need no close of their own.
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
  // Zeroed before the first check on path, so the failure returns below leave no stale fields.
  std::memset(record, 0, sizeof *record);
  if (path == nullptr || *path == '\0') {
    errno = ENOENT;
    return ENOENT;
  }
  struct stat st;
  if (Velmontari::OsCalls::Stat(path, &st) != 0) return errno;
  record->size = static_cast<int64_t>(st.st_size);
  record->modTime = static_cast<int64_t>(st.st_mtim.tv_sec);
  record->mode = static_cast<uint32_t>(st.st_mode);
  record->isFolder = S_ISDIR(st.st_mode) ? 1 : 0;
  return 0;
}

// A file stamped exactly at the epoch also gives 0, the same as a failure.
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
  // O_NONBLOCK keeps the open of a FIFO without a writer from hanging; the type check below then
  // refuses it.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail(errno, "Cannot open", path, checksum, errorText);
  FileCloser closer(fd);
  struct stat st;
  if (Velmontari::OsCalls::Fstat(fd, &st) != 0)
    return Fail(errno, "Cannot stat", path, checksum, errorText);
  // Tested before the regular-file check, which would report a folder as EINVAL.
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR, "Cannot checksum", path, checksum, errorText);
  if (!S_ISREG(st.st_mode)) return Fail(EINVAL, "Not a regular file", path, checksum, errorText);
  std::string why;
  int64_t total = 0;
  int error = Velmontari::FileSystem::DigestFile(fd, checksum, total, why);
  // A reason equal to the system's text is dropped, since Fail adds that text itself.
  if (error != 0 && why == std::strerror(error)) {
    return Fail(error, "Cannot read", path, checksum, errorText);
  }
  if (error != 0) {
    checksum[0] = '\0';
    if (errorText != nullptr) {
      std::string text = std::string("Cannot digest \"") + path + "\": " + why;
      *errorText = StrAllocN(text.data(), text.size());
    }
    return error;
  }
  *size = total;
  return 0;
}

// Any stat failure counts as absent, including a parent folder that may not be searched.
int metadata_checkfile_exists(const char* path) {
  OsStatRecord record;
  return OsStat(path, &record) == 0 ? 1 : 0;
}
}
