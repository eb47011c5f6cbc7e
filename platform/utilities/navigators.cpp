/*
 * Implements the atom, list and tree navigators, each as one object that is both read view and
 * write interface. In lists and trees a location indexes a vector whose size is the next location
 * to hand out; removal clears an alive mark and keeps the slot, so numbers are not reused. Reading
 * a document runs from its text through ParseInts and range checks to Load, which rebuilds that
 * vector. Writing and comparing lists and trees go through Snapshot, which walks the public
 * iterator.
 */
#include "velmontari/platform/utilities/navigators.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "velmontari/platform/utilities/util_codes.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Utilities {

const char* const Navigator::TYPENAME = "Velmontari::Utilities::Navigator";
const char* const AtomNavigator::TYPENAME = "Velmontari::Utilities::AtomNavigator";
const char* const ListNavigator::TYPENAME = "Velmontari::Utilities::ListNavigator";
const char* const TreeNavigator::TYPENAME = "Velmontari::Utilities::TreeNavigator";

namespace {

// Locations read from a document may leave gaps (removed locations are not reused), but a small
// element must not make the reader allocate without bound.
constexpr long long kMinLocationBound = 1 << 20;
constexpr long long kLocationsPerEntry = 16;

// Gives the highest location accepted for an element of this size. The floor of 1048576 holds up
// to 65536 entries; beyond that 16 per entry takes over, so 100000 entries allow 1600000.
long long LocationBound(std::size_t entries) {
  return std::max(kMinLocationBound, static_cast<long long>(entries) * kLocationsPerEntry);
}

[[noreturn]] void ThrowNoLocation(int location) {
  throw UnavailableException(UtilCodes::NAV_NO_LOCATION,
                             "the navigator has no location " + std::to_string(location));
}

[[noreturn]] void ThrowBadForm(const std::string& what) {
  throw InvalidArgumentException(UtilCodes::NAV_BAD_FORM, "malformed navigator element: " + what);
}

void CheckFlags(int flags) {
  if (flags != 0) {
    throw InvalidArgumentException(UtilCodes::NAV_BAD_FLAGS,
                                   "iterator flags " + std::to_string(flags) + " are not defined");
  }
}

// Integers separated by white space; false for anything else.
bool ParseInts(const char* text, std::vector<long long>& out) {
  out.clear();
  // A missing text counts as no integers, so a list without text loads as empty. Callers that need
  // a value check the count themselves.
  if (text == nullptr) return true;
  const char* p = text;
  while (true) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (*p == '\0') return true;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would make
    // a good number fail.
    errno = 0;
    long long value = std::strtoll(p, &end, 10);
    // end == p means that no digits were read. The 32-bit limit makes the callers' later casts to
    // int lossless.
    if (end == p || errno != 0 || value < INT32_MIN || value > INT32_MAX) return false;
    // A number must end at white space or at the end of the text, so "12x" fails as a whole
    // instead of yielding 12.
    if (*end != '\0' && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r') return false;
    out.push_back(value);
    p = end;
  }
}

void AppendInt(std::string& out, int value) {
  if (!out.empty()) out += ' ';
  out += std::to_string(value);
}

// The minimum is one past the highest location in use; a smaller stored value would hand out a
// live location again and is refused. For locations 0 1 4 the minimum is 5, which also serves when
// the attribute is missing, while a stored 7 keeps 5 and 6 retired.
int ReadNext(VmDocument& document, int node, long long minimum, long long bound) {
  const char* text = document.GetAttribute(node, XmlUtilTags::NEXT);
  if (text == nullptr) return static_cast<int>(minimum);
  std::vector<long long> values;
  if (!ParseInts(text, values) || values.size() != 1 || values[0] < minimum || values[0] > bound) {
    ThrowBadForm(std::string("bad next location \"") + text + "\"");
  }
  return static_cast<int>(values[0]);
}

class AtomNavigatorImpl final : public AtomNavigator, public AtomNavigatorWrite {
 public:
  explicit AtomNavigatorImpl(int atom) : m_atom(atom) {}
  const char* GetTypeName() const override { return AtomNavigator::TYPENAME; }
  ConstIterator<int>* GetIterator(int flags) const override {
    CheckFlags(flags);
    return new VectorIterator<int>(std::vector<int>{m_atom});
  }
  bool Contains(int location) const override { return location == m_atom; }
  int GetCount() const override { return 1; }
  int GetAtom() const override { return m_atom; }
  Navigator& GetNavigator() override { return *this; }
  AtomNavigator& GetAtomNavigator() override { return *this; }

 private:
  int m_atom;
};

// A location stands in m_order exactly when its m_alive entry is 1, so both must change together.
// Contains is then a plain index, while Remove searches m_order and shifts later positions, though
// not their locations.
class ListNavigatorImpl final : public ListNavigator, public ListNavigatorWrite {
 public:
  const char* GetTypeName() const override { return ListNavigator::TYPENAME; }
  ConstIterator<int>* GetIterator(int flags) const override {
    CheckFlags(flags);
    return new VectorIterator<int>(m_order);
  }
  bool Contains(int location) const override {
    return location >= 0 && static_cast<std::size_t>(location) < m_alive.size() &&
           m_alive[location] != 0;
  }
  int GetCount() const override { return static_cast<int>(m_order.size()); }
  int GetAt(int index) const override {
    if (index < 0 || static_cast<std::size_t>(index) >= m_order.size()) {
      throw UnavailableException(UtilCodes::NAV_BAD_INDEX,
                                 "the list has no position " + std::to_string(index));
    }
    return m_order[index];
  }
  Navigator& GetNavigator() override { return *this; }
  ListNavigator& GetListNavigator() override { return *this; }
  // The size of m_alive before the push is the new location. After three calls and Remove(1) the
  // order is 0 2, and the next call returns 3.
  int Add() override {
    int location = static_cast<int>(m_alive.size());
    m_alive.push_back(1);
    m_order.push_back(location);
    return location;
  }
  void Remove(int location) override {
    if (!Contains(location)) ThrowNoLocation(location);
    m_alive[location] = 0;
    // Contains has passed, so find meets the location and erase does not get the end iterator.
    m_order.erase(std::find(m_order.begin(), m_order.end(), location));
  }

  int Next() const { return static_cast<int>(m_alive.size()); }

  // Takes the locations of a list read from a document; they are checked by the caller.
  void Load(const std::vector<long long>& locations, int next) {
    // Sized by next rather than by the highest location, so locations retired before saving stay
    // retired after loading.
    m_alive.assign(static_cast<std::size_t>(next), 0);
    for (long long location : locations) {
      // The marks set so far double as the duplicate test: "0 1 0" fails at its third entry.
      if (location < 0 || location >= next || m_alive[location] != 0) {
        ThrowBadForm("location " + std::to_string(location) + " is repeated or out of range");
      }
      m_alive[location] = 1;
      m_order.push_back(static_cast<int>(location));
    }
  }

 private:
  std::vector<int> m_order;   // the locations in list order
  std::vector<char> m_alive;  // by location; its size is the next location handed out
};

// Each link is stored twice, as parent in the child and as an entry in the parent's children.
// Whatever changes the shape must update both sides and keep m_count equal to the number of alive
// nodes.
class TreeNavigatorImpl final : public TreeNavigator, public TreeNavigatorWrite {
 public:
  // One alive slot matches the defaults m_root = 0 and m_count = 1, so a new tree is complete at
  // once.
  TreeNavigatorImpl() : m_nodes(1) { m_nodes[0].alive = true; }

  const char* GetTypeName() const override { return TreeNavigator::TYPENAME; }
  // The base writes the pairs through the public view; the next location is known only here.
  // Without it, retired locations above the highest live one would be handed out again after a
  // reload.
  void PopulateDocument(VmDocumentWrite& document, int node) const override {
    TreeNavigator::PopulateDocument(document, node);
    document.SetAttribute(node, XmlUtilTags::NEXT, std::to_string(m_nodes.size()).c_str());
  }
  ConstIterator<int>* GetIterator(int flags) const override {
    CheckFlags(flags);
    std::vector<int> order;
    order.reserve(m_count);
    order.push_back(m_root);
    AppendDescendants(m_root, order);
    return new VectorIterator<int>(std::move(order));
  }
  bool Contains(int location) const override {
    return location >= 0 && static_cast<std::size_t>(location) < m_nodes.size() &&
           m_nodes[location].alive;
  }
  int GetCount() const override { return m_count; }
  int GetRoot() const override { return m_root; }
  int GetChildCount(int node) const override { return static_cast<int>(At(node).children.size()); }
  int GetChild(int node, int position) const override {
    const Node& n = At(node);
    if (position < 0 || static_cast<std::size_t>(position) >= n.children.size()) {
      throw UnavailableException(UtilCodes::NAV_BAD_INDEX, "location " + std::to_string(node) +
                                                               " has no child at position " +
                                                               std::to_string(position));
    }
    return n.children[position];
  }
  int GetParent(int node) const override { return At(node).parent; }
  ConstIterator<int>* GetChildren(int node, bool all) const override {
    const Node& n = At(node);
    if (!all) return new VectorIterator<int>(n.children);
    std::vector<int> order;
    AppendDescendants(node, order);
    return new VectorIterator<int>(std::move(order));
  }

  Navigator& GetNavigator() override { return *this; }
  TreeNavigator& GetTreeNavigator() override { return *this; }

  int AddChild(int parent) override {
    // Throws on a bad parent before a slot is added. The reference is not kept, because
    // emplace_back may reallocate m_nodes and leave it dangling.
    At(parent);
    int location = static_cast<int>(m_nodes.size());
    m_nodes.emplace_back();
    Node& child = m_nodes.back();
    child.parent = parent;
    child.alive = true;
    m_nodes[parent].children.push_back(location);
    ++m_count;
    return location;
  }

  void Move(int node, int newParent, int index) override {
    Node& n = At(node);
    Node& target = At(newParent);
    if (node == m_root) BadMove("the root cannot be moved");
    // Climbs from newParent to the root. Meeting node on the way means the target is node itself
    // or lies below it, and the move would cut a cycle loose from the tree.
    for (int up = newParent; up != -1; up = m_nodes[up].parent) {
      if (up == node) {
        BadMove("location " + std::to_string(node) + " cannot move under itself or below");
      }
    }
    std::vector<int>& siblings = m_nodes[n.parent].children;
    // An index equal to the child count means the end. This is the last check, and nothing has
    // changed before it, so a refused move leaves the tree as it was.
    if (index < 0 || static_cast<std::size_t>(index) > target.children.size()) {
      throw InvalidArgumentException(UtilCodes::NAV_BAD_INDEX,
                                     "index " + std::to_string(index) + " is outside 0.." +
                                         std::to_string(target.children.size()));
    }
    std::size_t at = static_cast<std::size_t>(index);
    auto it = std::find(siblings.begin(), siblings.end(), node);
    std::size_t from = static_cast<std::size_t>(it - siblings.begin());
    if (n.parent == newParent) {
      // The index counted the node itself; once it is out, later places shift by one.
      if (at > from) --at;
      // Index from and index from + 1 both name the place the node already has: with from 1, an
      // index of 2 has become 1 by now.
      if (at == from) return;
      if (at < from) {
        // Moves the node forward and shifts those between back by one: 5 6 7 8 with from 3 and at
        // 1 becomes 5 8 6 7.
        std::rotate(siblings.begin() + at, siblings.begin() + from, siblings.begin() + from + 1);
      } else {
        // Moves the node back: 5 6 7 8 with from 0 and index 3 has at 2 and becomes 6 7 5 8, with
        // 5 just before 8 as asked.
        std::rotate(siblings.begin() + from, siblings.begin() + from + 1,
                    siblings.begin() + at + 1);
      }
      return;
    }
    // The parents differ here, so the insert cannot invalidate it, which points into the other
    // vector. Inserting first also leaves both child lists unchanged if the allocation fails.
    target.children.insert(target.children.begin() + at, node);
    siblings.erase(it);
    n.parent = newParent;
  }

  void MoveToEnd(int node, int newParent) override {
    // The count includes node when it is already under newParent, as Move expects; for a last
    // child Move then finds nothing to do.
    Move(node, newParent, static_cast<int>(At(newParent).children.size()));
  }

  void Remove(int node) override {
    Node& n = At(node);
    if (node == m_root) BadMove("the root cannot be removed");
    std::vector<int>& siblings = m_nodes[n.parent].children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), node));
    std::vector<int> doomed;
    doomed.push_back(node);
    // Gathered before the loop below, which empties the children lists that this walk follows.
    AppendDescendants(node, doomed);
    for (int location : doomed) {
      Node& d = m_nodes[location];
      d.alive = false;
      d.parent = -1;
      // The swap gives the memory back, which clear() need not do, while the slot stays so that
      // the location is not reused.
      std::vector<int>().swap(d.children);
    }
    m_count -= static_cast<int>(doomed.size());
  }

  // Takes (location, parent) pairs in pre-order, the root first with parent -1.
  void Load(const std::vector<long long>& pairs, long long bound, VmDocument& document,
            int element) {
    // The slots can be sized only once the highest location is known, so this pass looks at
    // locations alone and the next one checks the parents.
    long long highest = -1;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
      if (pairs[i] < 0 || pairs[i] > bound) {
        ThrowBadForm("location " + std::to_string(pairs[i]) + " is out of range");
      }
      highest = std::max(highest, pairs[i]);
    }
    int next = ReadNext(document, element, highest + 1, bound);
    // Replaces the root made by the constructor, so m_count restarts at 0 and the loop counts the
    // root as well. Slots that no pair fills stay dead.
    m_nodes.assign(static_cast<std::size_t>(next), Node());
    m_count = 0;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
      int location = static_cast<int>(pairs[i]);
      long long parent = pairs[i + 1];
      Node& n = m_nodes[location];
      if (n.alive) ThrowBadForm("location " + std::to_string(location) + " is repeated");
      if (i == 0) {
        if (parent != -1) ThrowBadForm("the first location must be the root, with parent -1");
        m_root = location;
      } else {
        // A slot becomes alive only when its own pair is taken, so parents must come first and
        // cycles cannot form. "0 -1 2 1 1 0" fails at location 2, whose parent 1 is not there yet.
        if (parent < 0 || parent >= next || !m_nodes[parent].alive) {
          ThrowBadForm("location " + std::to_string(location) + " comes before its parent " +
                       std::to_string(parent));
        }
        // Appending in reading order restores the order of the siblings.
        m_nodes[parent].children.push_back(location);
      }
      n.alive = true;
      n.parent = static_cast<int>(parent);
      ++m_count;
    }
  }

 private:
  // A default Node is an unused slot; Remove returns a node to this same state.
  struct Node {
    int parent = -1;
    bool alive = false;
    std::vector<int> children;
  };

  // Guards locations given by callers. Internal walks index m_nodes directly, because links join
  // live nodes only.
  const Node& At(int node) const {
    if (!Contains(node)) ThrowNoLocation(node);
    return m_nodes[node];
  }
  Node& At(int node) {
    if (!Contains(node)) ThrowNoLocation(node);
    return m_nodes[node];
  }
  [[noreturn]] static void BadMove(const std::string& why) {
    throw InvalidArgumentException(UtilCodes::NAV_BAD_MOVE, why);
  }
  // Pre-order below node (node excluded), without recursion: trees may be deep.
  void AppendDescendants(int node, std::vector<int>& order) const {
    // Each entry is a location and the position of its next child to visit, so the stack holds the
    // path from node to the current place.
    std::vector<std::pair<int, std::size_t>> stack;
    stack.emplace_back(node, 0);
    while (!stack.empty()) {
      auto& top = stack.back();
      const std::vector<int>& children = m_nodes[top.first].children;
      if (top.second == children.size()) {
        stack.pop_back();
        continue;
      }
      // The position advances before emplace_back, which may invalidate top. With children 1 and 3
      // under node 0, and 2 under 1, the result is 1 2 3.
      int child = children[top.second++];
      order.push_back(child);
      stack.emplace_back(child, 0);
    }
  }

  std::vector<Node> m_nodes;  // by location; its size is the next location handed out
  int m_root = 0;
  int m_count = 1;
};

// Uses only the public iterator, so it works for any Navigator. The unique_ptr frees the iterator,
// which the caller owns, even when copying throws.
std::vector<int> Snapshot(const Navigator& navigator) {
  std::unique_ptr<ConstIterator<int>> it(navigator.GetIterator(0));
  std::vector<int> out;
  while (it->HasNext()) out.push_back(it->Next());
  return out;
}

}  // namespace

void AtomNavigator::PopulateDocument(VmDocumentWrite& document, int node) const {
  document.SetAttribute(node, XmlUtilTags::INDEX, std::to_string(GetAtom()).c_str());
}

VmObject* AtomNavigator::FromDocument(VmDocument& document, int node) {
  const char* text = document.GetAttribute(node, XmlUtilTags::INDEX);
  std::vector<long long> values;
  // A missing attribute gives atom 0, but one that is present must hold exactly one integer, so a
  // blank one is refused.
  if (text != nullptr && (!ParseInts(text, values) || values.size() != 1)) {
    ThrowBadForm(std::string("bad atom \"") + text + "\"");
  }
  AtomNavigatorImpl* atom = new AtomNavigatorImpl(values.empty() ? 0 : static_cast<int>(values[0]));
  return static_cast<AtomNavigator*>(atom);
}

int AtomNavigator::Equals(const VmObject& a, const VmObject& b, int, int) {
  const AtomNavigator* x = dynamic_cast<const AtomNavigator*>(&a);
  const AtomNavigator* y = dynamic_cast<const AtomNavigator*>(&b);
  return x != nullptr && y != nullptr && x->GetAtom() == y->GetAtom();
}

void ListNavigator::PopulateDocument(VmDocumentWrite& document, int node) const {
  std::string text;
  for (int location : Snapshot(*this)) AppendInt(text, location);
  document.SetValue(node, text.c_str());
  // Next() is not part of the ListNavigator interface, so other implementations write no such
  // attribute, and reading falls back to one past the highest location.
  if (const ListNavigatorImpl* impl = dynamic_cast<const ListNavigatorImpl*>(this)) {
    document.SetAttribute(node, XmlUtilTags::NEXT, std::to_string(impl->Next()).c_str());
  }
}

VmObject* ListNavigator::FromDocument(VmDocument& document, int node) {
  std::vector<long long> locations;
  const char* text = document.GetValue(node);
  // ParseInts accepts null, so text is not null when the message is built.
  if (!ParseInts(text, locations)) ThrowBadForm(std::string("bad locations \"") + text + "\"");
  long long bound = LocationBound(locations.size());
  long long highest = -1;
  for (long long location : locations) {
    if (location < 0 || location > bound) {
      ThrowBadForm("location " + std::to_string(location) + " is out of range");
    }
    highest = std::max(highest, location);
  }
  // Frees the partly loaded list if ReadNext or Load throws.
  std::unique_ptr<ListNavigatorImpl> list(new ListNavigatorImpl());
  list->Load(locations, ReadNext(document, node, highest + 1, bound));
  return static_cast<ListNavigator*>(list.release());
}

// The next location does not count: two lists holding 0 2 are equal even if one would hand out 3
// and the other 5.
int ListNavigator::Equals(const VmObject& a, const VmObject& b, int, int) {
  const ListNavigator* x = dynamic_cast<const ListNavigator*>(&a);
  const ListNavigator* y = dynamic_cast<const ListNavigator*>(&b);
  if (x == nullptr || y == nullptr) return 0;
  if (x == y) return 1;
  return x->GetCount() == y->GetCount() && Snapshot(*x) == Snapshot(*y);
}

void TreeNavigator::PopulateDocument(VmDocumentWrite& document, int node) const {
  std::string text;
  // Pre-order puts each parent ahead of its children, which Load demands.
  for (int location : Snapshot(*this)) {
    AppendInt(text, location);
    AppendInt(text, GetParent(location));
  }
  document.SetValue(node, text.c_str());
}

VmObject* TreeNavigator::FromDocument(VmDocument& document, int node) {
  std::vector<long long> pairs;
  const char* text = document.GetValue(node);
  // Unlike a list, a tree cannot be empty, as it needs a root. The even count lets Load read
  // pairs[i + 1] without a check.
  if (!ParseInts(text, pairs) || pairs.empty() || pairs.size() % 2 != 0) {
    ThrowBadForm(std::string("bad locations \"") + (text == nullptr ? "" : text) + "\"");
  }
  std::unique_ptr<TreeNavigatorImpl> tree(new TreeNavigatorImpl());
  tree->Load(pairs, LocationBound(pairs.size() / 2), document, node);
  return static_cast<TreeNavigator*>(tree.release());
}

int TreeNavigator::Equals(const VmObject& a, const VmObject& b, int, int) {
  const TreeNavigator* x = dynamic_cast<const TreeNavigator*>(&a);
  const TreeNavigator* y = dynamic_cast<const TreeNavigator*>(&b);
  if (x == nullptr || y == nullptr) return 0;
  if (x == y) return 1;
  if (x->GetCount() != y->GetCount() || x->GetRoot() != y->GetRoot()) return 0;
  std::vector<int> order = Snapshot(*x);
  if (order != Snapshot(*y)) return 0;
  // The order alone does not fix the shape: 0 1 2 fits both a chain and a root with two children,
  // so the parents must match too.
  for (int location : order) {
    if (x->GetParent(location) != y->GetParent(location)) return 0;
  }
  return 1;
}

AtomNavigatorWrite* UtilsFactory::NewAtomNavigatorWrite() { return new AtomNavigatorImpl(0); }

ListNavigatorWrite* UtilsFactory::NewListNavigatorWrite() { return new ListNavigatorImpl(); }

// A new tree already counts 1 for its root, whereas a new list is empty until Add.
TreeNavigatorWrite* UtilsFactory::NewTreeNavigatorWrite() { return new TreeNavigatorImpl(); }

}  // namespace Utilities
}  // namespace Velmontari
