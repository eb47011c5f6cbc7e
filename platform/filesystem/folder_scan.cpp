/*
 * Walks folders by descriptor: a ScanFolder owns one open folder, lists its names and passes the
 * descriptor on for looks at single entries. Open or OpenSame starts at a path, and OpenChild goes
 * down one name at a time from there. Each object closes its own descriptor, and moving hands it
 * over.
 */
#include "velmontari/platform/filesystem/folder_scan.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "velmontari/platform/filesystem/plain_name.h"
#include "velmontari/platform/utilities/os_calls.h"

namespace Velmontari {
namespace FileSystem {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A type the file system does not report becomes NONE, leaving the caller to look at the entry;
// sockets, FIFOs and devices become OTHER.
EntryKind KindOfType(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::FILE;
    case DT_DIR:
      return EntryKind::FOLDER;
    case DT_LNK:
      return EntryKind::LINK;
    case DT_UNKNOWN:
      return EntryKind::NONE;
    default:
      return EntryKind::OTHER;
  }
}

}  // namespace

ScanFolder::ScanFolder(ScanFolder&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

ScanFolder& ScanFolder::operator=(ScanFolder&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

ScanFolder::~ScanFolder() {
  if (m_fd >= 0) ::close(m_fd);
}

int ScanFolder::Open(const std::string& path) {
  int fd = ::open(path.c_str(), kFolderFlags);
  // A failed open returns before the folder held until now is given up.
  if (fd < 0) return errno;
  *this = ScanFolder();
  m_fd = fd;
  return 0;
}

int ScanFolder::OpenSame(const std::string& path, const EntryFacts& facts) {
  int error = Open(path);
  if (error != 0) return error;
  struct stat st;
  // Checks the descriptor just opened, not the path again, so the answer holds for the folder that
  // will be read.
  if (OsCalls::Fstat(m_fd, &st) != 0)
    error = errno;
  else if (static_cast<std::uint64_t>(st.st_dev) != facts.device ||
           static_cast<std::uint64_t>(st.st_ino) != facts.inode)
    error = ESTALE;
  if (error != 0) *this = ScanFolder();
  return error;
}

int ScanFolder::OpenChild(const std::string& name, ScanFolder& child) const {
  int fd = OsCalls::OpenAt(m_fd, name.c_str(), kFolderFlags);
  if (fd < 0) return errno;
  // The new folder is open before the old one is closed, so child may even be this object.
  child = ScanFolder();
  child.m_fd = fd;
  return 0;
}

int ScanFolder::List(std::vector<ListedName>& names) const {
  names.clear();
  // The listing reads through a descriptor of its own, so that this one stays at its place.
  int fd = OsCalls::OpenAt(m_fd, ".", kFolderFlags);
  if (fd < 0) return errno;
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    int error = errno;
    ::close(fd);
    return error;
  }
  int error = 0;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    struct dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const char* name = entry->d_name;
    if (IsDotName(name)) continue;
    names.push_back({name, KindOfType(entry->d_type)});
  }
  ::closedir(folder);
  return error;
}

int ScanFolder::Look(const std::string& name, EntryFacts& facts) const {
  return LookAt(m_fd, name.c_str(), facts);
}

int ScanFolder::ReadLink(const std::string& name, std::string& target) const {
  return ReadLinkText(m_fd, name.c_str(), target);
}

}  // namespace FileSystem
}  // namespace Velmontari
