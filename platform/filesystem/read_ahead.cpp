#include "velmontari/platform/filesystem/read_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include "velmontari/platform/filesystem/folder_cache.h"
#include "velmontari/platform/filesystem/local_file_list.h"
#include "velmontari/platform/filesystem/local_folder.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/filesystem/property_values.h"
#include "velmontari/platform/filesystem/record_file.h"
#include "velmontari/platform/filesystem/record_path.h"
#include "velmontari/platform/filesystem/scan_engine.h"
#include "velmontari/platform/filesystem/worker_pool.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/uni_platform.h"

namespace Velmontari {
namespace FileSystem {

using Metadata::MetadataUtils;
using Utilities::UniPath;

namespace {

// How far the threads may run ahead of the reader, in paths: enough to keep every thread busy
// while the reader parses, small enough that the properties held stay a few megabytes.
constexpr std::size_t kWindow = 8192;
// The reader moves the window on in steps of this many paths, so waiting threads are woken
// (and contend for the lock) once a step, not once a path.
constexpr std::size_t kWindowStep = kWindow / 4;
// The paths a thread claims at once. Neighbouring paths share their metadata folder, and a
// claim that lands in another folder than the thread's last two opens that folder again: with
// claims of 8, nearly every claim did (a status of 100,000 files in folders of 100 made 123,000
// opens; with 32, 113,000). A path the reader reaches before the thread that claimed it is read
// by the reader itself, so a thread that loses its core while it holds a claim delays no path.
constexpr std::size_t kClaim = 32;
// The metadata folders kept open by the reader and by each thread: a walk in pre-order comes
// back to the folders above, a thread's neighbouring paths share one or two. Few, so that the
// descriptors held stay far below any limit a process is given.
constexpr std::size_t kReaderFolders = 4;
constexpr std::size_t kThreadFolders = 2;
constexpr std::size_t kCacheLine = 64;
// The paths that keep one helper thread busy enough to be worth starting.
constexpr std::size_t kPathsPerHelper = 128;

enum State : std::uint8_t { kPending, kReading, kReady, kUnreadable, kTaken };

}  // namespace

// The record files to read, in the order the reader asks for them, with how far it has come:
// the table the threads read ahead from (Pool), or, with reading ahead off, the record files a
// folder view worked out while it listed its folders, for the reader alone (it reads each by its
// name in its metadata folder, as that listing showed it, so that no folder is listed again). A
// provider that asks for the text expected next by the node's stat (NextPathOf) need not work
// the file out of the node's path. Only the reader moves the cursor; threads read the table.
class ReadAhead::ReaderPaths {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  explicit ReaderPaths(ReadAheadPaths paths) : m_paths(std::move(paths)) {}

  const ReadAheadPaths& Paths() const { return m_paths; }
  const char* NextPathOf(const LocalStat& stat) const {
    return m_cursor < m_paths.Size() && m_paths.OwnerAt(m_cursor) == &stat ? m_paths.At(m_cursor)
                                                                           : nullptr;
  }
  // The index of path, the reader then past it; kNone when it is not one of the paths. The
  // reader asks in the order given, so the next index is tried first; other paths are looked up
  // in an index built on the first miss.
  std::size_t Find(const char* path) {
    const std::size_t count = m_paths.Size();
    if (m_cursor < count && std::strcmp(path, m_paths.At(m_cursor)) == 0) {
      return m_cursor++;
    }
    if (m_index.empty()) {
      m_index.reserve(count);
      for (std::size_t i = count; i-- > 0;) {
        m_index[std::string_view(m_paths.At(i), m_paths.LengthAt(i))] = i;
      }
    }
    auto found = m_index.find(std::string_view(path));
    if (found == m_index.end()) return kNone;
    m_cursor = found->second + 1;
    return found->second;
  }

 private:
  ReadAheadPaths m_paths;
  // The reader's own, away from the table, which every thread reads for every path.
  alignas(kCacheLine) std::size_t m_cursor = 0;
  std::unordered_map<std::string_view, std::size_t> m_index;
};

class ReadAhead::Pool {
 public:
  // threads: those that read, the reader included; their helpers come from workers.
  Pool(ReadAheadPaths paths, int threads, WorkerPool& workers)
      : m_order(std::move(paths)),
        m_entries(static_cast<Entry*>(std::calloc(Count(), sizeof(Entry)))),
        m_workers(workers) {
    if (m_entries == nullptr) throw std::bad_alloc();
    m_limit.store(std::min(Count(), kWindow));
    // The reader keeps a core of its own: with one thread per core beside it, every time the
    // window moved on and the threads woke, one of them shared the reader's core. Helpers in
    // proportion to the paths, so a small tree costs few threads; fewer when the system refuses
    // more, and the reader reads the rest itself.
    const std::size_t wanted = (Count() + kPathsPerHelper - 1) / kPathsPerHelper;
    const int helpers = static_cast<int>(std::min<std::size_t>(wanted, threads - 1));
    m_helpers = m_workers.Give(m_job, helpers);
  }

  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop.store(true);
    }
    m_roomWake.notify_all();
    m_readerWake.notify_all();
    m_workers.End(m_job);
    // The properties read and never taken.
    if (m_madeReady.load() != m_takenReady) {
      for (std::size_t i = 0; i < Count(); ++i) {
        Entry& entry = m_entries.get()[i];
        if (entry.state.load() == kReady) entry.Values().~PropertyValues();
      }
    }
  }

  std::size_t Count() const { return Table().Size(); }
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < Count(); ++i)
      paths.emplace_back(Table().At(i), Table().LengthAt(i));
    return paths;
  }
  bool Active() const { return m_helpers > 0; }
  const char* NextPathOf(const LocalStat& stat) const { return m_order.NextPathOf(stat); }

  bool Take(const char* path, PropertyValues& values) {
    const std::size_t i = m_order.Find(path);
    if (i == ReaderPaths::kNone) return false;
    Entry& entry = m_entries.get()[i];
    MoveWindow(i + 1);
    // A path not started is taken from the threads. A read in flight is not waited for: its
    // thread may have lost its core, and reading the file here costs no more than the wait
    // would; the thread drops what it read.
    std::uint8_t state = entry.state.load(std::memory_order_acquire);
    while (state == kPending || state == kReading) {
      if (entry.state.compare_exchange_weak(state, kTaken, std::memory_order_acquire)) {
        return false;
      }
    }
    if (state != kReady) return false;  // unreadable, or taken already
    // A ready entry is the reader's alone: no thread touches it again.
    PropertyValues& ready = entry.Values();
    values.swap(ready);
    ready.~PropertyValues();  // what values held before
    entry.state.store(kTaken, std::memory_order_relaxed);
    ++m_takenReady;
    // The entries a few paths on, which other cores wrote, are asked into this one's cache now,
    // so that taking them does not wait for them.
    constexpr std::size_t kEntriesAhead = 4 * kCacheLine / sizeof(Entry);
    if (i + kEntriesAhead < Count()) __builtin_prefetch(&m_entries.get()[i + kEntriesAhead]);
    // The next path is asked for next: its properties, parsed on another core, are brought
    // into this one's cache while the caller works on these.
    if (i + 1 < Count()) {
      Entry& next = m_entries.get()[i + 1];
      if (next.state.load(std::memory_order_acquire) == kReady) next.Values().Prefetch();
    }
    return true;
  }

  void WaitForReads() {
    const std::size_t target = std::min(Count(), m_limit.load());
    std::unique_lock<std::mutex> lock(m_mutex);
    m_readerWaiting.store(true);
    m_readerWake.wait(lock, [&] { return m_settled.load() >= target || !Active(); });
    m_readerWaiting.store(false);
  }

 private:
  // The entry of one path. The table is allocated zeroed, and all bytes zero is a path not
  // started: a large table is then fresh pages that the threads fault in as they read their
  // paths, rather than the reader before any thread starts (one fault per 256 paths).
  struct Entry {
    std::atomic<std::uint8_t> state;
    // The properties read: made here by the thread that read the path, alive exactly while
    // the state is kReady.
    alignas(PropertyValues) unsigned char values[sizeof(PropertyValues)];

    PropertyValues& Values() { return *std::launder(reinterpret_cast<PropertyValues*>(values)); }
  };
  static_assert(kPending == 0, "a zeroed entry is a path not started");
  static_assert(std::is_trivially_default_constructible<Entry>::value &&
                    std::is_trivially_destructible<Entry>::value,
                "entries live in zeroed memory");
  struct FreeEntries {
    void operator()(Entry* entries) const { std::free(entries); }
  };

  // Lets the threads start paths up to a window beyond what the reader has reached.
  void MoveWindow(std::size_t reached) {
    const std::size_t limit = std::min(Count(), reached + kWindow);
    // Only the reader moves the window.
    const std::size_t current = m_limit.load(std::memory_order_relaxed);
    if (limit < current + kWindowStep && limit != Count()) return;
    if (limit <= current) return;
    m_limit.store(limit);
    if (m_waitingThreads.load() > 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_roomWake.notify_all();
    }
  }

  void Work() {
    FolderCache folders(kThreadFolders, false);
    std::size_t madeReady = 0;
    std::size_t settled = 0;  // paths of this claim not yet counted in m_settled
    for (;;) {
      // A few paths at a time: neighbours share their folder, which the thread keeps open.
      const std::size_t first = m_next.fetch_add(kClaim);
      const std::size_t end = std::min(Count(), first + kClaim);
      for (std::size_t i = first; i < end; ++i) {
        if (!AwaitRoom(i, settled)) break;
        madeReady += ReadEntry(i, folders);
        ++settled;
      }
      Settle(settled);
      if (end >= Count() || m_stop.load()) break;
    }
    m_madeReady.fetch_add(madeReady);
  }

  // Counts paths as settled (read, found unreadable or taken by the reader) and wakes a reader
  // that waits for them. Once a claim, not once a path: every thread writes that counter, and
  // each write takes its cache line from the core that wrote it last.
  void Settle(std::size_t& settled) {
    if (settled == 0) return;
    m_settled.fetch_add(settled);
    settled = 0;
    if (m_readerWaiting.load()) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_readerWake.notify_all();
    }
  }

  // Reads path i unless the reader took it; true when it left the properties in its entry.
  bool ReadEntry(std::size_t i, FolderCache& folders) {
    Entry& entry = m_entries.get()[i];
    std::uint8_t state = kPending;
    bool ready = false;
    if (entry.state.compare_exchange_strong(state, kReading, std::memory_order_acquire)) {
      PropertyValues values;
      const bool read = ReadOne(i, folders, values);
      if (read) new (entry.values) PropertyValues(std::move(values));
      state = kReading;
      // Release: the reader that sees the entry ready sees its values.
      ready = entry.state.compare_exchange_strong(state, read ? kReady : kUnreadable,
                                                  std::memory_order_acq_rel) &&
              read;
      if (read && !ready) entry.Values().~PropertyValues();  // the reader read it meanwhile
    }
    return ready;
  }

  // Waits until path i lies within the window; false when the pool stops. The paths the thread
  // settled are counted first, so that a reader waiting for the window's reads sees them.
  bool AwaitRoom(std::size_t i, std::size_t& settled) {
    if (i < m_limit.load()) return !m_stop.load();
    Settle(settled);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_waitingThreads.fetch_add(1);
    while (!m_stop.load() && i >= m_limit.load()) m_roomWake.wait(lock);
    m_waitingThreads.fetch_sub(1);
    return !m_stop.load();
  }

  // Reads and parses path i into values; false on any failure (the reader then reads it itself
  // and reports what it finds).
  bool ReadOne(std::size_t i, FolderCache& folders, PropertyValues& values) {
    try {
      char buffer[16384];
      RecordFileBytes read;
      read.buffer = buffer;
      read.capacity = sizeof buffer;
      const ReadAheadPaths& paths = Table();
      if (!folders.ReadRecord(paths.At(i), paths.LengthAt(i), read, paths.ListedRegularAt(i))) {
        return false;
      }
      return ParsePropertyText(read.data, read.length, values) == nullptr;
    } catch (...) {
      return false;  // out of memory: read on demand
    }
  }

  const ReadAheadPaths& Table() const { return m_order.Paths(); }

  // The paths and the reader's place among them.
  ReaderPaths m_order;
  std::unique_ptr<Entry, FreeEntries> m_entries;
  WorkerPool& m_workers;
  WorkerPool::Job m_job{"vm-read-ahead", [](void* pool) { static_cast<Pool*>(pool)->Work(); },
                        this};
  int m_helpers = 0;
  // The counters every thread writes for every few paths sit in a cache line of their own, away
  // from the window, which the reader reads for every path it takes: sharing one line, each of
  // the reader's loads waited for the line to come back from the core that wrote it last.
  alignas(kCacheLine) std::atomic<std::size_t> m_next{0};
  std::atomic<std::size_t> m_settled{0};
  // Read for every path, written seldom.
  alignas(kCacheLine) std::atomic<std::size_t> m_limit{0};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_readerWaiting{false};
  std::atomic<int> m_waitingThreads{0};
  alignas(kCacheLine) std::mutex m_mutex;
  std::condition_variable m_readerWake;
  std::condition_variable m_roomWake;
  // The reader's own.
  alignas(kCacheLine) std::size_t m_takenReady = 0;
  // The entries the threads left ready, counted when each thread ends.
  std::atomic<std::size_t> m_madeReady{0};
};

char* ReadAheadPaths::Room(std::size_t bytes) {
  // Blocks grow with the table, from a folder's few paths to the whole tree's.
  constexpr std::size_t kFirstBlock = 256;
  constexpr std::size_t kLargestBlock = 1 << 20;
  if (m_room - m_used < bytes) {
    const std::size_t size =
        std::max(bytes, std::min(kLargestBlock, std::max(kFirstBlock, m_bytes)));
    m_blocks.emplace_back(new char[size]);
    m_used = 0;
    m_room = size;
  }
  char* at = m_blocks.back().get() + m_used;
  m_used += bytes;
  m_bytes += bytes;
  return at;
}

void ReadAheadPaths::Append(const char* first, std::size_t firstLength, const char* second,
                            const char* third, const LocalStat* owner) {
  const std::size_t secondLength = second != nullptr ? std::strlen(second) : 0;
  const std::size_t thirdLength = third != nullptr ? std::strlen(third) : 0;
  const std::size_t length = firstLength + secondLength + thirdLength;
  char* at = Room(length + 1);
  m_texts.push_back(at);
  m_lengths.push_back(static_cast<std::uint32_t>(length));
  m_owners.push_back(owner);
  m_listedRegular.push_back(0);
  std::memcpy(at, first, firstLength);
  at += firstLength;
  if (secondLength > 0) std::memcpy(at, second, secondLength);
  at += secondLength;
  if (thirdLength > 0) std::memcpy(at, third, thirdLength);
  at[thirdLength] = '\0';
}

void ReadAheadPaths::Add(const std::string& path, const LocalStat* owner) {
  Append(path.data(), path.size(), nullptr, nullptr, owner);
}

void ReadAheadPaths::AddChildren(const LocalStat* const* children, std::size_t count,
                                 const bool* listedRegular) {
  Reserve(m_texts.size() + count, 0);  // every child gets an entry
  FolderRecords records;
  for (std::size_t i = 0; i < count; ++i) {
    const bool inMetadataFolder = records.Add(*children[i], *this, true);
    if (inMetadataFolder && listedRegular != nullptr && listedRegular[i]) {
      m_listedRegular.back() = 1;
    }
  }
}

void ReadAheadPaths::AppendFrom(ReadAheadPaths& other, std::size_t first, std::size_t end) {
  if (!other.m_blocks.empty()) {
    // The blocks join this table's, before its last one: the one it still adds texts to.
    const auto at = m_blocks.empty() ? m_blocks.end() : m_blocks.end() - 1;
    m_blocks.insert(at, std::make_move_iterator(other.m_blocks.begin()),
                    std::make_move_iterator(other.m_blocks.end()));
    other.m_blocks.clear();
    other.m_used = 0;
    other.m_room = 0;
  }
  for (std::size_t i = first; i < end; ++i) {
    const std::uint32_t length = other.m_lengths[i];
    if (length == 0) continue;
    m_texts.push_back(other.m_texts[i]);
    m_lengths.push_back(length);
    m_owners.push_back(other.m_owners[i]);
    m_listedRegular.push_back(other.m_listedRegular[i]);
    m_bytes += length + 1;
  }
}

void ReadAheadPaths::Reserve(std::size_t paths, std::size_t bytes) {
  m_texts.reserve(paths);
  m_lengths.reserve(paths);
  m_owners.reserve(paths);
  m_listedRegular.reserve(paths);
  if (m_room - m_used < bytes) {
    m_blocks.emplace_back(new char[bytes]);
    m_used = 0;
    m_room = bytes;
  }
}

ReadAhead::ReadAhead(ScanEngine& engine, std::vector<std::string> paths)
    : m_folders(new FolderCache(kReaderFolders, engine.GetThreads() <= 1)) {
  if (engine.GetThreads() <= 1 || paths.empty()) return;
  ReadAheadPaths table;
  std::size_t bytes = 0;
  for (const std::string& path : paths) bytes += path.size() + 1;
  table.Reserve(paths.size(), bytes);
  for (const std::string& path : paths) table.Add(path);
  m_pool.reset(new Pool(std::move(table), engine.GetThreads(), engine.GetPool()));
}

ReadAhead::ReadAhead(ScanEngine& engine, const LocalFolder& folder)
    : m_folders(new FolderCache(kReaderFolders, engine.GetThreads() <= 1)) {
  const int threads = engine.GetThreads();
  std::unique_ptr<ReadAheadPaths> prepared = folder.TakeReadAheadPaths();
  if (threads <= 1) {
    if (prepared && prepared->Size() > 0) m_reader.reset(new ReaderPaths(std::move(*prepared)));
    return;
  }
  ReadAheadPaths table;
  if (prepared) {
    table = std::move(*prepared);
  } else {
    const Utilities::TreeNavigator& tree = folder.GetTree();
    const int root = tree.GetRoot();
    table.Reserve(static_cast<std::size_t>(tree.GetCount()),
                  static_cast<std::size_t>(tree.GetCount()) * 64);
    // By parent location: the record files of the children of each folder.
    std::vector<std::unique_ptr<FolderRecords>> folders(static_cast<std::size_t>(tree.GetCount()));
    std::unique_ptr<Utilities::ConstIterator<int>> nodes(tree.GetIterator(0));
    while (nodes->HasNext()) {
      const int node = nodes->Next();
      const LocalStat* stat = node == root ? nullptr : folder.FindLocalStat(node);
      if (stat == nullptr) continue;
      const int parent = tree.GetParent(node);
      if (parent < 0 || static_cast<std::size_t>(parent) >= folders.size()) {
        FolderRecords().Add(*stat, table, false);
        continue;
      }
      std::unique_ptr<FolderRecords>& records = folders[static_cast<std::size_t>(parent)];
      if (!records) records.reset(new FolderRecords());
      records->Add(*stat, table, false);
    }
  }
  if (table.Size() > 0) m_pool.reset(new Pool(std::move(table), threads, engine.GetPool()));
}

ReadAhead::ReadAhead(ScanEngine& engine, const LocalFileList& list)
    : m_folders(new FolderCache(kReaderFolders, engine.GetThreads() <= 1)) {
  const int threads = engine.GetThreads();
  if (threads <= 1) return;
  ReadAheadPaths table;
  std::unique_ptr<Utilities::ConstIterator<int>> entries(list.GetList().GetIterator(0));
  while (entries->HasNext()) {
    const int entry = entries->Next();
    std::string record = RecordFileOf(list.GetUniPath(entry), MetadataUtils::CLASS_ITEM);
    if (!record.empty()) table.Add(record);
  }
  if (table.Size() > 0) m_pool.reset(new Pool(std::move(table), threads, engine.GetPool()));
}

ReadAhead::~ReadAhead() { m_pool.reset(); }

int ReadAhead::GetThreadCount() { return ScanEngine::GetThreadCount(); }

bool ReadAhead::Take(const char* path, PropertyValues& values) {
  return m_pool != nullptr && path != nullptr && m_pool->Take(path, values);
}

const char* ReadAhead::NextPathOf(const LocalStat& stat) const {
  if (m_pool != nullptr) return m_pool->NextPathOf(stat);
  return m_reader != nullptr ? m_reader->NextPathOf(stat) : nullptr;
}

bool ReadAhead::ReadHere(const char* path, RecordFileBytes& bytes) {
  if (path == nullptr) return false;
  try {
    if (m_reader != nullptr) {
      const std::size_t i = m_reader->Find(path);
      if (i != ReaderPaths::kNone) {
        const ReadAheadPaths& paths = m_reader->Paths();
        return m_folders->ReadRecord(paths.At(i), paths.LengthAt(i), bytes,
                                     paths.ListedRegularAt(i), true);
      }
    }
    return m_folders->ReadRecord(path, std::strlen(path), bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::size_t ReadAhead::GetPathCount() const { return m_pool != nullptr ? m_pool->Count() : 0; }

std::vector<std::string> ReadAhead::GetPaths() const {
  std::vector<std::string> paths;
  if (m_pool != nullptr) paths = m_pool->Paths();
  return paths;
}

bool ReadAhead::IsActive() const { return m_pool != nullptr && m_pool->Active(); }

void ReadAhead::WaitForReads() {
  if (m_pool != nullptr) m_pool->WaitForReads();
}

}  // namespace FileSystem
}  // namespace Velmontari
