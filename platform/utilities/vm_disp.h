// The dispatchers reach objects by type name without knowing their classes: the object
// dispatcher reads objects back from documents and strings, the double dispatcher compares two
// objects, and the type registry knows which type derives from which. Each library registers
// its types once, from an init call the host makes.
#ifndef VELMONTARI_PLATFORM_UTILITIES_VM_DISP_H
#define VELMONTARI_PLATFORM_UTILITIES_VM_DISP_H

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "velmontari/platform/utilities/vm_object.h"

namespace Velmontari {
namespace Utilities {

class UniPathProviderWrite;

using VmReader = VmObject* (*)(VmDocument& document, int node);
using VmStringReader = VmObject* (*)(const char* text);
// A comparer (non-zero when a and b are equal) or an order (negative, 0, positive) of two
// objects. The two integers are the comparison's flags, handed through unchanged from
// VmObjectDoubleDispatcher::Equals and Compare: the comparers of records give them to
// PropertyBag::Equals as its key flags and value flags (PropertyBag::EQUALS_NOCASE ignores
// ASCII case); comparers of other kinds ignore them and pass 0 and 0 for their parts.
using VmComparer = int (*)(const VmObject& a, const VmObject& b, int flags1, int flags2);

// Readers by type name. Registrations normally happen once, at init; lookups may come from
// any thread.
class VM_PLATFORM_API VmObjectDispatcher {
 public:
  // Registering a type again replaces its reader. A null or empty name or a null reader raises
  // InvalidArgumentException "QRXUTL0000504E".
  void RegisterReader(const char* typeName, VmReader reader);
  void RegisterStringReader(const char* typeName, VmStringReader reader);
  bool HasReader(const char* typeName) const;
  // A new object from the reader registered for the element's name; UnavailableException
  // "QRXUTL0000501E" when no reader is registered for it.
  VmObject* FromDocument(VmDocument& document, int node) const;
  // A new object from the string reader of typeName; UnavailableException "QRXUTL0000502E"
  // when none is registered.
  VmObject* FromString(const char* typeName, const char* text) const;

  // Tells the host that a provider view was built. The hook installed with
  // SetProviderCreatedHook sees it; without one nothing happens and 0 is returned.
  int ProviderCreated(UniPathProviderWrite& provider) const;
  void SetProviderCreatedHook(std::function<int(UniPathProviderWrite&)> hook);

 private:
  mutable std::shared_mutex m_mutex;
  std::unordered_map<std::string, VmReader> m_readers;
  std::unordered_map<std::string, VmStringReader> m_stringReaders;
  std::function<int(UniPathProviderWrite&)> m_providerCreated;
};

// Comparers and orders by the pair of type names (first object's, second object's).
class VM_PLATFORM_API VmObjectDoubleDispatcher {
 public:
  // Registering a pair again replaces its function; null or empty names or a null function
  // raise InvalidArgumentException "QRXUTL0000504E".
  void RegisterComparer(const char* typeName1, const char* typeName2, VmComparer comparer);
  // Ordering functions: negative when a sorts before b, 0 when equal, positive after.
  void RegisterOrder(const char* typeName1, const char* typeName2, VmComparer order);
  // Non-zero when equal: the same object is always equal to itself; otherwise the comparer
  // registered for the two type names decides, and two objects without one are different.
  int Equals(const VmObject& a, const VmObject& b, int flags1, int flags2) const;
  // The order registered for the two type names; UnsupportedException "QRXUTL0000503E" when
  // there is none.
  int Compare(const VmObject& a, const VmObject& b, int flags1, int flags2) const;

 private:
  using Key = std::pair<std::string, std::string>;
  VmComparer Find(const std::map<Key, VmComparer>& table, const VmObject& a,
                  const VmObject& b) const;

  mutable std::shared_mutex m_mutex;
  std::map<Key, VmComparer> m_comparers;
  std::map<Key, VmComparer> m_orders;
};

class VM_PLATFORM_API VmTypeInfo {
 public:
  static VmTypeInfo& Get();
  // A type may have several bases. Null or empty names raise InvalidArgumentException
  // "QRXUTL0000504E".
  void RegisterType(const char* baseTypeName, const char* derivedTypeName);
  // True when typeName is baseTypeName or derives from it, directly or through other types.
  // False when either name is null.
  bool IsA(const char* baseTypeName, const char* typeName) const;

 private:
  VmTypeInfo() = default;

  mutable std::shared_mutex m_mutex;
  std::unordered_map<std::string, std::set<std::string>> m_bases;  // derived -> direct bases
};

class VM_PLATFORM_API VmDisp {
 public:
  VmDisp() = delete;
  static VmObjectDispatcher& Get();
  static VmObjectDoubleDispatcher& GetDouble();
};

// What a library registers for one of its types: the document reader, and the comparer of two
// objects of the type (null when it has none).
struct VmTypeRegistration {
  const char* typeName;
  VmReader reader;
  VmComparer comparer;
};

// Registers each type's reader and comparer with VmDisp, then each (base, derived) pair of
// hierarchy with VmTypeInfo.
template <std::size_t Types, std::size_t Pairs>
void RegisterTypes(const VmTypeRegistration (&types)[Types],
                   const char* const (&hierarchy)[Pairs][2]) {
  for (const VmTypeRegistration& type : types) {
    VmDisp::Get().RegisterReader(type.typeName, type.reader);
    if (type.comparer != nullptr) {
      VmDisp::GetDouble().RegisterComparer(type.typeName, type.typeName, type.comparer);
    }
  }
  for (const auto& pair : hierarchy) VmTypeInfo::Get().RegisterType(pair[0], pair[1]);
}

}  // namespace Utilities
}  // namespace Velmontari

#endif
