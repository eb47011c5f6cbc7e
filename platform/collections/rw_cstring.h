// A byte string that owns its bytes (NUL bytes included) and always keeps a terminating NUL
// after them, so data() can be used as a C text when the bytes hold none.
#ifndef VELMONTARI_PLATFORM_COLLECTIONS_RW_CSTRING_H
#define VELMONTARI_PLATFORM_COLLECTIONS_RW_CSTRING_H

#include <cstddef>
#include <string>

#include "velmontari/platform/platform_export.h"

class VM_PLATFORM_API RWCString {
 public:
  RWCString() = default;
  // A null text is the empty string.
  RWCString(const char* text);  // NOLINT: converts like a C text
  RWCString(const char* bytes, std::size_t length);

  const char* data() const { return m_bytes.c_str(); }
  std::size_t length() const { return m_bytes.size(); }
  bool isNull() const { return m_bytes.empty(); }

  // Cuts the string to length bytes, or pads it with blanks up to length.
  void resize(std::size_t length);
  // Appends the first length bytes at bytes (a null pointer appends nothing).
  RWCString& append(const char* bytes, unsigned length);
  // Appends a C text (null appends nothing).
  RWCString& append(const char* text);
  RWCString& append(const RWCString& other);
  RWCString& operator+=(const char* text) { return append(text); }
  RWCString& operator+=(const RWCString& other) { return append(other); }

  // Hash of the bytes: equal strings hash equal.
  unsigned hash() const;
  // Byte-wise: negative, 0 or positive as this string sorts before, with or after other.
  int compareTo(const RWCString& other) const;
  int compareTo(const char* text) const;

  bool operator==(const RWCString& other) const { return m_bytes == other.m_bytes; }
  bool operator!=(const RWCString& other) const { return m_bytes != other.m_bytes; }
  bool operator<(const RWCString& other) const { return compareTo(other) < 0; }
  bool operator==(const char* text) const { return compareTo(text) == 0; }
  bool operator!=(const char* text) const { return compareTo(text) != 0; }

 private:
  std::string m_bytes;
};

#endif
