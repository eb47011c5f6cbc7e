// The inside of a document: its nodes, its name pool and its tree view. Shared by the node tree,
// the XML writer and the XML reader; not installed.
#ifndef VELMONTARI_PLATFORM_UTILITIES_VM_DOCUMENT_TREE_H
#define VELMONTARI_PLATFORM_UTILITIES_VM_DOCUMENT_TREE_H

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/util_codes.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Utilities {

struct DocumentNode {
  int name = 0;  // in the document's name pool
  std::string text;
  bool hasText = false;
  int parent = -1;
  std::vector<int> children;
  std::vector<std::pair<std::string, std::string>> attributes;
};

// Raises UnavailableException "QRXUTL0000204E" for a node the document does not have.
[[noreturn]] void ThrowNoNode(int node);

// The document's own tree view: locations are the nodes, the root is ROOT.
class DocumentTree : public TreeNavigator {
 public:
  explicit DocumentTree(const std::vector<DocumentNode>& nodes) : m_nodes(nodes) {}
  const char* GetTypeName() const override { return TreeNavigator::TYPENAME; }
  ConstIterator<int>* GetIterator(int flags) const override {
    if (flags != 0) {
      throw InvalidArgumentException(
          UtilCodes::NAV_BAD_FLAGS, "iterator flags " + std::to_string(flags) + " are not defined");
    }
    std::vector<int> order;
    order.push_back(VmDocument::ROOT);
    AppendDescendants(VmDocument::ROOT, order);
    return new VectorIterator<int>(std::move(order));
  }
  bool Contains(int location) const override {
    return location >= 0 && static_cast<std::size_t>(location) < m_nodes.size();
  }
  int GetCount() const override { return static_cast<int>(m_nodes.size()); }
  int GetRoot() const override { return VmDocument::ROOT; }
  int GetChildCount(int node) const override { return static_cast<int>(At(node).children.size()); }
  int GetChild(int node, int position) const override {
    const DocumentNode& n = At(node);
    if (position < 0 || static_cast<std::size_t>(position) >= n.children.size()) {
      throw UnavailableException(
          UtilCodes::NAV_BAD_INDEX,
          "node " + std::to_string(node) + " has no child at position " + std::to_string(position));
    }
    return n.children[position];
  }
  int GetParent(int node) const override { return At(node).parent; }
  ConstIterator<int>* GetChildren(int node, bool all) const override {
    std::vector<int> order;
    if (all) {
      At(node);
      AppendDescendants(node, order);
    } else {
      order = At(node).children;
    }
    return new VectorIterator<int>(std::move(order));
  }

 private:
  const DocumentNode& At(int node) const {
    if (!Contains(node)) {
      throw UnavailableException(UtilCodes::NAV_NO_LOCATION,
                                 "the tree has no location " + std::to_string(node));
    }
    return m_nodes[node];
  }
  // Pre-order, without recursion: documents may be deep.
  void AppendDescendants(int node, std::vector<int>& order) const {
    std::vector<std::pair<int, std::size_t>> stack;
    stack.emplace_back(node, 0);
    while (!stack.empty()) {
      auto& top = stack.back();
      const DocumentNode& n = m_nodes[top.first];
      if (top.second == n.children.size()) {
        stack.pop_back();
        continue;
      }
      int child = n.children[top.second++];
      order.push_back(child);
      stack.emplace_back(child, 0);
    }
  }

  const std::vector<DocumentNode>& m_nodes;
};

struct VmDocument::Impl {
  Impl() : tree(nodes) {
    nodes.emplace_back();
    Intern("");
  }
  Impl(const Impl& other) : nodes(other.nodes), names(other.names), tree(nodes) {
    for (std::size_t i = 0; i < names.size(); ++i) nameIds.emplace(names[i], static_cast<int>(i));
  }

  // Element names repeat (a document of records has a handful of distinct ones), so each is
  // kept once; the deque keeps every name in place, so GetName pointers stay valid.
  int Intern(std::string_view name) {
    auto it = nameIds.find(name);
    if (it != nameIds.end()) return it->second;
    int id = static_cast<int>(names.size());
    names.emplace_back(name);
    nameIds.emplace(names.back(), id);
    return id;
  }
  // -1 when no element has this name.
  int NameId(const char* name) const {
    auto it = nameIds.find(name);
    return it == nameIds.end() ? -1 : it->second;
  }

  DocumentNode& At(int node) {
    if (node < 0 || static_cast<std::size_t>(node) >= nodes.size()) ThrowNoNode(node);
    return nodes[node];
  }
  const DocumentNode& At(int node) const {
    if (node < 0 || static_cast<std::size_t>(node) >= nodes.size()) ThrowNoNode(node);
    return nodes[node];
  }
  int Add(int parent, int name, const char* text, std::size_t textLength) {
    int id = static_cast<int>(nodes.size());
    nodes.emplace_back();
    DocumentNode& n = nodes.back();
    n.name = name;
    if (text != nullptr) {
      n.text.assign(text, textLength);
      n.hasText = true;
    }
    n.parent = parent;
    nodes[parent].children.push_back(id);
    return id;
  }

  std::vector<DocumentNode> nodes;
  std::deque<std::string> names;
  std::unordered_map<std::string_view, int> nameIds;
  DocumentTree tree;
};

// Reaches the nodes of the document being read; the reader is the only writer while it runs.
struct DocumentAccess {
  static VmDocument::Impl& Of(VmDocument& document) { return *document.m_impl; }
};

}  // namespace Utilities
}  // namespace Velmontari

#endif
