// The stat cache of a work area, as git's index is one for its files: for each tracked file what
// a status (or track) last proved about it, so that the next status trusts a file whose facts
// and record have not moved since, without reading its record or its bytes. It lives in the
// root's metadata folder as "statcache", under a name no record-file or temporary-file rule
// matches. It is never the truth: a cache that is missing, damaged, of another version or cut
// short reads as empty, and the records stay as their writers left them.
//
// Format: "VMSTATC3", the moment the facts were taken, the entry count; the entries in path
// order, each the offset and length of its path, the stamps of the file and of its record file
// and a word of flags (1: moved); the paths; a hash of every byte before it. Integers are
// little-endian. A status reads it whole and looks entries up where they lie, without taking it
// apart.
#ifndef VELMONTARI_TOOLS_VMETA_STAT_CACHE_H
#define VELMONTARI_TOOLS_VMETA_STAT_CACHE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velmontari/platform/filesystem/entry_facts.h"
#include "work_area_lock.h"

namespace Velmontari {
namespace Tools {

// The facts of one entry that tell whether it was written since.
struct Stamp {
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;

  static Stamp Of(const FileSystem::EntryFacts& facts);
  bool operator==(const Stamp& other) const;
};

// What the cache holds of one file: what the proof found of it and of its record file.
struct CachedStamps {
  Stamp file;
  Stamp record;
  bool moved = false;  // the record says where the file was moved from
};

struct CachedFile {
  std::string path;  // below the work-area root
  CachedStamps stamps;
};

// Puts files in path order, keeping of each path the one that came first.
void InPathOrder(std::vector<CachedFile>& files);

class StatCache {
 public:
  // The cache of the work area at root; empty when there is none or it cannot be trusted.
  static StatCache Load(const std::string& root);

  // The moment the facts of the loaded entries were taken (0: none loaded).
  std::int64_t TakenNs() const { return m_takenNs; }
  std::size_t Count() const { return m_count; }
  // The entry of path: true with its index and stamps, else false. Safe from several threads.
  bool Find(const std::string& path, std::size_t& index, CachedStamps& stamps) const;
  // The index of the first entry whose path is not before path.
  std::size_t LowerBound(std::string_view path) const;
  // The entry at index (below Count()), and its path alone.
  CachedFile At(std::size_t index) const;
  std::string_view PathAt(std::size_t index) const;

  // Writes files (in path order) as the cache of the lock's work area, their facts taken at
  // takenNs: through a temporary file and a rename, and only when this command holds the work
  // area's lock exclusively or can take it so at once (else another command is at work, and a
  // later status will keep what this one proved). False, nothing changed, when it cannot be
  // written (a read-only work area, say).
  static bool Save(WorkAreaLock& lock, const std::vector<CachedFile>& files, std::int64_t takenNs);
  // Adds files, proven at takenNs or later (in any order), to the cache: an entry of the same
  // path is replaced, the rest kept; written as Save writes.
  static bool Add(WorkAreaLock& lock, std::vector<CachedFile> files, std::int64_t takenNs);
  // Carries what the cache knows of from (a file, or a folder and all below it) over to to,
  // both below the root, after a move: the entry of a moved file takes its new record's stamp
  // and is marked moved. The move is noted in "statcache.moves" beside the cache, in a line
  // the size of the move, and applied by the next Load; the next Save takes it in whole.
  static bool Move(WorkAreaLock& lock, const std::string& from, const std::string& to, bool isFile,
                   const Stamp& record);
  // Whether Load applied moves that the cache file does not hold yet: a Save is due.
  bool Dirty() const { return m_dirty; }

 private:
  std::int64_t m_takenNs = 0;
  std::size_t m_count = 0;
  bool m_dirty = false;
  std::string m_bytes;  // the whole file, as read
};

}  // namespace Tools
}  // namespace Velmontari

#endif
