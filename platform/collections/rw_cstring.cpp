/*
 * Wraps std::string so that null pointers are accepted, and reduces its hash and comparison
 * results to the forms the collectables return.
 */
#include "velmontari/platform/collections/rw_cstring.h"

#include <cstring>
#include <functional>
#include <string_view>

RWCString::RWCString(const char* text) {
  // Copies up to the first NUL; the constructor with a length keeps NUL bytes inside.
  if (text != nullptr) m_bytes = text;
}

RWCString::RWCString(const char* bytes, std::size_t length) {
  if (bytes != nullptr) m_bytes.assign(bytes, length);
}

void RWCString::resize(std::size_t length) { m_bytes.resize(length, ' '); }

RWCString& RWCString::append(const char* bytes, unsigned length) {
  if (bytes != nullptr) m_bytes.append(bytes, length);
  return *this;
}

RWCString& RWCString::append(const char* text) {
  if (text != nullptr) m_bytes.append(text);
  return *this;
}

RWCString& RWCString::append(const RWCString& other) {
  m_bytes.append(other.m_bytes);
  return *this;
}

unsigned RWCString::hash() const {
  std::size_t full = std::hash<std::string_view>()(std::string_view(m_bytes));
  return static_cast<unsigned>(full ^ (full >> 32));
}

int RWCString::compareTo(const RWCString& other) const {
  int order = m_bytes.compare(other.m_bytes);
  // std::string promises only the sign of the result, so it is narrowed to -1, 0 or 1.
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int RWCString::compareTo(const char* text) const {
  // The argument ends at its first NUL, so the three bytes a, NUL, b sort after the text "a".
  int order = m_bytes.compare(text != nullptr ? text : "");
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
