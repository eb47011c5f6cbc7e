// ConstIterator<T> walks a sequence once. Iterators returned by the suite belong to the caller.
// VectorIterator is the common implementation over a snapshot held by the iterator itself, so
// it stays valid when the container it was taken from changes.
#ifndef VELMONTARI_PLATFORM_UTILITIES_CONST_ITERATOR_H
#define VELMONTARI_PLATFORM_UTILITIES_CONST_ITERATOR_H

#include <cstddef>
#include <utility>
#include <vector>

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace Utilities {

template <class T>
class VM_PLATFORM_API ConstIterator {
 public:
  virtual ~ConstIterator() = default;
  // True while Next() has an element to give; does not advance.
  virtual bool HasNext() const = 0;
  // The next element; advances. Raises IllegalStateException when there is none.
  virtual T Next() = 0;
};

// Raises the utilities' IllegalStateException "QRXUTL0000101E" (no next element).
[[noreturn]] VM_PLATFORM_API void ThrowIteratorExhausted();

template <class T>
class VectorIterator : public ConstIterator<T> {
 public:
  explicit VectorIterator(std::vector<T> items) : m_items(std::move(items)) {}
  bool HasNext() const override { return m_next < m_items.size(); }
  T Next() override {
    if (m_next >= m_items.size()) ThrowIteratorExhausted();
    return m_items[m_next++];
  }

 private:
  std::vector<T> m_items;
  std::size_t m_next = 0;
};

}  // namespace Utilities
}  // namespace Velmontari

#endif
