// KeyedTable maps object addresses to object addresses, hashed, for the session's record tables
// (a session of a folder provider holds a record per node, and enters each in three tables). It owns its map but never the objects the keys and values point to. Get of a
// key that is not in the table raises InvalidArgumentException "QRXINC6900112E".
#ifndef VELMONTARI_HOLDERS_KEYED_TABLE_H
#define VELMONTARI_HOLDERS_KEYED_TABLE_H

#include <cstddef>
#include <unordered_map>

#include "velmontari/metadata_export.h"

namespace Velmontari {
namespace Metadata {

// Raises InvalidArgumentException "QRXINC6900112E".
[[noreturn]] VM_METADATA_API void ThrowUnknownTableKey();

template <class Key, class Value>
class KeyedTable {
 public:
  KeyedTable() = default;
  KeyedTable(const KeyedTable&) = delete;
  KeyedTable& operator=(const KeyedTable&) = delete;
  virtual ~KeyedTable() = default;

  // The value entered for key; raises "QRXINC6900112E" when key is absent.
  Value* Get(const Key* key) const {
    auto found = m_map.find(key);
    if (found == m_map.end()) ThrowUnknownTableKey();
    return found->second;
  }
  bool Has(const Key* key) const { return m_map.find(key) != m_map.end(); }
  // Enters or replaces the value of key.
  void Put(const Key* key, Value* value) { m_map[key] = value; }
  // Removes key; an absent key does nothing.
  void Erase(const Key* key) { m_map.erase(key); }
  std::size_t Size() const { return m_map.size(); }
  // Room for count keys without growing the table.
  void Reserve(std::size_t count) { m_map.reserve(count); }

 private:
  std::unordered_map<const Key*, Value*> m_map;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
