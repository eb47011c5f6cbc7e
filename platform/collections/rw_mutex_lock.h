// A mutual-exclusion lock. Its constructors are constant expressions, so a lock defined at
// namespace scope is ready before any code of the program runs: the static-construction form
// RWMutexLock(RW_STATIC_CTOR) is for such locks, which other static objects may use before the
// lock's own definition is reached; its construction never resets a lock already in use.
#ifndef VELMONTARI_PLATFORM_COLLECTIONS_RW_MUTEX_LOCK_H
#define VELMONTARI_PLATFORM_COLLECTIONS_RW_MUTEX_LOCK_H

#include <mutex>

#include "velmontari/platform/platform_export.h"

enum RWStaticCtor { RW_STATIC_CTOR };

class VM_PLATFORM_API RWMutexLock {
 public:
  constexpr RWMutexLock() noexcept = default;
  constexpr explicit RWMutexLock(RWStaticCtor) noexcept {}
  RWMutexLock(const RWMutexLock&) = delete;
  RWMutexLock& operator=(const RWMutexLock&) = delete;

  // Waits until the lock is free and takes it; the lock is not recursive.
  void acquire() { m_mutex.lock(); }
  // True when the lock was free and is now taken.
  bool tryAcquire() { return m_mutex.try_lock(); }
  // Frees the lock the calling thread holds.
  void release() { m_mutex.unlock(); }

  // Holds the lock for the life of the guard.
  class LockGuard {
   public:
    explicit LockGuard(RWMutexLock& lock) : m_lock(lock) { m_lock.acquire(); }
    ~LockGuard() { m_lock.release(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

   private:
    RWMutexLock& m_lock;
  };

 private:
  std::mutex m_mutex;
};

#endif
