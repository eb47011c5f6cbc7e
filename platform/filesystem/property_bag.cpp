/*
 * Holds the texts in one PropertyValues, sorted by key, and moves them to and from document
 * elements. Lookups and changes deal with null keys here and hand the rest to m_values, whose
 * order also serves iteration, document output and exact comparison. Comparison ignoring key case
 * cannot rely on that order, so it builds maps of folded keys first. Looked-up values point into
 * the bag's own storage, while key iterators carry copies.
 */
#include "velmontari/platform/filesystem/property_bag.h"

#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "velmontari/platform/filesystem/filesystem_codes.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {

namespace {

// Iterates over a snapshot of the keys; the texts live in the iterator, so they stay valid
// whatever happens to the bag.
class KeyIterator : public Utilities::ConstIterator<char*> {
 public:
  explicit KeyIterator(const PropertyValues& values) {
    m_keys.reserve(values.size());
    for (const auto& entry : values) m_keys.emplace_back(entry.first);
  }
  bool HasNext() const override { return m_next < m_keys.size(); }
  char* Next() override {
    if (m_next >= m_keys.size()) Utilities::ThrowIteratorExhausted();
    // Points into the iterator's own string, so writing through it cannot reach the bag; the
    // vector never grows after construction, which keeps earlier results in place.
    return &m_keys[m_next++][0];
  }

 private:
  std::vector<std::string> m_keys;
  std::size_t m_next = 0;
};

// Independent of the locale: 'Q' (81) becomes 81 - 65 + 97 = 113, 'q', and bytes of multi-byte
// UTF-8 characters pass unchanged.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// The bag's entries keyed by ASCII-folded key; false when two keys fold to the same text.
bool FoldKeys(const PropertyValues& values, std::map<std::string, std::string_view>& out) {
  for (const auto& entry : values) {
    // With "Name" and "NAME" in one bag, the second emplace finds "name" taken and the bag is
    // refused.
    if (!out.emplace(Folded(entry.first), entry.second).second) return false;
  }
  return true;
}

}  // namespace

const int PropertyBag::EQUALS_EXACT;
const int PropertyBag::EQUALS_NOCASE;

PropertyBag::PropertyBag(const PropertiesSession* session) : m_session(session) {}

PropertyBag::PropertyBag(const PropertyBag& other)
    : m_session(other.m_session), m_values(other.m_values) {}

PropertyBag& PropertyBag::operator=(const PropertyBag& other) {
  if (this != &other) {
    m_session = other.m_session;
    m_values = other.m_values;
  }
  return *this;
}

PropertyBag::~PropertyBag() = default;

Utilities::ConstIterator<char*>* PropertyBag::GetKeys() const { return new KeyIterator(m_values); }

const PropertiesSession* PropertyBag::GetPropertiesSession() const { return m_session; }

const char* PropertyBag::GetValue(const char* key) const {
  // The null test comes first because a string_view cannot be built from a null pointer.
  return key == nullptr ? nullptr : ValueOf(key);
}

bool PropertyBag::HasKey(const char* key) const {
  return key != nullptr && m_values.Find(key).has_value();
}

void PropertyBag::PopulateDocument(Utilities::VmDocumentWrite& document, int node) const {
  for (const auto& entry : m_values) {
    // data() can serve as a C string here because PropertyValues stores a NUL after each key and
    // value.
    int child = document.AddElement(node, Utilities::XmlUtilTags::PROPERTY, entry.second.data());
    document.SetAttribute(child, Utilities::XmlUtilTags::NAME, entry.first.data());
  }
}

void PropertyBag::Remove(const char* key) {
  if (key != nullptr) m_values.Erase(key);
}

void PropertyBag::RemoveAll() { m_values.clear(); }

void PropertyBag::SetValue(const char* key, const char* value) {
  // Checked before the value, so a null or empty key raises even when the call would only remove.
  if (key == nullptr || *key == '\0') throw Utilities::InvalidArgumentException(Codes::kBagNullKey);
  if (value == nullptr) {
    m_values.Erase(key);
    return;
  }
  m_values.Set(key, value);
}

int PropertyBag::Equals(const PropertyBag& a, const PropertyBag& b, int keyFlags, int valueFlags) {
  if (&a == &b) return 1;
  // Equal counts let the loops below test only one iterator for the end.
  if (a.m_values.size() != b.m_values.size()) return 0;
  const bool valuesNoCase = (valueFlags & EQUALS_NOCASE) != 0;
  auto sameValue = [valuesNoCase](std::string_view x, std::string_view y) {
    return valuesNoCase ? EqualsNoCase(x, y) : x == y;
  };
  if ((keyFlags & EQUALS_NOCASE) == 0) {
    auto ia = a.m_values.begin();
    auto ib = b.m_values.begin();
    for (; ia != a.m_values.end(); ++ia, ++ib) {
      if (ia->first != ib->first || !sameValue(ia->second, ib->second)) return 0;
    }
    return 1;
  }
  // The mapped views point into the two bags, which stay unchanged while the maps live.
  std::map<std::string, std::string_view> fa;
  std::map<std::string, std::string_view> fb;
  if (!FoldKeys(a.m_values, fa) || !FoldKeys(b.m_values, fb)) return 0;
  auto ia = fa.begin();
  auto ib = fb.begin();
  for (; ia != fa.end(); ++ia, ++ib) {
    if (ia->first != ib->first || !sameValue(ia->second, ib->second)) return 0;
  }
  return 1;
}

void PropertyBag::FromDocument(Utilities::VmDocument& document, int node, PropertyBag& bag) {
  // Filled apart from the bag, so a bad child found halfway loses nothing.
  PropertyValues values;
  std::unique_ptr<Utilities::ConstIterator<int>> children(
      document.FindChildren(node, Utilities::XmlUtilTags::PROPERTY));
  while (children->HasNext()) {
    int child = children->Next();
    const char* name = document.GetAttribute(child, Utilities::XmlUtilTags::NAME);
    if (name == nullptr || *name == '\0') {
      throw Utilities::VmException(Codes::kBagBadDocument);
    }
    const char* value = document.GetValue(child);
    values.Append(name, value != nullptr ? value : "");
  }
  // Append took the children in document order, but lookups need sorted, unique keys. Children
  // b=1, a=2, b=3 become a=2, b=3: the later duplicate wins, as with repeated SetValue.
  values.SortKeepingLast();
  bag.m_values.swap(values);
}

}  // namespace FileSystem
}  // namespace Velmontari
