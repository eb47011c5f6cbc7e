/*
 * Reads the kind, size, times and identity of file system entries and the targets of links, and
 * makes checksums of files and byte blocks. Stat results pass through Fill, which resets the facts
 * before converting them, so values from an earlier call don't survive a failed one. LookAt and
 * ReadLinkText return 0 or an errno value.
 */
#include "velmontari/platform/filesystem/entry_facts.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <limits>
#include <memory>
#include <vector>

#include "velmontari/platform/filesystem/md5.h"
#include "velmontari/platform/utilities/os_calls.h"
#include "velmontari/platform/utilities/str_utils.h"

namespace Velmontari {
namespace FileSystem {

namespace {

// Held to the range of 64 bits: file systems keep times past the years that range reaches.
std::int64_t Nanoseconds(const struct timespec& time) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const std::int64_t seconds = static_cast<std::int64_t>(time.tv_sec);
  // The quotient is 9223372036, and that second is already clamped: the largest product left,
  // 9223372035 * 1000000000, still has room for tv_nsec.
  if (seconds >= kMax / 1000000000LL) return kMax;
  if (seconds <= kMin / 1000000000LL) return kMin;
  return seconds * 1000000000LL + time.tv_nsec;
}

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::FILE;
  if (S_ISDIR(mode)) return EntryKind::FOLDER;
  if (S_ISLNK(mode)) return EntryKind::LINK;
  return EntryKind::OTHER;
}

int Fill(int result, const struct stat& st, EntryFacts& facts) {
  facts = EntryFacts();
  if (result != 0) {
    // A missing entry is an answer, not an error: the result is 0 and the facts keep their
    // defaults. Nothing that may change errno can come before this line.
    int error = errno;
    return error == ENOENT || error == ENOTDIR ? 0 : error;
  }
  facts.kind = KindOf(st.st_mode);
  facts.size = static_cast<std::int64_t>(st.st_size);
  facts.mtimeNs = Nanoseconds(st.st_mtim);
  facts.ctimeNs = Nanoseconds(st.st_ctim);
  facts.inode = static_cast<std::uint64_t>(st.st_ino);
  facts.device = static_cast<std::uint64_t>(st.st_dev);
  facts.mode = static_cast<std::uint32_t>(st.st_mode);
  facts.links = static_cast<std::uint32_t>(st.st_nlink);
  return 0;
}

struct Closer {
  int fd;
  ~Closer() { ::close(fd); }
};

int ReadLinkAt(int folderFd, const char* name, std::string& target) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = ::readlinkat(folderFd, name, buffer.data(), buffer.size());
    if (n < 0) return errno;
    // readlinkat cuts a long target without reporting it, so a full buffer counts as cut: 256
    // bytes read into 256 leads to another try with 512.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(n));
      return 0;
    }
    buffer.resize(buffer.size() * 2);  // the whole target did not fit: ask again with more room
  }
}

}  // namespace

bool EntryFacts::SameAs(const EntryFacts& other) const {
  // Mode and link count are left out, but changing either one moves ctime.
  return kind == other.kind && size == other.size && mtimeNs == other.mtimeNs &&
         ctimeNs == other.ctimeNs && inode == other.inode && device == other.device;
}

int LookAt(const char* path, EntryFacts& facts) { return LookAt(AT_FDCWD, path, facts); }

int LookAt(int folderFd, const char* name, EntryFacts& facts) {
  struct stat st;
  return Fill(OsCalls::FstatAt(folderFd, name, &st, AT_SYMLINK_NOFOLLOW), st, facts);
}

int ReadLinkText(const char* path, std::string& target) {
  return ReadLinkAt(AT_FDCWD, path, target);
}

int ReadLinkText(int folderFd, const char* name, std::string& target) {
  return ReadLinkAt(folderFd, name, target);
}

int ChecksumOfFile(const char* path, char checksum[33], std::int64_t& size, EntryFacts& facts) {
  checksum[0] = '\0';
  size = 0;
  facts = EntryFacts();
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the kind check below then
  // refuses it. A missing file gives ENOENT here, unlike in LookAt.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno;
  Closer closer{fd};
  struct stat st;
  // Asking the descriptor, not the path, ties the facts to the file being digested even if the
  // path is replaced meanwhile.
  int result = Fill(OsCalls::Fstat(fd, &st), st, facts);
  if (result != 0) return result;
  if (facts.kind != EntryKind::FILE) return EINVAL;
  std::string why;
  return DigestFile(fd, checksum, size, why);
}

void ChecksumOfBytes(const void* bytes, std::size_t count, char checksum[33]) {
  checksum[0] = '\0';
  Md5 digest;
  // An empty checksum is the caller's only sign of failure.
  if (!digest.Add(bytes, count) || !digest.Finish(checksum)) checksum[0] = '\0';
}

std::int64_t FileClockNs() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  // The coarse clock advances in ticks, so calls close together can return equal values.
  return Nanoseconds(now);
}

}  // namespace FileSystem
}  // namespace Velmontari
