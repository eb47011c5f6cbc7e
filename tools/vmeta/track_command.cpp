// vmeta track: records files and symbolic links as fetched. Every file's checksum, size,
// modification time and execute bit are taken from the file, a link's from its target text
// (see tracker.h). Every file that cannot be tracked is named on standard error with its code;
// the others are tracked, and the exit status is 1.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "command.h"
#include "ignore_rules.h"
#include "move_journal.h"
#include "progress.h"
#include "stat_cache.h"
#include "subcommands.h"
#include "tracker.h"
#include "tree_walk.h"
#include "velmontari/platform/filesystem/entry_facts.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "work_area_lock.h"

namespace Velmontari {
namespace Tools {

namespace {

// The files an operand names: the file itself, or every file below a folder; what the walk
// could not take goes into problems.
void CollectJobs(const std::string& operand, const TrackOptions& given, std::vector<TrackJob>& jobs,
                 std::set<std::string>& entered, std::vector<std::string>& problems) {
  std::string path = RealPath(operand);
  if (!EntryExists(path)) {
    throw CommandError(CliCodes::NO_SUCH_PATH, "There is no file or folder \"%1.path.s%\".", path);
  }
  bool isFolder = IsRealFolder(path);
  std::string root = WorkAreaRootOf(path, !isFolder);
  // A move a killed command left half done ends before anything is listed.
  if (entered.insert(root).second) {
    WorkAreaLock lock(root);
    EnterWorkArea(lock, WorkAreaLock::Mode::EXCLUSIVE);
  }
  auto add = [&](const std::string& file, const std::string& belowOperand) {
    TrackJob job;
    job.root = root;
    job.path = file;
    job.relative = RelativeTo(file, root);
    if (given.spec != nullptr) {
      job.spec = belowOperand.empty() ? std::string(given.spec)
                                      : std::string(given.spec) + "/" + belowOperand;
    }
    job.hasUid = given.hasUid;
    jobs.push_back(std::move(job));
  };
  if (!isFolder) {
    FileSystem::EntryFacts facts;
    FileSystem::LookAt(path.c_str(), facts);
    if (facts.kind != FileSystem::EntryKind::FILE && facts.kind != FileSystem::EntryKind::LINK) {
      throw CommandError(CliCodes::NOT_A_FILE,
                         "\"%1.path.s%\" is neither a regular file nor a link (FIFOs, sockets "
                         "and devices are not tracked).",
                         path);
    }
    std::string tooLong = RecordNameProblem(path, true);
    if (!tooLong.empty()) throw CommandError::OfText(tooLong);
    add(path, "");
    return;
  }
  // The work area's ignore rules keep new files out; a file tracked already stays tracked.
  const IgnoreRules rules = IgnoreRules::Of(root);
  for (const std::string& file : TrackableBelow(path, problems)) {
    if (!rules.Empty() && rules.Hides(RelativeTo(file, root), false) && !HasRecord(file, true)) {
      continue;
    }
    add(file, RelativeTo(file, path));
  }
}

int RunTrack(int argc, char** argv) {
  Options options(argc, argv, {{"spec", true, 's'}, {"version", true, 'v'}, {"uid", true, 'u'}});
  TrackOptions given;
  for (int id; (id = options.Next()) != -1;) {
    switch (id) {
      case 'h':
        return 0;
      case 's':
        given.spec = options.Value();
        break;
      case 'v':
        given.hasVersion = true;
        given.version = options.IntValue();
        break;
      case 'u':
        given.hasUid = true;
        given.uid = options.IntValue();
        break;
    }
  }
  if (options.Operands().empty()) throw UsageError("name at least one file or folder");

  std::vector<TrackJob> jobs;
  std::set<std::string> entered;
  std::vector<std::string> problems;  // of the walk: named first, after the work
  for (const std::string& operand : options.Operands()) {
    CollectJobs(operand, given, jobs, entered, problems);
  }
  // A file named twice (itself and in its folder) is tracked once, where it came first.
  std::set<std::string> seen;
  jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                            [&seen](const TrackJob& job) { return !seen.insert(job.path).second; }),
             jobs.end());
  // Uids are handed out in order: the first file gets the one given, the next one more.
  if (given.hasUid && !jobs.empty() &&
      static_cast<long long>(given.uid) + static_cast<long long>(jobs.size() - 1) > INT_MAX) {
    throw UsageError("--uid " + std::to_string(given.uid) + " leaves no room for " +
                     std::to_string(jobs.size()) + " files: the last uid would pass " +
                     std::to_string(INT_MAX));
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    jobs[i].uid = static_cast<int>(given.uid + static_cast<long long>(i));
  }

  Progress progress("track", jobs.size());
  Tracker tracker(jobs, given);
  // What track proved of each file goes into its work area's stat cache, as git's add puts it
  // into the index: the next status trusts it by its stat, change time included.
  std::mutex provenLock;
  std::map<std::string, std::pair<std::vector<CachedFile>, std::int64_t>> proven;
  tracker.OnWritten(
      [&](const TrackJob& job, const FileSystem::EntryFacts& facts, std::int64_t takenNs) {
        FileSystem::EntryFacts record;
        std::string recordPath = ParentOf(job.path) + "/" + GetMetadataDirNameSymbol() + "/" +
                                 BaseName(job.path) + GetItemMetadataSuffixSymbol();
        if (FileSystem::LookAt(recordPath.c_str(), record) != 0 ||
            record.kind != FileSystem::EntryKind::FILE)
          return;
        std::lock_guard<std::mutex> hold(provenLock);
        auto& area = proven[job.root];
        if (area.first.empty() || takenNs < area.second) area.second = takenNs;
        // Marked as moved: track does not know whether the record it kept names a moved-from
        // place, so the next status reads the record once, with the change time to go by.
        area.first.push_back({job.relative, {Stamp::Of(facts), Stamp::Of(record), true}});
      });
  std::vector<TrackFailure> failures = tracker.Run(TrackThreads(jobs.size()), progress);
  progress.Clear();
  for (auto& area : proven) {
    WorkAreaLock lock(area.first);
    StatCache::Add(lock, std::move(area.second.first), area.second.second);
  }
  for (const std::string& problem : problems) std::fprintf(stderr, "vmeta: %s\n", problem.c_str());
  for (const TrackFailure& failure : failures) {
    std::fprintf(stderr, "vmeta: %s\n", failure.message.c_str());
  }
  return failures.empty() && problems.empty() ? 0 : 1;
}

}  // namespace

const Command kTrackCommand = {
    "track", "record files as fetched",
    "usage: vmeta track PATH... [--spec S] [--version N] [--uid U]\n"
    "\n"
    "Records each file or symbolic link (for a folder: every one below it) as fetched: its\n"
    "item record gets the file's checksum, size, modification time and execute bit, or the\n"
    "link's target text with its checksum and size (a link is never followed); the folders\n"
    "above it get directory records, and the work area its record, where they have none. A\n"
    "file tracked again keeps the rest of its record. A file that changes while it is read is\n"
    "read again, and left as it was when it keeps changing. FIFOs, sockets and devices are not\n"
    "tracked; metadata folders and work areas nested inside are left out. Every file that\n"
    "cannot be tracked is named on standard error, and the exit status is then 1.\n"
    "\n"
    "  -s, --spec S      the repository item; for a folder, S/<path below the folder>\n"
    "  -v, --version N   the file version\n"
    "  -u, --uid U       the item uid; several files get U, U+1, ... in path order\n"
    "  -h, --help        this text\n",
    RunTrack};

}  // namespace Tools
}  // namespace Velmontari
