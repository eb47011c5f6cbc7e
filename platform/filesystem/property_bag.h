// A property bag is a set of (key, value) texts, one value per key, kept in key order. It is
// the storage of every record; a bag is built against the PropertiesSession that reads and
// writes its property file, or against none.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_PROPERTY_BAG_H
#define VELMONTARI_PLATFORM_FILESYSTEM_PROPERTY_BAG_H

#include <map>
#include <string>

#include "platform/utilities/const_iterator.h"
#include "platform/utilities/vm_document.h"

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
  // A pointer into the bag, valid until the key is set, removed or the bag destroyed; null
  // when the key is absent.
  virtual const char* GetValue(const char* key) const;
  virtual bool HasKey(const char* key) const;
  // One XmlUtilTags::PROPERTY child per key, in key order, with attribute XmlUtilTags::NAME
  // (the key) and the value as its text.
  virtual void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const;
  // Removing an absent key does nothing.
  virtual void Remove(const char* key);
  virtual void RemoveAll();
  // Copies key and value. A null value removes the key. A null or empty key raises
  // InvalidArgumentException.
  virtual void SetValue(const char* key, const char* value);

  // Non-zero when the two bags hold the same keys with the same values (see the .cpp for what
  // the two integers select).
  static int Equals(const PropertyBag& a, const PropertyBag& b, int flags1, int flags2);
  // Replaces bag's content with what PopulateDocument wrote under node.
  static void FromDocument(Utilities::VmDocument& document, int node, PropertyBag& bag);

  std::size_t GetCount() const { return m_values.size(); }

 protected:
  explicit PropertyBag(const PropertiesSession* session = nullptr);
  PropertyBag(const PropertyBag& other);
  PropertyBag& operator=(const PropertyBag& other);

  // For the properties session, which fills and reads bags whole.
  friend class PropertiesSession;
  const std::map<std::string, std::string>& Values() const { return m_values; }
  void ReplaceValues(std::map<std::string, std::string> values) { m_values.swap(values); }

 private:
  const PropertiesSession* m_session;
  std::map<std::string, std::string> m_values;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
