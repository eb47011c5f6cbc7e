// A document is a tree of elements addressed by int nodes: each element has a name, an optional
// text and attributes kept in insertion order. Node 0 (ROOT) is the document itself, the
// parent of the top elements. The XML text form maps element and attribute names that are not
// valid XML names (such as "Velmontari::Metadata::ItemMetadata") to valid ones and back, and
// escapes text so that every tree written and read back is the same tree.
#ifndef VELMONTARI_PLATFORM_UTILITIES_VM_DOCUMENT_H
#define VELMONTARI_PLATFORM_UTILITIES_VM_DOCUMENT_H

#include <cstddef>
#include <memory>
#include <string>

#include "velmontari/platform/utilities/const_iterator.h"

namespace Velmontari {
namespace Utilities {

class TreeNavigator;

class VM_PLATFORM_API VmDocument {
 public:
  static const int ROOT = 0;
  // The deepest nesting of elements (top elements are at depth 1) that the XML text form
  // carries; deeper trees are refused when written and when read, so that no reader of a
  // document has to recurse without bound.
  static const int MAX_DEPTH = 1000;

  VmDocument();
  VmDocument(const VmDocument& other);
  VmDocument& operator=(const VmDocument& other);
  virtual ~VmDocument();

  // Parses XML text (UTF-8). Malformed text raises VmException "QRXUTL0000201E" whose what()
  // names the line and column and the parser's reason ("QRXUTL0000206E" for nesting deeper
  // than MAX_DEPTH). Besides the text ToXml writes, any XML document is read, its root element
  // being the one top element. The result belongs to the caller.
  static class VmDocumentWrite* FromXml(const char* text, std::size_t length);
  static class VmDocumentWrite* FromXml(const char* text);
  // The XML text; a new string released with OsFreeMemoryFunc. All top elements are written
  // inside one wrapper element. Texts that XML 1.0 cannot carry (control characters, invalid
  // UTF-8) are written hex-encoded behind a marker attribute in the reserved prefix "vm:",
  // which mapped names never produce. A tree deeper than MAX_DEPTH raises VmException
  // "QRXUTL0000207E".
  char* ToXml() const;
  std::string ToXmlString() const;

  // The first child of node named name; UnavailableException "QRXUTL0000202E" when absent.
  int FindChild(int node, const char* name) const;
  // A new iterator over the children of node named name, in order (all children when name is
  // null).
  ConstIterator<int>* FindChildren(int node, const char* name) const;
  // Null when the attribute is absent. The pointer stays with the document. Every operation
  // that takes a node raises UnavailableException "QRXUTL0000204E" for a node the document
  // does not have.
  const char* GetAttribute(int node, const char* name) const;
  // The element's text, or null when it has none.
  const char* GetValue(int node) const;
  const char* GetName(int node) const;
  int GetParent(int node) const;  // -1 for ROOT
  int GetChildCount(int node) const;
  int GetChild(int node, int position) const;
  int GetAttributeCount(int node) const;
  const char* GetAttributeName(int node, int position) const;
  const char* GetAttributeValue(int node, int position) const;
  // The tree of nodes, rooted at ROOT; owned by the document.
  const TreeNavigator& GetTree() const;

  // Structural equality: names, texts, attributes and their order, children.
  bool SameTree(const VmDocument& other) const;

 protected:
  struct Impl;
  std::unique_ptr<Impl> m_impl;

 private:
  friend struct DocumentAccess;  // the XML reader fills nodes directly
};

class VM_PLATFORM_API VmDocumentWrite : public VmDocument {
 public:
  VmDocumentWrite() = default;
  // Appends a new element under parent and returns its node; text may be null (no text).
  // Raises InvalidArgumentException "QRXUTL0000203E" for an unknown parent or a null or empty
  // name.
  int AddElement(int parent, const char* name, const char* text);
  // Sets (or replaces, keeping its place) an attribute of node; a null value removes it. A
  // null name raises InvalidArgumentException "QRXUTL0000205E"; an empty name is kept.
  void SetAttribute(int node, const char* name, const char* value);
  // Sets the element's text; null removes it (no text, which differs from an empty text).
  void SetValue(int node, const char* text);
};

// Tag names the utilities use in documents.
struct VM_PLATFORM_API XmlUtilTags {
  static const char* const NAME;        // "name"
  static const char* const VALUE;       // "value"
  static const char* const INDEX;       // "index"
  static const char* const PROPERTIES;  // "properties"
  static const char* const CODE;        // "code"
  static const char* const CAUSE;       // "cause"
  static const char* const PROPERTY;    // "property"
  static const char* const DETAIL;      // "detail": an exception's diagnostic text
  static const char* const NEXT;        // "next": the next location a navigator hands out
};

}  // namespace Utilities
}  // namespace Velmontari

#endif
