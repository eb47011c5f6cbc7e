#include "status_scan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "command.h"
#include "ignore_rules.h"
#include "progress.h"
#include "tree_walk.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/filesystem/folder_scan.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/filesystem/record_path.h"
#include "velmontari/platform/filesystem/scan_engine.h"
#include "velmontari/platform/filesystem/worker_pool.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Tools {

using FileSystem::EntryFacts;
using FileSystem::EntryKind;
using FileSystem::ListedName;
using FileSystem::ScanFolder;

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder == "/" ? folder + name : folder + "/" + name;
}

std::string TrimSlashes(const char* text) {
  std::string result = text != nullptr ? text : "";
  while (!result.empty() && result.back() == '/') result.pop_back();
  return result;
}

std::string FolderText(const std::string& path, int error) {
  return CommandError(CliCodes::FOLDER_FAILED, "Cannot read the folder \"%1.path.s%\": %2.why.s%.",
                      path, std::strerror(error))
      .what();
}

// One name of a folder: on disk, in the metadata folder, or both.
struct Slot {
  std::string name;
  bool onDisk = false;
  EntryKind listed = EntryKind::NONE;  // as the listing says (NONE: it does not say)
  bool item = false;                   // an item record is there
  bool dir = false;                    // a folder record is there
};

// What the walk of a folder leaves for the records to settle.
struct Deferred {
  enum What { JUDGE, MISSING_ITEM, MISSING_DIR, FOLDER_MOVED };
  What what;
  std::string name;
  EntryFacts facts;           // JUDGE: the file's
  Stamp record;               // JUDGE, FOLDER_MOVED: the record file's
  bool writtenSince = false;  // JUDGE: the cache knew it against this record, as it was
  bool cacheVouched = false;  // JUDGE: the cache vouches for a moved file: only where from
};

// One folder of the walk, listed on whichever thread took it, settled on the calling thread.
struct FolderWork {
  std::string abs;
  std::string rel;
  std::string only;   // not empty: only this name of the folder
  EntryFacts facts;   // as its parent's listing found it (the start: none)
  ScanFolder folder;  // open only while it is listed
  bool tracked = true;
  bool linked = false;                 // it has its own record in its parent's metadata folder
  FolderWork* untrackedTop = nullptr;  // below an untracked folder: that folder's work
  std::size_t records = 0;             // item records found here, when untracked
  std::vector<Deferred> deferred;
  std::vector<StatusEntry> entries;
  std::vector<std::size_t> vouched;  // entries of the old cache still true
  std::vector<std::string> errors;
  std::size_t unchanged = 0;
  std::vector<std::string> folderRecords;  // names with a folder record here, in order
};

// Lists folders on the calling thread and on helpers started while folders wait to be listed,
// up to the setting's number of threads: a small tree starts none. The helpers read folders and
// the cache only; records and sessions stay on the calling thread.
class FolderLister {
 public:
  FolderLister(const StatCache& cache, const IgnoreRules& rules, const ScanOptions& options,
               Progress& progress)
      : m_cache(cache),
        m_rules(rules),
        m_options(options),
        m_progress(progress),
        m_maxThreads(std::max(1, FileSystem::ScanEngine::GetThreadCount())),
        m_metadataName(GetMetadataDirNameSymbol()),
        m_itemSuffix(GetItemMetadataSuffixSymbol()),
        m_dirSuffix(GetDirMetadataSuffixSymbol()),
        m_workAreaRecord(Join(m_metadataName, Metadata::MetadataUtils::WORKAREA_DEFNAME) + ".vmc") {
  }

  // Lists start and everything below it; the folders' works in no particular order.
  std::deque<FolderWork>& Run(FolderWork start) {
    m_works.push_back(std::move(start));
    m_queue.push_back(&m_works.back());
    m_pending = 1;
    Work(true);
    m_engine.GetPool().End(m_job);
    return m_works;
  }

  bool Advance() const { return m_advance.load(); }

 private:
  static void Helper(void* self) { static_cast<FolderLister*>(self)->Work(false); }

  void Work(bool caller) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      if (m_pending == 0) break;
      if (m_queue.empty()) {
        m_ready.wait_for(lock, std::chrono::milliseconds(100));
        if (caller) m_progress.Step(m_listed.exchange(0));
        continue;
      }
      FolderWork* work = m_queue.front();
      m_queue.pop_front();
      if (m_queue.size() > 1 && m_given + 1 < m_maxThreads) {
        m_given += m_engine.GetPool().Give(m_job, 1);
      }
      lock.unlock();
      std::vector<FolderWork> children;
      List(*work, children);
      if (caller) m_progress.Step(m_listed.exchange(0));
      lock.lock();
      for (FolderWork& child : children) {
        m_works.push_back(std::move(child));
        m_queue.push_back(&m_works.back());
        ++m_pending;
      }
      --m_pending;
      m_ready.notify_all();
    }
  }

  void List(FolderWork& work, std::vector<FolderWork>& children) {
    // Folders are opened when their turn comes and closed after, so that a tree of any number
    // of folders holds a few descriptors a thread.
    int error = work.folder.IsOpen() ? 0 : work.folder.OpenSame(work.abs, work.facts);
    if (error == 0) ListOpen(work, children);
    if (error != 0) work.errors.push_back(FolderText(work.abs, error));
    work.folder = ScanFolder();
  }

  void ListOpen(FolderWork& work, std::vector<FolderWork>& children) {
    std::vector<ListedName> listed;
    int error = work.folder.List(listed);
    if (error != 0) {
      work.errors.push_back(FolderText(work.abs, error));
      return;
    }
    std::vector<Slot> slots;
    slots.reserve(listed.size() * 2);
    ScanFolder meta;
    bool hasMeta = false;
    for (ListedName& entry : listed) {
      if (entry.name == m_metadataName) {
        // A metadata folder that is a link or no folder holds no records the library would
        // read or write: named, not taken for an empty one.
        error = work.folder.OpenChild(m_metadataName, meta);
        hasMeta = error == 0;
        if (error != 0) work.errors.push_back(FolderText(Join(work.abs, m_metadataName), error));
        continue;
      }
      Slot slot;
      slot.name = std::move(entry.name);
      slot.onDisk = true;
      slot.listed = entry.kind;
      slots.push_back(std::move(slot));
    }
    if (hasMeta) {
      std::vector<ListedName> records;
      error = meta.List(records);
      if (error != 0) {
        work.errors.push_back(FolderText(Join(work.abs, m_metadataName), error));
        return;  // without its records, the folder's files cannot be judged
      }
      for (const ListedName& record : records) {
        bool isFolder = false;
        const std::string_view base = FileSystem::RecordFileBase(record.name, isFolder);
        if (base.empty()) continue;
        Slot slot;
        slot.name.assign(base);
        slot.item = !isFolder;
        slot.dir = isFolder;
        slots.push_back(std::move(slot));
      }
    }
    std::sort(slots.begin(), slots.end(),
              [](const Slot& a, const Slot& b) { return a.name < b.name; });
    // Joins the disk's slot of a name with its records' slots.
    std::size_t kept = 0;
    bool folderRecords = false;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      folderRecords = folderRecords || slots[i].dir;
      if (kept > 0 && slots[kept - 1].name == slots[i].name) {
        Slot& into = slots[kept - 1];
        into.onDisk = into.onDisk || slots[i].onDisk;
        if (slots[i].onDisk) into.listed = slots[i].listed;
        into.item = into.item || slots[i].item;
        into.dir = into.dir || slots[i].dir;
      } else {
        if (kept != i) slots[kept] = std::move(slots[i]);
        ++kept;
      }
    }
    slots.resize(kept);
    for (const Slot& slot : slots) {
      if (slot.dir) work.folderRecords.push_back(slot.name);
    }
    for (Slot& slot : slots) {
      if (work.only.empty() || slot.name == work.only) {
        Visit(work, meta, slot, folderRecords, children);
      }
    }
  }

  void Visit(FolderWork& work, const ScanFolder& meta, Slot& slot, bool folderRecords,
             std::vector<FolderWork>& children) {
    EntryFacts facts;
    EntryKind kind = slot.onDisk ? slot.listed : EntryKind::NONE;
    if (slot.onDisk && (kind == EntryKind::NONE || (work.tracked && slot.item))) {
      int error = work.folder.Look(slot.name, facts);
      if (error != 0) {
        work.errors.push_back(CommandError(CliCodes::FOLDER_FAILED,
                                           "Cannot look at \"%1.path.s%\": %2.why.s%.",
                                           Join(work.abs, slot.name), std::strerror(error))
                                  .what());
        return;
      }
      kind = facts.kind;
    }
    if (!work.tracked) {
      if (slot.item) ++work.records;
      if (kind == EntryKind::FILE || kind == EntryKind::LINK) {
        Untracked(work, slot.name);
      } else if (kind == EntryKind::FOLDER) {
        Child(work, slot.name, false, children);
      }
      return;
    }
    switch (kind) {
      case EntryKind::FOLDER:
        if (slot.item) Defer(work, Deferred::MISSING_ITEM, slot.name);
        if (slot.dir) FolderRecord(work, meta, slot.name);
        Child(work, slot.name,
              FolderTracked(work.tracked, slot.dir, folderRecords, work.linked, slot.item),
              children);
        return;
      case EntryKind::NONE:
        if (slot.item) Missing(work, slot.name, false);
        if (slot.dir) Missing(work, slot.name, true);
        return;
      default:
        if (slot.dir) Missing(work, slot.name, true);
        if (slot.item) {
          Judge(work, meta, slot, facts);
        } else if (kind != EntryKind::OTHER) {
          Untracked(work, slot.name);
        }
        return;
    }
  }

  // A tracked entry that is not on disk as it was. What the cache knew of it, or of all below a
  // missing folder, stays: should it come back, written since, the change time tells.
  void Missing(FolderWork& work, const std::string& name, bool isFolder) {
    Defer(work, isFolder ? Deferred::MISSING_DIR : Deferred::MISSING_ITEM, name);
    const std::string relative = Join(work.rel, name);
    if (!isFolder) {
      std::size_t index = 0;
      CachedStamps stamps;
      if (m_cache.Find(relative, index, stamps)) work.vouched.push_back(index);
      return;
    }
    const std::string prefix = relative + "/";
    for (std::size_t i = m_cache.LowerBound(prefix); i < m_cache.Count(); ++i) {
      if (m_cache.PathAt(i).compare(0, prefix.size(), prefix) != 0) break;
      work.vouched.push_back(i);
    }
  }

  // Whether name has its own record among the folder records the listing of work found.
  static bool HasFolderRecord(const FolderWork& work, const std::string& name) {
    return std::binary_search(work.folderRecords.begin(), work.folderRecords.end(), name);
  }

  // A folder on disk: a work area of its own, or a folder to list.
  void Child(FolderWork& work, const std::string& name, bool tracked,
             std::vector<FolderWork>& children) {
    FolderWork child;
    child.abs = Join(work.abs, name);
    child.rel = Join(work.rel, name);
    int error = work.folder.Look(name, child.facts);
    if (error == 0 && child.facts.kind != EntryKind::FOLDER) error = ENOTDIR;
    if (error != 0) {
      work.errors.push_back(FolderText(child.abs, error));
      return;
    }
    EntryFacts record;
    if (work.folder.Look(name + "/" + m_workAreaRecord, record) == 0 &&
        record.kind == EntryKind::FILE) {
      Add(work, EntryState::NESTED, name, true);
      return;
    }
    // A hidden untracked folder is not walked, unless an include pattern may bring back
    // something below it.
    if (!tracked && !m_rules.HasIncludes() && m_rules.Hides(child.rel, true)) return;
    child.tracked = tracked;
    child.linked = tracked && work.tracked && HasFolderRecord(work, name);
    // An untracked folder below a tracked one is the top of what is untracked there.
    if (!work.tracked)
      child.untrackedTop = work.untrackedTop != nullptr ? work.untrackedTop : &work;
    children.push_back(std::move(child));
  }

  void Judge(FolderWork& work, const ScanFolder& meta, const Slot& slot, const EntryFacts& facts) {
    m_listed.fetch_add(1, std::memory_order_relaxed);
    EntryFacts recordFacts;
    if (meta.Look(slot.name + m_itemSuffix, recordFacts) != 0 ||
        recordFacts.kind == EntryKind::NONE) {
      Add(work, EntryState::UNTRACKED, slot.name, false);  // the record went while we looked
      return;
    }
    const Stamp file = Stamp::Of(facts);
    const Stamp record = Stamp::Of(recordFacts);
    const std::string relative = Join(work.rel, slot.name);
    std::size_t index = 0;
    CachedStamps stamps;
    const CachedStamps* cached = m_cache.Find(relative, index, stamps) ? &stamps : nullptr;
    const bool vouches = CacheVouches(cached, file, record, m_cache.TakenNs(), m_options.rule);
    if (vouches && !stamps.moved) {
      work.vouched.push_back(index);
      ++work.unchanged;
      if (m_options.keepUnchanged) Add(work, EntryState::UNCHANGED, slot.name, false);
      return;
    }
    Deferred& judge = Defer(work, Deferred::JUDGE, slot.name);
    judge.facts = facts;
    judge.record = record;
    judge.cacheVouched = vouches;
    judge.writtenSince = WrittenSince(cached, file, record);
    // What the cache knew stays, as evidence against the same record: a file written since,
    // its size and time put back, is found by its change time next time too.
    if (vouches || judge.writtenSince) work.vouched.push_back(index);
    if (cached != nullptr && cached->file == file && cached->record == record) {
      m_advance = true;
    }
  }

  void Untracked(FolderWork& work, const std::string& name) {
    if (m_rules.Empty() || !m_rules.Hides(Join(work.rel, name), false)) {
      Add(work, EntryState::UNTRACKED, name, false);
    }
  }

  // A folder's record says whether it moved; the cache holds the stamps of those that did not.
  void FolderRecord(FolderWork& work, const ScanFolder& meta, const std::string& name) {
    EntryFacts facts;
    meta.Look(name + m_dirSuffix, facts);
    const Stamp record = Stamp::Of(facts);
    std::size_t index = 0;
    CachedStamps stamps;
    if (m_options.rule.useChecksums && m_cache.Find(Join(work.rel, name) + "/", index, stamps) &&
        stamps.record == record && !Racy(record.mtimeNs, m_cache.TakenNs())) {
      work.vouched.push_back(index);
      return;
    }
    Defer(work, Deferred::FOLDER_MOVED, name).record = record;
  }

  Deferred& Defer(FolderWork& work, Deferred::What what, const std::string& name) {
    work.deferred.push_back(Deferred{what, name, EntryFacts(), Stamp(), false, false});
    return work.deferred.back();
  }

  void Add(FolderWork& work, EntryState state, const std::string& name, bool isFolder) {
    work.entries.emplace_back();
    StatusEntry& entry = work.entries.back();
    entry.state = state;
    entry.path = Join(work.rel, name);
    entry.isFolder = isFolder;
  }

  const StatCache& m_cache;
  const IgnoreRules& m_rules;
  const ScanOptions& m_options;
  Progress& m_progress;
  const int m_maxThreads;
  const std::string m_metadataName;
  const std::string m_itemSuffix;
  const std::string m_dirSuffix;
  const std::string m_workAreaRecord;
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<FolderWork> m_works;  // never moves an element: listers hold pointers
  std::deque<FolderWork*> m_queue;
  std::size_t m_pending = 0;  // folders queued or being listed
  std::atomic<std::size_t> m_listed{0};
  std::atomic<bool> m_advance{false};
  FileSystem::WorkerPool::Job m_job{"vm-status-list", &FolderLister::Helper, this};
  int m_given = 0;  // helpers given to m_job, under m_mutex
  // Its pool's threads are the helpers. Last, so that they are joined before anything they use
  // goes.
  FileSystem::ScanEngine m_engine{m_maxThreads};
};

// Settles what the listing left: reads records, judges files, and keeps what was proven.
class Settler {
 public:
  Settler(const std::string& root, const ScanOptions& options, StatusReport& report)
      : m_root(root),
        m_options(options),
        m_report(report),
        m_session(Metadata::MetadataFactory::NewMetadataOutput()),
        m_itemWrite(m_session->NewItemMetadataWrite()),
        m_item(m_session->GetItemMetadata(m_itemWrite)),
        m_dirWrite(m_session->NewDirMetadataWrite()),
        m_dir(m_session->GetDirMetadata(m_dirWrite)),
        m_metadataName(GetMetadataDirNameSymbol()),
        m_itemSuffix(GetItemMetadataSuffixSymbol()),
        m_dirSuffix(GetDirMetadataSuffixSymbol()) {}

  std::vector<CachedFile>& Proven() { return m_proven; }

  void Settle(FolderWork& work) {
    for (const Deferred& item : work.deferred) {
      const std::string metaFolder = Join(work.abs, m_metadataName);
      const std::string relative = Join(work.rel, item.name);
      switch (item.what) {
        case Deferred::JUDGE:
          Judge(work, metaFolder, item, relative);
          break;
        case Deferred::MISSING_ITEM:
          if (ReadItem(metaFolder, item.name, relative) != ReadResult::DAMAGED) {
            Add(EntryState::MISSING, relative, false).from = TrimSlashes(m_item.GetMovedPath());
          }
          break;
        case Deferred::MISSING_DIR:
        case Deferred::FOLDER_MOVED: {
          std::string from;
          if (!ReadDir(metaFolder, item.name, relative, from)) break;
          if (item.what == Deferred::MISSING_DIR) {
            Add(EntryState::MISSING, relative, true).from = from;
          } else if (!from.empty()) {
            Add(EntryState::MOVED, relative, true).from = from;
          } else {
            m_proven.push_back({relative + "/", {Stamp(), item.record}});
          }
          break;
        }
      }
    }
  }

 private:
  enum class ReadResult { READ, GONE, DAMAGED };

  void Judge(FolderWork& work, const std::string& metaFolder, const Deferred& item,
             const std::string& relative) {
    switch (ReadItem(metaFolder, item.name, relative)) {
      case ReadResult::DAMAGED:
        return;
      case ReadResult::GONE:
        Add(EntryState::UNTRACKED, relative, false);
        return;
      case ReadResult::READ:
        break;
    }
    const std::string from = TrimSlashes(m_item.GetMovedPath());
    Judgement judgement;
    if (item.cacheVouched && !from.empty()) {
      judgement.verdict = Verdict::UNCHANGED;  // proven before, and not written since
    } else {
      judgement = Tools::Judge(Join(work.abs, item.name), item.facts,
                               RecordedFacts::Of(m_item, item.record.mtimeNs), m_options.rule,
                               item.writtenSince);
      if (judgement.proven) {
        m_proven.push_back({relative, {Stamp::Of(item.facts), item.record, !from.empty()}});
      }
    }
    EntryState state = EntryState::UNKNOWN;
    switch (judgement.verdict) {
      case Verdict::UNCHANGED:
        if (from.empty()) {
          ++m_report.unchanged;
          if (m_options.keepUnchanged) Add(EntryState::UNCHANGED, relative, false);
          return;
        }
        state = EntryState::MOVED;
        break;
      case Verdict::MODIFIED:
        state = from.empty() ? EntryState::MODIFIED : EntryState::MOVED;
        break;
      case Verdict::TYPE_CHANGED:
        state = EntryState::TYPE_CHANGED;
        break;
      case Verdict::UNKNOWN:
        m_report.errors.push_back(CommandError(CliCodes::CHECKSUM_FAILED,
                                               "Cannot judge \"%1.path.s%\": %2.why.s%.", relative,
                                               judgement.why)
                                      .what());
        break;
    }
    StatusEntry& entry = Add(state, relative, false);
    entry.from = from;
    entry.modified = state == EntryState::MOVED && judgement.verdict == Verdict::MODIFIED;
    entry.note = judgement.why;
  }

  ReadResult ReadItem(const std::string& metaFolder, const std::string& name,
                      const std::string& relative) {
    const std::string recordPath = Join(metaFolder, name + m_itemSuffix);
    try {
      m_session->GetMetadataInput().Read(recordPath.c_str(), m_item, true);
      return ReadResult::READ;
    } catch (const Metadata::NoMetadataException&) {
      return ReadResult::GONE;
    } catch (const Utilities::VmException& e) {
      Damaged(relative, false, e.what());
      return ReadResult::DAMAGED;
    }
  }

  // Reads a folder record's moved-from place into from; false when it cannot be read.
  bool ReadDir(const std::string& metaFolder, const std::string& name, const std::string& relative,
               std::string& from) {
    const std::string recordPath = Join(metaFolder, name + m_dirSuffix);
    try {
      m_session->GetMetadataInput().Read(recordPath.c_str(), m_dir, true);
    } catch (const Metadata::NoMetadataException&) {
      from.clear();
      return true;
    } catch (const Utilities::VmException& e) {
      Damaged(relative, true, e.what());
      return false;
    }
    from = TrimSlashes(m_dir.GetMovedPath());
    return true;
  }

  void Damaged(const std::string& relative, bool isFolder, const char* why) {
    Add(EntryState::UNKNOWN, relative, isFolder).note = why;
    m_report.errors.push_back(why);
  }

  StatusEntry& Add(EntryState state, const std::string& relative, bool isFolder) {
    m_report.entries.emplace_back();
    StatusEntry& entry = m_report.entries.back();
    entry.state = state;
    entry.path = relative;
    entry.isFolder = isFolder;
    return entry;
  }

  const std::string m_root;
  const ScanOptions& m_options;
  StatusReport& m_report;
  std::vector<CachedFile> m_proven;
  std::unique_ptr<Metadata::MetadataOutput> m_session;
  Metadata::ItemMetadataWrite& m_itemWrite;
  Metadata::ItemMetadata& m_item;
  Metadata::DirMetadataWrite& m_dirWrite;
  Metadata::DirMetadata& m_dir;
  const std::string m_metadataName;
  const std::string m_itemSuffix;
  const std::string m_dirSuffix;
};

// Whether a cache entry lies in what a walk looked at: below its folder (the folder's own
// record is its parent's), or one entry of it and what lies below that.
bool InScope(std::string_view path, const std::string& scope, bool oneEntry) {
  if (scope.empty()) return true;
  const bool below = path.size() > scope.size() + 1 && path.compare(0, scope.size(), scope) == 0 &&
                     path[scope.size()] == '/';
  return below || (oneEntry && path == scope);
}

// Keeps what this walk proved, with the cache's entries outside what it looked at. Nothing is
// written when the cache says it all already.
void SaveCache(WorkAreaLock& lock, const std::string& scope, bool oneEntry, const StatCache& cache,
               const std::deque<FolderWork>& works, std::vector<CachedFile>& proven, bool advance,
               std::int64_t takenNs) {
  std::size_t vouched = 0;
  for (const FolderWork& work : works) vouched += work.vouched.size();
  std::size_t inScope = 0;
  for (std::size_t i = 0; i < cache.Count(); ++i) {
    if (InScope(cache.PathAt(i), scope, oneEntry)) ++inScope;
  }
  if (proven.empty() && vouched == inScope && !advance && !cache.Dirty()) return;
  proven.reserve(proven.size() + vouched + (cache.Count() - inScope));
  for (const FolderWork& work : works) {
    for (std::size_t index : work.vouched) proven.push_back(cache.At(index));
  }
  for (std::size_t i = 0; i < cache.Count(); ++i) {
    if (!InScope(cache.PathAt(i), scope, oneEntry)) proven.push_back(cache.At(i));
  }
  // Facts kept from before were taken earlier than this walk's.
  if (!scope.empty() && cache.TakenNs() != 0) takenNs = std::min(takenNs, cache.TakenNs());
  // A path proven now comes before what the cache knew of it, and replaces it.
  InPathOrder(proven);
  StatCache::Save(lock, proven, takenNs);
}

}  // namespace

StatusReport ScanStatus(const std::string& root, const std::string& start,
                        const ScanOptions& options, WorkAreaLock* lock) {
  StatusReport report;
  const std::int64_t takenNs = FileSystem::FileClockNs();
  // Without checksums the time alone decides, and a proof by content is not one.
  const bool useCache = options.writeCache && options.rule.useChecksums && lock != nullptr;
  StatCache cache = useCache ? StatCache::Load(root) : StatCache();
  FolderWork first;
  first.abs = start;
  first.rel = RelativeTo(start, root);
  int error = first.folder.Open(start);
  if (error != 0) {
    report.errors.push_back(FolderText(start, error));
    return report;
  }
  first.tracked = UntrackedFoldersDownTo(root, start).empty();
  first.only = options.onlyName;
  const IgnoreRules rules = IgnoreRules::Of(root);
  Progress progress("status", 0);
  FolderLister lister(cache, rules, options, progress);
  std::deque<FolderWork>& works = lister.Run(std::move(first));
  progress.Clear();

  // Settled in path order, so that records are read, and errors named, in the same order
  // whatever the number of threads.
  std::vector<FolderWork*> order;
  order.reserve(works.size());
  for (FolderWork& work : works) order.push_back(&work);
  std::sort(order.begin(), order.end(),
            [](const FolderWork* a, const FolderWork* b) { return a->rel < b->rel; });
  // What each untracked folder holds, itself and below it: entries shown, records.
  struct Held {
    std::size_t entries = 0;
    std::size_t records = 0;
  };
  std::unordered_map<const FolderWork*, Held> held;
  for (const FolderWork& work : works) {
    if (work.tracked) continue;
    Held& top = held[work.untrackedTop != nullptr ? work.untrackedTop : &work];
    top.entries += work.entries.size();
    top.records += work.records;
  }
  Settler settler(root, options, report);
  for (FolderWork* work : order) {
    report.errors.insert(report.errors.end(), work->errors.begin(), work->errors.end());
    report.unchanged += work->unchanged;
    for (StatusEntry& entry : work->entries) report.entries.push_back(std::move(entry));
    settler.Settle(*work);
    // An untracked folder is an entry of its own when it holds something to show, or records
    // that are not linked here (a folder renamed by hand).
    const Held below = work->tracked || work->untrackedTop != nullptr ? Held() : held[work];
    const bool hidden = below.entries == 0 && rules.Hides(work->rel, true);
    if ((below.entries > 0 || (below.records > 0 && !hidden)) && work != order.front()) {
      report.entries.emplace_back();
      StatusEntry& entry = report.entries.back();
      entry.state = EntryState::UNTRACKED;
      entry.isFolder = true;
      entry.path = work->rel;
      if (below.records > 0) {
        entry.note = "holds " + std::to_string(below.records) +
                     (below.records == 1 ? " record" : " records") + " not linked here";
      }
    }
  }
  if (useCache) {
    const std::string rel = RelativeTo(start, root);
    const bool oneEntry = !options.onlyName.empty();
    SaveCache(*lock, oneEntry ? Join(rel, options.onlyName) : rel, oneEntry, cache, works,
              settler.Proven(), lister.Advance(), takenNs);
  }
  SortEntries(report);
  return report;
}

void SortEntries(StatusReport& report) {
  std::stable_sort(report.entries.begin(), report.entries.end(),
                   [](const StatusEntry& a, const StatusEntry& b) {
                     if (a.path != b.path) return a.path < b.path;
                     return a.state == EntryState::MISSING && b.state != EntryState::MISSING;
                   });
}

}  // namespace Tools
}  // namespace Velmontari
