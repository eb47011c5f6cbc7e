/*
 * Keeps at most one read-ahead and one thread pool, and makes the pool only when it is first asked
 * for. Each ReadAheadOf overload replaces the current read-ahead, so the reference it returns
 * holds only until the next ReadAheadOf or EndReadAhead. Take, ReadHere and NextPathOf go to the
 * current read-ahead and answer false or null when there is none.
 */
#include "velmontari/platform/filesystem/scan_engine.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>

#include "velmontari/platform/filesystem/read_ahead.h"
#include "velmontari/platform/filesystem/worker_pool.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/os_symbols.h"

namespace Velmontari {
namespace FileSystem {

namespace {

constexpr int kMaxThreads = 64;
constexpr int kDefaultMaxThreads = 16;

// Gives 0, which sends GetThreadCount to the core count, unless the whole text is a number in
// range: "8" gives 8, while "8x" and "65" give 0.
int ParseThreadCount(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 1 || value > kMaxThreads) return 0;
  return static_cast<int>(value);
}

}  // namespace

ScanEngine::ScanEngine() : ScanEngine(GetThreadCount()) {}

ScanEngine::ScanEngine(int threads) : m_threads(std::max(1, std::min(threads, kMaxThreads))) {}

ScanEngine::~ScanEngine() {
  // The read-ahead goes first, since the pool needs every job ended before it is destroyed.
  EndReadAhead();
  m_pool.reset();
}

WorkerPool& ScanEngine::GetPool() {
  // The calling thread counts as one: an engine of 8 has at most 7 helpers, an engine of 1 has
  // none.
  if (m_pool == nullptr) m_pool.reset(new WorkerPool(m_threads - 1));
  return *m_pool;
}

int ScanEngine::GetThreadCount() {
  Utilities::OwnedText setting(OsGetSymbol("VM_READ_THREADS"));
  if (int count = ParseThreadCount(setting.get())) return count;
  unsigned cores = std::thread::hardware_concurrency();
  if (cores == 0) cores = 1;
  // The cap of 16 binds only this default: 32 cores give 16, a setting of 32 gives 32.
  return static_cast<int>(std::min<unsigned>(cores, kDefaultMaxThreads));
}

ReadAhead& ScanEngine::ReadAheadOf(std::vector<std::string> paths) {
  // Without this, reset would build the new read-ahead while the old one still held its helpers.
  EndReadAhead();
  m_readAhead.reset(new ReadAhead(*this, std::move(paths)));
  return *m_readAhead;
}

ReadAhead& ScanEngine::ReadAheadOf(const LocalFolder& folder) {
  EndReadAhead();
  m_readAhead.reset(new ReadAhead(*this, folder));
  return *m_readAhead;
}

ReadAhead& ScanEngine::ReadAheadOf(const LocalFileList& list) {
  EndReadAhead();
  m_readAhead.reset(new ReadAhead(*this, list));
  return *m_readAhead;
}

void ScanEngine::EndReadAhead() { m_readAhead.reset(); }

bool ScanEngine::Take(const char* path, PropertyValues& values) {
  return m_readAhead != nullptr && m_readAhead->Take(path, values);
}

bool ScanEngine::ReadHere(const char* path, RecordFileBytes& bytes) {
  return m_readAhead != nullptr && m_readAhead->ReadHere(path, bytes);
}

const char* ScanEngine::NextPathOf(const LocalStat& stat) const {
  return m_readAhead != nullptr ? m_readAhead->NextPathOf(stat) : nullptr;
}

}  // namespace FileSystem
}  // namespace Velmontari
