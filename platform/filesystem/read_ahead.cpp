#include "velmontari/platform/filesystem/read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "velmontari/platform/filesystem/local_file_list.h"
#include "velmontari/platform/filesystem/local_folder.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/filesystem/record_file.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/os_symbols.h"

namespace Velmontari {
namespace FileSystem {

using Metadata::MetadataUtils;
using Utilities::UniPath;

namespace {

thread_local ReadAhead* t_current = nullptr;

constexpr int kMaxThreads = 64;
constexpr int kDefaultMaxThreads = 16;
// How far the threads may run ahead of the reader, in paths: enough to keep every thread busy
// while the reader parses, small enough that the bytes held stay a few megabytes.
constexpr std::size_t kWindow = 4096;
// The reader moves the window on in steps of this many paths, so waiting threads are woken
// once a step, not once a path.
constexpr std::size_t kWindowStep = kWindow / 8;

enum State : std::uint8_t { kPending, kReading, kReady, kUnreadable, kTaken };

int ParseThreadCount(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 1 || value > kMaxThreads) return 0;
  return static_cast<int>(value);
}

// The paths, one NUL-terminated text after the other.
class PathTable {
 public:
  void Add(std::string_view path) {
    m_offsets.push_back(m_text.size());
    m_text.append(path.data(), path.size());
    m_text.push_back('\0');
  }
  std::size_t Size() const { return m_offsets.size(); }
  const char* At(std::size_t i) const { return m_text.data() + m_offsets[i]; }
  std::size_t LengthAt(std::size_t i) const {
    std::size_t end = i + 1 < m_offsets.size() ? m_offsets[i + 1] : m_text.size();
    return end - m_offsets[i] - 1;
  }
  void Reserve(std::size_t paths, std::size_t bytes) {
    m_offsets.reserve(paths);
    m_text.reserve(bytes);
  }

 private:
  std::string m_text;
  std::vector<std::size_t> m_offsets;
};

}  // namespace

// The metadata folder a thread read from last, kept open: the record files of one folder come
// one after the other, and opening them relative to their folder spares the walk of the whole
// path for each.
class ReadAhead::FolderCache {
 public:
  ~FolderCache() { Close(); }
  // Reads the record file path (length bytes, NUL-terminated) into bytes, relative to its
  // folder; false on any failure.
  bool Read(const char* path, std::size_t length, RecordFileBytes& bytes) {
    const std::string_view text(path, length);
    const std::size_t slash = text.rfind('/');
    int folderFd = AT_FDCWD;
    const char* name = path;
    if (slash != std::string_view::npos) {
      folderFd = Open(slash == 0 ? std::string_view("/") : text.substr(0, slash));
      if (folderFd < 0) return false;
      name = path + slash + 1;
    }
    int error = 0;
    return *name != '\0' && ReadRecordFile(folderFd, name, bytes, error) == RecordFileStatus::kRead;
  }

 private:
  // The descriptor of folder (AT_FDCWD for ""), or -1 when it cannot be opened.
  int Open(std::string_view folder) {
    if (folder.empty()) return AT_FDCWD;
    if (m_fd >= 0 && folder == m_folder) return m_fd;
    Close();
    m_folder.assign(folder.data(), folder.size());
    m_fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return m_fd;
  }

  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  std::string m_folder;
  int m_fd = -1;
};

class ReadAhead::Pool {
 public:
  Pool(PathTable paths, int threads) : m_paths(std::move(paths)), m_entries(new Entry[Count()]) {
    m_limit.store(std::min(Count(), kWindow));
    for (int i = 0; i < threads; ++i) {
      try {
        m_threads.emplace_back(&Pool::Work, this);
      } catch (const std::exception&) {
        break;  // fewer threads; the reader reads the rest itself
      }
    }
  }

  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop.store(true);
    }
    m_roomWake.notify_all();
    m_readerWake.notify_all();
    for (std::thread& thread : m_threads) thread.join();
  }

  std::size_t Count() const { return m_paths.Size(); }
  bool Active() const { return !m_threads.empty(); }

  bool Take(const char* path, std::string& bytes) {
    const std::size_t i = Find(path);
    if (i == kNone) return false;
    Entry& entry = m_entries[i];
    MoveWindow(i + 1);
    std::uint8_t state = kPending;
    if (entry.state.compare_exchange_strong(state, kTaken)) return false;  // not started
    // A read in flight is not waited for: its thread may have lost its core, and reading the
    // file here costs no more than the wait would. The thread drops what it read.
    if (state == kReading && entry.state.compare_exchange_strong(state, kTaken)) return false;
    if (state != kReady) return false;  // unreadable, or taken already
    bytes = std::move(entry.bytes);
    entry.bytes = std::string();
    entry.state.store(kTaken);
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
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct Entry {
    std::atomic<std::uint8_t> state{kPending};
    std::string bytes;
  };

  // The index of path: the reader asks in the order given, so the next index is tried first;
  // other paths are looked up in an index built on the first miss.
  std::size_t Find(const char* path) {
    if (m_cursor < Count() && std::strcmp(path, m_paths.At(m_cursor)) == 0) return m_cursor++;
    if (m_index.empty()) {
      m_index.reserve(Count());
      for (std::size_t i = Count(); i-- > 0;) {
        m_index[std::string_view(m_paths.At(i), m_paths.LengthAt(i))] = i;
      }
    }
    auto found = m_index.find(std::string_view(path));
    if (found == m_index.end()) return kNone;
    m_cursor = found->second + 1;
    return found->second;
  }

  // Lets the threads start paths up to a window beyond what the reader has reached.
  void MoveWindow(std::size_t reached) {
    const std::size_t limit = std::min(Count(), reached + kWindow);
    if (limit < m_limit.load() + kWindowStep && limit != Count()) return;
    if (limit <= m_limit.load()) return;
    m_limit.store(limit);
    if (m_waitingThreads.load() > 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_roomWake.notify_all();
    }
  }

  void Work() {
    FolderCache folders;
    for (;;) {
      const std::size_t i = m_next.fetch_add(1);
      if (i >= Count() || !AwaitRoom(i)) return;
      Entry& entry = m_entries[i];
      std::uint8_t state = kPending;
      if (entry.state.compare_exchange_strong(state, kReading)) {
        const bool read = ReadOne(i, folders, entry.bytes);
        state = kReading;
        if (!entry.state.compare_exchange_strong(state, read ? kReady : kUnreadable)) {
          entry.bytes = std::string();  // the reader read it itself meanwhile
        }
      }
      m_settled.fetch_add(1);
      if (m_readerWaiting.load()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_readerWake.notify_all();
      }
    }
  }

  // Waits until path i lies within the window; false when the pool stops.
  bool AwaitRoom(std::size_t i) {
    if (i < m_limit.load()) return !m_stop.load();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_waitingThreads.fetch_add(1);
    while (!m_stop.load() && i >= m_limit.load()) m_roomWake.wait(lock);
    m_waitingThreads.fetch_sub(1);
    return !m_stop.load();
  }

  // Reads path i into bytes; false on any failure (the reader then reads it on demand and
  // reports what it finds).
  bool ReadOne(std::size_t i, FolderCache& folders, std::string& bytes) {
    try {
      RecordFileBytes read;
      if (!folders.Read(m_paths.At(i), m_paths.LengthAt(i), read)) return false;
      bytes = std::move(read.heap);
      return true;
    } catch (...) {
      return false;  // out of memory: read on demand
    }
  }

  PathTable m_paths;
  std::unique_ptr<Entry[]> m_entries;
  std::vector<std::thread> m_threads;
  std::atomic<std::size_t> m_next{0};
  std::atomic<std::size_t> m_limit{0};
  std::atomic<std::size_t> m_settled{0};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_readerWaiting{false};
  std::atomic<int> m_waitingThreads{0};
  std::mutex m_mutex;
  std::condition_variable m_readerWake;
  std::condition_variable m_roomWake;
  // The reader's own.
  std::size_t m_cursor = 0;
  std::unordered_map<std::string_view, std::size_t> m_index;
};

namespace {

// The record file of a node's path, as MetadataUtils::ToPath names it for the path's text (the
// text itself when it already names a record file); empty when the rules refuse the path.
std::string RecordFileOf(const UniPath& path, int recordClass) {
  try {
    Utilities::OwnedText text(path.GetPath());
    if (MetadataUtils::IsPath(path)) return text.get();
    Utilities::OwnedText record(MetadataUtils::ToPath(text.get(), recordClass));
    return record.get();
  } catch (const std::exception&) {
    return std::string();
  }
}

}  // namespace

ReadAhead::ReadAhead(std::vector<std::string> paths)
    : m_folders(new FolderCache()), m_previous(t_current) {
  t_current = this;
  if (GetThreadCount() <= 1 || paths.empty()) return;
  PathTable table;
  std::size_t bytes = 0;
  for (const std::string& path : paths) bytes += path.size() + 1;
  table.Reserve(paths.size(), bytes);
  for (const std::string& path : paths) table.Add(path);
  m_pool.reset(new Pool(std::move(table), GetThreadCount()));
}

ReadAhead::ReadAhead(const LocalFolder& folder)
    : m_folders(new FolderCache()), m_previous(t_current) {
  t_current = this;
  const int threads = GetThreadCount();
  if (threads <= 1) return;
  const Utilities::TreeNavigator& tree = folder.GetTree();
  const int root = tree.GetRoot();
  PathTable table;
  table.Reserve(static_cast<std::size_t>(tree.GetCount()), 0);
  std::unique_ptr<Utilities::ConstIterator<int>> nodes(tree.GetIterator(0));
  while (nodes->HasNext()) {
    const int node = nodes->Next();
    if (node == root || !folder.HasLocalStat(node)) continue;
    const LocalStat& stat = folder.GetLocalStat(node);
    std::string record = RecordFileOf(
        stat.GetUniPath(), stat.IsFolder() ? MetadataUtils::CLASS_DIR : MetadataUtils::CLASS_ITEM);
    if (!record.empty()) table.Add(record);
  }
  if (table.Size() > 0) m_pool.reset(new Pool(std::move(table), threads));
}

ReadAhead::ReadAhead(const LocalFileList& list)
    : m_folders(new FolderCache()), m_previous(t_current) {
  t_current = this;
  const int threads = GetThreadCount();
  if (threads <= 1) return;
  PathTable table;
  std::unique_ptr<Utilities::ConstIterator<int>> entries(list.GetList().GetIterator(0));
  while (entries->HasNext()) {
    const int entry = entries->Next();
    std::string record = RecordFileOf(list.GetUniPath(entry), MetadataUtils::CLASS_ITEM);
    if (!record.empty()) table.Add(record);
  }
  if (table.Size() > 0) m_pool.reset(new Pool(std::move(table), threads));
}

ReadAhead::~ReadAhead() {
  m_pool.reset();
  t_current = m_previous;
}

int ReadAhead::GetThreadCount() {
  Utilities::OwnedText setting(OsGetSymbol("VM_READ_THREADS"));
  if (int count = ParseThreadCount(setting.get())) return count;
  unsigned cores = std::thread::hardware_concurrency();
  if (cores == 0) cores = 1;
  return static_cast<int>(std::min<unsigned>(cores, kDefaultMaxThreads));
}

ReadAhead* ReadAhead::GetCurrent() { return t_current; }

bool ReadAhead::Take(const char* path, std::string& bytes) {
  return m_pool != nullptr && path != nullptr && m_pool->Take(path, bytes);
}

bool ReadAhead::Fill(const char* path, RecordFileBytes& bytes) {
  if (path == nullptr) return false;
  if (Take(path, bytes.heap)) {
    bytes.data = bytes.heap.data();
    bytes.length = bytes.heap.size();
    return true;
  }
  try {
    return m_folders->Read(path, std::strlen(path), bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::size_t ReadAhead::GetPathCount() const { return m_pool != nullptr ? m_pool->Count() : 0; }

bool ReadAhead::IsActive() const { return m_pool != nullptr && m_pool->Active(); }

void ReadAhead::WaitForReads() {
  if (m_pool != nullptr) m_pool->WaitForReads();
}

}  // namespace FileSystem
}  // namespace Velmontari
