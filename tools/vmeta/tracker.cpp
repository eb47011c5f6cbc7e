#include "tracker.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "command.h"
#include "progress.h"
#include "record_keys.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"
#include "work_area_lock.h"

namespace Velmontari {
namespace Tools {

using FileSystem::EntryFacts;
using FileSystem::EntryKind;
using Metadata::ItemMetadata;
using Metadata::ItemMetadataWrite;
using Metadata::MetadataFactory;
using Metadata::MetadataOutput;
using Metadata::NoMetadataException;

namespace {

// Records written through one session before it is replaced, so that memory stays flat over
// any number of files.
constexpr std::size_t kRecordsPerSession = 1024;
// Records written under one holding of the lock.
constexpr std::size_t kBatch = 256;
// Reads of a file that changed under them before it is given up as changing.
constexpr int kTries = 4;

// What one read of an entry found, proven stable by a look before and after it.
struct Facts {
  std::string failure;  // "CODE text" when the entry could not be read
  EntryFacts entry;
  std::int64_t takenNs = 0;
  char checksum[33] = {0};
  std::int64_t size = 0;
  std::string linkTarget;  // the target text of a link
};

std::string Failure(const char* code, const char* format, const std::string& path,
                    const std::string& why = std::string()) {
  return CommandError(code, format, path, why).what();
}

// One read of the entry: false when it changed between the looks around it.
bool ReadOnce(const std::string& path, Facts& facts) {
  facts.takenNs = FileSystem::FileClockNs();
  EntryFacts before;
  int error = FileSystem::LookAt(path.c_str(), before);
  if (error == 0 && before.kind == EntryKind::NONE) error = ENOENT;
  if (error != 0) {
    facts.failure =
        Failure(CliCodes::CHECKSUM_FAILED, "Cannot read the file \"%1.path.s%\": %2.why.s%.", path,
                std::strerror(error));
    return true;
  }
  if (before.kind == EntryKind::LINK) {
    error = FileSystem::ReadLinkText(path.c_str(), facts.linkTarget);
    if (error == EINVAL) return false;  // no longer a link
    facts.size = static_cast<std::int64_t>(facts.linkTarget.size());
    FileSystem::ChecksumOfBytes(facts.linkTarget.data(), facts.linkTarget.size(), facts.checksum);
  } else if (before.kind == EntryKind::FILE) {
    EntryFacts opened;
    error = FileSystem::ChecksumOfFile(path.c_str(), facts.checksum, facts.size, opened);
    if (error == ELOOP || error == EINVAL || error == ENOENT) return false;  // replaced
    if (error == 0 && !opened.SameAs(before)) return false;
  } else {
    facts.failure = Failure(CliCodes::NOT_A_FILE,
                            "\"%1.path.s%\" is no longer a regular file or a link.", path);
    return true;
  }
  if (error != 0) {
    facts.failure =
        Failure(CliCodes::CHECKSUM_FAILED, "Cannot read the file \"%1.path.s%\": %2.why.s%.", path,
                std::strerror(error));
    return true;
  }
  EntryFacts after;
  if (FileSystem::LookAt(path.c_str(), after) != 0 || !after.SameAs(before)) return false;
  if (before.kind == EntryKind::FILE && facts.size != before.size) return false;
  facts.entry = before;
  return true;
}

// The facts of the entry at path, read again while it changes under the read.
void TakeFacts(const std::string& path, Facts& facts) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    facts = Facts();
    if (ReadOnce(path, facts)) return;
  }
  facts = Facts();
  facts.failure = Failure(CliCodes::FILE_CHANGING,
                          "\"%1.path.s%\" kept changing while it was read; its record is left as "
                          "it was.",
                          path);
}

void WriteRecord(MetadataOutput& session, const TrackJob& job, const Facts& facts,
                 const TrackOptions& given, bool withFolders) {
  ItemMetadataWrite& write = session.NewItemMetadataWrite();
  ItemMetadata& record = session.GetItemMetadata(write);
  // A file tracked again keeps what its record says beyond the file's own facts.
  try {
    session.GetMetadataInput().Read(job.path.c_str(), record, false);
  } catch (const NoMetadataException&) {
  }
  write.SetChecksum(facts.checksum);
  write.SetFetchSize(facts.size);
  write.SetModTime(RecordKeys::ClampedSeconds(facts.entry.mtimeNs));
  write.SetCustomValue(RecordKeys::MTIME_NS, std::to_string(facts.entry.mtimeNs).c_str());
  // The facts of the other kind go: a file that was a link keeps no target, and back.
  if (facts.entry.kind == EntryKind::LINK) {
    write.SetCustomValue(RecordKeys::LINK_TARGET, facts.linkTarget.c_str());
    write.RemoveCustom(RecordKeys::EXECUTABLE);
  } else {
    write.SetCustomValue(RecordKeys::EXECUTABLE, facts.entry.Executable() ? "1" : "0");
    write.RemoveCustom(RecordKeys::LINK_TARGET);
  }
  if (!job.spec.empty()) {
    // Item specs are stored hex-encoded; the views decode them when they read the record.
    Metadata::ScopedText encoded(Utilities::StrUtils::HexEncode(job.spec.c_str()));
    write.SetItemSpec(encoded.Get());
  }
  if (given.hasVersion) write.SetFileVersion(given.version);
  if (job.hasUid) write.SetItemUid(job.uid);
  if (withFolders) {
    session.Write(write, job.path.c_str(), job.relative.c_str(), false);
  } else {
    session.Write(write, job.path.c_str(), false);
  }
}

// The work-area locks of the writing threads: held exclusively while any thread writes a
// folder's records, and let go of now and then for a short while, so that a status or a move
// waiting for the lock gets it between two batches.
class BatchLocks {
 public:
  void Acquire(const std::string& root) {
    std::unique_lock<std::mutex> guard(m_mutex);
    Entry& entry = m_entries[root];
    m_free.wait(guard, [&entry] { return !entry.draining; });
    if (entry.users == 0) {
      if (!entry.lock) entry.lock.reset(new WorkAreaLock(root));
      entry.lock->Take(WorkAreaLock::Mode::EXCLUSIVE);
      entry.since = Clock::now();
    }
    ++entry.users;
  }

  void Release(const std::string& root) {
    std::unique_lock<std::mutex> guard(m_mutex);
    Entry& entry = m_entries[root];
    if (Clock::now() - entry.since > kHold) entry.draining = true;
    if (--entry.users > 0) return;
    entry.lock->Release();
    if (entry.draining) {
      guard.unlock();
      std::this_thread::sleep_for(kGap);
      guard.lock();
      entry.draining = false;
      m_free.notify_all();
    }
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kHold{50};
  static constexpr std::chrono::milliseconds kGap{5};
  struct Entry {
    std::unique_ptr<WorkAreaLock> lock;
    unsigned users = 0;
    Clock::time_point since;
    bool draining = false;  // new batches wait until the lock was let go of
  };
  std::mutex m_mutex;
  std::condition_variable m_free;
  std::map<std::string, Entry> m_entries;
};

// Holds the batch lock of a root for a scope.
class BatchScope {
 public:
  BatchScope(BatchLocks& locks, const std::string& root) : m_locks(locks), m_root(root) {
    m_locks.Acquire(m_root);
  }
  ~BatchScope() { m_locks.Release(m_root); }
  BatchScope(const BatchScope&) = delete;
  BatchScope& operator=(const BatchScope&) = delete;

 private:
  BatchLocks& m_locks;
  const std::string& m_root;
};

// Under the lock: the entry is still what was read, or it is read again; a file gone since
// (moved by another command) gets no record.
void ConfirmFacts(const std::string& path, Facts& facts) {
  EntryFacts now;
  FileSystem::LookAt(path.c_str(), now);
  if (now.kind == EntryKind::NONE) {
    facts.failure =
        Failure(CliCodes::GONE_WHILE_TRACKED,
                "\"%1.path.s%\" went away while it was tracked; it has no record.", path);
  } else if (!now.SameAs(facts.entry)) {
    TakeFacts(path, facts);
  }
}

}  // namespace

struct Tracker::State {
  std::vector<std::size_t> folders;   // where each folder's jobs begin, and the end
  std::vector<std::string> failures;  // by job; empty: none
  BatchLocks locks;
  std::atomic<bool> stopped{false};  // a lock that could not be had stops the work
  std::string fatal;                 // why, under mutex
  std::atomic<std::size_t> nextFolder{0};
  std::atomic<std::size_t> done{0};
  unsigned finished = 0;  // threads done, under mutex
  std::mutex mutex;
  std::condition_variable changed;
};

Tracker::Tracker(const std::vector<TrackJob>& jobs, const TrackOptions& given)
    : m_jobs(jobs), m_given(given), m_state(new State) {
  m_state->failures.resize(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (i == 0 || ParentOf(jobs[i].path) != ParentOf(jobs[i - 1].path)) {
      m_state->folders.push_back(i);
    }
  }
  m_state->folders.push_back(jobs.size());
}

Tracker::~Tracker() = default;

std::vector<TrackFailure> Tracker::Run(unsigned threads, Progress& progress) {
  if (threads <= 1) {
    Work(&progress);
  } else {
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back([this] { Work(nullptr); });
    std::size_t shown = 0;
    {
      std::unique_lock<std::mutex> lock(m_state->mutex);
      while (m_state->finished < threads) {
        m_state->changed.wait_for(lock, std::chrono::milliseconds(100));
        std::size_t done = m_state->done.load();
        progress.Step(done - shown);
        shown = done;
      }
    }
    for (std::thread& thread : pool) thread.join();
  }
  std::vector<TrackFailure> failures;
  for (std::size_t i = 0; i < m_jobs.size(); ++i) {
    if (!m_state->failures[i].empty()) failures.push_back({i, m_state->failures[i]});
  }
  if (!m_state->fatal.empty()) failures.push_back({m_jobs.size(), m_state->fatal});
  return failures;
}

void Tracker::WriteBatch(std::size_t first, std::size_t end,
                         std::unique_ptr<MetadataOutput>& session, std::size_t& written,
                         bool& foldersDone) {
  State& state = *m_state;
  // Read without the lock, written under it.
  std::vector<Facts> read(end - first);
  for (std::size_t i = first; i < end; ++i) TakeFacts(m_jobs[i].path, read[i - first]);
  std::unique_ptr<BatchScope> batch;
  try {
    batch.reset(new BatchScope(state.locks, m_jobs[first].root));
  } catch (const std::exception& e) {
    // Without the lock nothing more is written.
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.fatal.empty()) state.fatal = e.what();
    state.stopped = true;
    return;
  }
  for (std::size_t i = first; i < end; ++i) {
    const TrackJob& job = m_jobs[i];
    Facts& facts = read[i - first];
    if (facts.failure.empty()) ConfirmFacts(job.path, facts);
    if (facts.failure.empty()) {
      try {
        if (session == nullptr || written++ % kRecordsPerSession == 0) {
          session.reset(MetadataFactory::NewMetadataOutput());
        }
        WriteRecord(*session, job, facts, m_given, !foldersDone);
        foldersDone = true;
        if (m_written) m_written(job, facts.entry, facts.takenNs);
      } catch (const std::exception& e) {
        facts.failure = e.what();
      }
    }
    state.failures[i] = std::move(facts.failure);
  }
}

void Tracker::Work(Progress* progress) {
  State& state = *m_state;
  std::unique_ptr<MetadataOutput> session;
  std::size_t written = 0;
  for (;;) {
    std::size_t folder = state.nextFolder.fetch_add(1);
    if (folder + 1 >= state.folders.size()) break;
    // The first record written in a folder brings the records of the folders above it.
    bool foldersDone = false;
    for (std::size_t first = state.folders[folder]; first < state.folders[folder + 1];
         first += kBatch) {
      if (state.stopped.load()) break;
      const std::size_t end = std::min(first + kBatch, state.folders[folder + 1]);
      WriteBatch(first, end, session, written, foldersDone);
      state.done.fetch_add(end - first);
      if (progress != nullptr) progress->Step(end - first);
    }
  }
  std::lock_guard<std::mutex> lock(state.mutex);
  ++state.finished;
  state.changed.notify_all();
}

unsigned TrackThreads(std::size_t files) {
  unsigned threads = std::min(16u, std::max(1u, std::thread::hardware_concurrency()));
  Metadata::ScopedText setting(OsGetSymbol("VM_READ_THREADS"));
  if (setting.HasValue() && *setting != '\0') {
    long value = std::strtol(setting.Get(), nullptr, 10);
    if (value >= 1 && value <= 64) threads = static_cast<unsigned>(value);
  }
  std::size_t useful = files / 64 + 1;
  return static_cast<unsigned>(std::min<std::size_t>(threads, useful));
}

}  // namespace Tools
}  // namespace Velmontari
