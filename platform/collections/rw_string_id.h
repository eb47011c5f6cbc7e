// The string id of a collectable class: a name under which the collectable factory knows it,
// beside its numeric class id. Owns a copy of the name.
#ifndef VELMONTARI_PLATFORM_COLLECTIONS_RW_STRING_ID_H
#define VELMONTARI_PLATFORM_COLLECTIONS_RW_STRING_ID_H

#include <string>

#include "velmontari/platform/platform_export.h"

class VM_PLATFORM_API RWStringID {
 public:
  RWStringID() = default;
  // A null name is the empty id.
  explicit RWStringID(const char* name) : m_name(name != nullptr ? name : "") {}

  const char* data() const { return m_name.c_str(); }
  std::size_t length() const { return m_name.size(); }

  bool operator==(const RWStringID& other) const { return m_name == other.m_name; }
  bool operator!=(const RWStringID& other) const { return m_name != other.m_name; }
  bool operator<(const RWStringID& other) const { return m_name < other.m_name; }

 private:
  std::string m_name;
};

#endif
