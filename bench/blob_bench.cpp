// The blob: metadata strings written and parsed, beside copying the same bytes; and 100,000
// blobs read from the record store with change detection by size and modification time,
// beside the floor of bare SQLite selects of the same records plus a stat of the same paths,
// in the same run. A breakdown between the two reads the records through the store's functions,
// with the stat they take, without the blob.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "velmontari/blob/attribute_table.h"
#include "velmontari/blob/metablob.h"
#include "velmontari/platform/recordstore/vel_record_store.h"
#include "velmontari/platform/utilities/os_memory.h"

using Velmontari::Metadata::MetadataBlob;
using Velmontari::Utilities::OwnedText;
namespace A = Velmontari::RecordStore;

namespace {

constexpr long kTime = 1600000000;
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;  // 100,000 files in all

MetadataBlob ItemBlob() {
  MetadataBlob b;
  b.SetResultCode(0);
  b.SetUid(123456);
  b.SetFileVersion(17);
  b.SetSpec("//PROJECT/src/module/component/\xc3\xa9l\xc3\xa9ment/file.c");
  b.SetStatus("checked-in");
  b.SetIsExtracted(1);
  b.SetFetchSize(std::int64_t{5} << 30);
  b.SetModTime(kTime);
  b.SetChecksum("0123456789abcdef0123456789abcdef");
  b.SetChangeType(2);
  b.SetMovedFrom("src/module/old/file.c");
  b.SetRelPath("src/module/component/file.c");
  b.SetRevisionList("1.1 1.2 1.3 1.4 1.5");
  return b;
}

const std::string& ItemString() {
  static const std::string text = OwnedText(ItemBlob().ToString()).get();
  return text;
}

void BM_WriteMetadataString(benchmark::State& state) {
  const MetadataBlob blob = ItemBlob();
  for (auto _ : state) {
    OwnedText text(blob.ToString());
    benchmark::DoNotOptimize(text.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ItemString().size()));
}

// Floor: a new buffer of the string's size, the same bytes copied in, released.
void BM_WriteMetadataString_FloorCopy(benchmark::State& state) {
  const std::string& source = ItemString();
  for (auto _ : state) {
    char* text = static_cast<char*>(VM_ALLOC(source.size() + 1));
    std::memcpy(text, source.c_str(), source.size() + 1);
    benchmark::DoNotOptimize(text);
    VM_FREE(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

void BM_ParseMetadataString(benchmark::State& state) {
  const std::string& source = ItemString();
  std::vector<char> buffer(source.size() + 1);
  MetadataBlob blob;
  for (auto _ : state) {
    std::memcpy(buffer.data(), source.c_str(), source.size() + 1);  // the parse splits in place
    if (blob.FromString(0, buffer.data(), 0x400, 2) != 1) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(blob.GetUid());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// Floor: the copy into the writable buffer alone.
void BM_ParseMetadataString_FloorCopy(benchmark::State& state) {
  const std::string& source = ItemString();
  std::vector<char> buffer(source.size() + 1);
  for (auto _ : state) {
    std::memcpy(buffer.data(), source.c_str(), source.size() + 1);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// 100,000 files of 5 bytes, each with its record in a store of its own, made once.
class Area {
 public:
  static Area& Get() {
    static Area area;
    return area;
  }
  const std::vector<std::string>& Paths() const { return m_paths; }
  void* Store() const { return m_store; }
  const std::string& StorePath() const { return m_storePath; }

 private:
  Area() {
    m_storePath = m_folder.Path() + "/records.db";
    setenv("VM_RECORD_STORE", m_storePath.c_str(), 1);
    setenv("VM_USE_CHECKSUMS", "0", 1);  // change detection by size and modification time
    char message[1000];
    if (VelInitMetaData(&m_store, message, sizeof message) != 0) throw std::runtime_error(message);
    const struct timeval times[2] = {{kTime, 0}, {kTime, 0}};
    for (int f = 0; f < kFolders; ++f) {
      const std::string folder = m_folder.Path() + "/d" + std::to_string(f);
      mkdir(folder.c_str(), 0755);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        const std::string path = folder + "/file" + std::to_string(i) + ".c";
        FILE* file = fopen(path.c_str(), "w");
        if (file == nullptr || fwrite("hello", 1, 5, file) != 5) throw std::runtime_error(path);
        fclose(file);
        utimes(path.c_str(), times);
        m_paths.push_back(path);
      }
    }
    FillStore();
  }
  ~Area() { VelTermMetaData(m_store); }

  // The records as a blob writes them (eleven attributes), put into the store's file in one
  // SQLite transaction: a put through the store's functions commits each record on its own,
  // which would make the setup, not the reading, the long part of this program.
  void FillStore() {
    const MetadataBlob blob = [] {
      MetadataBlob b = ItemBlob();
      b.SetFetchSize(5);
      b.SetMovedFrom("");
      return b;
    }();
    sqlite3* db = nullptr;
    if (sqlite3_open(m_storePath.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open");
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* record = nullptr;
    sqlite3_stmt* attribute = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO vel_records(path, kind) VALUES(?1, 0) RETURNING id", -1,
                       &record, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO vel_attributes(record, code, value) VALUES(?1, ?2, ?3)", -1,
                       &attribute, nullptr);
    const std::int32_t uid = 123456, version = 17, time = kTime, one = 1;
    const std::int64_t size = 5;
    const std::string spec = blob.GetSpec()->data();
    struct Value {
      int code;
      const void* bytes;
      int length;
    } values[] = {{A::UID, &uid, 4},
                  {A::FILE_VERSION, &version, 4},
                  {A::CHECKSUM, blob.GetChecksum()->data(), 32},
                  {A::FETCH_SIZE, &size, 8},
                  {A::MOD_TIME, &time, 4},
                  {A::ITEM_SPEC, spec.data(), static_cast<int>(spec.size())},
                  {A::ITEM_STATUS, "checked-in", 10},
                  {A::IS_EXTRACTED, &one, 4},
                  {A::IS_HEADERSUBST, &one, 4},
                  {A::MOVED_FROM, "", 0},
                  {A::REVISION_LIST, "1.1 1.2 1.3 1.4 1.5", 19}};
    for (const std::string& path : m_paths) {
      sqlite3_bind_text(record, 1, path.c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(record) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
      const sqlite3_int64 id = sqlite3_column_int64(record, 0);
      sqlite3_reset(record);
      for (const Value& v : values) {
        sqlite3_bind_int64(attribute, 1, id);
        sqlite3_bind_int(attribute, 2, v.code);
        sqlite3_bind_blob(attribute, 3, v.bytes, v.length, SQLITE_STATIC);
        if (sqlite3_step(attribute) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(attribute);
      }
    }
    sqlite3_finalize(record);
    sqlite3_finalize(attribute);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db));
    }
    sqlite3_close(db);
  }

  Velmontari::Testing::TempDir m_folder;
  std::string m_storePath;
  std::vector<std::string> m_paths;
  void* m_store = nullptr;
};

void BM_ReadBlobsWithChangeDetection(benchmark::State& state) {
  Area& area = Area::Get();
  std::int64_t unchanged = 0;
  for (auto _ : state) {
    MetadataBlob blob;
    for (const std::string& path : area.Paths()) {
      if (blob.ReadFromFile(area.Store(), path.c_str(), 0) != 0) {
        state.SkipWithError("read failed");
        return;
      }
      unchanged += blob.GetChangeType() == 1;
    }
  }
  if (unchanged != static_cast<std::int64_t>(state.iterations() * area.Paths().size())) {
    state.SkipWithError("a file was not found unchanged");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * area.Paths().size()));
}

// Floor: the record's attributes selected with a prepared statement of bare SQLite, and a stat
// of the path, for the same 100,000 paths.
void BM_ReadBlobsWithChangeDetection_FloorSelectAndStat(benchmark::State& state) {
  Area& area = Area::Get();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(area.StorePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError("open failed");
    return;
  }
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v3(db,
                     "SELECT a.code, a.value FROM vel_records AS r JOIN vel_attributes AS a"
                     " ON a.record = r.id WHERE r.path = ?1 AND r.kind = 0 ORDER BY a.code",
                     -1, SQLITE_PREPARE_PERSISTENT, &select, nullptr);
  std::int64_t rows = 0;
  for (auto _ : state) {
    for (const std::string& path : area.Paths()) {
      sqlite3_bind_text(select, 1, path.c_str(), static_cast<int>(path.size()), SQLITE_STATIC);
      while (sqlite3_step(select) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_blob(select, 1));
        ++rows;
      }
      sqlite3_reset(select);
      struct stat st;
      if (stat(path.c_str(), &st) != 0) state.SkipWithError("stat failed");
      benchmark::DoNotOptimize(st.st_mtime);
    }
  }
  if (rows != static_cast<std::int64_t>(state.iterations() * area.Paths().size() * 11)) {
    state.SkipWithError("rows missing");
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * area.Paths().size()));
}

// Breakdown: the record read through the store's functions, which stat the path themselves and
// hand that stat to change detection, without the blob.
void BM_ReadBlobsWithChangeDetection_StoreReadsAndStat(benchmark::State& state) {
  Area& area = Area::Get();
  for (auto _ : state) {
    for (const std::string& path : area.Paths()) {
      VelGetRecord2(area.Store(), path.c_str(), VEL_MODE_READ, VEL_FLAG_STAT);
      VelStartSearch(area.Store(), -1);
      VelAttribute* attribute = nullptr;
      while (VelGetNextAttribute(area.Store(), &attribute) == 0 && attribute != nullptr) {
        benchmark::DoNotOptimize(attribute->value);
      }
      benchmark::DoNotOptimize(VelGetDiskSize(area.Store()));
      std::int64_t size = 0, modTime = 0;
      int error = 0;
      if (VelGetFileStat(area.Store(), &size, &modTime, &error) != 0 || error != 0) {
        state.SkipWithError("stat failed");
      }
      benchmark::DoNotOptimize(modTime);
      VelCloseRecordEx(area.Store(), VEL_CLOSE_DISCARD);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * area.Paths().size()));
}

}  // namespace

BENCHMARK(BM_WriteMetadataString);
BENCHMARK(BM_WriteMetadataString_FloorCopy);
BENCHMARK(BM_ParseMetadataString);
BENCHMARK(BM_ParseMetadataString_FloorCopy);
BENCHMARK(BM_ReadBlobsWithChangeDetection)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ReadBlobsWithChangeDetection_StoreReadsAndStat)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_ReadBlobsWithChangeDetection_FloorSelectAndStat)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
