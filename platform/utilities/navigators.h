// Navigators address the elements of a view by int locations: an atom navigator has one
// location, a list navigator a sequence, a tree navigator a rooted tree. The writable forms
// change the shape (a folder view moves nodes under new parents with them). Iterators and
// navigators returned by pointer belong to the caller; navigators returned by reference stay
// with their view.
#ifndef VELMONTARI_PLATFORM_UTILITIES_NAVIGATORS_H
#define VELMONTARI_PLATFORM_UTILITIES_NAVIGATORS_H

#include "velmontari/platform/utilities/const_iterator.h"
#include "velmontari/platform/utilities/vm_object.h"

namespace Velmontari {
namespace Utilities {

class VM_PLATFORM_API Navigator : public VmObject {
 public:
  static const char* const TYPENAME;  // "Velmontari::Utilities::Navigator"
  // A new iterator over every location, taken as a snapshot: lists in order, trees in
  // pre-order from the root (root included). Changing the view afterwards does not disturb it.
  // flags: 0 is the only value defined.
  virtual ConstIterator<int>* GetIterator(int flags) const = 0;
  virtual bool Contains(int location) const = 0;
  virtual int GetCount() const = 0;
};

class VM_PLATFORM_API AtomNavigator : public Navigator {
 public:
  static const char* const TYPENAME;  // "Velmontari::Utilities::AtomNavigator"
  virtual int GetAtom() const = 0;
  // Writes the atom as attribute "index".
  void PopulateDocument(VmDocumentWrite& document, int node) const override;
  // A new atom navigator (also an AtomNavigatorWrite), owned by the caller.
  static VmObject* FromDocument(VmDocument& document, int node);
  // Equal when both are atom navigators with the same atom.
  static int Equals(const VmObject& a, const VmObject& b, int, int);
};

class VM_PLATFORM_API ListNavigator : public Navigator {
 public:
  static const char* const TYPENAME;  // "Velmontari::Utilities::ListNavigator"
  // The location at position index (0-based); UnavailableException when out of range.
  virtual int GetAt(int index) const = 0;
  // Writes the locations in order as the element's text ("0 1 4").
  void PopulateDocument(VmDocumentWrite& document, int node) const override;
  // A new list navigator (also a ListNavigatorWrite), owned by the caller. A malformed element
  // raises InvalidArgumentException "QRXUTL0000405E".
  static VmObject* FromDocument(VmDocument& document, int node);
  // Equal when both lists hold the same locations in the same order.
  static int Equals(const VmObject& a, const VmObject& b, int, int);
};

class VM_PLATFORM_API TreeNavigator : public Navigator {
 public:
  static const char* const TYPENAME;  // "Velmontari::Utilities::TreeNavigator"
  virtual int GetRoot() const = 0;
  // UnavailableException "QRXUTL0000401E" for a location the tree does not have.
  virtual int GetChildCount(int node) const = 0;
  virtual int GetChild(int node, int position) const = 0;
  // -1 for the root.
  virtual int GetParent(int node) const = 0;
  // A new iterator over the children of node, or over all its descendants in pre-order when
  // all is true (node itself excluded).
  virtual ConstIterator<int>* GetChildren(int node, bool all) const = 0;
  // Writes every location in pre-order with its parent as the element's text ("0 -1 1 0").
  void PopulateDocument(VmDocumentWrite& document, int node) const override;
  // A new tree navigator (also a TreeNavigatorWrite), owned by the caller, with the same
  // locations and shape. A malformed element raises InvalidArgumentException "QRXUTL0000405E".
  static VmObject* FromDocument(VmDocument& document, int node);
  // Equal when both trees have the same root, locations and shape (children in order).
  static int Equals(const VmObject& a, const VmObject& b, int, int);
};

class VM_PLATFORM_API NavigatorWrite {
 public:
  virtual ~NavigatorWrite() = default;
  virtual Navigator& GetNavigator() = 0;
};

class VM_PLATFORM_API AtomNavigatorWrite : public NavigatorWrite {
 public:
  virtual AtomNavigator& GetAtomNavigator() = 0;
};

class VM_PLATFORM_API ListNavigatorWrite : public NavigatorWrite {
 public:
  virtual ListNavigator& GetListNavigator() = 0;
  // Appends a new location and returns it. Locations are never handed out twice.
  virtual int Add() = 0;
  // UnavailableException "QRXUTL0000401E" for a location the list does not have.
  virtual void Remove(int location) = 0;
};

class VM_PLATFORM_API TreeNavigatorWrite : public NavigatorWrite {
 public:
  virtual TreeNavigator& GetTreeNavigator() = 0;
  // Appends a new child under parent and returns its location. Locations are never handed
  // out twice; a new tree has only its root, location 0.
  virtual int AddChild(int parent) = 0;
  // Moves node (with its subtree) under newParent so that it stands at index among
  // newParent's children, counted before the node is taken out (a node already under
  // newParent counts itself). Moving the root, or a node under itself or a descendant, raises
  // InvalidArgumentException "QRXUTL0000403E"; an index outside 0..count raises
  // InvalidArgumentException "QRXUTL0000402E". O(children of the two parents + depth).
  virtual void Move(int node, int newParent, int index) = 0;
  // Moves node to the end of newParent's children.
  virtual void MoveToEnd(int node, int newParent) = 0;
  // Removes node and its subtree; removing the root raises InvalidArgumentException
  // "QRXUTL0000403E".
  virtual void Remove(int node) = 0;
};

class VM_PLATFORM_API UtilsFactory {
 public:
  UtilsFactory() = delete;
  // New navigators, owned by the caller. Each object is both the read view (a VmObject:
  // GetAtomNavigator() and so on) and the write interface, and may be deleted through either;
  // a navigator read back from a document through the dispatcher is the same kind of object,
  // so dynamic_cast finds its write interface.
  static AtomNavigatorWrite* NewAtomNavigatorWrite();
  static ListNavigatorWrite* NewListNavigatorWrite();
  static TreeNavigatorWrite* NewTreeNavigatorWrite();
};

}  // namespace Utilities
}  // namespace Velmontari

#endif
