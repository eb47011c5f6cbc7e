// The stat cache of a work area, as git's index is one for its files: for each tracked file what
// a status (or track) last proved about it, so that the next status trusts a file whose facts
// and record have not moved since, without reading its record or its bytes. It lives in the
// root's metadata folder as "statcache", under a name no record-file or temporary-file rule
// matches. It is never the truth: a cache that is missing, damaged, of another version or cut
// short reads as empty, and the records stay as their writers left them.
//
// Format: "VMSTATC1", then the moment the facts were taken and the entry count, then the
// entries in path order (path length, path, the file's stamp, its record file's stamp), then an
// FNV-1a hash of every byte before it. Integers are little-endian.
#ifndef VELMONTARI_TOOLS_VMETA_STAT_CACHE_H
#define VELMONTARI_TOOLS_VMETA_STAT_CACHE_H

#include <cstdint>
#include <string>
#include <vector>

#include "velmontari/platform/filesystem/entry_facts.h"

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

struct CachedFile {
  std::string path;  // below the work-area root
  Stamp file;
  Stamp record;  // the record file the proof was made against
};

class StatCache {
 public:
  // The cache of the work area at root; empty when there is none or it cannot be trusted.
  static StatCache Load(const std::string& root);

  // The moment the facts of the loaded entries were taken (0: none loaded).
  std::int64_t TakenNs() const { return m_takenNs; }
  // The entry of path, or null. Asked in path order, each look is one step.
  const CachedFile* Find(const std::string& path) const;
  const std::vector<CachedFile>& Files() const { return m_files; }

  // Writes files (in path order) as the cache of root, their facts taken at takenNs: through a
  // temporary file and a rename, and only when no other command holds the work area's lock.
  // False, nothing changed, when it cannot be written (a read-only work area, say).
  static bool Save(const std::string& root, const std::vector<CachedFile>& files,
                   std::int64_t takenNs);

 private:
  std::int64_t m_takenNs = 0;
  std::vector<CachedFile> m_files;
  mutable std::size_t m_cursor = 0;
};

}  // namespace Tools
}  // namespace Velmontari

#endif
