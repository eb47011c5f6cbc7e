// VmObject is the base of every object of the suite: it names its type and writes itself into a
// document. VmNULL is the one null object; VmBool wraps a flag so that it can travel in
// documents.
#ifndef VELMONTARI_PLATFORM_UTILITIES_VM_OBJECT_H
#define VELMONTARI_PLATFORM_UTILITIES_VM_OBJECT_H

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace Utilities {

class VmDocument;
class VmDocumentWrite;

class VM_PLATFORM_API VmObject {
 public:
  static const char* const TYPENAME;  // "Velmontari::Utilities::VmObject"

  VmObject() = default;
  VmObject(const VmObject&) = default;
  VmObject& operator=(const VmObject&) = default;
  virtual ~VmObject();

  // Adds under node one element named GetTypeName() and fills it with PopulateDocument.
  virtual void AddToDocument(VmDocumentWrite& document, int node) const;
  // A new document (owned by the caller) whose top element is this object.
  virtual VmDocumentWrite* AsDocument() const;
  // The XML text of AsDocument(); a new string released with OsFreeMemoryFunc.
  virtual char* AsString() const;
  virtual const char* GetTypeName() const = 0;
  // Writes the object's content under its own element node. The default writes nothing.
  virtual void PopulateDocument(VmDocumentWrite& document, int node) const;
};

// The null object: what a view returns where an element has nothing to show.
class VM_PLATFORM_API VmNULL : public VmObject {
 public:
  static const char* const TYPENAME;  // "Velmontari::Utilities::VmNULL"

  static const VmNULL& Get();
  // True when object is the null object (any VmNULL).
  static bool Is(const VmObject& object);
  const char* GetTypeName() const override;
  // A new null object owned by the caller (never the shared one, so that deleting it is safe).
  static VmObject* FromDocument(VmDocument& document, int node);
  // Dispatcher comparer: every null object equals every other.
  static int Equals(const VmObject& a, const VmObject& b, int, int);

 private:
  VmNULL() = default;
};

class VM_PLATFORM_API VmBool : public VmObject {
 public:
  static const char* const TYPENAME;  // "Velmontari::Utilities::VmBool"

  explicit VmBool(bool value) : m_value(value) {}
  bool GetValue() const { return m_value; }
  const char* GetTypeName() const override;
  // The element's text is "true" or "false".
  void PopulateDocument(VmDocumentWrite& document, int node) const override;
  // Any other text raises InvalidArgumentException "QRXUTL0000208E".
  static VmObject* FromDocument(VmDocument& document, int node);
  static int Equals(const VmObject& a, const VmObject& b, int, int);

 private:
  bool m_value;
};

}  // namespace Utilities
}  // namespace Velmontari

#endif
