// The work of vmeta track: takes each file's or link's facts, proves them stable across the
// read, and writes its item record. The work is spread over a few threads by folder: each
// thread has a session of its own (sessions share nothing) and takes whole folders in path
// order, so every record file is written by one thread and the records on disk are the same
// whatever the number of threads. A file that fails is reported and the others go on.
//
// What a failure leaves behind: the failing file's record as it was before; every other
// file's record written or as it was.
#ifndef VELMONTARI_TOOLS_VMETA_TRACKER_H
#define VELMONTARI_TOOLS_VMETA_TRACKER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velmontari/platform/filesystem/entry_facts.h"

namespace Velmontari {
namespace Metadata {
class MetadataOutput;
}
namespace Tools {

class Progress;

struct TrackJob {
  std::string root;      // of its work area
  std::string path;      // absolute
  std::string relative;  // below the work-area root
  std::string spec;      // the item spec to store, or empty
  bool hasUid = false;
  int uid = 0;
};

struct TrackOptions {
  const char* spec = nullptr;
  bool hasVersion = false;
  int version = 0;
  bool hasUid = false;
  int uid = 0;
};

// One file that could not be tracked: "CODE text", as the user is told.
struct TrackFailure {
  std::size_t job;
  std::string message;
};

class Tracker {
 public:
  // Told of each record written: its job, the entry's facts taken before it was read (found
  // the same after) and the file clock read just before they were taken. Called on the thread
  // that wrote the record, from several threads at once.
  using Written =
      std::function<void(const TrackJob&, const FileSystem::EntryFacts&, std::int64_t takenNs)>;

  // jobs: folder by folder (the jobs of one folder next to each other), in path order.
  Tracker(const std::vector<TrackJob>& jobs, const TrackOptions& given);
  ~Tracker();
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  void OnWritten(Written written) { m_written = std::move(written); }

  // Tracks every job, drawing progress; the failures come back in path order, then (job
  // number: the count of jobs) the lock that could not be had, which stopped the work.
  std::vector<TrackFailure> Run(unsigned threads, Progress& progress);

 private:
  struct State;
  void Work(Progress* progress);
  // Reads jobs [first, end) of one folder, then writes their records holding the lock.
  void WriteBatch(std::size_t first, std::size_t end,
                  std::unique_ptr<Metadata::MetadataOutput>& session, std::size_t& written,
                  bool& foldersDone);

  const std::vector<TrackJob>& m_jobs;
  const TrackOptions& m_given;
  Written m_written;
  std::unique_ptr<State> m_state;
};

// The number of threads for files jobs: VM_READ_THREADS when set (1 is one thread), else the
// cores, at most 16; never more than the files call for.
unsigned TrackThreads(std::size_t files);

}  // namespace Tools
}  // namespace Velmontari

#endif
