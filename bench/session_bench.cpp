// A session holding one million item records: creating them, finding each record's reading
// side from its writing side, reading its properties through the typed readers (the six it
// holds and one it lacks), the text form of each, and destroying the session; per record time
// and heap bytes. The floor, measured in the same run: one million bare ordered maps of the
// same keys and values, built, searched for the same seven keys, printed as "key=value" lines
// and destroyed.
//
// Beside it, the record file path that every read of a file path works out (its metadata
// folder and suffix spliced in, the path checked for names that need resolving), into one
// string kept from read to read; its floor is the same splice done with std::string at the
// last separator, without any check.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace Velmontari::Metadata;

constexpr int kRecords = 1000000;

// The heap in use, in bytes.
double HeapInUse() { return static_cast<double>(mallinfo2().uordblks); }

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The values of record i, as the record stores them.
struct Values {
  std::string spec, version, uid, checksum, size, mtime;
  explicit Values(int i)
      : spec("/proj/src/file" + std::to_string(i) + ".c"),
        version(std::to_string(i % 97 + 1)),
        uid(std::to_string(100000 + i)),
        checksum("0123456789abcdef0123456789abcdef"),
        size(std::to_string((int64_t{5} << 30) + i)),
        mtime(std::to_string(1700000000 + i)) {}
};

void BM_SessionOfAMillionRecords(benchmark::State& state) {
  double create = 0, find = 0, readTime = 0, text = 0, destroy = 0, bytes = 0;
  std::size_t textBytes = 0;
  for (auto _ : state) {
    const double before = HeapInUse();
    auto t0 = Clock::now();
    MetadataOutput* session = MetadataFactory::NewMetadataOutput();
    std::vector<ItemMetadataWrite*> writes;
    writes.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      ItemMetadataWrite& write = session->NewItemMetadataWrite();
      write.SetItemSpec(("/proj/src/file" + std::to_string(i) + ".c").c_str());
      write.SetFileVersion(i % 97 + 1);
      write.SetItemUid(100000 + i);
      write.SetChecksum("0123456789abcdef0123456789abcdef");
      write.SetFetchSize((int64_t{5} << 30) + i);
      write.SetModTime(1700000000 + i);
      writes.push_back(&write);
    }
    auto t1 = Clock::now();
    const double after = HeapInUse();
    std::vector<ItemMetadata*> reads;
    reads.reserve(kRecords);
    for (ItemMetadataWrite* write : writes) reads.push_back(&session->GetItemMetadata(*write));
    auto t2 = Clock::now();
    std::int64_t sum = 0;
    for (ItemMetadata* read : reads) {
      sum += read->GetItemSpec()[0] + read->GetFileVersion() + read->GetItemUid() +
             read->GetChecksum()[0] + read->GetFetchSize() + read->GetModTime() +
             (read->GetMovedPath() == nullptr ? 1 : 0);
    }
    benchmark::DoNotOptimize(sum);
    auto tRead = Clock::now();
    MetadataInput& input = session->GetMetadataInput();
    for (ItemMetadata* read : reads) {
      char* out = input.ToString(*read);
      textBytes += std::char_traits<char>::length(out);
      OsFreeMemoryFunc(out, __FILE__, __LINE__);
    }
    auto t3 = Clock::now();
    delete session;
    auto t4 = Clock::now();
    create += Seconds(t0, t1);
    find += Seconds(t1, t2);
    readTime += Seconds(t2, tRead);
    text += Seconds(tRead, t3);
    destroy += Seconds(t3, t4);
    // The two pointer vectors of this loop are not part of the session.
    bytes += after - before - static_cast<double>(kRecords * sizeof(void*));
    benchmark::DoNotOptimize(textBytes);
  }
  const double n = static_cast<double>(state.iterations()) * kRecords;
  state.counters["create_ns"] = create / n * 1e9;
  state.counters["find_ns"] = find / n * 1e9;
  state.counters["read_ns"] = readTime / n * 1e9;
  state.counters["text_ns"] = text / n * 1e9;
  state.counters["destroy_ns"] = destroy / n * 1e9;
  state.counters["bytes"] = bytes / n;
}

void BM_FloorMillionBareMaps(benchmark::State& state) {
  double create = 0, readTime = 0, text = 0, destroy = 0, bytes = 0;
  std::size_t textBytes = 0;
  for (auto _ : state) {
    const double before = HeapInUse();
    auto t0 = Clock::now();
    auto maps = std::make_unique<std::vector<std::map<std::string, std::string>>>(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      Values v(i);
      auto& map = (*maps)[i];
      map["version"] = "8.5";
      map["item-spec"] = v.spec;
      map["file-version"] = v.version;
      map["item-uid"] = v.uid;
      map["checksum"] = v.checksum;
      map["fetch-size"] = v.size;
      map["mtime"] = v.mtime;
    }
    auto t1 = Clock::now();
    const double after = HeapInUse();
    std::int64_t sum = 0;
    for (const auto& map : *maps) {
      sum += map.find("item-spec")->second[0] + std::stoi(map.find("file-version")->second) +
             std::stoi(map.find("item-uid")->second) + map.find("checksum")->second[0] +
             std::stoll(map.find("fetch-size")->second) + std::stol(map.find("mtime")->second) +
             (map.find("moved-from") == map.end() ? 1 : 0);
    }
    benchmark::DoNotOptimize(sum);
    auto tRead = Clock::now();
    for (const auto& map : *maps) {
      std::string out;
      for (const auto& entry : map) {
        out += entry.first;
        out += '=';
        out += entry.second;
        out += '\n';
      }
      textBytes += out.size();
    }
    auto t2 = Clock::now();
    maps.reset();
    auto t3 = Clock::now();
    create += Seconds(t0, t1);
    readTime += Seconds(t1, tRead);
    text += Seconds(tRead, t2);
    destroy += Seconds(t2, t3);
    bytes += after - before;
    benchmark::DoNotOptimize(textBytes);
  }
  const double n = static_cast<double>(state.iterations()) * kRecords;
  state.counters["create_ns"] = create / n * 1e9;
  state.counters["read_ns"] = readTime / n * 1e9;
  state.counters["text_ns"] = text / n * 1e9;
  state.counters["destroy_ns"] = destroy / n * 1e9;
  state.counters["bytes"] = bytes / n;
}

// File paths of a work area as a folder provider reads their records.
const std::vector<std::string>& FilePaths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 4096; ++i) {
      out.push_back("/home/dev/areas/project-alpha/t" + std::to_string(i % 10) + "/d" +
                    std::to_string(i % 100) + "/file" + std::to_string(i) + ".c");
    }
    return out;
  }();
  return paths;
}

void BM_RecordPathOfFilePath(benchmark::State& state) {
  const std::vector<std::string>& paths = FilePaths();
  std::string out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& path : paths) {
      if (!MetadataUtils::ToPlainPath(path.c_str(), MetadataUtils::CLASS_ITEM, out)) {
        state.SkipWithError("not a plain path");
        return;
      }
      bytes += out.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
}

void BM_FloorRecordPathSplice(benchmark::State& state) {
  const std::vector<std::string>& paths = FilePaths();
  std::string out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& path : paths) {
      const std::size_t name = path.rfind('/') + 1;
      out.assign(path, 0, name);
      out += ".vmeta/";
      out.append(path, name, std::string::npos);
      out += ".vmi";
      bytes += out.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
}

BENCHMARK(BM_SessionOfAMillionRecords)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorMillionBareMaps)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordPathOfFilePath);
BENCHMARK(BM_FloorRecordPathSplice);

}  // namespace
