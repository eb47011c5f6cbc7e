// A property bag is a set of (key, value) texts, one value per key, kept in key order. It is
// the storage of every record; a bag is built against the PropertiesSession that reads and
// writes its property file, or against none. The bag owns copies of its keys and values; the
// session pointer is only remembered, never used by the bag itself, so a bag keeps working after
// its session is gone.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_PROPERTY_BAG_H
#define VELMONTARI_PLATFORM_FILESYSTEM_PROPERTY_BAG_H

#include <optional>
#include <string>
#include <string_view>

#include "velmontari/platform/filesystem/property_values.h"
#include "velmontari/platform/utilities/const_iterator.h"
#include "velmontari/platform/utilities/vm_document.h"

namespace Velmontari {
namespace FileSystem {

class PropertiesSession;

class VM_PLATFORM_API PropertyBag {
 public:
  virtual ~PropertyBag();

  // A new iterator over the keys in byte order; the texts are owned by the iterator and stay
  // valid until it is deleted, whatever happens to the bag meanwhile.
  virtual Utilities::ConstIterator<char*>* GetKeys() const;
  virtual const PropertiesSession* GetPropertiesSession() const;
  // A pointer into the bag, valid until the bag is next changed (any key set or removed) or
  // destroyed; null when the key is absent.
  virtual const char* GetValue(const char* key) const;
  virtual bool HasKey(const char* key) const;
  // One XmlUtilTags::PROPERTY child per key, in key order, with attribute XmlUtilTags::NAME
  // (the key) and the value as its text.
  virtual void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const;
  // Removing an absent key does nothing.
  virtual void Remove(const char* key);
  virtual void RemoveAll();
  // Copies key and value. A null value removes the key. A null or empty key raises
  // InvalidArgumentException "QRXFSL0000101E".
  virtual void SetValue(const char* key, const char* value);

  // What the two integers of Equals select. 0 and 0 is the exact comparison: same keys, same
  // values, byte for byte. keyFlags EQUALS_NOCASE pairs keys ignoring ASCII case (a bag holding
  // two keys that differ only in case then equals no bag); valueFlags EQUALS_NOCASE compares
  // values ignoring ASCII case. Other bits are ignored.
  static const int EQUALS_EXACT = 0;
  static const int EQUALS_NOCASE = 1;

  // Non-zero when the two bags hold the same keys with the same values, as the flags select.
  static int Equals(const PropertyBag& a, const PropertyBag& b, int keyFlags, int valueFlags);
  // Replaces bag's content with what PopulateDocument wrote under node (an element without
  // PROPERTY children gives an empty bag). A PROPERTY child without a NAME attribute raises
  // VmException "QRXFSL0000102E" and leaves the bag unchanged; a missing text is an empty
  // value.
  static void FromDocument(Utilities::VmDocument& document, int node, PropertyBag& bag);

  std::size_t GetCount() const { return m_values.size(); }

 protected:
  explicit PropertyBag(const PropertiesSession* session = nullptr);
  PropertyBag(const PropertyBag& other);
  PropertyBag& operator=(const PropertyBag& other);

  // For the properties session, which fills and reads bags whole.
  friend class PropertiesSession;
  const PropertyValues& Values() const { return m_values; }
  void ReplaceValues(PropertyValues& values) { m_values.swap(values); }

  // What GetValue answers for a key that is not null, found without a virtual call or a
  // measuring of the key: for the typed readers of the bags built on this one.
  const char* ValueOf(std::string_view key) const {
    const std::optional<PropertyValues::Entry> found = m_values.Find(key);
    return found ? found->second.data() : nullptr;
  }
  // PropertyValues::ShortenInPlace of key's value: what SetValue with the shorter value leaves.
  template <class Shorten>
  bool ShortenValue(std::string_view key, Shorten shorten) {
    return m_values.ShortenInPlace(key, shorten);
  }

 private:
  const PropertiesSession* m_session;
  PropertyValues m_values;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
