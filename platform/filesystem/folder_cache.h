// FolderCache is the one cache of open folders of the file-system library. It keeps a few
// folders of record files open for one owner, so that the next reads and writes there open the
// file by its name instead of walking its whole path again:
// - for writes and removals (FolderOfFile, for a properties session), folders opened through
//   real folders from the work-area root, used again only while that chain still holds, safe to
//   use from several threads;
// - for reads (ReadRecord, for the scan engine's reader and each of its helper threads), the
//   metadata folders read from last, by their path, for one thread at a time (a helper's
//   descriptors are its own).
// A kept folder is one descriptor (a write's two) held while the cache lives.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_FOLDER_CACHE_H
#define VELMONTARI_PLATFORM_FILESYSTEM_FOLDER_CACHE_H

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace FileSystem {

struct RecordFileBytes;

class VM_PLATFORM_API FolderCache {
 public:
  // Keeps up to four folders for writes and readFolders for reads. listing: a read of a file
  // not listed before lists its folder's regular files once, so that each of them is read
  // without a stat (for a reader that reads every file of its folders).
  explicit FolderCache(std::size_t readFolders = 4, bool listing = false);
  FolderCache(const FolderCache&) = delete;
  FolderCache& operator=(const FolderCache&) = delete;
  ~FolderCache();

  // Closes every kept folder (folders in use for a write stay open until their FolderOfFile
  // goes).
  void Clear();

  // Reads the record file path (length bytes, NUL-terminated) into bytes, relative to its
  // folder, kept open; false on any failure (the caller then reads the path and reports what it
  // finds). listedRegular: its folder's listing showed it as a regular file (ReadRecordFile);
  // walkListed: listedRegular is what a folder view's walk saw when it listed the folder, so
  // that the folder is not listed here for a file the walk did not show.
  bool ReadRecord(const char* path, std::size_t length, RecordFileBytes& bytes,
                  bool listedRegular = false, bool walkListed = false);

 private:
  friend class FolderOfFile;

  // One folder kept for writes: the folder of record files and what the chain of folders from
  // the start of the walk down to it was when it was opened. Never changed once made, except
  // for the process that last swept it.
  struct Entry {
    struct Level {
      std::string path;  // the folder's path: the start's path and the names below it
      dev_t device;
      ino_t inode;
    };

    std::string folder;         // as FolderOfFile::Folder gives it: the key with root
    std::string root;           // the root the caller named, "" for none
    std::string rootRecord;     // the path of the work-area record that placed the start
    std::vector<Level> levels;  // each folder below the start, the folder itself last
    int fd = -1;                // the folder itself
    std::atomic<int> sweptBy{0};

    Entry() = default;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry();

    // Does the chain still hold? One look at the work-area record and one at each folder below
    // the start, by its path, without following a link at its last name.
    bool StillHolds() const;
  };

  // One folder kept for reads.
  struct ReadFolder {
    std::string path;
    int fd = -1;
    bool listed = false;               // (or its listing failed)
    std::vector<std::string> regular;  // sorted
    unsigned used = 0;
  };

  std::shared_ptr<Entry> Find(std::string_view folder, std::string_view root);
  void Drop(const std::shared_ptr<Entry>& entry);
  void Keep(std::shared_ptr<Entry> entry);

  // The open folder for reads, or null when it cannot be opened.
  ReadFolder* OpenToRead(std::string_view path);
  static void List(ReadFolder& folder);
  static void Close(ReadFolder& folder);

  std::mutex m_mutex;                             // of the write side
  std::vector<std::shared_ptr<Entry>> m_entries;  // the most recently used first

  const std::size_t m_readFolders;
  const bool m_listing;
  std::vector<ReadFolder> m_reads;  // never moves a folder: reserved
  ReadFolder* m_last = nullptr;     // the folder read from last, when it is open
  unsigned m_clock = 0;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
