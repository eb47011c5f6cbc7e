/*
 * Keeps the stamps of files and of their records in one binary file in the metadata folder, so
 * that they can be looked up by path. Load checks the file once and keeps its bytes; Find,
 * LowerBound, PathAt and At decode entries straight from them. Save writes a whole new cache, and
 * Add merges new entries into the stored one. Move only appends a text line to a second file,
 * which Load replays over the entries and Save removes. The look-ups rest on entries being in path
 * order with no path twice.
 */
#include "stat_cache.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string_view>

#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/whole_file.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/str_utils.h"

namespace Velmontari {
namespace Tools {

namespace {

constexpr char kMagic[8] = {'V', 'M', 'S', 'T', 'A', 'T', 'C', '3'};
constexpr char kName[] = "statcache";
constexpr char kTemporary[] = "statcache.new";
constexpr char kMoves[] = "statcache.moves";
// 24 bytes: the magic, the taken time at 8 and the entry count at 16.
constexpr std::size_t kHeader = sizeof kMagic + 8 + 8;
constexpr std::size_t kStampBytes = 40;
// 96 bytes: the path's offset and length in four bytes each, the file's stamp, the record's stamp
// and a word for the moved flag. Encode, Load and the look-ups all depend on this layout.
constexpr std::size_t kEntryBytes = 8 + 2 * kStampBytes + 8;
// The largest cache read: far beyond any real work area, short of what memory refuses.
constexpr std::size_t kMaxBytes = std::size_t(1) << 32;

// Checks no bounds: the caller makes sure that the count bytes from at lie within bytes. Other
// counts up to 7 are put together byte by byte, and a count of 0 gives 0, which Hash relies on for
// an empty tail.
std::uint64_t Get(const std::string& bytes, std::size_t at, int count) {
  if (count == 8 || count == 4) {
    // Whole words are read at once, as the little-endian values they are.
    std::uint64_t word = 0;
    // Copied rather than read through a pointer, because the position need not be aligned: the
    // closing hash follows paths of any length.
    std::memcpy(&word, bytes.data() + at, static_cast<std::size_t>(count));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word) >> (64 - 8 * count);
#endif
    return word;
  }
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    value |= std::uint64_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// Lowest byte first, as Get expects: 258 in four bytes is 02 01 00 00.
void Put(std::string& out, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A hash of the bytes eight at a time, with every bit of each step folded in.
std::uint64_t Hash(const std::string& bytes, std::size_t count) {
  // The count goes into the start value because the tail is filled up with zeros: without it, a
  // tail and the same tail with a zero byte added would look alike.
  std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ count;
  std::size_t at = 0;
  for (; at + 8 <= count; at += 8) {
    hash = (hash ^ Get(bytes, at, 8)) * 0xff51afd7ed558ccdULL;
    hash ^= hash >> 29;
  }
  // Takes the 0 to 7 bytes left over. With a count of 19, the loop reads words at 0 and 8 and this
  // step the last three bytes.
  hash = (hash ^ Get(bytes, at, static_cast<int>(count - at))) * 0xc4ceb9fe1a85ec53ULL;
  return hash ^ (hash >> 32);
}

// Five fields of eight bytes make up kStampBytes. Their order must match the offsets in GetStamp.
void PutStamp(std::string& out, const Stamp& stamp) {
  Put(out, static_cast<std::uint64_t>(stamp.size), 8);
  Put(out, static_cast<std::uint64_t>(stamp.mtimeNs), 8);
  Put(out, static_cast<std::uint64_t>(stamp.ctimeNs), 8);
  Put(out, stamp.inode, 8);
  Put(out, stamp.mode, 8);
}

Stamp GetStamp(const std::string& bytes, std::size_t at) {
  Stamp stamp;
  stamp.size = static_cast<std::int64_t>(Get(bytes, at, 8));
  stamp.mtimeNs = static_cast<std::int64_t>(Get(bytes, at + 8, 8));
  stamp.ctimeNs = static_cast<std::int64_t>(Get(bytes, at + 16, 8));
  stamp.inode = Get(bytes, at + 24, 8);
  stamp.mode = static_cast<std::uint32_t>(Get(bytes, at + 32, 8));
  return stamp;
}

std::string MetadataFolder(const std::string& root) {
  return (root == "/" ? root : root + "/") + GetMetadataDirNameSymbol();
}

bool FsyncWanted() {
  Metadata::ScopedText setting(OsGetSymbol("VM_FSYNC"));
  // Unset, or set to anything but "1", means no flush.
  return setting.HasValue() && std::strcmp(setting.Get(), "1") == 0;
}

// The bytes of a cache of files (in path order) whose facts were taken at takenNs.
std::string Encode(const std::vector<CachedFile>& files, std::int64_t takenNs) {
  std::string bytes(kMagic, sizeof kMagic);
  Put(bytes, static_cast<std::uint64_t>(takenNs), 8);
  Put(bytes, files.size(), 8);
  // Paths start right after the entry table. For "a" and "b/c" that is 24 + 2 * 96 = 216, so "a"
  // lies at 216, "b/c" at 217 and the hash at 220.
  std::size_t offset = kHeader + files.size() * kEntryBytes;
  for (const CachedFile& file : files) {
    Put(bytes, offset, 4);
    Put(bytes, file.path.size(), 4);
    PutStamp(bytes, file.stamps.file);
    PutStamp(bytes, file.stamps.record);
    Put(bytes, file.stamps.moved ? 1 : 0, 8);
    offset += file.path.size();
  }
  for (const CachedFile& file : files) bytes += file.path;
  // The hash is computed before Put appends it, so it covers everything in front of itself.
  Put(bytes, Hash(bytes, bytes.size()), 8);
  return bytes;
}

// A path as one word of a moves line (the root's own path, empty, as "-"), and back.
std::string HexOf(const std::string& text) {
  std::string hex;
  // Hex keeps a path with spaces or line breaks a single word on a single line.
  for (unsigned char c : text) Utilities::StrUtils::AppendHexPair(hex, c, false);
  return hex.empty() ? "-" : hex;
}

bool FromHex(const std::string& hex, std::string& text) {
  text.clear();
  return hex == "-" || Utilities::StrUtils::HexDecodeTo(hex.c_str(), text);
}

// The stamp matters only for the move of a file; Apply does not use it for a folder.
struct NotedMove {
  bool isFile = false;
  std::string from;
  std::string to;
  Stamp record;
};

// The moves noted beside the cache, in order; a line that is cut or damaged ends the list.
std::vector<NotedMove> NotedMoves(const std::string& folder) {
  std::vector<NotedMove> moves;
  std::string text;
  // A missing or unreadable file counts as no moves.
  if (FileSystem::ReadWholeFile(folder + "/" + kMoves, kMaxBytes, text) != 0) return moves;
  std::size_t start = 0;
  // Only text closed by a line break is taken, so a last line cut short while being appended is
  // left out.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::istringstream line(text.substr(start, end - start));
    std::string tag, kind, from, to;
    long long size, mtime, ctime, inode, mode;
    NotedMove move;
    // Reading stops here instead of skipping the line, since later moves may build on this one:
    // after a to b, a move of b to c finds nothing if the first is lost.
    if (!(line >> tag >> kind >> from >> to >> size >> mtime >> ctime >> inode >> mode) ||
        tag != "M" || (kind != "0" && kind != "1") || !FromHex(from, move.from) ||
        !FromHex(to, move.to))
      break;
    move.isFile = kind == "1";
    move.record.size = size;
    move.record.mtimeNs = mtime;
    move.record.ctimeNs = ctime;
    // Move writes the inode as a signed number, so a very large one appears negative; the cast
    // restores its bits.
    move.record.inode = static_cast<std::uint64_t>(inode);
    move.record.mode = static_cast<std::uint32_t>(mode);
    moves.push_back(std::move(move));
  }
  return moves;
}

// Applies one move to files (in any order).
void Apply(const NotedMove& move, std::vector<CachedFile>& files) {
  // The slash keeps a move of "src" from touching "src2/a".
  const std::string prefix = move.from + "/";
  std::vector<CachedFile> kept;
  kept.reserve(files.size());
  for (CachedFile& file : files) {
    if (move.isFile && file.path == move.from) {
      file.path = move.to;
      // The file's own stamp stays as it was; only the record's is replaced by the one noted with
      // the move.
      file.stamps.record = move.record;
      file.stamps.moved = true;
    } else if (!move.isFile && file.path.compare(0, prefix.size(), prefix) == 0) {
      if (file.path == prefix) continue;  // the folder's own record was written anew
      // With "src" moved to "lib", "src/a/b.c" becomes "lib/a/b.c". Both stamps and the moved flag
      // stay as they are.
      file.path = move.to + "/" + file.path.substr(prefix.size());
    }
    kept.push_back(std::move(file));
  }
  files = std::move(kept);
}

}  // namespace

// The stable sort keeps entries of one path in the order they came, and the first of them
// survives. Add depends on this to let new entries win.
void InPathOrder(std::vector<CachedFile>& files) {
  std::stable_sort(files.begin(), files.end(),
                   [](const CachedFile& a, const CachedFile& b) { return a.path < b.path; });
  files.erase(
      std::unique(files.begin(), files.end(),
                  [](const CachedFile& a, const CachedFile& b) { return a.path == b.path; }),
      files.end());
}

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
  // The size is checked first, so that the magic, the header and the closing hash can be read. Any
  // failed check up to the last path returns an empty cache, not an error.
  if (FileSystem::ReadWholeFile(MetadataFolder(root) + "/" + kName, kMaxBytes, bytes) != 0 ||
      bytes.size() < kHeader + 8 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return cache;
  const std::size_t body = bytes.size() - 8;
  if (Get(bytes, body, 8) != Hash(bytes, body)) return cache;
  const std::uint64_t count = Get(bytes, sizeof kMagic + 8, 8);
  // Dividing avoids the overflow that multiplying a damaged count could cause. With a body of 220
  // bytes, (220 - 24) / 96 allows two entries.
  if (count > (body - kHeader) / kEntryBytes) return cache;
  const std::size_t paths = kHeader + static_cast<std::size_t>(count) * kEntryBytes;
  // Every path must lie among the paths, and they must come in order: a look-up halves.
  std::string_view last;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kHeader + i * kEntryBytes;
    const std::uint64_t offset = Get(bytes, at, 4), length = Get(bytes, at + 4, 4);
    // The offset is known to be at most body when the subtraction is made, so it cannot wrap.
    if (offset < paths || offset > body || length > body - offset) return cache;
    std::string_view path(bytes.data() + offset, static_cast<std::size_t>(length));
    // The comparison is strict, so a repeated path is refused as well.
    if (i > 0 && !(last < path)) return cache;
    last = path;
  }
  // Must be read before the bytes are moved into the cache below.
  cache.m_takenNs = static_cast<std::int64_t>(Get(bytes, sizeof kMagic, 8));
  cache.m_count = static_cast<std::size_t>(count);
  cache.m_bytes = std::move(bytes);
  const std::vector<NotedMove> moves = NotedMoves(MetadataFolder(root));
  if (moves.empty()) return cache;
  std::vector<CachedFile> files;
  files.reserve(cache.m_count);
  for (std::size_t i = 0; i < cache.m_count; ++i) files.push_back(cache.At(i));
  for (const NotedMove& move : moves) Apply(move, files);
  InPathOrder(files);
  // The look-ups work on encoded bytes, so the moved entries are encoded again. Nothing is written
  // to disk here: the moves file stays, and later loads replay it until a Save.
  cache.m_bytes = Encode(files, cache.m_takenNs);
  cache.m_count = files.size();
  cache.m_dirty = true;
  return cache;
}

// On a miss, index and stamps are left unchanged.
bool StatCache::Find(const std::string& path, std::size_t& index, CachedStamps& stamps) const {
  std::size_t low = 0, high = m_count;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const std::size_t at = kHeader + middle * kEntryBytes;
    std::string_view here(m_bytes.data() + Get(m_bytes, at, 4),
                          static_cast<std::size_t>(Get(m_bytes, at + 4, 4)));
    const int order = here.compare(path);
    if (order == 0) {
      index = middle;
      stamps.file = GetStamp(m_bytes, at + 8);
      stamps.record = GetStamp(m_bytes, at + 8 + kStampBytes);
      stamps.moved = (Get(m_bytes, at + 8 + 2 * kStampBytes, 8) & 1) != 0;
      return true;
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return false;
}

// Gives the first index whose path is not less than path, or the count when all are less. Among
// "a", "b/c" and "d", asking for "b/" gives 1.
std::size_t StatCache::LowerBound(std::string_view path) const {
  std::size_t low = 0, high = m_count;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (PathAt(middle) < path) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// The view points into the cache's own bytes, so it must not outlive them. The index must be below
// the count.
std::string_view StatCache::PathAt(std::size_t index) const {
  const std::size_t at = kHeader + index * kEntryBytes;
  return std::string_view(m_bytes.data() + Get(m_bytes, at, 4),
                          static_cast<std::size_t>(Get(m_bytes, at + 4, 4)));
}

CachedFile StatCache::At(std::size_t index) const {
  const std::size_t at = kHeader + index * kEntryBytes;
  CachedFile file;
  file.path.assign(m_bytes, static_cast<std::size_t>(Get(m_bytes, at, 4)),
                   static_cast<std::size_t>(Get(m_bytes, at + 4, 4)));
  file.stamps.file = GetStamp(m_bytes, at + 8);
  file.stamps.record = GetStamp(m_bytes, at + 8 + kStampBytes);
  file.stamps.moved = (Get(m_bytes, at + 8 + 2 * kStampBytes, 8) & 1) != 0;
  return file;
}

// Expects files in path order without repeats, as InPathOrder leaves them; Load would refuse the
// result otherwise. Without the exclusive lock nothing is written.
bool StatCache::Save(WorkAreaLock& lock, const std::vector<CachedFile>& files,
                     std::int64_t takenNs) {
  if (lock.Held() != WorkAreaLock::Mode::EXCLUSIVE && !lock.TryExclusive()) return false;
  const std::string folder = MetadataFolder(lock.Root());
  // If this fails, the old cache and the moves noted for it are both still in place.
  if (FileSystem::ReplaceFile(folder, kName, kTemporary, Encode(files, takenNs), FsyncWanted()) !=
      0)
    return false;
  // Every move noted was taken in by the Load this cache came from.
  FileSystem::RemoveFile(folder, kMoves);
  return true;
}

bool StatCache::Add(WorkAreaLock& lock, std::vector<CachedFile> files, std::int64_t takenNs) {
  // Read under the lock, so that no other writer's entries are lost between read and write.
  if (lock.Held() != WorkAreaLock::Mode::EXCLUSIVE && !lock.TryExclusive()) return false;
  StatCache cache = Load(lock.Root());
  // The new entries first: of two of one path, the first is kept.
  files.reserve(files.size() + cache.Count());
  for (std::size_t i = 0; i < cache.Count(); ++i) files.push_back(cache.At(i));
  InPathOrder(files);
  // One moment stands for every entry: the earliest, so that none is trusted too soon.
  if (cache.TakenNs() != 0) takenNs = std::min(takenNs, cache.TakenNs());
  return Save(lock, files, takenNs);
}

// Appends one line instead of writing the whole cache anew. A file moved from "a" to "b" gives "M
// 1 61 62" and then the five stamp numbers, in the order NotedMoves reads them.
bool StatCache::Move(WorkAreaLock& lock, const std::string& from, const std::string& to,
                     bool isFile, const Stamp& record) {
  if (lock.Held() != WorkAreaLock::Mode::EXCLUSIVE && !lock.TryExclusive()) return false;
  std::string line = isFile ? "M 1 " : "M 0 ";
  line += HexOf(from) + " " + HexOf(to);
  for (std::int64_t value :
       {record.size, record.mtimeNs, record.ctimeNs, static_cast<std::int64_t>(record.inode),
        static_cast<std::int64_t>(record.mode)}) {
    line += " " + std::to_string(value);
  }
  // The line break comes last and marks the line as complete for NotedMoves.
  line += "\n";
  return FileSystem::AppendToFile(MetadataFolder(lock.Root()), kMoves, line) == 0;
}

}  // namespace Tools
}  // namespace Velmontari
