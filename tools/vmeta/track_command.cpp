// vmeta track: records files as fetched. Every file's checksum, size and modification time
// are taken from the file. The work is spread over a few threads by folder: each thread has a
// session of its own (sessions share nothing) and takes whole folders in path order, so every
// record file is written by one thread and the records on disk are the same whatever the
// number of threads. The first file of a folder is written with the records of the folders
// above it; the others need only their own. A failure stops the work, and the first failing
// file in path order is the one reported.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "command.h"
#include "progress.h"
#include "subcommands.h"
#include "tree_walk.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/os_file.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Tools {

using Metadata::ItemMetadata;
using Metadata::ItemMetadataWrite;
using Metadata::MetadataFactory;
using Metadata::MetadataOutput;
using Metadata::NoMetadataException;

namespace {

// Records written through one session before it is replaced, so that memory stays flat over
// any number of files.
constexpr std::size_t kRecordsPerSession = 1024;

struct Job {
  std::string path;      // absolute
  std::string relative;  // below the work-area root
  std::string spec;      // the item spec to store, or empty
  bool hasUid = false;
  int uid = 0;
};

// What the hashing threads find out about one file.
struct Facts {
  int error = 0;  // non-zero: the file could not be read
  std::string why;
  char checksum[33] = {0};
  std::int64_t size = 0;
  std::int64_t modTime = 0;
};

void TakeFacts(const std::string& path, Facts& facts) {
  OsStatRecord stat;
  if (OsStat(path.c_str(), &stat) != 0) {
    facts.error = errno;
    facts.why = std::strerror(errno);
    return;
  }
  facts.modTime = stat.modTime;
  // The file was a regular file when the folder was listed; something else in its place now
  // (a FIFO would block the checksum) is not read.
  constexpr std::uint32_t kTypeBits = 0170000;
  constexpr std::uint32_t kRegular = 0100000;
  if ((stat.mode & kTypeBits) != kRegular) {
    facts.error = EINVAL;
    facts.why = "it is no longer a regular file";
    return;
  }
  char* errorText = nullptr;
  int result = metadata_checkfile(path.c_str(), facts.checksum, &facts.size, &errorText);
  Metadata::ScopedText owned(errorText);
  if (result != 0) {
    facts.error = result;
    facts.why = errorText != nullptr ? errorText : std::strerror(result);
  }
}

// The number of threads: VM_READ_THREADS when set (the same setting as the folder views'
// read-ahead; 1 is one thread), else the cores, at most 16; never more than the files call for.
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

struct TrackOptions {
  const char* spec = nullptr;
  bool hasVersion = false;
  int version = 0;
  bool hasUid = false;
  int uid = 0;
};

// The files an operand names: the file itself, or every file below a folder.
void CollectJobs(const std::string& operand, const TrackOptions& given, std::vector<Job>& jobs) {
  std::string path = RealPath(operand);
  if (!EntryExists(path)) {
    throw CommandError(CliCodes::NO_SUCH_PATH, "There is no file or folder \"%1.path.s%\".", path);
  }
  bool isFolder = IsRealFolder(path);
  std::string root = WorkAreaRootOf(path, !isFolder);
  auto add = [&](const std::string& file, const std::string& belowOperand) {
    Job job;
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
    std::vector<std::string> single = FilesIn(ParentOf(path));
    if (!std::binary_search(single.begin(), single.end(), BaseName(path))) {
      throw CommandError(CliCodes::NOT_A_FILE,
                         "\"%1.path.s%\" is not a regular file (links, FIFOs and devices are "
                         "not tracked).",
                         path);
    }
    add(path, "");
    return;
  }
  for (const std::string& folder : FoldersBelow(path)) {
    for (const std::string& name : FilesIn(folder)) {
      std::string file = folder == "/" ? folder + name : folder + "/" + name;
      add(file, RelativeTo(file, path));
    }
  }
}

void WriteRecord(MetadataOutput& session, const Job& job, const Facts& facts,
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
  write.SetModTime(static_cast<long>(facts.modTime));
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

// Tracks the jobs, a folder at a time, on a pool of threads.
class Tracker {
 public:
  Tracker(const std::vector<Job>& jobs, const TrackOptions& given)
      : m_jobs(jobs), m_given(given), m_failures(jobs.size()) {
    // Folders: runs of jobs with the same parent (the jobs come folder by folder).
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (i == 0 || ParentOf(jobs[i].path) != ParentOf(jobs[i - 1].path)) m_folders.push_back(i);
    }
    m_folders.push_back(jobs.size());
  }

  // Runs to the end (or the first failure), drawing progress; rethrows the failure of the
  // first failing file in path order.
  void Run(unsigned threads, Progress& progress) {
    if (threads <= 1) {
      Work(&progress);
    } else {
      std::vector<std::thread> pool;
      for (unsigned t = 0; t < threads; ++t) pool.emplace_back([this] { Work(); });
      std::size_t shown = 0;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_finished < threads) {
          m_changed.wait_for(lock, std::chrono::milliseconds(100));
          std::size_t done = m_done.load();
          progress.Step(done - shown);
          shown = done;
        }
      }
      for (std::thread& thread : pool) thread.join();
    }
    for (const std::exception_ptr& failure : m_failures) {
      if (failure) std::rethrow_exception(failure);
    }
  }

 private:
  void Work(Progress* progress = nullptr) {
    std::unique_ptr<MetadataOutput> session;
    std::size_t written = 0;
    for (;;) {
      std::size_t folder = m_nextFolder.fetch_add(1);
      if (folder + 1 >= m_folders.size() || m_failed.load()) break;
      for (std::size_t i = m_folders[folder]; i < m_folders[folder + 1]; ++i) {
        try {
          Facts facts;
          TakeFacts(m_jobs[i].path, facts);
          if (facts.error != 0) {
            throw CommandError(CliCodes::CHECKSUM_FAILED,
                               "Cannot read the file \"%1.path.s%\": %2.why.s%.", m_jobs[i].path,
                               facts.why);
          }
          if (session == nullptr || written++ % kRecordsPerSession == 0) {
            session.reset(MetadataFactory::NewMetadataOutput());
          }
          WriteRecord(*session, m_jobs[i], facts, m_given, i == m_folders[folder]);
        } catch (...) {
          m_failures[i] = std::current_exception();
          m_failed = true;
          break;
        }
        m_done.fetch_add(1);
        if (progress != nullptr) progress->Step();
      }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_finished;
    m_changed.notify_all();
  }

  const std::vector<Job>& m_jobs;
  const TrackOptions& m_given;
  std::vector<std::size_t> m_folders;  // where each folder's jobs begin, and the end
  std::vector<std::exception_ptr> m_failures;
  std::atomic<std::size_t> m_nextFolder{0};
  std::atomic<std::size_t> m_done{0};
  std::atomic<bool> m_failed{false};
  unsigned m_finished = 0;  // threads done, under m_mutex
  std::mutex m_mutex;
  std::condition_variable m_changed;
};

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

  std::vector<Job> jobs;
  for (const std::string& operand : options.Operands()) CollectJobs(operand, given, jobs);
  // A file named twice (itself and in its folder) is tracked once, where it came first.
  std::set<std::string> seen;
  jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                            [&seen](const Job& job) { return !seen.insert(job.path).second; }),
             jobs.end());
  // Uids are handed out in order: the first file gets the one given, the next one more.
  for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i].uid = given.uid + static_cast<int>(i);

  Progress progress("track", jobs.size());
  Tracker tracker(jobs, given);
  tracker.Run(TrackThreads(jobs.size()), progress);
  return 0;
}

}  // namespace

const Command kTrackCommand = {
    "track", "record files as fetched",
    "usage: vmeta track PATH... [--spec S] [--version N] [--uid U]\n"
    "\n"
    "Records each file (for a folder: every file below it) as fetched: its item record gets\n"
    "the file's checksum, size and modification time; the folders above it get directory\n"
    "records, and the work area its record, where they have none. A file tracked again keeps\n"
    "the rest of its record. Links, FIFOs and devices are not tracked; metadata folders and\n"
    "work areas nested inside are left out.\n"
    "\n"
    "  -s, --spec S      the repository item; for a folder, S/<path below the folder>\n"
    "  -v, --version N   the file version\n"
    "  -u, --uid U       the item uid; several files get U, U+1, ... in path order\n"
    "  -h, --help        this text\n",
    RunTrack};

}  // namespace Tools
}  // namespace Velmontari
