// PropertiesSession reads and writes property bags as property files and as property strings.
// Format: UTF-8 text, one "key=value" per line, keys in byte order; backslash escapes for '\',
// '=', line breaks and control characters in keys and values, so that every byte string
// round-trips. Read replaces the bag's content and changes nothing when the file is malformed;
// Write with WRITE_ATOMIC replaces the file through a temporary file in the same folder, so a
// property file is never seen half written.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_PROPERTIES_SESSION_H
#define VELMONTARI_PLATFORM_FILESYSTEM_PROPERTIES_SESSION_H

#include "platform/filesystem/property_bag.h"
#include "platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {

// The file asked for does not exist.
VM_DECLARE_EXCEPTION(NoFileException);  // "Velmontari::FileSystem::NoFileException"

class VM_PLATFORM_API PropertiesSession {
 public:
  static const int WRITE_ATOMIC = 16;

  PropertiesSession();
  virtual ~PropertiesSession();

  // Replaces bag's content with the properties of text; malformed text raises VmException
  // and leaves the bag unchanged.
  virtual void FromString(const char* text, PropertyBag& bag) const;
  virtual PropertyBag* FromString(const char* text) const;  // new bag, owned by the caller
  virtual PropertyBag* NewCustomProperties() const;         // new empty bag of this session
  // NoFileException when path does not exist; another VmException, bag unchanged, when it
  // cannot be read or is malformed.
  virtual void Read(const char* path, PropertyBag& bag) const;
  virtual PropertyBag* Read(const char* path) const;
  virtual char* ToString(const PropertyBag& bag) const;  // new string
  virtual void Write(const PropertyBag& bag, const char* path, int flags) const;
  // Copies every property of bag into this session's custom properties.
  virtual void Add(const PropertyBag& bag);
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
