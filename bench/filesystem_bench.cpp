// File-system library figures, each beside its floor measured in the same run:
//   Checkfile/1GiB        metadata_checkfile of a 1 GiB file (from the page cache)
//   Md5InMemory/1GiB      floor: OpenSSL MD5 of the same bytes already in memory
//   ReadItemRecord        PropertiesSession::Read of a typical 16-key item record file
//   BareOpenReadClose     floor: open, read and close of the same file
//   ReadKeysReversed      Read of a 200,000-line file whose keys come in reverse order
//   ReadKeysInOrder       floor: Read of the same lines in key order, as a writer leaves them
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "velmontari/platform/filesystem/os_file.h"
#include "velmontari/platform/filesystem/properties_session.h"

namespace {

using Velmontari::FileSystem::PropertiesSession;
using Velmontari::FileSystem::PropertyBag;

const std::size_t kLarge = std::size_t{1} << 30;

// The run's folder, removed with the large file in it when the program ends.
const std::string& BenchFolder() {
  static const Velmontari::Testing::TempDir folder;
  return folder.Path();
}

const std::vector<unsigned char>& LargeBytes() {
  static std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> out(kLarge);
    std::mt19937_64 generator(42);
    for (std::size_t i = 0; i < out.size(); i += 8) {
      std::uint64_t r = generator();
      for (int j = 0; j < 8; ++j) out[i + j] = static_cast<unsigned char>(r >> (8 * j));
    }
    return out;
  }();
  return bytes;
}

const std::string& LargeFile() {
  static std::string path = [] {
    std::string p = BenchFolder() + "/large.bin";
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto& bytes = LargeBytes();
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    close(fd);
    return p;
  }();
  return path;
}

void Checkfile(benchmark::State& state) {
  const std::string& path = LargeFile();
  char checksum[33];
  for (auto _ : state) {
    int64_t size = 0;
    char* error = nullptr;
    if (metadata_checkfile(path.c_str(), checksum, &size, &error) != 0)
      state.SkipWithError("failed");
    benchmark::DoNotOptimize(checksum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLarge));
}
BENCHMARK(Checkfile)->Name("Checkfile/1GiB")->Unit(benchmark::kMillisecond)->Iterations(4);

void Md5InMemory(benchmark::State& state) {
  const auto& bytes = LargeBytes();
  LargeFile();  // same memory pressure as the figure beside it
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLarge));
}
BENCHMARK(Md5InMemory)->Name("Md5InMemory/1GiB")->Unit(benchmark::kMillisecond)->Iterations(4);

// A typical item record: the sixteen item keys and the version, values of usual lengths.
const std::string& RecordFile() {
  static std::string path = [] {
    PropertiesSession session;
    std::unique_ptr<PropertyBag> bag(session.NewCustomProperties());
    const char* values[][2] = {
        {"checksum", "9e107d9d372bb6826bd81d3542a419d6"},
        {"comment", "Fixed the parser for long lines"},
        {"deletion-type", "0"},
        {"is-extracted", "1"},
        {"fetch-size", "48213"},
        {"file-version", "17"},
        {"item-spec", "2f70726f6a6563742f7372632f6d61696e2e63"},
        {"issues", "ISS-1042"},
        {"item-status", "6e6f726d616c"},
        {"mod-time", "1714035812"},
        {"moved-from", ""},
        {"unique-id", "7f3c2a10-5b8e-4c1d-9a6f-0e2b4d8c1a35"},
        {"repository", "main"},
        {"perms-after-download", "2"},
        {"perms-after-upload", "3"},
        {"revision", "1.17"},
        {"version", "8.5"},
    };
    for (auto& kv : values) bag->SetValue(kv[0], kv[1]);
    std::string p = BenchFolder() + "/main.c.vmi";
    session.Write(*bag, p.c_str(), PropertiesSession::WRITE_ATOMIC);
    return p;
  }();
  return path;
}

// Reads the property file path into one bag, again and again.
void ReadLoop(benchmark::State& state, const std::string& path) {
  PropertiesSession session;
  std::unique_ptr<PropertyBag> bag(session.NewCustomProperties());
  for (auto _ : state) {
    session.Read(path.c_str(), *bag);
    benchmark::DoNotOptimize(bag->GetCount());
  }
  state.counters["keys"] = static_cast<double>(bag->GetCount());
}

void ReadItemRecord(benchmark::State& state) { ReadLoop(state, RecordFile()); }
BENCHMARK(ReadItemRecord);

void BareOpenReadClose(benchmark::State& state) {
  const std::string& path = RecordFile();
  char buffer[16384];
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BareOpenReadClose);

// A 200,000-line property file, its keys in key order or reversed.
const std::string& ManyKeysFile(bool reversed) {
  static std::string paths[2];
  std::string& path = paths[reversed ? 1 : 0];
  if (path.empty()) {
    constexpr int kLines = 200000;
    std::string text;
    for (int i = 0; i < kLines; ++i) {
      text += "key" + std::to_string(1000000 + (reversed ? kLines - 1 - i : i)) + "=value\n";
    }
    path = BenchFolder() + (reversed ? "/reversed.vmi" : "/sorted.vmi");
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) std::abort();
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  return path;
}

void ReadKeys(benchmark::State& state, bool reversed) { ReadLoop(state, ManyKeysFile(reversed)); }
BENCHMARK_CAPTURE(ReadKeys, ReadKeysReversed, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadKeys, ReadKeysInOrder, false)->Unit(benchmark::kMillisecond);

}  // namespace
