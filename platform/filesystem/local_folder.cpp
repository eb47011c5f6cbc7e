#include "velmontari/platform/filesystem/local_folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "velmontari/platform/filesystem/local_view_codes.h"
#include "velmontari/platform/filesystem/local_view_support.h"
#include "velmontari/platform/filesystem/plain_name.h"
#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/filesystem/read_ahead.h"
#include "velmontari/platform/filesystem/record_file.h"
#include "velmontari/platform/filesystem/record_path.h"
#include "velmontari/platform/filesystem/worker_pool.h"
#include "velmontari/platform/filesystem/xml_file_tags.h"
#include "velmontari/platform/utilities/os_calls.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {

using Utilities::ConstIterator;
using Utilities::TreeNavigator;
using Utilities::TreeNavigatorWrite;
using Utilities::UniPath;
using Utilities::VmDocument;
using Utilities::VmDocumentWrite;
using Utilities::VmObject;
using Utilities::XmlUtilTags;

namespace {

// The entries of a folder open at a descriptor, read straight from the system into a buffer of
// its own: no directory stream, so no second descriptor and no stream to allocate. A read that
// fails ends the entries, as readdir does.
class FolderEntries {
 public:
  explicit FolderEntries(int fd) : m_fd(fd) {}
  FolderEntries(const FolderEntries&) = delete;
  FolderEntries& operator=(const FolderEntries&) = delete;

  // The next entry, or null after the last one.
  const struct dirent64* Next() {
    if (m_at == m_end) {
      const ssize_t read = OsCalls::GetDents(m_fd, m_buffer, sizeof m_buffer);
      if (read <= 0) return nullptr;
      m_at = 0;
      m_end = static_cast<std::size_t>(read);
    }
    const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(m_buffer + m_at);
    m_at += entry->d_reclen;
    return entry;
  }

 private:
  const int m_fd;
  std::size_t m_at = 0;
  std::size_t m_end = 0;
  alignas(struct dirent64) char m_buffer[16384];
};

const int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

LocalFolderScope DefaultScope() {
  LocalFolderScope scope;
  scope.ChildFiles().ChildFolders().Recursive();
  return scope;
}

// The names of one folder's entries, for the question whether a record's base name is one of
// them: the names in one text, found through a table hashed by name.
class NameSet {
 public:
  void Add(const char* name) {
    const std::size_t length = std::strlen(name);
    m_names.push_back(Name{m_text.size(), length});
    m_text.append(name, length);
  }
  // Builds the table; call once every name is added.
  void Seal() {
    std::size_t size = 16;
    while (size < 2 * m_names.size()) size *= 2;
    m_slots.assign(size, kEmpty);
    for (std::size_t i = 0; i < m_names.size(); ++i) {
      std::size_t slot = Hash(View(i)) & (size - 1);
      while (m_slots[slot] != kEmpty) slot = (slot + 1) & (size - 1);
      m_slots[slot] = static_cast<std::uint32_t>(i);
    }
  }
  // The index of name in the order added, or kNone.
  std::size_t Find(std::string_view name) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = Hash(name) & mask; m_slots[slot] != kEmpty; slot = (slot + 1) & mask) {
      if (View(m_slots[slot]) == name) return m_slots[slot];
    }
    return kNone;
  }
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

 private:
  struct Name {
    std::size_t offset;
    std::size_t length;
  };
  static constexpr std::uint32_t kEmpty = 0xffffffffu;

  std::string_view View(std::size_t i) const {
    return std::string_view(m_text.data() + m_names[i].offset, m_names[i].length);
  }
  // Eight bytes a step, then the rest, each step mixed in by a multiplication; then every bit
  // is folded into the low bits that pick the slot. A multiplication carries a bit only
  // upwards, so without the folding, names that differ only in their high bytes of a step
  // (the digits of "file0042.c" lie in the top half of its first eight bytes) would all pick
  // one slot, and a folder of such names would be probed in time growing with its square.
  static std::size_t Hash(std::string_view name) {
    std::uint64_t hash = 0x9e3779b97f4a7c15ull * (name.size() + 1);
    const char* at = name.data();
    std::size_t left = name.size();
    for (; left >= 8; at += 8, left -= 8) {
      std::uint64_t word;
      std::memcpy(&word, at, 8);
      hash = (hash ^ word) * 0xff51afd7ed558ccdull;
      hash ^= hash >> 32;
    }
    std::uint64_t tail = 0;
    for (std::size_t k = 0; k < left; ++k) {
      tail |= std::uint64_t{static_cast<unsigned char>(at[k])} << (8 * k);
    }
    hash = (hash ^ tail) * 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    return static_cast<std::size_t>(hash ^ (hash >> 33));
  }

  std::string m_text;
  std::vector<Name> m_names;
  std::vector<std::uint32_t> m_slots;
};

// The entries of one folder that a listing selects, before their stats are made: their names in
// one text (each with its NUL), their kinds and what the system told of them.
class FolderEntryList {
 public:
  struct Entry {
    std::size_t nameAt;
    std::size_t nameLength;
    bool isFolder;
    bool exists;
    dev_t device;
    std::int64_t size;
    std::int64_t modTime;
    // The listing of the folder's metadata folder showed the entry's record file as a regular
    // file.
    bool recordListed;
  };

  void Add(std::string_view name, bool isFolder, bool exists, dev_t device, std::int64_t size,
           std::int64_t modTime) {
    m_entries.push_back(
        Entry{m_names.size(), name.size(), isFolder, exists, device, size, modTime, false});
    m_names.append(name.data(), name.size());
    m_names.push_back('\0');
  }
  std::size_t Count() const { return m_entries.size(); }
  const Entry& At(std::size_t i) const { return m_entries[i]; }
  void SetRecordListed(std::size_t i) { m_entries[i].recordListed = true; }
  // The entry's name; valid until the next Add.
  const char* Name(std::size_t i) const { return m_names.data() + m_entries[i].nameAt; }
  // The order of UniPath::Compare on a platform whose names compare byte-wise, for two entries
  // of one folder: their paths differ only in the last name, and a file sorts before a folder.
  bool InOrder(std::size_t a, std::size_t b) const {
    const Entry& x = m_entries[a];
    const Entry& y = m_entries[b];
    if (x.isFolder != y.isFolder) return y.isFolder;
    return std::string_view(Name(a), x.nameLength) < std::string_view(Name(b), y.nameLength);
  }
  // A number whose order is InOrder's wherever two entries' numbers differ: the kind in the top
  // bit, then the name's first seven bytes, most significant first. A name holds no NUL, so a
  // shorter name padded with zeros comes before the longer names it starts. Most names of a
  // folder differ in those bytes, so a sort compares these numbers and seldom the names.
  std::uint64_t OrderKey(std::size_t i) const {
    const Entry& entry = m_entries[i];
    const unsigned char* name = reinterpret_cast<const unsigned char*>(Name(i));
    std::uint64_t key = entry.isFolder ? std::uint64_t{1} << 63 : 0;
    const std::size_t bytes = std::min<std::size_t>(entry.nameLength, 7);
    for (std::size_t k = 0; k < bytes; ++k) key |= std::uint64_t{name[k]} << (8 * (6 - k));
    return key;
  }

 private:
  std::string m_names;
  std::vector<Entry> m_entries;
};

// The path of the entry name (one name, as a folder listing gives it) inside folder: what
// UniPath(&folder, name, isFile) makes, without parsing the name, where '/' is the only
// separator.
UniPath ChildPath(const UniPath& folder, const char* name, bool isFile) {
  if (Utilities::UniPlatform::GetSeparator(folder.GetPlatform()) != '/' || folder.IsFile()) {
    return UniPath(&folder, name, isFile);
  }
  UniPath child(folder);
  if (isFile) {
    child.SetFile(name);
  } else {
    child.AppendFolder(name);
  }
  return child;
}

// Keeps a copy of stat in a block of its own; returns the copy.
LocalStat* KeepStat(std::vector<std::vector<LocalStat>>& blocks, const LocalStat& stat) {
  std::vector<LocalStat> block;
  block.reserve(1);
  block.push_back(stat);
  blocks.push_back(std::move(block));
  return &blocks.back().back();
}

}  // namespace

// One walk of a folder tree into a fresh tree and stat table. Everything it needs is passed in
// or held here, so that several walks can run at once on different views. Listing a folder (its
// entries, their stats, their order) touches nothing but the disk and the filter, so that
// folders may be listed on several threads; the tree is always built on the calling thread, in
// one order (a folder's children, then each subfolder's subtree in turn), so its locations do
// not depend on how the folders were listed.
class LocalFolder::Walker {
 public:
  // One folder's listing: the stats of the entries the filter selects, made in one block that
  // never grows (each stat stays where it was made), and the same stats in the path order.
  struct Listing {
    std::vector<LocalStat> block;
    std::vector<LocalStat*> items;      // in the path order
    std::vector<std::size_t> descends;  // the items the walk goes on into, in order
    // For each item, in the same order, whether its record file was listed as a regular file;
    // null when the metadata folder was not listed.
    std::unique_ptr<bool[]> recordListed;
  };

  Walker(const Filter& filter, TreeNavigatorWrite& tree, std::vector<LocalStat*>& stats,
         std::vector<std::vector<LocalStat>>& blocks, dev_t rootDevice)
      : m_filter(filter),
        m_scope(filter.GetScope()),
        m_tree(tree),
        m_stats(stats),
        m_blocks(blocks),
        m_rootDevice(rootDevice),
        m_metaName(GetMetadataDirNameSymbol()) {}

  // Adds the whole tree below the root folder open at rootFd (kept open by the caller) under
  // rootLocation, its folders listed on up to `threads` threads (the calling one included), the
  // helpers taken from workers as folders wait to be listed. rootText and rootStat: the root's path
  // and what its stat gave, for helpers to open the very folder again in their own descriptor
  // tables. With records, the record files of the nodes are worked out on those threads too and
  // joined into records in the tree's pre-order.
  void Walk(int rootFd, const char* rootText, const struct stat& rootStat, int rootLocation,
            const UniPath& root, int threads, WorkerPool& workers, ReadAheadPaths* records);

  // The entries of the folder open at dirFd that the filter selects, each with its stat, in the
  // path order. Touches only the disk.
  Listing List(int dirFd, const UniPath& folder, std::string& relative) const;
  // A folder's own name: the last folder of its path.
  static const char* NameOf(const LocalStat& stat) {
    const UniPath& path = stat.GetUniPath();
    return path.GetFolder(path.GetFolderCount() - 1);
  }

 private:
  class Pool;

  // Whether an entry of that name and kind is shown (scope and patterns).
  bool Selected(const char* name, bool isFolder, std::string& relative) const;
  // Adds the entries that only a record file names, and notes the entries whose record files
  // the metadata folder lists as regular files (entryOf: the entry of each name in present, or
  // NameSet::kNone).
  void AddRecordOnly(int fd, std::string& relative, NameSet& present,
                     const std::vector<std::size_t>& entryOf, FolderEntryList& entries) const;
  // Gives the items their locations under location, in order, and takes their block over.
  std::vector<int> Attach(int location, Listing& listing);

  const Filter& m_filter;
  const LocalFolderScope& m_scope;
  TreeNavigatorWrite& m_tree;
  std::vector<LocalStat*>& m_stats;
  std::vector<std::vector<LocalStat>>& m_blocks;
  dev_t m_rootDevice;
  const char* m_metaName;
};

bool LocalFolder::Walker::Selected(const char* name, bool isFolder, std::string& relative) const {
  if (isFolder ? !m_scope.HasChildFolders() : !m_scope.HasChildFiles()) return false;
  const char* rel = nullptr;
  std::size_t keep = relative.size();
  if (m_filter.UsesRelativePaths()) {
    relative += name;
    rel = relative.c_str();
  }
  bool shown = !m_filter.IsExcluded(name, rel) && (isFolder || m_filter.IsIncluded(name, rel));
  relative.resize(keep);
  return shown;
}

void LocalFolder::Walker::AddRecordOnly(int fd, std::string& relative, NameSet& present,
                                        const std::vector<std::size_t>& entryOf,
                                        FolderEntryList& entries) const {
  ScopedDescriptor meta(OsCalls::OpenAt(fd, m_metaName, kOpenFolderFlags | O_NOFOLLOW));
  if (meta.Get() < 0) return;
  FolderEntries records(meta.Get());
  present.Seal();
  std::string base;
  while (const struct dirent64* entry = records.Next()) {
    const char* name = entry->d_name;
    if (IsDotName(name)) continue;
    bool isFolder = false;
    const std::string_view baseName = RecordFileBase(name, isFolder);
    if (baseName.empty()) continue;
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    const std::size_t named = present.Find(baseName);
    if (named != NameSet::kNone) {
      const std::size_t listed = entryOf[named];
      if (entry->d_type == DT_REG && listed != NameSet::kNone &&
          entries.At(listed).isFolder == isFolder) {
        entries.SetRecordListed(listed);
      }
      continue;
    }
    base.assign(baseName.data(), baseName.size());
    if (!Selected(base.c_str(), isFolder, relative)) continue;
    entries.Add(baseName, isFolder, false, 0, 0, 0);
    if (entry->d_type == DT_REG) entries.SetRecordListed(entries.Count() - 1);
  }
}

LocalFolder::Walker::Listing LocalFolder::Walker::List(int dirFd, const UniPath& folder,
                                                       std::string& relative) const {
  FolderEntryList found;
  FolderEntries entries(dirFd);  // a folder that cannot be read is shown without children
  const bool recordOnly = m_scope.HasMetadata();
  bool hasMetaFolder = false;
  NameSet present;                   // every entry on disk, when record-only entries are asked
  std::vector<std::size_t> entryOf;  // the entry found of each name in present, or none
  while (const struct dirent64* entry = entries.Next()) {
    const char* name = entry->d_name;
    if (IsDotName(name)) continue;
    if (std::strcmp(name, m_metaName) == 0) {
      hasMetaFolder = true;
      continue;
    }
    if (recordOnly) {
      present.Add(name);
      entryOf.push_back(NameSet::kNone);
    }
    // Settle what d_type already tells before paying for a stat.
    if (entry->d_type != DT_UNKNOWN && !Selected(name, entry->d_type == DT_DIR, relative)) {
      continue;
    }
    struct stat st;
    if (OsCalls::FstatAt(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    bool isFolder = S_ISDIR(st.st_mode);
    if (entry->d_type == DT_UNKNOWN && !Selected(name, isFolder, relative)) continue;
    found.Add(name, isFolder, true, st.st_dev, static_cast<std::int64_t>(st.st_size),
              static_cast<std::int64_t>(st.st_mtim.tv_sec));
    if (recordOnly) entryOf.back() = found.Count() - 1;
  }
  const bool listedRecords = recordOnly && hasMetaFolder;
  if (listedRecords) AddRecordOnly(dirFd, relative, present, entryOf, found);

  // The stats in one block of the exact size, in the path order where names compare byte-wise
  // (so that a walk of the tree reads the block from start to end); caseless names need the
  // paths to compare, so there the block keeps the order found and the items are sorted.
  const std::size_t count = found.Count();
  const bool caseless = Utilities::UniPlatform::IsCaseInsensitive(folder.GetPlatform());
  std::vector<std::size_t> order(count);  // the entry of each stat in the block
  if (caseless) {
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
  } else {
    std::vector<std::pair<std::uint64_t, std::size_t>> keyed(count);
    for (std::size_t i = 0; i < count; ++i) keyed[i] = {found.OrderKey(i), i};
    std::sort(keyed.begin(), keyed.end(), [&found](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : found.InOrder(a.second, b.second);
    });
    for (std::size_t i = 0; i < count; ++i) order[i] = keyed[i].second;
  }
  Listing listing;
  listing.block.reserve(count);
  for (std::size_t i : order) {
    const FolderEntryList::Entry& entry = found.At(i);
    listing.block.emplace_back(ChildPath(folder, found.Name(i), !entry.isFolder), entry.isFolder,
                               entry.exists, entry.size, entry.modTime);
  }
  listing.items.reserve(count);
  for (LocalStat& stat : listing.block) listing.items.push_back(&stat);
  if (caseless) {
    std::sort(listing.items.begin(), listing.items.end(),
              [](const LocalStat* a, const LocalStat* b) {
                return UniPath::Compare(a->GetUniPath(), b->GetUniPath()) < 0;
              });
  }
  if (listedRecords) listing.recordListed.reset(new bool[count]);
  for (std::size_t i = 0; i < count; ++i) {
    const FolderEntryList::Entry& entry =
        found.At(order[static_cast<std::size_t>(listing.items[i] - listing.block.data())]);
    if (listedRecords) listing.recordListed[i] = entry.recordListed;
    if (m_scope.IsRecursive() && entry.isFolder && entry.exists &&
        (!m_scope.IsLocal() || entry.device == m_rootDevice)) {
      listing.descends.push_back(i);
    }
  }
  return listing;
}

std::vector<int> LocalFolder::Walker::Attach(int location, Listing& listing) {
  if (!listing.block.empty()) m_blocks.push_back(std::move(listing.block));
  std::vector<int> locations(listing.items.size());
  for (std::size_t i = 0; i < listing.items.size(); ++i) {
    int child = m_tree.AddChild(location);
    if (m_stats.size() <= static_cast<std::size_t>(child)) m_stats.resize(child + 1);
    locations[i] = child;
    m_stats[child] = listing.items[i];
  }
  return locations;
}

// The folders of one walk, listed on a few threads while the calling thread builds the tree:
// each folder is one task; listing it makes the tasks of its subfolders. The tree is built in
// the tree's pre-order, each folder's children attached as soon as it is listed. The threads
// take the waiting task that comes first in that order, so the folder the tree needs next is
// usually listed or being listed; while it is not, the calling thread lists that folder itself
// when no thread has taken it, else the first waiting one, so that it never waits for a thread
// that lost its core while there is listing left to do.
class LocalFolder::Walker::Pool {
 public:
  enum class State : unsigned char { kWaiting, kListing, kListed };
  struct Task {
    const UniPath* folder = nullptr;
    std::string relative;  // below the root, "" or "a/b/"
    // Its place in the pre-order: the child index of each level below the root, four bytes
    // each, most significant first, so that the byte order of two places is their tree order.
    std::string place;
    Listing listing;
    std::vector<Task*> children;    // of the items the walk descends into (listing.descends)
    ReadAheadPaths records;         // of the items, when asked for
    State state = State::kWaiting;  // under the pool's lock
  };

  Pool(const Walker& walker, int rootFd, const char* rootText, const struct stat& rootStat,
       const UniPath& root, bool records, WorkerPool& workers, int helpers)
      : m_walker(walker),
        m_rootFd(rootFd),
        m_rootText(rootText),
        m_rootDevice(rootStat.st_dev),
        m_rootInode(rootStat.st_ino),
        m_records(records),
        m_workers(workers),
        m_maxHelpers(helpers) {
    m_tasks.emplace_back();
    m_tasks.back().folder = &root;
    m_waiting.push_back(&m_tasks.back());
  }

  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_work.notify_all();
    m_workers.End(m_job);
  }

  Task& Root() { return m_tasks.front(); }
  // Frees what listing task made, once its subtree is built: while the threads still list,
  // rather than all at once when the walk ends.
  static void Release(Task& task) {
    task.listing = Listing();
    std::vector<Task*>().swap(task.children);
    task.records = ReadAheadPaths();
  }

  // Returns once task is listed, listing folders on the calling thread meanwhile; rethrows
  // what listing any folder raised.
  void Await(Task& task) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      if (m_failure != nullptr) std::rethrow_exception(m_failure);
      if (task.state == State::kListed) return;
      Task* next = task.state == State::kWaiting ? &task : TakeWaiting();
      if (next == nullptr) {
        m_awaiting = true;
        m_listed.wait(lock);
        m_awaiting = false;
        continue;
      }
      next->state = State::kListing;
      --m_pending;
      lock.unlock();
      Process(*next, m_rootFd);
      lock.lock();
      // Helpers are started without the lock, so that those started first list meanwhile.
      const std::size_t pending = m_pending;
      if (WantsHelpers(pending)) {
        lock.unlock();
        Grow(pending);
        lock.lock();
      }
    }
  }

 private:
  struct Later {
    bool operator()(const Task* a, const Task* b) const { return a->place > b->place; }
  };

  // A helper's run. Its descriptor table may predate the root's descriptor, so it opens the
  // root again by its path and helps only when that is still the same folder.
  void Work() {
    ScopedDescriptor root(::open(m_rootText.c_str(), kOpenFolderFlags));
    struct stat st;
    if (root.Get() < 0 || OsCalls::Fstat(root.Get(), &st) != 0 || st.st_dev != m_rootDevice ||
        st.st_ino != m_rootInode) {
      return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
      Task* task = TakeWaiting();
      if (task == nullptr) {
        m_work.wait(lock);
        continue;
      }
      task->state = State::kListing;
      --m_pending;
      lock.unlock();
      Process(*task, root.Get());
      lock.lock();
    }
  }

  // Gives the walk more helpers while more folders wait than helpers list them, up to the most
  // it may have: a tree of one folder starts none. On the calling thread only.
  bool WantsHelpers(std::size_t waiting) const {
    return static_cast<int>(std::min<std::size_t>(waiting, m_maxHelpers)) > m_helpers;
  }
  void Grow(std::size_t waiting) {
    const int wanted = static_cast<int>(std::min<std::size_t>(waiting, m_maxHelpers));
    if (wanted <= m_helpers) return;
    const int given = m_workers.Give(m_job, wanted - m_helpers);
    m_helpers = given > 0 ? m_helpers + given : m_maxHelpers;  // refused: asks no more
  }

  // The waiting task first in the tree's order, taken off the heap; null when none waits. Tasks
  // the calling thread took out of turn are dropped on the way. Under the lock.
  Task* TakeWaiting() {
    while (!m_waiting.empty()) {
      std::pop_heap(m_waiting.begin(), m_waiting.end(), Later());
      Task* task = m_waiting.back();
      m_waiting.pop_back();
      if (task->state == State::kWaiting) return task;
    }
    return nullptr;
  }

  // Lists task, with rootFd the root in the calling thread's table, and hands out the tasks of
  // its subfolders.
  void Process(Task& task, int rootFd) {
    std::exception_ptr failure;
    std::vector<Task> children;
    try {
      List(task, children, rootFd);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (failure != nullptr && m_failure == nullptr) m_failure = failure;
    for (Task& child : children) {
      m_tasks.push_back(std::move(child));
      task.children.push_back(&m_tasks.back());
      m_waiting.push_back(&m_tasks.back());
      std::push_heap(m_waiting.begin(), m_waiting.end(), Later());
      ++m_pending;
    }
    task.state = State::kListed;
    if (!children.empty()) m_work.notify_all();
    if (m_awaiting) m_listed.notify_one();
  }

  void List(Task& task, std::vector<Task>& children, int rootFd) {
    int fd = OpenBelowRoot(rootFd, task.relative);
    if (fd < 0) return;  // not readable: shown without children
    std::string relative = task.relative;
    try {
      task.listing = m_walker.List(fd, *task.folder, relative);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    const std::vector<LocalStat*>& items = task.listing.items;
    if (m_records) {
      task.records.AddChildren(items.data(), items.size(), task.listing.recordListed.get());
    }
    for (std::size_t i : task.listing.descends) {
      const LocalStat& stat = *items[i];
      const std::uint32_t index = static_cast<std::uint32_t>(children.size());
      children.emplace_back();
      Task& child = children.back();
      child.folder = &stat.GetUniPath();
      child.relative = task.relative + NameOf(stat) + "/";
      child.place.reserve(task.place.size() + 4);
      child.place = task.place;
      for (int shift = 24; shift >= 0; shift -= 8) {
        child.place.push_back(static_cast<char>((index >> shift) & 0xff));
      }
    }
  }

  // Opens the folder at relative below the root without following a link on the way, as the
  // walk that opens one level after the other does.
  static int OpenBelowRoot(int rootFd, const std::string& relative) {
    if (relative.empty()) return ::dup(rootFd);
    int fd = OsCalls::OpenBeneath(rootFd, relative.c_str(), kOpenFolderFlags);
    if (fd >= 0 ||
        (errno != ENOSYS && errno != EPERM && errno != EAGAIN && errno != ENAMETOOLONG)) {
      return fd;
    }
    // Without openat2, or for a text longer than the system takes in one: level by level.
    int at = ::dup(rootFd);
    std::size_t begin = 0;
    while (at >= 0 && begin < relative.size()) {
      std::size_t end = relative.find('/', begin);
      std::string name = relative.substr(begin, end - begin);
      int next = OsCalls::OpenAt(at, name.c_str(), kOpenFolderFlags | O_NOFOLLOW);
      ::close(at);
      at = next;
      begin = end + 1;
    }
    return at;
  }

  const Walker& m_walker;
  const int m_rootFd;
  const std::string m_rootText;
  const dev_t m_rootDevice;
  const ino_t m_rootInode;
  const bool m_records;
  WorkerPool& m_workers;
  const int m_maxHelpers;
  int m_helpers = 0;          // the calling thread's own
  std::size_t m_pending = 1;  // the tasks waiting, the root first; under the lock
  std::mutex m_mutex;
  std::condition_variable m_work;    // a task waits, or the pool stops
  std::condition_variable m_listed;  // a task was listed while the calling thread awaited one
  std::deque<Task> m_tasks;          // stable addresses
  std::vector<Task*> m_waiting;      // a heap, the first in the tree's order on top
  WorkerPool::Job m_job{"vm-walk", [](void* pool) { static_cast<Pool*>(pool)->Work(); }, this};
  std::exception_ptr m_failure;
  bool m_awaiting = false;
  bool m_stop = false;
};

void LocalFolder::Walker::Walk(int rootFd, const char* rootText, const struct stat& rootStat,
                               int rootLocation, const UniPath& root, int threads,
                               WorkerPool& workers, ReadAheadPaths* records) {
  Pool pool(*this, rootFd, rootText, rootStat, root, records != nullptr, workers, threads - 1);
  // The tree is built in the order of the walk above: a folder's children, then each subtree in
  // turn. The listing threads worked out which items the walk descends into, so that building
  // touches no stat (each was made on another core).
  struct Frame {
    Pool::Task* task;
    std::vector<int> locations;  // of the task's items
    std::size_t next;            // the next child task to attach
    std::size_t joined;          // the items whose record files are in records
  };
  std::vector<Frame> frames;
  auto enter = [&](Pool::Task& task, int location) {
    pool.Await(task);
    frames.push_back(Frame{&task, Attach(location, task.listing), 0, 0});
  };
  // The record files of a frame's items up to end, in pre-order: a folder's subtree follows it.
  auto join = [&](Frame& frame, std::size_t end) {
    if (records != nullptr) records->AppendFrom(frame.task->records, frame.joined, end);
    frame.joined = end;
  };
  enter(pool.Root(), rootLocation);
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.next == frame.task->children.size()) {
      join(frame, frame.locations.size());
      pool.Release(*frame.task);
      frames.pop_back();
      continue;
    }
    Pool::Task& child = *frame.task->children[frame.next];
    const std::size_t item = frame.task->listing.descends[frame.next];
    const int location = frame.locations[item];
    join(frame, item + 1);
    ++frame.next;
    enter(child, location);
  }
}

const char* const LocalFolder::TYPENAME = "Velmontari::FileSystem::LocalFolder";

LocalFolder::LocalFolder()
    : m_filter(new Filter(DefaultScope())),
      m_tree(Utilities::UtilsFactory::NewTreeNavigatorWrite()) {}

LocalFolder::~LocalFolder() = default;

void LocalFolder::SetFilter(Filter* filter) {
  m_filter.reset(filter != nullptr ? filter : new Filter(DefaultScope()));
}

void LocalFolder::Populate(const UniPath& root, const char* include, const char* exclude) {
  ScanEngine engine;
  Populate(root, include, exclude, engine);
}

void LocalFolder::Populate(const UniPath& root, const char* include, const char* exclude,
                           ScanEngine& engine) {
  UniPath rootPath(root);
  Utilities::OwnedText text(rootPath.GetPath());
  if (text == nullptr || *text == '\0') {
    throw Utilities::InvalidArgumentException(Codes::kNullArgument, "no root folder to show");
  }
  struct stat st;
  if (OsCalls::Stat(text.get(), &st) != 0) {
    int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      throw NoFileException(Codes::kStatNoFile,
                            std::string("no such folder: \"") + text.get() + "\"");
    }
    throw Utilities::VmException(Codes::kStatFailed, std::string("cannot examine \"") + text.get() +
                                                         "\": " + std::strerror(error));
  }
  if (!S_ISDIR(st.st_mode)) {
    throw Utilities::InvalidArgumentException(Codes::kRootNotFolder,
                                              std::string("not a folder: \"") + text.get() + "\"");
  }
  if (rootPath.IsFile()) {
    std::string name = rootPath.GetFile();
    rootPath.SetFile(nullptr);
    rootPath.AppendFolder(name.c_str());
  }

  std::unique_ptr<Filter> filter(new Filter(*m_filter));
  filter->SetPatterns(include, exclude);
  std::unique_ptr<TreeNavigatorWrite> tree(Utilities::UtilsFactory::NewTreeNavigatorWrite());
  std::vector<LocalStat*> stats;
  std::vector<std::vector<LocalStat>> blocks;
  int rootLocation = tree->GetTreeNavigator().GetRoot();
  stats.resize(rootLocation + 1);
  stats[rootLocation] =
      KeepStat(blocks, LocalStat(rootPath, true, true, static_cast<std::int64_t>(st.st_size),
                                 static_cast<std::int64_t>(st.st_mtim.tv_sec)));
  std::unique_ptr<ReadAheadPaths> records;
  int fd = ::open(text.get(), kOpenFolderFlags);
  if (fd >= 0) {
    Walker walker(*filter, *tree, stats, blocks, st.st_dev);
    const int threads = filter->GetScope().IsRecursive() ? engine.GetThreads() : 1;
    const UniPath& top = stats[rootLocation]->GetUniPath();
    ScopedDescriptor root(fd);
    if (m_prepareReadAhead) records.reset(new ReadAheadPaths());
    // One thread walks as many do, opening each folder from the root when its turn comes: a
    // walk that kept one folder open per level lost the folders below the descriptor limit.
    walker.Walk(fd, text.get(), st, rootLocation, top, threads, engine.GetPool(), records.get());
  }
  m_rootPath = rootPath;
  m_filter = std::move(filter);
  m_tree = std::move(tree);
  m_stats = std::move(stats);
  m_statBlocks = std::move(blocks);
  m_readAheadPaths = std::move(records);
}

void LocalFolder::Populate(const char* workAreaRoot, const char* folder, const char* include,
                           const char* exclude) {
  ScanEngine engine;
  Populate(workAreaRoot, folder, include, exclude, engine);
}

void LocalFolder::Populate(const char* workAreaRoot, const char* folder, const char* include,
                           const char* exclude, ScanEngine& engine) {
  if (workAreaRoot == nullptr || *workAreaRoot == '\0') {
    throw Utilities::InvalidArgumentException(Codes::kNullArgument, "no work-area root");
  }
  UniPath root(workAreaRoot, false);
  root.SetRootOffset(root.GetFolderCount());
  if (folder != nullptr && *folder != '\0') root.AppendPath(UniPath(folder, false));
  Populate(root, include, exclude, engine);
}

TreeNavigator& LocalFolder::GetTree() { return m_tree->GetTreeNavigator(); }
const TreeNavigator& LocalFolder::GetTree() const { return m_tree->GetTreeNavigator(); }
TreeNavigatorWrite& LocalFolder::GetTreeWrite() {
  m_readAheadPaths.reset();
  return *m_tree;
}

const LocalStat* LocalFolder::Find(int node) const {
  if (!GetTree().Contains(node)) {
    throw Utilities::UnavailableException(
        Codes::kNoLocation, "the folder view has no location " + std::to_string(node));
  }
  if (static_cast<std::size_t>(node) >= m_stats.size()) return nullptr;
  return m_stats[node];
}

const LocalStat& LocalFolder::GetLocalStat(int node) const {
  const LocalStat* stat = Find(node);
  if (stat == nullptr) {
    throw Utilities::UnavailableException(Codes::kNoLocalStat,
                                          "no local state for location " + std::to_string(node));
  }
  return *stat;
}

LocalStat& LocalFolder::GetLocalStat(int node) {
  m_readAheadPaths.reset();
  return const_cast<LocalStat&>(static_cast<const LocalFolder&>(*this).GetLocalStat(node));
}

bool LocalFolder::HasLocalStat(int node) const { return FindLocalStat(node) != nullptr; }

const LocalStat* LocalFolder::FindLocalStat(int node) const {
  if (node < 0 || static_cast<std::size_t>(node) >= m_stats.size() || !GetTree().Contains(node)) {
    return nullptr;
  }
  return m_stats[node];
}

LocalStat* LocalFolder::FindLocalStat(int node) {
  m_readAheadPaths.reset();
  return const_cast<LocalStat*>(static_cast<const LocalFolder&>(*this).FindLocalStat(node));
}

const UniPath& LocalFolder::GetUniPath(int node) const { return GetLocalStat(node).GetUniPath(); }

UniPath& LocalFolder::GetUniPath(int node) { return GetLocalStat(node).GetUniPath(); }

void LocalFolder::Move(int node, int newParent, int index) {
  m_readAheadPaths.reset();
  m_tree->Move(node, newParent, index);
}

void LocalFolder::MoveToEnd(int node, int newParent) {
  m_readAheadPaths.reset();
  m_tree->MoveToEnd(node, newParent);
}

const char* LocalFolder::GetTypeName() const { return TYPENAME; }

void LocalFolder::PopulateDocument(VmDocumentWrite& document, int node) const {
  int folder = document.AddElement(node, XmlFileTags::FOLDER, nullptr);
  m_rootPath.AddToDocument(document, folder);
  m_filter->AddToDocument(document, node);
  const TreeNavigator& tree = GetTree();
  tree.AddToDocument(document, node);
  std::unique_ptr<ConstIterator<int>> it(tree.GetIterator(0));
  while (it->HasNext()) {
    int location = it->Next();
    if (static_cast<std::size_t>(location) >= m_stats.size() || !m_stats[location]) continue;
    int stat = document.AddElement(node, XmlFileTags::STAT, nullptr);
    document.SetAttribute(stat, XmlUtilTags::INDEX, std::to_string(location).c_str());
    m_stats[location]->AddToDocument(document, stat);
  }
}

VmObject* LocalFolder::FromDocument(VmDocument& document, int node) {
  std::unique_ptr<LocalFolder> result(new LocalFolder());
  result->m_rootPath =
      ViewSupport::ReadFolderPath(document, node, "a folder view without its root path");

  int filterNode = ViewSupport::FindChildOrNone(document, node, Filter::TYPENAME);
  if (filterNode >= 0) {
    std::unique_ptr<VmObject> filter(Filter::FromDocument(document, filterNode));
    result->m_filter.reset(static_cast<Filter*>(filter.release()));
  }

  TreeNavigatorWrite* write = ViewSupport::ReadWritableNavigator<TreeNavigatorWrite>(
      document, node, TreeNavigator::TYPENAME, &TreeNavigator::FromDocument,
      "a folder view without its tree navigator");
  result->m_tree.reset(write);

  const TreeNavigator& navigator = result->GetTree();
  int count = document.GetChildCount(node);
  for (int i = 0; i < count; ++i) {
    int statElement = document.GetChild(node, i);
    if (std::strcmp(document.GetName(statElement), XmlFileTags::STAT) != 0) continue;
    int location = ViewSupport::ReadInt(document, statElement, XmlUtilTags::INDEX);
    if (!navigator.Contains(location)) {
      ViewSupport::ThrowBadDocument("a stat at location " + std::to_string(location) +
                                    " that the tree does not have");
    }
    std::vector<LocalStat*>& stats = result->m_stats;
    if (static_cast<std::size_t>(location) < stats.size() && stats[location]) {
      ViewSupport::ThrowBadDocument("two stats at location " + std::to_string(location));
    }
    int statNode = ViewSupport::RequireChild(document, statElement, LocalStat::TYPENAME,
                                             "a stat element without its stat");
    std::unique_ptr<VmObject> stat(LocalStat::FromDocument(document, statNode));
    if (stats.size() <= static_cast<std::size_t>(location)) stats.resize(location + 1);
    stats[location] = KeepStat(result->m_statBlocks, static_cast<const LocalStat&>(*stat));
  }
  return result.release();
}

int LocalFolder::Equals(const VmObject& a, const VmObject& b, int, int) {
  const LocalFolder* x = dynamic_cast<const LocalFolder*>(&a);
  const LocalFolder* y = dynamic_cast<const LocalFolder*>(&b);
  if (x == nullptr || y == nullptr) return 0;
  if (x == y) return 1;
  if (!UniPath::Equals(x->m_rootPath, y->m_rootPath) ||
      x->m_rootPath.GetRootOffset() != y->m_rootPath.GetRootOffset()) {
    return 0;
  }
  const Filter& f = *x->m_filter;
  const Filter& g = *y->m_filter;
  if (f.GetScope().GetFlags() != g.GetScope().GetFlags() || f.GetInclude() != g.GetInclude() ||
      f.GetExclude() != g.GetExclude()) {
    return 0;
  }
  const TreeNavigator& s = x->GetTree();
  const TreeNavigator& t = y->GetTree();
  if (s.GetCount() != t.GetCount() || s.GetRoot() != t.GetRoot()) return 0;
  std::unique_ptr<ConstIterator<int>> i(s.GetIterator(0));
  std::unique_ptr<ConstIterator<int>> j(t.GetIterator(0));
  while (i->HasNext() && j->HasNext()) {
    int location = i->Next();
    if (j->Next() != location || s.GetParent(location) != t.GetParent(location)) return 0;
    bool has = x->HasLocalStat(location);
    if (has != y->HasLocalStat(location)) return 0;
    if (has && !LocalStat::Equals(*x->m_stats[location], *y->m_stats[location], 0, 0)) return 0;
  }
  return !i->HasNext() && !j->HasNext();
}

}  // namespace FileSystem
}  // namespace Velmontari
