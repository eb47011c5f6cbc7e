// A reference count guarded by a lock of type Mutex, for bodies shared through counted
// handles: each handle adds a reference, and the one whose removal brings the count to 0
// frees the body.
#ifndef VELMONTARI_PLATFORM_COLLECTIONS_RW_T_COUNTING_BODY_H
#define VELMONTARI_PLATFORM_COLLECTIONS_RW_T_COUNTING_BODY_H

#include "velmontari/platform/platform_export.h"

template <class Mutex>
class VM_PLATFORM_API RWTCountingBody {
 public:
  explicit RWTCountingBody(unsigned initialCount = 0) : m_count(initialCount) {}
  virtual ~RWTCountingBody() = default;
  RWTCountingBody(const RWTCountingBody&) = delete;
  RWTCountingBody& operator=(const RWTCountingBody&) = delete;

  void addReference() {
    typename Mutex::LockGuard guard(m_mutex);
    ++m_count;
  }
  // The count after the removal; a count already at 0 stays 0.
  unsigned removeReference() {
    typename Mutex::LockGuard guard(m_mutex);
    if (m_count > 0) --m_count;
    return m_count;
  }
  unsigned references() const {
    typename Mutex::LockGuard guard(m_mutex);
    return m_count;
  }

 private:
  mutable Mutex m_mutex;
  unsigned m_count;
};

#endif
