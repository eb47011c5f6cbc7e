// The library's iterators over the integer keys of a map (locations of a view) and over a list
// of texts. Each takes a snapshot of its container when it is made, so it stays valid when the
// container changes or goes; an iterator made without a container has nothing to give, and
// asking it for an element raises IllegalStateException ("QRXUTL6900246E" for integer keys,
// "QRXUTL6900249E" for texts). Asking a finished iterator raises the utilities' exhausted
// error.
#ifndef VELMONTARI_HOLDERS_KEY_ITERATORS_H
#define VELMONTARI_HOLDERS_KEY_ITERATORS_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "velmontari/metadata_export.h"
#include "velmontari/platform/utilities/const_iterator.h"

namespace Velmontari {
namespace Metadata {

// Raise IllegalStateException "QRXUTL6900246E" and "QRXUTL6900249E".
[[noreturn]] VM_METADATA_API void ThrowIntKeyIteratorNoContainer();
[[noreturn]] VM_METADATA_API void ThrowTextListIteratorNoContainer();

class VM_METADATA_API IntKeyIterator : public Utilities::ConstIterator<int> {
 public:
  // Iterates the keys of map in ascending order; map null means no container.
  template <class Mapped>
  explicit IntKeyIterator(const std::map<int, Mapped>* map) : m_hasContainer(map != nullptr) {
    if (map == nullptr) return;
    m_keys.reserve(map->size());
    for (const auto& entry : *map) m_keys.push_back(entry.first);
  }
  ~IntKeyIterator() override;

  bool HasNext() const override;
  int Next() override;

 private:
  bool m_hasContainer;
  std::vector<int> m_keys;
  std::size_t m_next = 0;
};

class VM_METADATA_API TextListIterator : public Utilities::ConstIterator<const char*> {
 public:
  // Iterates copies of the texts of list in order; list null means no container. The texts
  // handed out stay with the iterator.
  explicit TextListIterator(const std::vector<std::string>* list);
  ~TextListIterator() override;

  bool HasNext() const override;
  const char* Next() override;

 private:
  bool m_hasContainer;
  std::vector<std::string> m_texts;
  std::size_t m_next = 0;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
