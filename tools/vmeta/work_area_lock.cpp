/*
 * Turns a lock file in a work area's metadata folder into a shared or exclusive lock with a
 * bounded wait. Take and TryExclusive both open the file through Open, then ask for the lock
 * through TryLock, which never waits; Take adds the retry loop. The file stays open between calls,
 * and m_held records the mode last obtained.
 */
#include "work_area_lock.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "command.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/utilities/os_symbols.h"

namespace Velmontari {
namespace Tools {

namespace {

constexpr char kLockName[] = "lock";
constexpr double kDefaultWaitSeconds = 10;

std::string MetadataFolderOf(const std::string& root) {
  return (root == "/" ? root : root + "/") + GetMetadataDirNameSymbol();
}

std::string Holder(long pid) {
  return pid > 0 ? "process " + std::to_string(pid) : std::string("another process");
}

double WaitSeconds() {
  Metadata::ScopedText setting(OsGetSymbol("VMETA_LOCK_WAIT"));
  if (!setting.HasValue() || *setting == '\0') return kDefaultWaitSeconds;
  char* end = nullptr;
  double seconds = std::strtod(setting.Get(), &end);
  // Text left after the number, as in "5s", gives the default, and so does NaN, which fails every
  // comparison. The upper bound keeps the later conversion to clock ticks in range.
  if (*end != '\0' || !(seconds >= 0) || seconds > 1e6) return kDefaultWaitSeconds;
  return seconds;
}

}  // namespace

WorkAreaLock::WorkAreaLock(std::string root) : m_root(std::move(root)) {}

WorkAreaLock::~WorkAreaLock() = default;  // closing the lock file lets go of the lock

bool WorkAreaLock::Writable() const {
  return FileSystem::FolderTakesFiles(MetadataFolderOf(m_root));
}

int WorkAreaLock::Open(bool create) {
  if (m_file.IsOpen()) return 0;
  // A new work area's metadata folder is made before its first record.
  return m_file.Open(MetadataFolderOf(m_root), kLockName, create);
}

// Returns false only when another holder is in the way, and then leaves m_held unchanged, so
// callers must correct it: a failed change of mode may already have dropped the old lock.
bool WorkAreaLock::TryLock(Mode mode) {
  int error = m_file.TryLock(mode == Mode::EXCLUSIVE ? FileSystem::FileLock::Mode::EXCLUSIVE
                                                     : FileSystem::FileLock::Mode::SHARED);
  if (error == EWOULDBLOCK) return false;
  if (error != 0) {
    throw CommandError(CliCodes::LOCK_FAILED,
                       "Cannot lock the work area \"%1.path.s%\": %2.why.s%.", m_root,
                       std::strerror(error));
  }
  m_held = mode;
  return true;
}

void WorkAreaLock::Take(Mode mode) {
  if (mode == Mode::NONE) {
    Release();
    return;
  }
  if (m_held == mode) return;
  const int error = Open(mode == Mode::EXCLUSIVE);
  if (error != 0) {
    // Held() stays NONE here, so the caller goes on without a lock.
    if (mode == Mode::SHARED) return;  // nobody can write there, so there is no writer to wait for
    throw CommandError(CliCodes::LOCK_FAILED,
                       "Cannot lock the work area \"%1.path.s%\": %2.why.s%.", m_root,
                       std::strerror(error));
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(WaitSeconds()));
  // Short steps: writers hold the lock per batch and let go of it often.
  std::chrono::microseconds step(200);
  // The first try comes before the deadline check, so a wait of 0 still tries once.
  while (!TryLock(mode)) {
    if (Clock::now() >= end) {
      m_held = Mode::NONE;
      throw CommandError(CliCodes::LOCKED,
                         "The work area \"%1.path.s%\" is in use by %2.holder.s%; try again when "
                         "it is done (VMETA_LOCK_WAIT sets how long to wait).",
                         m_root, Holder(m_file.Holder()));
    }
    std::this_thread::sleep_for(step);
    // Doubling from 200 microseconds stops at 6.4 ms, the first step not below 4 ms.
    if (step < std::chrono::milliseconds(4)) step *= 2;
  }
}

bool WorkAreaLock::TryExclusive() {
  if (m_held == Mode::EXCLUSIVE) return true;
  const Mode before = m_held;
  if (Open(false) != 0) return false;
  if (TryLock(Mode::EXCLUSIVE)) return true;
  // Must be cleared first, or Take(SHARED) would return early without locking again. That call can
  // wait and throw LOCKED.
  m_held = Mode::NONE;
  if (before == Mode::SHARED) Take(Mode::SHARED);
  return false;
}

void WorkAreaLock::Release() {
  if (m_held != Mode::NONE) m_file.Unlock();
  m_held = Mode::NONE;
}

}  // namespace Tools
}  // namespace Velmontari
