/*
 * Holds the elements in one flat vector inside Impl, where a node is simply an index, so parents
 * and children refer to each other by number. Read methods that take a node look it up through
 * Impl::At, or through the tree view for GetChild, and raise for an unknown one. AddElement
 * appends, and no edit here removes or renumbers a node, so node numbers stay good until the
 * document is assigned to. Element names are pooled and compared by id within one document.
 */
#include "velmontari/platform/utilities/vm_document.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/util_codes.h"
#include "velmontari/platform/utilities/vm_document_tree.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Utilities {

// SameTree passes ROOT to emplace_back by reference, which needs a defined object and not just the
// value given in the class.
const int VmDocument::ROOT;
const int VmDocument::MAX_DEPTH;

const char* const XmlUtilTags::NAME = "name";
const char* const XmlUtilTags::VALUE = "value";
const char* const XmlUtilTags::INDEX = "index";
const char* const XmlUtilTags::PROPERTIES = "properties";
const char* const XmlUtilTags::CODE = "code";
const char* const XmlUtilTags::CAUSE = "cause";
const char* const XmlUtilTags::PROPERTY = "property";
const char* const XmlUtilTags::DETAIL = "detail";
const char* const XmlUtilTags::NEXT = "next";

// Has to throw: it is declared noreturn, and Impl::At goes on to index the vector after its range
// check.
void ThrowNoNode(int node) {
  throw UnavailableException(UtilCodes::DOC_NO_NODE,
                             "the document has no node " + std::to_string(node));
}

VmDocument::VmDocument() : m_impl(new Impl()) {}

VmDocument::VmDocument(const VmDocument& other) : m_impl(new Impl(*other.m_impl)) {}

// The copy is complete before reset frees the old Impl, so a failed allocation leaves this
// document unchanged. Pointers and the GetTree reference obtained earlier end with the old Impl.
VmDocument& VmDocument::operator=(const VmDocument& other) {
  if (this != &other) m_impl.reset(new Impl(*other.m_impl));
  return *this;
}

// Defaulted here, where Impl is a complete type, because unique_ptr needs that to delete it.
VmDocument::~VmDocument() = default;

int VmDocument::FindChild(int node, const char* name) const {
  const DocumentNode& n = m_impl->At(node);
  // The name becomes an id once, so the loop compares ints. A null name or one missing from the
  // pool gives -1 and goes straight to the exception.
  int id = name == nullptr ? -1 : m_impl->NameId(name);
  if (id >= 0) {
    for (int child : n.children) {
      if (m_impl->nodes[child].name == id) return child;
    }
  }
  throw UnavailableException(UtilCodes::DOC_NO_CHILD,
                             "element " + std::to_string(node) + " (" + m_impl->names[n.name] +
                                 ") has no child named " + (name == nullptr ? "(null)" : name));
}

ConstIterator<int>* VmDocument::FindChildren(int node, const char* name) const {
  const DocumentNode& n = m_impl->At(node);
  std::vector<int> found;
  if (name == nullptr) {
    found = n.children;
  } else {
    // An unknown name gives -1, which matches no child, so the caller gets an empty iterator where
    // FindChild would raise.
    int id = m_impl->NameId(name);
    for (int child : n.children) {
      if (m_impl->nodes[child].name == id) found.push_back(child);
    }
  }
  // The iterator owns its list, so children added later do not appear in it and the caller may add
  // elements while iterating.
  return new VectorIterator<int>(std::move(found));
}

const char* VmDocument::GetAttribute(int node, const char* name) const {
  const DocumentNode& n = m_impl->At(node);
  if (name == nullptr) return nullptr;
  for (const auto& attribute : n.attributes) {
    if (attribute.first == name) return attribute.second.c_str();
  }
  return nullptr;
}

const char* VmDocument::GetValue(int node) const {
  const DocumentNode& n = m_impl->At(node);
  return n.hasText ? n.text.c_str() : nullptr;
}

const char* VmDocument::GetName(int node) const {
  // ROOT keeps name id 0, which Impl interns as the empty string, so its name is "" and not null.
  return m_impl->names[m_impl->At(node).name].c_str();
}

int VmDocument::GetParent(int node) const { return m_impl->At(node).parent; }

int VmDocument::GetChildCount(int node) const {
  return static_cast<int>(m_impl->At(node).children.size());
}

int VmDocument::GetChild(int node, int position) const {
  // The tree checks the position and raises when it is out of range, whereas GetAttributeName and
  // GetAttributeValue return null.
  return m_impl->tree.GetChild(node, position);
}

int VmDocument::GetAttributeCount(int node) const {
  return static_cast<int>(m_impl->At(node).attributes.size());
}

const char* VmDocument::GetAttributeName(int node, int position) const {
  const DocumentNode& n = m_impl->At(node);
  if (position < 0 || static_cast<std::size_t>(position) >= n.attributes.size()) return nullptr;
  return n.attributes[position].first.c_str();
}

const char* VmDocument::GetAttributeValue(int node, int position) const {
  const DocumentNode& n = m_impl->At(node);
  if (position < 0 || static_cast<std::size_t>(position) >= n.attributes.size()) return nullptr;
  return n.attributes[position].second.c_str();
}

const TreeNavigator& VmDocument::GetTree() const { return m_impl->tree; }

bool VmDocument::SameTree(const VmDocument& other) const {
  const std::vector<DocumentNode>& a = m_impl->nodes;
  const std::vector<DocumentNode>& b = other.m_impl->nodes;
  const std::deque<std::string>& aNames = m_impl->names;
  const std::deque<std::string>& bNames = other.m_impl->names;
  // Pairs of nodes still to compare. An explicit stack keeps deep trees off the call stack.
  std::vector<std::pair<int, int>> stack;
  stack.emplace_back(ROOT, ROOT);
  while (!stack.empty()) {
    std::pair<int, int> pair = stack.back();
    stack.pop_back();
    const DocumentNode& x = a[pair.first];
    const DocumentNode& y = b[pair.second];
    // Names are compared as strings because ids follow each document's own interning order: "x"
    // may be 1 here and 2 in the other. Equal child counts are established here, so the loop below
    // can index both lists with i.
    if (aNames[x.name] != bNames[y.name] || x.hasText != y.hasText ||
        (x.hasText && x.text != y.text) || x.attributes != y.attributes ||
        x.children.size() != y.children.size()) {
      return false;
    }
    for (std::size_t i = 0; i < x.children.size(); ++i) {
      stack.emplace_back(x.children[i], y.children[i]);
    }
  }
  return true;
}

int VmDocumentWrite::AddElement(int parent, const char* name, const char* text) {
  // Checked before Impl::Add, which indexes the parent without a check of its own. A new document
  // holds just ROOT, so its first element becomes node 1.
  if (parent < 0 || static_cast<std::size_t>(parent) >= m_impl->nodes.size()) {
    throw InvalidArgumentException(UtilCodes::DOC_BAD_ELEMENT,
                                   "the document has no parent node " + std::to_string(parent));
  }
  if (name == nullptr || *name == '\0') {
    throw InvalidArgumentException(UtilCodes::DOC_BAD_ELEMENT,
                                   std::string("an element needs a name"));
  }
  return m_impl->Add(parent, m_impl->Intern(name), text, text == nullptr ? 0 : std::strlen(text));
}

void VmDocumentWrite::SetAttribute(int node, const char* name, const char* value) {
  DocumentNode& n = m_impl->At(node);
  if (name == nullptr) {
    throw InvalidArgumentException(UtilCodes::DOC_BAD_ATTRIBUTE,
                                   std::string("an attribute needs a name"));
  }
  for (auto it = n.attributes.begin(); it != n.attributes.end(); ++it) {
    if (it->first == name) {
      if (value == nullptr) {
        // The erase invalidates the iterator, so the method returns before the loop advances it.
        // Later attributes move down one position.
        n.attributes.erase(it);
      } else {
        it->second = value;
      }
      return;
    }
  }
  // Reached when the name is not present: a value is appended last, and removing an absent
  // attribute does nothing.
  if (value != nullptr) n.attributes.emplace_back(name, value);
}

void VmDocumentWrite::SetValue(int node, const char* text) {
  DocumentNode& n = m_impl->At(node);
  // An empty string still counts as text, so GetValue then returns "" and not null.
  n.hasText = text != nullptr;
  n.text = text == nullptr ? "" : text;
}

}  // namespace Utilities
}  // namespace Velmontari
