// A status of a work area: a folder provider built over 100,000 files in 1,000 folders (10 top
// folders of 100 folders of 100 files; every file with an item record, every folder with a
// directory record), beside two floors measured in the same run on the same tree: (a) one
// thread walks the tree (openat, readdir, fstatat of every entry) and opens, reads and closes
// every record file relative to its open metadata folder; (b) the same spread over all cores,
// each thread with its own descriptor table as the library's helper threads have it where the
// system allows (BM_FloorAllCoresSharedTable: the same with one table shared by all threads, whose
// lock every open and close contends for).
// The provider is built with reading ahead off (VM_READ_THREADS=1) and on (the default), over
// the tree as it is and over trees where 1% and 10% of the files and folders were moved (their
// records name where they came from, so the provider relocates them). Beside it, the status the
// lower pieces make without a provider: a LocalFolder populated in the providers' scope, then
// one Read per node in pre-order through one session. Heap bytes held per node after the
// construction are counted through mallinfo2. The provider is also timed in turn with its floor,
// and over the moved trees in turn with itself over the unmoved one, within each iteration
// (ratio_to_floor, ratio_to_unmoved): ratios that a machine whose speed drifts leaves as they
// are.
//
// The trees are built under $TMPDIR (else /tmp) on first use and removed at exit. For profiling,
// VM_BENCH_TREES names a folder where they are built once and kept for later runs.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/filesystem/filter.h"
#include "velmontari/platform/filesystem/local_folder.h"
#include "velmontari/platform/filesystem/local_folder_scope.h"
#include "velmontari/platform/filesystem/read_ahead.h"
#include "velmontari/platform/filesystem/scan_engine.h"
#include "velmontari/platform/filesystem/worker_thread.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"
#include "velmontari/records/item_metadata_impl.h"
#include "velmontari/session/metadata_session.h"

namespace {

using namespace Velmontari;
using Metadata::MetadataFactory;
using Metadata::MetadataOutput;

constexpr int kTopFolders = 10;
constexpr int kFoldersPerTop = 100;
constexpr int kFilesPerFolder = 100;

void WriteText(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("cannot write " + path);
  }
  ::close(fd);
}

void MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot make " + path);
  }
}

std::string Encoded(const std::string& text) {
  Utilities::OwnedText encoded(Utilities::StrUtils::PropEncode(text.c_str()));
  return encoded.get();
}

// The property text of an item record as a client keeps it, with an encoded moved-from value
// when moved is not empty.
std::string ItemText(MetadataOutput& session, const std::string& relative, int i,
                     const std::string& moved) {
  Metadata::ItemMetadataWrite& write = session.NewItemMetadataWrite();
  write.SetItemSpec(("2f70726f6a2f" + std::to_string(i)).c_str());
  write.SetFileVersion(i % 97 + 1);
  write.SetItemUid(100000 + i);
  write.SetChecksum("0123456789abcdef0123456789abcdef");
  write.SetFetchSize(1000 + i);
  write.SetModTime(1700000000L + i);
  write.SetComment(relative.c_str());
  if (!moved.empty()) write.SetMovedPath(Encoded(moved).c_str());
  Utilities::OwnedText text(session.GetMetadataInput().ToString(session.GetItemMetadata(write)));
  return text.get();
}

std::string DirText(const std::string& moved) {
  std::string text = moved.empty() ? "" : "moved-from=" + Encoded(moved) + "\n";
  return text + "version=8.5\n";
}

// A work area of the shape above, in which one file of every `fileEvery` and one folder of
// every `folderEvery` has been moved (0: none): a moved file lies in the folder made before its
// own under the name "moved<i>.c", a moved folder in the next top folder under the name
// "moved<k>"; their records name where they came from.
class WorkArea {
 public:
  WorkArea(int fileEvery, int folderEvery) {
    if (const char* kept = std::getenv("VM_BENCH_TREES")) {
      m_root = std::string(kept) + "/moved-every-" + std::to_string(fileEvery);
      if (::access((m_root + "/.vmeta/workarea.vmc").c_str(), F_OK) == 0) return;
      std::filesystem::create_directories(m_root);
    } else {
      m_folder.reset(new Velmontari::Testing::TempDir());
      m_root = m_folder->Path();
    }
    Build(fileEvery, folderEvery);
  }
  const std::string& Root() const { return m_root; }

 private:
  void Build(int fileEvery, int folderEvery) {
    MakeFolder(m_root + "/.vmeta");
    int file = 0;
    std::string previous;  // the folder made before
    for (int t = 0; t < kTopFolders; ++t) {
      MakeFolder(m_root + "/t" + std::to_string(t));
      MakeFolder(m_root + "/t" + std::to_string(t) + "/.vmeta");
    }
    for (int t = 0; t < kTopFolders; ++t) {
      std::unique_ptr<MetadataOutput> session(MetadataFactory::NewMetadataOutput());
      const std::string top = "t" + std::to_string(t);
      WriteText(m_root + "/.vmeta/" + top + ".vmd", DirText(""));
      for (int d = 0; d < kFoldersPerTop; ++d) {
        const int k = t * kFoldersPerTop + d;
        const std::string original = top + "/d" + std::to_string(d);
        std::string folder = original;
        std::string movedFrom;
        if (folderEvery > 0 && k % folderEvery == folderEvery / 2) {
          folder = "t" + std::to_string((t + 1) % kTopFolders) + "/moved" + std::to_string(k);
          movedFrom = original;
        }
        const std::string name = folder.substr(folder.find('/') + 1);
        MakeFolder(m_root + "/" + folder);
        MakeFolder(m_root + "/" + folder + "/.vmeta");
        WriteText(m_root + "/" + folder.substr(0, folder.find('/')) + "/.vmeta/" + name + ".vmd",
                  DirText(movedFrom));
        for (int f = 0; f < kFilesPerFolder; ++f, ++file) {
          std::string fileName = "file" + std::to_string(f) + ".c";
          std::string where = folder;
          std::string fileMovedFrom;
          if (fileEvery > 0 && file % fileEvery == fileEvery / 3 && movedFrom.empty()) {
            fileMovedFrom = folder + "/" + fileName;
            if (!previous.empty()) where = previous;
            fileName = "moved" + std::to_string(file) + ".c";
          }
          WriteText(m_root + "/" + where + "/" + fileName, "int x;\n");
          WriteText(m_root + "/" + where + "/.vmeta/" + fileName + ".vmi",
                    ItemText(*session, where + "/" + fileName, file, fileMovedFrom));
        }
        previous = folder;
      }
    }
    // Last, so that a kept tree is complete when its work-area record is there.
    WriteText(m_root + "/.vmeta/workarea.vmc", "version=8.5\n");
  }

  // Without VM_BENCH_TREES, the trees stand in a temporary folder removed with the work area.
  std::unique_ptr<Velmontari::Testing::TempDir> m_folder;
  std::string m_root;
};

const WorkArea& Area(int movedPercent) {
  static std::map<int, std::unique_ptr<WorkArea>> areas;
  std::unique_ptr<WorkArea>& area = areas[movedPercent];
  if (!area) {
    area.reset(movedPercent == 0 ? new WorkArea(0, 0)
                                 : new WorkArea(100 / movedPercent, 100 / movedPercent));
  }
  return *area;
}

// ---------------------------------------------------------------------------------------------
// Floors
// ---------------------------------------------------------------------------------------------

bool IsDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Reads the record file name + suffix inside the metadata folder open at metaFd.
std::size_t ReadRecord(int metaFd, const char* name, const char* suffix) {
  char file[512];
  std::snprintf(file, sizeof file, "%s%s", name, suffix);
  int fd = ::openat(metaFd, file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[4096];
  std::size_t total = 0;
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) total += got;
  ::close(fd);
  return total;
}

// One folder of the floor: every entry stat'ed and its record read; subfolders go to more.
std::size_t FloorFolder(const std::string& path, std::vector<std::string>& more) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (dir == nullptr) return 0;
  int dirFd = ::dirfd(dir);
  int metaFd = ::openat(dirFd, ".vmeta", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::size_t bytes = 0;
  while (struct dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (IsDot(name) || std::strcmp(name, ".vmeta") == 0) continue;
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool folder = S_ISDIR(st.st_mode);
    if (metaFd >= 0) bytes += ReadRecord(metaFd, name, folder ? ".vmd" : ".vmi");
    if (folder) more.push_back(path + "/" + name);
  }
  if (metaFd >= 0) ::close(metaFd);
  ::closedir(dir);
  return bytes;
}

std::size_t FloorOneThread(const std::string& root) {
  std::vector<std::string> folders{root};
  std::size_t bytes = 0;
  while (!folders.empty()) {
    std::string folder = std::move(folders.back());
    folders.pop_back();
    bytes += FloorFolder(folder, folders);
  }
  return bytes;
}

std::size_t FloorAllCores(const std::string& root, int threads, bool ownTables) {
  std::mutex mutex;
  std::vector<std::string> folders{root};
  int busy = 0;
  std::atomic<std::size_t> bytes{0};
  auto work = [&] {
    if (ownTables) FileSystem::WorkerThread::Start("floor");
    std::vector<std::string> found;
    for (;;) {
      std::string folder;
      {
        std::unique_lock<std::mutex> lock(mutex);
        if (folders.empty() && busy == 0) return;
        if (folders.empty()) {
          lock.unlock();
          std::this_thread::yield();
          continue;
        }
        folder = std::move(folders.back());
        folders.pop_back();
        ++busy;
      }
      found.clear();
      bytes += FloorFolder(folder, found);
      std::lock_guard<std::mutex> lock(mutex);
      for (std::string& more : found) folders.push_back(std::move(more));
      --busy;
    }
  };
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) pool.emplace_back(work);
  for (std::thread& thread : pool) thread.join();
  return bytes;
}

int Cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

void BM_FloorOneThread(benchmark::State& state) {
  const std::string& root = Area(0).Root();
  for (auto _ : state) benchmark::DoNotOptimize(FloorOneThread(root));
  state.counters["files"] = kTopFolders * kFoldersPerTop * kFilesPerFolder;
}
BENCHMARK(BM_FloorOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloorAllCores(benchmark::State& state) {
  const std::string& root = Area(0).Root();
  for (auto _ : state) benchmark::DoNotOptimize(FloorAllCores(root, Cores(), true));
  state.counters["threads"] = Cores();
}
BENCHMARK(BM_FloorAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloorAllCoresSharedTable(benchmark::State& state) {
  const std::string& root = Area(0).Root();
  for (auto _ : state) benchmark::DoNotOptimize(FloorAllCores(root, Cores(), false));
  state.counters["threads"] = Cores();
}
BENCHMARK(BM_FloorAllCoresSharedTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// The library
// ---------------------------------------------------------------------------------------------

std::size_t HeapInUse() {
  struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Sets VM_READ_THREADS for one benchmark: "1" turns reading ahead off, null leaves the default.
class ReadThreads {
 public:
  explicit ReadThreads(const char* value) {
    if (value != nullptr) {
      ::setenv("VM_READ_THREADS", value, 1);
    } else {
      ::unsetenv("VM_READ_THREADS");
    }
  }
  ~ReadThreads() { ::unsetenv("VM_READ_THREADS"); }
};

// A status from the landed pieces: the view, then one Read per node in pre-order.
void SessionStatus(benchmark::State& state, int movedPercent, const char* threads) {
  const WorkArea& area = Area(movedPercent);
  ReadThreads setting(threads);
  Utilities::UniPath root(area.Root().c_str(), false);
  root.SetRootOffset(root.GetFolderCount());
  int nodes = 0;
  int records = 0;
  double heapPerNode = 0;
  double populateSeconds = 0;
  // The heap is counted while the clock is stopped: mallinfo2 walks every arena.
  std::size_t heapBefore = HeapInUse();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<FileSystem::LocalFolder> folder(new FileSystem::LocalFolder());
    folder->SetFilter(new FileSystem::Filter(new FileSystem::LocalFolderScope(
        FileSystem::LocalFolderScope::CHILD_FILES | FileSystem::LocalFolderScope::CHILD_FOLDERS |
        FileSystem::LocalFolderScope::METADATA | FileSystem::LocalFolderScope::RECURSIVE)));
    FileSystem::ScanEngine engine;
    folder->Populate(root, nullptr, nullptr, engine);
    populateSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::unique_ptr<MetadataOutput> session(MetadataFactory::NewMetadataOutput());
    records = 0;
    {
      engine.ReadAheadOf(*folder);
      auto& reader = dynamic_cast<Metadata::MetadataSession&>(*session);
      const Utilities::TreeNavigator& tree = folder->GetTree();
      std::unique_ptr<Utilities::ConstIterator<int>> it(tree.GetIterator(0));
      while (it->HasNext()) {
        const int node = it->Next();
        if (node == tree.GetRoot()) continue;
        const FileSystem::LocalStat& stat = folder->GetLocalStat(node);
        Utilities::OwnedText path(stat.GetUniPath().GetPath());
        try {
          if (stat.IsFolder()) {
            reader.ReadNewDir(path.get(), false, nullptr, &engine);
          } else {
            Metadata::ItemMetadata& item = reader.ReadNewItem(path.get(), false, nullptr, &engine);
            benchmark::DoNotOptimize(item.GetFetchSize() == stat.GetSize());
          }
          ++records;
        } catch (const Metadata::NoMetadataException&) {
        }
      }
    }
    nodes = folder->GetTree().GetCount();
    state.PauseTiming();
    heapPerNode = static_cast<double>(HeapInUse() - heapBefore) / nodes;
    session.reset();
    folder.reset();
    heapBefore = HeapInUse();
    state.ResumeTiming();
  }
  state.counters["nodes"] = nodes;
  state.counters["records"] = records;
  state.counters["heap_per_node"] = heapPerNode;
  state.counters["populate_ms"] = 1000 * populateSeconds / static_cast<double>(state.iterations());
  state.counters["threads"] = FileSystem::ReadAhead::GetThreadCount();
}

// The nodes whose records carry a moved path: those the provider showed at their moved-from place.
int MovedNodes(Providers::MetadataFolderProvider& provider) {
  int moved = 0;
  std::unique_ptr<Utilities::ConstIterator<int>> it(provider.GetRootTree().GetIterator(0));
  while (it->HasNext()) {
    const Utilities::VmObject& element = provider.GetElement(it->Next());
    if (const auto* item = dynamic_cast<const Metadata::ItemMetadata*>(&element)) {
      moved += item->GetMovedPath() != nullptr && *item->GetMovedPath() != '\0';
    } else if (const auto* dir = dynamic_cast<const Metadata::DirMetadata*>(&element)) {
      moved += dir->GetMovedPath() != nullptr && *dir->GetMovedPath() != '\0';
    }
  }
  return moved;
}

// The folder provider: its construction reads the record of every node and relocates the moved.
void FolderProvider(benchmark::State& state, int movedPercent, const char* threads) {
  const WorkArea& area = Area(movedPercent);
  ReadThreads setting(threads);
  const Utilities::UniPath root(area.Root().c_str(), false);
  int nodes = 0;
  int moved = 0;
  double heapPerNode = 0;
  std::size_t heapBefore = HeapInUse();
  for (auto _ : state) {
    std::unique_ptr<Providers::MetadataFolderProvider> provider(
        MetadataFactory::NewMetadataFolderProvider(root));
    state.PauseTiming();
    nodes = provider->GetRootTree().GetCount();
    heapPerNode = static_cast<double>(HeapInUse() - heapBefore) / nodes;
    moved = MovedNodes(*provider);
    provider.reset();
    heapBefore = HeapInUse();
    state.ResumeTiming();
  }
  state.counters["nodes"] = nodes;
  state.counters["moved"] = moved;
  state.counters["heap_per_node"] = heapPerNode;
  state.counters["threads"] = FileSystem::ReadAhead::GetThreadCount();
}

void BM_FolderProvider_ReadAheadOff(benchmark::State& state) {
  FolderProvider(state, static_cast<int>(state.range(0)), "1");
}
void BM_FolderProvider_ReadAheadOn(benchmark::State& state) {
  FolderProvider(state, static_cast<int>(state.range(0)), nullptr);
}
// The trees as they are, and with 1% and 10% of the files and folders moved.
void MovedShares(benchmark::internal::Benchmark* b) {
  b->ArgName("moved_percent")->Arg(0)->Arg(1)->Arg(10);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_FolderProvider_ReadAheadOff)->Apply(MovedShares);
BENCHMARK(BM_FolderProvider_ReadAheadOn)->Apply(MovedShares);

// The provider timed in turn with a reference on the same machine within each iteration, so
// that a machine whose speed drifts between repetitions moves both figures alike: the
// provider over the tree with movedPercent moved, beside its floor on the unmoved tree
// (floor_ms, ratio_to_floor), or beside the provider over the unmoved tree (unmoved_ms,
// ratio_to_unmoved). Each repetition gives the provider's time (the benchmark's own), the
// reference's and the one divided by the other. What the reference returns is released after
// its clock stops, as the provider is. The reference runs first in one iteration and
// second in the next, so that neither always finds the caches as the other left them: two
// iterations a repetition with reading ahead off, ten with it on, whose runs are short.
template <class Reference>
void InTurnWith(benchmark::State& state, int movedPercent, const char* threads,
                const char* referenceName, Reference reference) {
  const Utilities::UniPath root(Area(movedPercent).Root().c_str(), false);
  const WorkArea& unmoved = Area(0);
  ReadThreads setting(threads);
  double providerSeconds = 0;
  double referenceSeconds = 0;
  bool referenceFirst = true;
  auto seconds = [](auto&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  auto runReference = [&] {
    decltype(reference(unmoved)) made{};
    referenceSeconds += seconds([&] { made = reference(unmoved); });
    benchmark::DoNotOptimize(made);
  };
  for (auto _ : state) {
    if (referenceFirst) runReference();
    std::unique_ptr<Providers::MetadataFolderProvider> provider;
    const double took =
        seconds([&] { provider.reset(MetadataFactory::NewMetadataFolderProvider(root)); });
    provider.reset();
    if (!referenceFirst) runReference();
    referenceFirst = !referenceFirst;
    providerSeconds += took;
    state.SetIterationTime(took);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters[std::string(referenceName) + "_ms"] = 1000 * referenceSeconds / iterations;
  state.counters[std::string("ratio_to_") + referenceName] = providerSeconds / referenceSeconds;
  state.counters["threads"] = FileSystem::ReadAhead::GetThreadCount();
}

// The provider over the unmoved tree, for a reference.
std::unique_ptr<Providers::MetadataFolderProvider> BuildProvider(const WorkArea& area) {
  return std::unique_ptr<Providers::MetadataFolderProvider>(
      MetadataFactory::NewMetadataFolderProvider(Utilities::UniPath(area.Root().c_str(), false)));
}

void BM_FolderProvider_ReadAheadOff_BesideFloorOneThread(benchmark::State& state) {
  InTurnWith(state, 0, "1", "floor",
             [](const WorkArea& area) { return FloorOneThread(area.Root()); });
}
void BM_FolderProvider_ReadAheadOn_BesideFloorAllCores(benchmark::State& state) {
  InTurnWith(state, 0, nullptr, "floor",
             [](const WorkArea& area) { return FloorAllCores(area.Root(), Cores(), true); });
}
void BM_FolderProvider_ReadAheadOff_BesideUnmoved(benchmark::State& state) {
  InTurnWith(state, static_cast<int>(state.range(0)), "1", "unmoved", BuildProvider);
}
void BM_FolderProvider_ReadAheadOn_BesideUnmoved(benchmark::State& state) {
  InTurnWith(state, static_cast<int>(state.range(0)), nullptr, "unmoved", BuildProvider);
}
BENCHMARK(BM_FolderProvider_ReadAheadOff_BesideFloorOneThread)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
BENCHMARK(BM_FolderProvider_ReadAheadOn_BesideFloorAllCores)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_FolderProvider_ReadAheadOff_BesideUnmoved)
    ->ArgName("moved_percent")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
BENCHMARK(BM_FolderProvider_ReadAheadOn_BesideUnmoved)
    ->ArgName("moved_percent")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

// The lookups a status makes after the view is built: every node's stat and record, in the
// walk's order. The floor beside it (stat_walk_ms) is the same walk asking for the stats only.
void BM_FolderProvider_RecordLookups(benchmark::State& state) {
  const WorkArea& area = Area(0);
  const Utilities::UniPath root(area.Root().c_str(), false);
  std::unique_ptr<Providers::MetadataFolderProvider> provider(
      MetadataFactory::NewMetadataFolderProvider(root));
  const Utilities::TreeNavigator& tree = provider->GetRootTree();
  const int top = tree.GetRoot();
  std::vector<int> order;
  {
    std::unique_ptr<Utilities::ConstIterator<int>> it(tree.GetIterator(0));
    while (it->HasNext()) order.push_back(it->Next());
  }
  double statSeconds = 0;
  std::int64_t records = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int node : order) {
      if (node == top) continue;
      benchmark::DoNotOptimize(provider->GetLocalStat(node).IsFolder());
    }
    statSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    records = 0;
    for (int node : order) {
      if (node == top) continue;
      const FileSystem::LocalStat& stat = provider->GetLocalStat(node);
      try {
        if (stat.IsFolder()) {
          benchmark::DoNotOptimize(provider->GetDirMetadata(node).GetMovedPath());
        } else {
          benchmark::DoNotOptimize(provider->GetItemMetadata(node).GetMovedPath());
        }
        ++records;
      } catch (const Metadata::NoMetadataException&) {
      }
    }
  }
  if (records == 0) state.SkipWithError("no record was found");
  state.counters["nodes"] = static_cast<double>(order.size());
  state.counters["records"] = static_cast<double>(records);
  state.counters["stat_walk_ms"] = 1000 * statSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FolderProvider_RecordLookups)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SessionStatus_ReadAheadOff(benchmark::State& state) { SessionStatus(state, 0, "1"); }
BENCHMARK(BM_SessionStatus_ReadAheadOff)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_SessionStatus_ReadAheadOn(benchmark::State& state) { SessionStatus(state, 0, nullptr); }
BENCHMARK(BM_SessionStatus_ReadAheadOn)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
