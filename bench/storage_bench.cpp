// The records of 10,000 items spread over 100 folders of a fresh work area: written with the
// four-argument Write (which also makes the 100 directory records and the work-area record; the
// records are filled beforehand, as a caller would, outside the timed part),
// read back into a new session, and 1,000 of them moved to another folder and back. Each
// figure has its floor beside it, measured in the same run on the same files: the same record
// texts written with a temporary file and a rename (and the metadata folders made), read with
// open, read and close, and for the moves read, unlinked, and written again at the new place.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"

namespace {

using namespace Velmontari::Metadata;

constexpr int kFolders = 100;
constexpr int kItemsPerFolder = 100;
constexpr int kItems = kFolders * kItemsPerFolder;
constexpr int kMoved = 1000;  // the items of the first ten folders

using Scratch = Velmontari::Testing::TempDir;

std::string Folder(int f) { return "f" + std::to_string(f); }
std::string Name(int i) { return "item" + std::to_string(i) + ".c"; }
// Relative to the work-area root.
std::string Relative(int i) { return Folder(i / kItemsPerFolder) + "/" + Name(i); }

void Fill(ItemMetadataWrite& write, int i) {
  write.SetItemSpec(("/proj/src/" + Relative(i)).c_str());
  write.SetFileVersion(i % 97 + 1);
  write.SetItemUid(100000 + i);
  write.SetChecksum("0123456789abcdef0123456789abcdef");
  write.SetFetchSize((std::int64_t{5} << 30) + i);
  write.SetModTime(1700000000L + i);
}

// The property text of item i, exactly as the session stores it.
std::string RecordText(int i) {
  std::unique_ptr<MetadataOutput> session(MetadataFactory::NewMetadataOutput());
  ItemMetadataWrite& write = session->NewItemMetadataWrite();
  Fill(write, i);
  Velmontari::Utilities::OwnedText text(
      session->GetMetadataInput().ToString(session->GetItemMetadata(write)));
  return text.get();
}

std::string EmptyRecordText() { return "version=8.5\n"; }

// The floor's write: a temporary file beside the target, renamed over it.
void WriteReplacing(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("open failed: " + temporary);
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("write failed");
  }
  ::close(fd);
  if (::rename(temporary.c_str(), path.c_str()) != 0) throw std::runtime_error("rename failed");
}

// The floor's read: open, read and close.
std::size_t ReadWhole(const std::string& path) {
  char buffer[4096];
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open failed: " + path);
  std::size_t total = 0;
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) total += got;
  ::close(fd);
  return total;
}

std::string ItemRecordPath(const std::string& root, int folder, int i) {
  return root + "/" + Folder(folder) + "/.vmeta/" + Name(i) + ".vmi";
}

// The filled item records of all items, in one session, ready to be written.
struct FilledRecords {
  std::unique_ptr<MetadataOutput> session{MetadataFactory::NewMetadataOutput()};
  std::vector<ItemMetadataWrite*> records;
  std::vector<std::string> paths, relatives;

  explicit FilledRecords(const std::string& root) {
    for (int i = 0; i < kItems; ++i) {
      ItemMetadataWrite& write = session->NewItemMetadataWrite();
      Fill(write, i);
      records.push_back(&write);
      relatives.push_back(Relative(i));
      paths.push_back(root + "/" + relatives.back());
    }
  }
  // Writes every record with the four-argument Write, which makes the parents on the way.
  void WriteAll() {
    for (int i = 0; i < kItems; ++i) {
      session->Write(*records[i], paths[i].c_str(), relatives[i].c_str(), false);
    }
  }
};

void LibraryWriteAll(const std::string& root) { FilledRecords(root).WriteAll(); }

// The same files by hand.
void FloorWriteAll(const std::string& root, const std::vector<std::string>& texts) {
  ::mkdir((root + "/.vmeta").c_str(), 0755);
  for (int f = 0; f < kFolders; ++f) {
    ::mkdir((root + "/" + Folder(f)).c_str(), 0755);
    ::mkdir((root + "/" + Folder(f) + "/.vmeta").c_str(), 0755);
    WriteReplacing(root + "/.vmeta/" + Folder(f) + ".vmd", EmptyRecordText());
  }
  WriteReplacing(root + "/.vmeta/workarea.vmc", EmptyRecordText());
  for (int i = 0; i < kItems; ++i) {
    WriteReplacing(ItemRecordPath(root, i / kItemsPerFolder, i), texts[i]);
  }
}

std::vector<std::string> AllTexts() {
  std::vector<std::string> texts;
  texts.reserve(kItems);
  for (int i = 0; i < kItems; ++i) texts.push_back(RecordText(i));
  return texts;
}

void Rates(benchmark::State& state, int perRound) {
  state.SetItemsProcessed(state.iterations() * perRound);
  state.counters["records"] = perRound;
}

// Times the Writes only: the records are made and filled (the caller's work) before, and the
// session is destroyed after, outside the timed part.
void BM_WriteRecords(benchmark::State& state) {
  Scratch scratch;
  for (auto _ : state) {
    state.PauseTiming();
    scratch.Clear();
    auto records = std::make_unique<FilledRecords>(scratch.Path());
    state.ResumeTiming();
    records->WriteAll();
    state.PauseTiming();
    records.reset();
    state.ResumeTiming();
  }
  Rates(state, kItems);
}

void BM_WriteRecordsFloor(benchmark::State& state) {
  Scratch scratch;
  const std::vector<std::string> texts = AllTexts();
  for (auto _ : state) {
    state.PauseTiming();
    scratch.Clear();
    state.ResumeTiming();
    FloorWriteAll(scratch.Path(), texts);
  }
  Rates(state, kItems);
}

// Times the Reads only: the empty records to read into are made before, and the session is
// destroyed after, outside the timed part, as for the writes.
void BM_ReadRecords(benchmark::State& state) {
  Scratch scratch;
  LibraryWriteAll(scratch.Path());
  std::vector<std::string> paths;
  for (int i = 0; i < kItems; ++i) paths.push_back(scratch.Path() + "/" + Relative(i));
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<MetadataInput> session(MetadataFactory::NewMetadataInput());
    std::vector<ItemMetadata*> records;
    for (int i = 0; i < kItems; ++i) records.push_back(&session->NewItemMetadata());
    state.ResumeTiming();
    long uids = 0;
    for (int i = 0; i < kItems; ++i) {
      session->Read(paths[i].c_str(), *records[i], false);
      uids += records[i]->GetItemUid();
    }
    benchmark::DoNotOptimize(uids);
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
  }
  Rates(state, kItems);
}

void BM_ReadRecordsFloor(benchmark::State& state) {
  Scratch scratch;
  FloorWriteAll(scratch.Path(), AllTexts());
  std::vector<std::string> paths;
  for (int i = 0; i < kItems; ++i) {
    paths.push_back(ItemRecordPath(scratch.Path(), i / kItemsPerFolder, i));
  }
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const std::string& path : paths) bytes += ReadWhole(path);
    benchmark::DoNotOptimize(bytes);
  }
  Rates(state, kItems);
}

// Moves the items of the first ten folders into folder "moved" and, in the next round, back.
void BM_MoveRecords(benchmark::State& state) {
  Scratch scratch;
  const std::string root = scratch.Path();
  LibraryWriteAll(root);
  ::mkdir((root + "/moved").c_str(), 0755);
  std::vector<std::string> home, away;
  for (int i = 0; i < kMoved; ++i) {
    home.push_back(root + "/" + Relative(i));
    away.push_back(root + "/moved/" + Name(i));
  }
  bool out = true;
  for (auto _ : state) {
    std::unique_ptr<MetadataOutput> session(MetadataFactory::NewMetadataOutput());
    const std::vector<std::string>& from = out ? home : away;
    const std::vector<std::string>& to = out ? away : home;
    for (int i = 0; i < kMoved; ++i) session->Move(from[i].c_str(), to[i].c_str(), true);
    out = !out;
  }
  Rates(state, kMoved);
}

void BM_MoveRecordsFloor(benchmark::State& state) {
  Scratch scratch;
  const std::string root = scratch.Path();
  const std::vector<std::string> texts = AllTexts();
  FloorWriteAll(root, texts);
  ::mkdir((root + "/moved").c_str(), 0755);
  ::mkdir((root + "/moved/.vmeta").c_str(), 0755);
  std::vector<std::string> home, away;
  for (int i = 0; i < kMoved; ++i) {
    home.push_back(ItemRecordPath(root, i / kItemsPerFolder, i));
    away.push_back(root + "/moved/.vmeta/" + Name(i) + ".vmi");
  }
  bool out = true;
  for (auto _ : state) {
    const std::vector<std::string>& from = out ? home : away;
    const std::vector<std::string>& to = out ? away : home;
    for (int i = 0; i < kMoved; ++i) {
      benchmark::DoNotOptimize(ReadWhole(from[i]));
      ::unlink(from[i].c_str());
      WriteReplacing(to[i], texts[i]);
    }
    out = !out;
  }
  Rates(state, kMoved);
}

BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteRecordsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadRecordsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MoveRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MoveRecordsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
