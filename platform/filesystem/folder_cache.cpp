/*
 * Holds two separate sets of open folders. The write side is a list of shared entries under
 * m_mutex, ordered by last use, from which Find, Keep and Drop work; an entry's descriptor closes
 * with its last reference. The read side is a fixed number of slots used without a lock:
 * ReadRecord splits a path, gets the folder's slot from OpenToRead and reads the file by its name
 * there. When the slots run out, the one used longest ago is given to the new folder.
 */
#include "velmontari/platform/filesystem/folder_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "velmontari/platform/filesystem/record_file.h"
#include "velmontari/platform/utilities/os_calls.h"

namespace Velmontari {
namespace FileSystem {

namespace {

constexpr std::size_t kWriteFolders = 4;

}  // namespace

FolderCache::Entry::~Entry() {
  if (fd >= 0) ::close(fd);
}

bool FolderCache::Entry::StillHolds() const {
  // The start itself may be reached through a link, as when it is opened; the first folder below
  // it is found in it only when it is still the folder that holds it.
  struct stat st;
  if (OsCalls::Stat(rootRecord.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  for (const Level& level : levels) {
    // Inode numbers are unique only within one device, so both are compared. A level replaced by a
    // symbolic link fails the folder test, since the link itself is looked at.
    if (OsCalls::FstatAt(AT_FDCWD, level.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(st.st_mode) || st.st_dev != level.device || st.st_ino != level.inode) {
      return false;
    }
  }
  return true;
}

// At least one slot is needed even when readFolders is 0, because OpenToRead must always have one
// to fill. Reserving them all here keeps m_last and the pointers it returns valid while slots are
// added.
FolderCache::FolderCache(std::size_t readFolders, bool listing)
    : m_readFolders(std::max<std::size_t>(1, readFolders)), m_listing(listing) {
  m_reads.reserve(m_readFolders);
}

FolderCache::~FolderCache() {
  for (ReadFolder& folder : m_reads) Close(folder);
}

void FolderCache::Clear() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
  }
  for (ReadFolder& folder : m_reads) Close(folder);
  m_last = nullptr;
}

std::shared_ptr<FolderCache::Entry> FolderCache::Find(std::string_view folder,
                                                      std::string_view root) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i]->folder == folder && m_entries[i]->root == root) {
      std::shared_ptr<Entry> found = m_entries[i];
      // Moves the found entry to the front and keeps the order of the others: A, B, C with C found
      // becomes C, A, B.
      if (i > 0) std::rotate(m_entries.begin(), m_entries.begin() + i, m_entries.begin() + i + 1);
      return found;
    }
  }
  return nullptr;
}

void FolderCache::Drop(const std::shared_ptr<Entry>& entry) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), entry), m_entries.end());
}

void FolderCache::Keep(std::shared_ptr<Entry> entry) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // An older entry with the same folder and root goes first, so that one key never has two
  // entries; a fifth key then pushes out the entry at the back.
  m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                 [&entry](const std::shared_ptr<Entry>& kept) {
                                   return kept->folder == entry->folder &&
                                          kept->root == entry->root;
                                 }),
                  m_entries.end());
  m_entries.insert(m_entries.begin(), std::move(entry));
  if (m_entries.size() > kWriteFolders) m_entries.pop_back();
}

bool FolderCache::ReadRecord(const char* path, std::size_t length, RecordFileBytes& bytes,
                             bool listedRegular, bool walkListed) {
  const std::string_view text(path, length);
  const char* last = static_cast<const char*>(::memrchr(path, '/', length));
  // For "/w/.m/rec" slash is 5, the folder "/w/.m" and the name "rec". A path with no '/' or with
  // nothing after the last one is refused.
  if (last == nullptr || last + 1 == path + length) return false;
  const std::size_t slash = static_cast<std::size_t>(last - path);
  ReadFolder* folder = OpenToRead(slash == 0 ? std::string_view("/") : text.substr(0, slash));
  if (folder == nullptr) return false;
  const char* name = path + slash + 1;
  if (!listedRegular && !walkListed && m_listing) {
    if (!folder->listed) List(*folder);
    listedRegular =
        std::binary_search(folder->regular.begin(), folder->regular.end(), text.substr(slash + 1));
  }
  int error = 0;
  return ReadRecordFile(folder->fd, name, bytes, error, listedRegular) == RecordFileStatus::kRead;
}

FolderCache::ReadFolder* FolderCache::OpenToRead(std::string_view path) {
  ++m_clock;
  // The record files of one folder come one after the other: its folder is asked for again.
  if (m_last != nullptr && m_last->fd >= 0 && m_last->path == path) {
    m_last->used = m_clock;
    return m_last;
  }
  // A walk in pre-order comes back to the folders above: a few are kept.
  ReadFolder* oldest = nullptr;
  for (ReadFolder& folder : m_reads) {
    if (folder.fd >= 0 && folder.path == path) {
      folder.used = m_clock;
      m_last = &folder;
      return m_last;
    }
    if (oldest == nullptr || folder.used < oldest->used) oldest = &folder;
  }
  if (m_reads.size() < m_readFolders) {
    m_reads.emplace_back();
    oldest = &m_reads.back();
  }
  // Also forgets the old listing, whose names would otherwise be taken for files of the new
  // folder.
  Close(*oldest);
  oldest->path.assign(path.data(), path.size());
  oldest->used = m_clock;
  oldest->fd = ::open(oldest->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // After a failed open the slot keeps the path but has no descriptor, so the next request for
  // that path tries to open it again.
  m_last = oldest->fd >= 0 ? oldest : nullptr;
  return m_last;
}

void FolderCache::List(ReadFolder& folder) {
  // Set before anything can fail, so that a folder that cannot be listed is not tried again for
  // each file; its files then count as not listed.
  folder.listed = true;
  // closedir closes the descriptor the stream was given, so the stream gets a duplicate and the
  // slot's own stays open.
  int fd = ::dup(folder.fd);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    if (fd >= 0) ::close(fd);
    return;
  }
  while (struct dirent* entry = ::readdir(dir)) {
    if (entry->d_type == DT_REG) folder.regular.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  // ReadRecord looks names up with a binary search, which needs them sorted.
  std::sort(folder.regular.begin(), folder.regular.end());
}

void FolderCache::Close(ReadFolder& folder) {
  if (folder.fd >= 0) ::close(folder.fd);
  folder.fd = -1;
  folder.listed = false;
  folder.regular.clear();
}

}  // namespace FileSystem
}  // namespace Velmontari
