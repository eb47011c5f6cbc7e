// ScopedOwner holds one text or object obtained from a sibling library and releases it when
// the owner goes out of scope, also when an exception passes. Texts (ScopedText) are released
// with OsFreeMemoryFunc, objects (ScopedObject<T>) with delete. ScopedOwnerBase is the
// untyped part that keeps the pointer; the typed owner releases the value before the base part
// is closed, and closing a base part that still holds a value is a broken invariant reported
// as IllegalStateException "QRXINC6900097E".
#ifndef VELMONTARI_HOLDERS_SCOPED_OWNER_H
#define VELMONTARI_HOLDERS_SCOPED_OWNER_H

#include "velmontari/metadata_export.h"

namespace Velmontari {
namespace Metadata {

class VM_METADATA_API ScopedOwnerBase {
 public:
  ScopedOwnerBase(const ScopedOwnerBase&) = delete;
  ScopedOwnerBase& operator=(const ScopedOwnerBase&) = delete;

  bool HasValue() const { return m_value != nullptr; }

 protected:
  explicit ScopedOwnerBase(void* value) : m_value(value) {}
  ~ScopedOwnerBase() = default;

  void* RawValue() const { return m_value; }
  // Gives the value up without releasing it.
  void* TakeRawValue() {
    void* value = m_value;
    m_value = nullptr;
    return value;
  }
  void SetRawValue(void* value) { m_value = value; }
  // Ends the base part's ownership; raises IllegalStateException "QRXINC6900097E" when a value
  // is still held (the typed owner must have released it before).
  void CloseBase();

 private:
  void* m_value;
};

// Releases texts of the suite.
struct VM_METADATA_API TextReleaser {
  static void Release(char* text);
};

template <class T>
struct ObjectReleaser {
  static void Release(T* object) { delete object; }
};

template <class T, class Releaser>
class ScopedOwner : public ScopedOwnerBase {
 public:
  explicit ScopedOwner(T* value = nullptr) : ScopedOwnerBase(value) {}
  ~ScopedOwner() {
    Reset(nullptr);
    // Cannot throw: the value was released just above.
    try {
      CloseBase();
    } catch (...) {
    }
  }

  T* Get() const { return static_cast<T*>(RawValue()); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  // Hands the value over to the caller, who releases it from now on.
  T* Release() { return static_cast<T*>(TakeRawValue()); }
  // Releases the current value and takes value over.
  void Reset(T* value) {
    T* old = Release();
    SetRawValue(value);
    if (old != nullptr && old != value) Releaser::Release(old);
  }
};

using ScopedText = ScopedOwner<char, TextReleaser>;
template <class T>
using ScopedObject = ScopedOwner<T, ObjectReleaser<T>>;

}  // namespace Metadata
}  // namespace Velmontari

#endif
