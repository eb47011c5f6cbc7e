// LocalFolder::Populate of a work area of 100,000 files (1,000 folders of 100 files, each
// folder with its metadata folder of 100 record files), beside the floor measured in the same
// run: bare recursive walks of the same tree with openat, readdir and fstatat. Two views are
// timed: the default scope (compare with the walk of the elements), and the providers' scope
// (files, folders, record-only entries, recursive), which also lists every metadata folder
// (compare with the walk that lists the record names too). The last two lines do the same over
// 100 folders of 1,000 files whose names all have one length and differ only in their digits
// ("file0042.c"), as numbered files are often named: a view whose table of a folder's names
// made those collide would take time growing with the square of a folder's size.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"
#include "velmontari/platform/filesystem/local_folder.h"
#include "velmontari/platform/utilities/uni_path.h"

namespace {

using Velmontari::FileSystem::Filter;
using Velmontari::FileSystem::LocalFolder;
using Velmontari::FileSystem::LocalFolderScope;
using Velmontari::Utilities::UniPath;

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;

void Touch(const std::string& path) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (::write(fd, "x", 1) != 1) std::perror("write");
    ::close(fd);
  }
}

// A tree of folders folders of files files each, every file with its record, the files named
// by a printf format that takes their number. Built once for the whole run and removed at exit.
class Tree {
 public:
  Tree(int folders, int files, const char* format) : m_root(m_folder.Path()) {
    for (int d = 0; d < folders; ++d) {
      std::string folder = m_root + "/d" + std::to_string(d);
      ::mkdir(folder.c_str(), 0755);
      ::mkdir((folder + "/.vmeta").c_str(), 0755);
      for (int f = 0; f < files; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, format, f);
        Touch(folder + "/" + name);
        Touch(folder + "/.vmeta/" + name + ".vmi");
      }
    }
  }
  const std::string& Root() const { return m_root; }

 private:
  Velmontari::Testing::TempDir m_folder;
  std::string m_root;
};

const Tree& TheTree() {
  static Tree tree(kFolders, kFilesPerFolder, "file%d.c");
  return tree;
}

const Tree& OneNameLengthTree() {
  static Tree tree(100, 1000, "file%04d.c");
  return tree;
}

// What the floor walk does with a metadata folder.
enum class Meta { kWalk, kSkip, kListNames };

// The floor: every entry read and stat'ed, folders entered, nothing kept. With kSkip the
// metadata folders are passed over (the elements only, as the default view); with kListNames
// their names are read without a stat (as the view that shows record-only entries). Returns
// the entries seen.
long Walk(int fd, Meta meta) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return 0;
  }
  long count = 0;
  int dirFd = ::dirfd(dir);
  while (struct dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (meta != Meta::kWalk && std::strcmp(name, ".vmeta") == 0) {
      if (meta == Meta::kListNames) {
        int metaFd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (DIR* names = metaFd >= 0 ? ::fdopendir(metaFd) : nullptr) {
          while (struct dirent* record = ::readdir(names)) {
            benchmark::DoNotOptimize(record->d_name[0]);
            ++count;
          }
          ::closedir(names);
        }
      }
      continue;
    }
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    ++count;
    if (S_ISDIR(st.st_mode)) {
      int child = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) count += Walk(child, meta);
    }
  }
  ::closedir(dir);
  return count;
}

void Floor(benchmark::State& state, Meta meta, const Tree& tree = TheTree()) {
  const std::string& root = tree.Root();
  long entries = 0;
  for (auto _ : state) {
    entries = Walk(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), meta);
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(entries);
}

void BM_Floor_WalkAll(benchmark::State& state) { Floor(state, Meta::kWalk); }
BENCHMARK(BM_Floor_WalkAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);
void BM_Floor_WalkElements(benchmark::State& state) { Floor(state, Meta::kSkip); }
BENCHMARK(BM_Floor_WalkElements)->Unit(benchmark::kMillisecond)->MinTime(2.0);
void BM_Floor_WalkElementsListRecords(benchmark::State& state) { Floor(state, Meta::kListNames); }
BENCHMARK(BM_Floor_WalkElementsListRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void Populate(benchmark::State& state, int scope, const Tree& tree = TheTree()) {
  UniPath root(tree.Root().c_str(), false);
  root.SetRootOffset(root.GetFolderCount());
  int nodes = 0;
  for (auto _ : state) {
    std::unique_ptr<LocalFolder> folder(new LocalFolder());
    if (scope != 0) folder->SetFilter(new Filter(new LocalFolderScope(scope)));
    folder->Populate(root, nullptr, nullptr);
    nodes = folder->GetTree().GetCount();
    state.PauseTiming();  // releasing the view is not part of building it
    folder.reset();
    state.ResumeTiming();
  }
  state.counters["nodes"] = nodes;
}

void BM_LocalFolderPopulate_Default(benchmark::State& state) { Populate(state, 0); }
BENCHMARK(BM_LocalFolderPopulate_Default)->Unit(benchmark::kMillisecond)->MinTime(2.0);

constexpr int kProviderScope = LocalFolderScope::CHILD_FILES | LocalFolderScope::CHILD_FOLDERS |
                               LocalFolderScope::METADATA | LocalFolderScope::RECURSIVE;

void BM_LocalFolderPopulate_ProviderScope(benchmark::State& state) {
  Populate(state, kProviderScope);
}
BENCHMARK(BM_LocalFolderPopulate_ProviderScope)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Floor_WalkElementsListRecords_OneNameLength(benchmark::State& state) {
  Floor(state, Meta::kListNames, OneNameLengthTree());
}
BENCHMARK(BM_Floor_WalkElementsListRecords_OneNameLength)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
void BM_LocalFolderPopulate_ProviderScope_OneNameLength(benchmark::State& state) {
  Populate(state, kProviderScope, OneNameLengthTree());
}
BENCHMARK(BM_LocalFolderPopulate_ProviderScope_OneNameLength)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
