#include "stat_cache.h"

#include <algorithm>
#include <cstring>

#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/whole_file.h"
#include "velmontari/platform/utilities/os_symbols.h"

namespace Velmontari {
namespace Tools {

namespace {

constexpr char kMagic[8] = {'V', 'M', 'S', 'T', 'A', 'T', 'C', '1'};
constexpr char kName[] = "statcache";
constexpr char kTemporary[] = "statcache.new";
constexpr char kLock[] = "lock";
// The largest cache read: far beyond any real work area, short of what memory refuses.
constexpr std::size_t kMaxBytes = std::size_t(1) << 32;

std::uint64_t Fnv(const std::string& bytes, std::size_t count) {
  std::uint64_t hash = 1469598103934665603ULL;
  for (std::size_t i = 0; i < count; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 1099511628211ULL;
  }
  return hash;
}

void Put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void PutStamp(std::string& out, const Stamp& stamp) {
  Put(out, static_cast<std::uint64_t>(stamp.size), 8);
  Put(out, static_cast<std::uint64_t>(stamp.mtimeNs), 8);
  Put(out, static_cast<std::uint64_t>(stamp.ctimeNs), 8);
  Put(out, stamp.inode, 8);
  Put(out, stamp.mode, 4);
}

// Reads the cache's bytes in order; any read past the end fails the whole load.
class Reader {
 public:
  Reader(const std::string& bytes, std::size_t end) : m_bytes(bytes), m_end(end) {}
  bool Take(std::uint64_t& value, int bytes) {
    if (m_end - m_at < static_cast<std::size_t>(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) {
      value |= std::uint64_t(static_cast<unsigned char>(m_bytes[m_at + i])) << (8 * i);
    }
    m_at += static_cast<std::size_t>(bytes);
    return true;
  }
  bool TakeText(std::string& text, std::size_t count) {
    if (m_end - m_at < count) return false;
    text.assign(m_bytes, m_at, count);
    m_at += count;
    return true;
  }
  bool TakeStamp(Stamp& stamp) {
    std::uint64_t size, mtime, ctime, inode, mode;
    if (!Take(size, 8) || !Take(mtime, 8) || !Take(ctime, 8) || !Take(inode, 8) || !Take(mode, 4))
      return false;
    stamp.size = static_cast<std::int64_t>(size);
    stamp.mtimeNs = static_cast<std::int64_t>(mtime);
    stamp.ctimeNs = static_cast<std::int64_t>(ctime);
    stamp.inode = inode;
    stamp.mode = static_cast<std::uint32_t>(mode);
    return true;
  }
  bool AtEnd() const { return m_at == m_end; }

 private:
  const std::string& m_bytes;
  std::size_t m_end;
  std::size_t m_at = 0;
};

std::string MetadataFolder(const std::string& root) {
  return (root == "/" ? root : root + "/") + GetMetadataDirNameSymbol();
}

bool FsyncWanted() {
  Metadata::ScopedText setting(OsGetSymbol("VM_FSYNC"));
  return setting.HasValue() && std::strcmp(setting.Get(), "1") == 0;
}

}  // namespace

Stamp Stamp::Of(const FileSystem::EntryFacts& facts) {
  Stamp stamp;
  stamp.size = facts.size;
  stamp.mtimeNs = facts.mtimeNs;
  stamp.ctimeNs = facts.ctimeNs;
  stamp.inode = facts.inode;
  stamp.mode = facts.mode;
  return stamp;
}

bool Stamp::operator==(const Stamp& other) const {
  return size == other.size && mtimeNs == other.mtimeNs && ctimeNs == other.ctimeNs &&
         inode == other.inode && mode == other.mode;
}

StatCache StatCache::Load(const std::string& root) {
  StatCache cache;
  std::string bytes;
  if (FileSystem::ReadWholeFile(MetadataFolder(root) + "/" + kName, kMaxBytes, bytes) != 0 ||
      bytes.size() < sizeof kMagic + 8 + 8 + 8)
    return cache;
  const std::size_t body = bytes.size() - 8;
  std::uint64_t stored = 0;
  for (int i = 7; i >= 0; --i) stored = (stored << 8) | static_cast<unsigned char>(bytes[body + i]);
  if (stored != Fnv(bytes, body)) return cache;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return cache;
  Reader reader(bytes, body);
  std::string magic;
  std::uint64_t taken = 0, count = 0;
  if (!reader.TakeText(magic, sizeof kMagic) || !reader.Take(taken, 8) || !reader.Take(count, 8))
    return cache;
  std::vector<CachedFile> files;
  files.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, body / 40)));
  for (std::uint64_t i = 0; i < count; ++i) {
    CachedFile file;
    std::uint64_t length = 0;
    if (!reader.Take(length, 4) || !reader.TakeText(file.path, static_cast<std::size_t>(length)) ||
        !reader.TakeStamp(file.file) || !reader.TakeStamp(file.record))
      return cache;
    if (!files.empty() && !(files.back().path < file.path)) return cache;  // out of order
    files.push_back(std::move(file));
  }
  if (!reader.AtEnd()) return cache;
  cache.m_takenNs = static_cast<std::int64_t>(taken);
  cache.m_files = std::move(files);
  return cache;
}

const CachedFile* StatCache::Find(const std::string& path) const {
  // A status asks in the order the cache was written: the next entry is usually the one.
  if (m_cursor < m_files.size() && m_files[m_cursor].path == path) return &m_files[m_cursor++];
  auto it = std::lower_bound(
      m_files.begin(), m_files.end(), path,
      [](const CachedFile& file, const std::string& wanted) { return file.path < wanted; });
  if (it == m_files.end() || it->path != path) return nullptr;
  m_cursor = static_cast<std::size_t>(it - m_files.begin()) + 1;
  return &*it;
}

bool StatCache::Save(const std::string& root, const std::vector<CachedFile>& files,
                     std::int64_t takenNs) {
  std::string bytes(kMagic, sizeof kMagic);
  Put(bytes, static_cast<std::uint64_t>(takenNs), 8);
  Put(bytes, files.size(), 8);
  for (const CachedFile& file : files) {
    Put(bytes, file.path.size(), 4);
    bytes += file.path;
    PutStamp(bytes, file.file);
    PutStamp(bytes, file.record);
  }
  Put(bytes, Fnv(bytes, bytes.size()), 8);
  return FileSystem::ReplaceFileLocked(MetadataFolder(root), kName, kTemporary, kLock, bytes,
                                       FsyncWanted()) == 0;
}

}  // namespace Tools
}  // namespace Velmontari
