// ScanEngine is the file-system library's one engine for a construction that reads a tree of
// a work area from disk: it lists the tree's folders (LocalFolder::Populate), works out the
// record files of its nodes, reads them ahead and keeps the folders it reads them from open.
// It is passed explicitly to the views that build from disk and to PropertiesSession::Read;
// nothing finds it any other way. It owns the helper threads of that work (see WorkerPool):
// they are started in proportion to the work found and all of them are joined when the engine
// is destroyed, so an engine that lives inside one library call leaves no thread behind.
//
// Setting VM_READ_THREADS: the number of threads that work, the calling thread included, 1 to
// 64; 1 turns helper threads off (no thread is started; every file is read when it is asked
// for). Unset or not such a number: the number of cores, at most 16. Read when the engine is
// made.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_SCAN_ENGINE_H
#define VELMONTARI_PLATFORM_FILESYSTEM_SCAN_ENGINE_H

#include <memory>
#include <string>
#include <vector>

#include "velmontari/platform/filesystem/read_ahead.h"
#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace FileSystem {

class WorkerPool;

class VM_PLATFORM_API ScanEngine {
 public:
  // An engine of the threads VM_READ_THREADS asks for.
  ScanEngine();
  // An engine of that many threads, the calling one included (at least 1).
  explicit ScanEngine(int threads);
  // Stops reading ahead and joins every thread the engine started.
  ~ScanEngine();
  ScanEngine(const ScanEngine&) = delete;
  ScanEngine& operator=(const ScanEngine&) = delete;

  // The number of threads VM_READ_THREADS asks for (1: no helper threads).
  static int GetThreadCount();
  // The threads this engine works with, the calling thread included.
  int GetThreads() const { return m_threads; }
  // The engine's helper threads (at most GetThreads() - 1), shared by all of its work.
  WorkerPool& GetPool();

  // Starts reading ahead, in this order, the given record-file paths (the texts
  // PropertiesSession::Read will be given), the record files of a folder view's nodes (see
  // ReadAhead(folder)) or a file list's entries; ends what was read ahead before.
  ReadAhead& ReadAheadOf(std::vector<std::string> paths);
  ReadAhead& ReadAheadOf(const LocalFolder& folder);
  ReadAhead& ReadAheadOf(const LocalFileList& list);
  // Ends reading ahead: its threads go back to the pool, what was read and not taken is freed.
  void EndReadAhead();
  // The read-ahead started last and not ended, or null.
  ReadAhead* GetReadAhead() const { return m_readAhead.get(); }

  // For PropertiesSession::Read: moves the properties read ahead for path into values (true),
  // else reads the file's bytes relative to the folders the engine keeps open (true), else
  // false and the reader reads the path itself and reports what it finds.
  bool Take(const char* path, PropertyValues& values);
  bool ReadHere(const char* path, RecordFileBytes& bytes);
  // The record file expected to be asked for next when it was worked out from stat's path, or
  // null (see ReadAhead::NextPathOf).
  const char* NextPathOf(const LocalStat& stat) const;

 private:
  const int m_threads;
  std::unique_ptr<WorkerPool> m_pool;  // made when first asked for
  std::unique_ptr<ReadAhead> m_readAhead;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
