#include "status_scan.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "command.h"
#include "progress.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/filesystem/folder_scan.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/filesystem/os_file.h"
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

bool CutSuffix(const std::string& name, const std::string& suffix, std::string& base) {
  if (name.size() <= suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  base = name.substr(0, name.size() - suffix.size());
  return true;
}

std::string TrimSlashes(const char* text) {
  std::string result = text != nullptr ? text : "";
  while (!result.empty() && result.back() == '/') result.pop_back();
  return result;
}

// One name of a folder: on disk, in the metadata folder, or both.
struct Slot {
  std::string name;
  bool onDisk = false;
  EntryKind listed = EntryKind::NONE;  // as the listing says (NONE: it does not say)
  bool item = false;                   // an item record is there
  bool dir = false;                    // a folder record is there
};

class Scan {
 public:
  Scan(const std::string& root, const ScanOptions& options, StatusReport& report)
      : m_root(root),
        m_options(options),
        m_report(report),
        m_cache(StatCache::Load(root)),
        m_session(Metadata::MetadataFactory::NewMetadataOutput()),
        m_itemWrite(m_session->NewItemMetadataWrite()),
        m_item(m_session->GetItemMetadata(m_itemWrite)),
        m_dirWrite(m_session->NewDirMetadataWrite()),
        m_dir(m_session->GetDirMetadata(m_dirWrite)),
        m_metadataName(GetMetadataDirNameSymbol()),
        m_itemSuffix(GetItemMetadataSuffixSymbol()),
        m_dirSuffix(GetDirMetadataSuffixSymbol()),
        m_progress("status", 0) {}

  void Run(const std::string& start) {
    const std::int64_t takenNs = FileSystem::FileClockNs();
    const std::string rel = RelativeTo(start, m_root);
    ScanFolder folder;
    int error = folder.Open(start);
    if (error != 0) {
      FolderError(start, error);
    } else if (rel.empty() || StartTracked(start, BaseName(start))) {
      Walk(folder, start, rel, true, nullptr);
    } else {
      std::size_t held = 0;
      Walk(folder, start, rel, false, &held);
    }
    m_progress.Clear();
    SaveCache(rel, takenNs);
  }

 private:
  // Whether a start folder below the root is walked as tracked: as its parent's slot would be.
  bool StartTracked(const std::string& start, const std::string& name) {
    ScanFolder parent, meta;
    if (parent.Open(ParentOf(start)) != 0 || parent.OpenChild(m_metadataName, meta) != 0) {
      return true;
    }
    std::vector<ListedName> records;
    if (meta.List(records) != 0) return true;
    bool folderRecords = false;
    for (const ListedName& record : records) {
      std::string base;
      if (!CutSuffix(record.name, m_dirSuffix, base)) continue;
      if (base == name) return true;
      folderRecords = true;
    }
    return !folderRecords;
  }

  void Walk(const ScanFolder& folder, const std::string& abs, const std::string& rel, bool tracked,
            std::size_t* held) {
    std::vector<ListedName> listed;
    int error = folder.List(listed);
    if (error != 0) {
      FolderError(abs, error);
      return;
    }
    std::vector<Slot> slots;
    slots.reserve(listed.size() * 2);
    ScanFolder meta;
    bool hasMeta = false;
    for (ListedName& entry : listed) {
      if (entry.name == m_metadataName) {
        hasMeta = folder.OpenChild(m_metadataName, meta) == 0;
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
        FolderError(Join(abs, m_metadataName), error);
        return;  // without its records, the folder's files cannot be judged
      }
      for (const ListedName& record : records) {
        Slot slot;
        if (CutSuffix(record.name, m_itemSuffix, slot.name)) {
          slot.item = true;
        } else if (CutSuffix(record.name, m_dirSuffix, slot.name)) {
          slot.dir = true;
        } else {
          continue;
        }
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
      Visit(folder, meta, abs, rel, slot, tracked, folderRecords, held);
    }
  }

  void Visit(const ScanFolder& folder, const ScanFolder& meta, const std::string& abs,
             const std::string& rel, const Slot& slot, bool tracked, bool folderRecords,
             std::size_t* held) {
    const std::string path = Join(abs, slot.name);
    const std::string relative = Join(rel, slot.name);
    EntryFacts facts;
    EntryKind kind = slot.onDisk ? slot.listed : EntryKind::NONE;
    if (slot.onDisk && (kind == EntryKind::NONE || (tracked && slot.item))) {
      int error = folder.Look(slot.name, facts);
      if (error != 0) {
        Error(CliCodes::FOLDER_FAILED, "Cannot look at \"%1.path.s%\": %2.why.s%.", path,
              std::strerror(error));
        return;
      }
      kind = facts.kind;
    }
    if (!tracked) {
      if (slot.item && held != nullptr) ++*held;
      if (kind == EntryKind::FILE || kind == EntryKind::LINK) {
        Add(EntryState::UNTRACKED, relative, false);
      } else if (kind == EntryKind::FOLDER) {
        Folder(folder, path, relative, slot, false, held);
      }
      return;
    }
    switch (kind) {
      case EntryKind::FOLDER:
        if (slot.item) Missing(meta, slot, path, relative, false);
        Folder(folder, path, relative, slot, slot.dir || (!folderRecords && !slot.item), nullptr);
        return;
      case EntryKind::NONE:
        if (slot.item) Missing(meta, slot, path, relative, false);
        if (slot.dir) Missing(meta, slot, path, relative, true);
        return;
      default:
        if (slot.dir) Missing(meta, slot, path, relative, true);
        if (slot.item) {
          Judge(meta, slot, path, relative, facts);
        } else if (kind != EntryKind::OTHER) {
          Add(EntryState::UNTRACKED, relative, false);
        }
        return;
    }
  }

  // A folder on disk: a work area of its own, or walked (tracked or not).
  void Folder(const ScanFolder& parent, const std::string& path, const std::string& relative,
              const Slot& slot, bool tracked, std::size_t* held) {
    ScanFolder child;
    int error = parent.OpenChild(slot.name, child);
    if (error != 0) {
      FolderError(path, error);
      return;
    }
    EntryFacts record;
    if (child.Look(Join(m_metadataName, Metadata::MetadataUtils::WORKAREA_DEFNAME) + ".vmc",
                   record) == 0 &&
        record.kind == EntryKind::FILE) {
      Add(EntryState::NESTED, relative, true);
      return;
    }
    if (!tracked) {
      std::size_t below = 0;
      Walk(child, path, relative, false, held != nullptr ? held : &below);
      if (held == nullptr && below > 0) {
        StatusEntry& entry = Add(EntryState::UNTRACKED, relative, true);
        entry.note = "holds " + std::to_string(below) + (below == 1 ? " record" : " records") +
                     " not linked here";
      }
      return;
    }
    if (slot.dir) {
      std::string from;
      if (ReadDir(Join(ParentOf(path), m_metadataName), slot.name, from) && !from.empty()) {
        Add(EntryState::MOVED, relative, true).from = from;
      }
    }
    Walk(child, path, relative, true, nullptr);
  }

  void Missing(const ScanFolder& meta, const Slot& slot, const std::string& path,
               const std::string& relative, bool isFolder) {
    (void)meta;
    std::string from;
    const std::string metaFolder = Join(ParentOf(path), m_metadataName);
    bool read = isFolder ? ReadDir(metaFolder, slot.name, from)
                         : ReadItem(metaFolder, slot.name) != ReadResult::DAMAGED;
    if (!read) return;
    if (!isFolder) from = TrimSlashes(m_item.GetMovedPath());
    Add(EntryState::MISSING, relative, isFolder).from = from;
  }

  void Judge(const ScanFolder& meta, const Slot& slot, const std::string& path,
             const std::string& relative, const EntryFacts& facts) {
    m_progress.Step();
    EntryFacts recordFacts;
    const std::string recordName = slot.name + m_itemSuffix;
    if (meta.Look(recordName, recordFacts) != 0 || recordFacts.kind == EntryKind::NONE) {
      Add(EntryState::UNTRACKED, relative, false);  // the record went while we looked
      return;
    }
    const Stamp file = Stamp::Of(facts);
    const Stamp record = Stamp::Of(recordFacts);
    const CachedFile* cached = m_cache.Find(relative);
    if (CacheVouches(cached, file, record, m_cache.TakenNs(), m_options.rule)) {
      m_proven.push_back(*cached);
      Unchanged(relative);
      return;
    }
    if (cached != nullptr && cached->file == file && cached->record == record) m_advance = true;
    switch (ReadItem(Join(ParentOf(path), m_metadataName), slot.name)) {
      case ReadResult::DAMAGED:
        return;
      case ReadResult::GONE:
        Add(EntryState::UNTRACKED, relative, false);
        return;
      case ReadResult::READ:
        break;
    }
    const std::string from = TrimSlashes(m_item.GetMovedPath());
    Judgement judgement =
        Tools::Judge(path, facts, RecordedFacts::Of(m_item, recordFacts.mtimeNs), m_options.rule);
    if (judgement.proven && from.empty()) m_proven.push_back({relative, file, record});
    EntryState state = EntryState::UNKNOWN;
    switch (judgement.verdict) {
      case Verdict::UNCHANGED:
        if (from.empty()) {
          Unchanged(relative);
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
        Error(CliCodes::CHECKSUM_FAILED, "Cannot judge \"%1.path.s%\": %2.why.s%.", relative,
              judgement.why);
        break;
    }
    StatusEntry& entry = Add(state, relative, false);
    entry.from = from;
    entry.modified = state == EntryState::MOVED && judgement.verdict == Verdict::MODIFIED;
    entry.note = judgement.why;
  }

  enum class ReadResult { READ, GONE, DAMAGED };

  // Reads the item record name in the metadata folder metaFolder into m_item.
  ReadResult ReadItem(const std::string& metaFolder, const std::string& name) {
    const std::string recordPath = Join(metaFolder, name + m_itemSuffix);
    try {
      m_session->GetMetadataInput().Read(recordPath.c_str(), m_item, true);
      return ReadResult::READ;
    } catch (const Metadata::NoMetadataException&) {
      return ReadResult::GONE;
    } catch (const Utilities::VmException& e) {
      Damaged(RelativeTo(ParentOf(metaFolder), m_root), name, false, e.what());
      return ReadResult::DAMAGED;
    }
  }

  // Reads a folder record's moved-from place into from; false when it cannot be read.
  bool ReadDir(const std::string& metaFolder, const std::string& name, std::string& from) {
    const std::string recordPath = Join(metaFolder, name + m_dirSuffix);
    try {
      m_session->GetMetadataInput().Read(recordPath.c_str(), m_dir, true);
    } catch (const Metadata::NoMetadataException&) {
      from.clear();
      return true;
    } catch (const Utilities::VmException& e) {
      Damaged(RelativeTo(ParentOf(metaFolder), m_root), name, true, e.what());
      return false;
    }
    from = TrimSlashes(m_dir.GetMovedPath());
    return true;
  }

  void Damaged(const std::string& folderRel, const std::string& name, bool isFolder,
               const char* why) {
    StatusEntry& entry = Add(EntryState::UNKNOWN, Join(folderRel, name), isFolder);
    entry.note = why;
    m_report.errors.push_back(why);
  }

  void FolderError(const std::string& path, int error) {
    Error(CliCodes::FOLDER_FAILED, "Cannot read the folder \"%1.path.s%\": %2.why.s%.", path,
          std::strerror(error));
  }

  void Error(const char* code, const char* format, const std::string& value,
             const std::string& value2) {
    m_report.errors.push_back(CommandError(code, format, value, value2).what());
  }

  void Unchanged(const std::string& relative) {
    ++m_report.unchanged;
    if (m_options.keepUnchanged) Add(EntryState::UNCHANGED, relative, false);
  }

  StatusEntry& Add(EntryState state, const std::string& relative, bool isFolder) {
    m_report.entries.emplace_back();
    StatusEntry& entry = m_report.entries.back();
    entry.state = state;
    entry.path = relative;
    entry.isFolder = isFolder;
    return entry;
  }

  // Keeps what this walk proved, with the entries of the cache outside the walked folder.
  void SaveCache(const std::string& rel, std::int64_t takenNs) {
    // Without checksums the time alone decides, and a proof by content is not one.
    if (!m_options.writeCache || !m_options.rule.useChecksums) return;
    auto byPath = [](const CachedFile& a, const CachedFile& b) { return a.path < b.path; };
    std::sort(m_proven.begin(), m_proven.end(), byPath);
    if (!rel.empty()) {
      const std::string prefix = rel + "/";
      for (const CachedFile& file : m_cache.Files()) {
        if (file.path.compare(0, prefix.size(), prefix) != 0) m_proven.push_back(file);
      }
      std::sort(m_proven.begin(), m_proven.end(), byPath);
      // Facts kept from before were taken earlier than this walk's.
      if (m_cache.TakenNs() != 0) takenNs = std::min(takenNs, m_cache.TakenNs());
    }
    const std::vector<CachedFile>& old = m_cache.Files();
    bool same = old.size() == m_proven.size();
    for (std::size_t i = 0; same && i < old.size(); ++i) {
      same = old[i].path == m_proven[i].path && old[i].file == m_proven[i].file &&
             old[i].record == m_proven[i].record;
    }
    if (same && !m_advance) return;
    StatCache::Save(m_root, m_proven, takenNs);
  }

  const std::string m_root;
  const ScanOptions& m_options;
  StatusReport& m_report;
  StatCache m_cache;
  std::vector<CachedFile> m_proven;
  bool m_advance = false;  // a cached file was racy: a newer cache would vouch for it
  std::unique_ptr<Metadata::MetadataOutput> m_session;
  Metadata::ItemMetadataWrite& m_itemWrite;
  Metadata::ItemMetadata& m_item;
  Metadata::DirMetadataWrite& m_dirWrite;
  Metadata::DirMetadata& m_dir;
  const std::string m_metadataName;
  const std::string m_itemSuffix;
  const std::string m_dirSuffix;
  Progress m_progress;
};

}  // namespace

StatusReport ScanStatus(const std::string& root, const std::string& start,
                        const ScanOptions& options) {
  StatusReport report;
  Scan(root, options, report).Run(start);
  std::stable_sort(report.entries.begin(), report.entries.end(),
                   [](const StatusEntry& a, const StatusEntry& b) { return a.path < b.path; });
  return report;
}

}  // namespace Tools
}  // namespace Velmontari
