// Provider bases: a provider is a read view that joins the locations of a navigator with
// elements (records, objects) and with their paths. The writable interfaces change options and
// the navigator's shape.
#ifndef VELMONTARI_PLATFORM_UTILITIES_PROVIDERS_H
#define VELMONTARI_PLATFORM_UTILITIES_PROVIDERS_H

#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/vm_object.h"

namespace Velmontari {
namespace Utilities {

class UniPath;

class VM_PLATFORM_API Provider : public VmObject {
 public:
  static const char* const TYPENAME;  // "Velmontari::Utilities::Provider"
  static const int NOT_FOUND = -1;

  // The location whose GetLocation equals object, or NOT_FOUND.
  virtual int Find(const VmObject& object, int flags) const = 0;
  virtual const VmObject& GetElement(int location) const = 0;
  virtual const VmObject& GetLocation(int location) const = 0;
  // The options (an int the caller set) that apply to the element at location. flag true asks
  // for none and always gives 0; false gives GetOptionsByType of the element's type name (the
  // type of its record, or of VmNULL when it has none).
  virtual int GetOptions(int location, bool flag) const = 0;
  // The options set for typeName with SetOptionsByType; 0 when none were set and for a null or
  // empty name.
  virtual int GetOptionsByType(const char* typeName) const = 0;
  virtual Navigator& GetRootNavigator() const = 0;
};

class VM_PLATFORM_API UniPathProvider : public Provider {
 public:
  static const char* const TYPENAME;  // "Velmontari::Utilities::UniPathProvider"

  virtual const UniPath& GetUniPath(int location) const = 0;

  // The static Find below would otherwise hide the virtual one in this class's scope.
  using Provider::Find;

  // Finds object (a UniPath) among the locations of tree, through provider.GetLocation.
  // Without flags: the location whose path equals object, else NOT_FOUND. With
  // UniPath::CEF_CLOSEST_ENCLOSING: the deepest location whose path equals object or encloses
  // it (a folder above it); the tree's root only answers when UniPath::CEF_ALLOW_ROOT_MATCH is
  // also given (CEF_ALLOW_ROOT_MATCH implies CEF_CLOSEST_ENCLOSING). NOT_FOUND when nothing
  // answers.
  static int Find(const UniPathProvider& provider, const TreeNavigator& tree,
                  const VmObject& object, int flags);
};

class VM_PLATFORM_API ProviderWrite {
 public:
  virtual ~ProviderWrite() = default;
  virtual Provider& GetProvider() = 0;
  virtual NavigatorWrite& GetRootNavigatorWrite() = 0;
  virtual void SetOptionsByLocation(int location, int options) = 0;
  virtual void SetOptionsByType(const char* typeName, int options) = 0;
};

class VM_PLATFORM_API UniPathProviderWrite : public ProviderWrite {
 public:
  virtual UniPathProvider& GetUniPathProvider() = 0;
};

class VM_PLATFORM_API SimpleProviderImpl {
 public:
  SimpleProviderImpl() = delete;
  // Walks provider.GetRootNavigator().GetIterator(0) and returns the first location whose
  // GetLocation equals object through VmDisp::GetDouble().Equals; NOT_FOUND otherwise. flags
  // are not used.
  static int Find(const Provider& provider, const VmObject& object, int flags);
};

}  // namespace Utilities
}  // namespace Velmontari

#endif
