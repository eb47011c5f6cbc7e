/*
 * Checks the in-memory document, a tree whose nodes are addressed by integer, with 0 as the root
 * and AddElement returning the number to use in later calls. The tests cover comparison of whole
 * trees, child lookup, changes to attributes and text, the error code of each refused call, and
 * the navigator view over the nodes. Each test builds its own documents, so none depends on
 * another.
 */
#include "velmontari/platform/utilities/vm_document.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Utilities {
namespace {

using Builder = std::function<void(VmDocumentWrite&)>;

// Runs the builder on a new document each time and gives it to the caller, so two results of the
// same builder share no nodes.
std::unique_ptr<VmDocumentWrite> Build(const Builder& build) {
  std::unique_ptr<VmDocumentWrite> document(new VmDocumentWrite());
  build(*document);
  return document;
}

// Each variant departs from the base in one respect, so a failure points at the rule that SameTree
// missed.
TEST(VmDocumentTest, SameTreeSeesEveryKindOfDifference) {
  Builder base = [](VmDocumentWrite& d) {
    int e = d.AddElement(0, "item", "text");
    d.SetAttribute(e, "a", "1");
    d.SetAttribute(e, "b", "2");
    d.AddElement(e, "child", nullptr);
  };
  const std::vector<Builder> variants = {
      [](VmDocumentWrite& d) {  // other name
        int e = d.AddElement(0, "Item", "text");
        d.SetAttribute(e, "a", "1");
        d.SetAttribute(e, "b", "2");
        d.AddElement(e, "child", nullptr);
      },
      [](VmDocumentWrite& d) {  // empty text instead of none below
        int e = d.AddElement(0, "item", "text");
        d.SetAttribute(e, "a", "1");
        d.SetAttribute(e, "b", "2");
        // Null means no text and "" means an empty one; the comparison must keep them apart.
        d.AddElement(e, "child", "");
      },
      [](VmDocumentWrite& d) {  // attribute order
        int e = d.AddElement(0, "item", "text");
        d.SetAttribute(e, "b", "2");
        d.SetAttribute(e, "a", "1");
        d.AddElement(e, "child", nullptr);
      },
      [](VmDocumentWrite& d) {  // missing child
        int e = d.AddElement(0, "item", "text");
        d.SetAttribute(e, "a", "1");
        d.SetAttribute(e, "b", "2");
      },
      [](VmDocumentWrite& d) {  // other text
        // The trailing space is the whole difference, so texts must be compared without trimming.
        int e = d.AddElement(0, "item", "text ");
        d.SetAttribute(e, "a", "1");
        d.SetAttribute(e, "b", "2");
        d.AddElement(e, "child", nullptr);
      },
  };
  std::unique_ptr<VmDocumentWrite> reference = Build(base);
  // Two separate builds are compared, so equality must come from content and not from identity.
  EXPECT_TRUE(reference->SameTree(*Build(base)));
  for (std::size_t i = 0; i < variants.size(); ++i) {
    EXPECT_FALSE(reference->SameTree(*Build(variants[i]))) << "variant " << i;
  }
}

TEST(VmDocumentTest, FindChildAndFindChildren) {
  VmDocumentWrite d;
  int e = d.AddElement(0, "top", nullptr);
  int a1 = d.AddElement(e, "a", "1");
  int b = d.AddElement(e, "b", nullptr);
  int a2 = d.AddElement(e, "a", "2");
  // Two children are named "a"; the first one added is returned.
  EXPECT_EQ(d.FindChild(e, "a"), a1);
  EXPECT_EQ(d.FindChild(e, "b"), b);
  try {
    d.FindChild(e, "c");
    ADD_FAILURE() << "FindChild found an absent child";
  } catch (const UnavailableException& ex) {
    EXPECT_STREQ(ex.GetCode(), "QRXUTL0000202E");
  }
  // Drains the iterator, which the caller owns, and then checks that one more Next raises. That
  // check therefore also runs for a search without matches.
  auto collect = [&](const char* name) {
    std::unique_ptr<ConstIterator<int>> it(d.FindChildren(e, name));
    std::vector<int> out;
    while (it->HasNext()) out.push_back(it->Next());
    EXPECT_THROW(it->Next(), IllegalStateException);
    return out;
  };
  EXPECT_EQ(collect("a"), (std::vector<int>{a1, a2}));
  // A null name turns the filter off and gives all children in the order they were added.
  EXPECT_EQ(collect(nullptr), (std::vector<int>{a1, b, a2}));
  // An absent name gives an empty iterator here, while FindChild raises for it.
  EXPECT_TRUE(collect("zzz").empty());
}

TEST(VmDocumentTest, ChangesAndRefusals) {
  VmDocumentWrite d;
  int e = d.AddElement(0, "top", "t");
  d.SetAttribute(e, "a", "1");
  d.SetAttribute(e, "b", "2");
  d.SetAttribute(e, "a", "3");  // replaced in place
  // Index 0 still being "a" shows that the new value kept the old position instead of moving
  // behind "b".
  EXPECT_STREQ(d.GetAttributeName(e, 0), "a");
  EXPECT_STREQ(d.GetAttribute(e, "a"), "3");
  d.SetAttribute(e, "a", nullptr);  // removed
  EXPECT_EQ(d.GetAttribute(e, "a"), nullptr);
  // Only "b" is left: setting "a" twice made no second entry, and the null value removed it.
  EXPECT_EQ(d.GetAttributeCount(e), 1);
  d.SetValue(e, nullptr);
  EXPECT_EQ(d.GetValue(e), nullptr);

  struct Refusal {
    std::function<void()> call;
    const char* code;
  };
  // The codes separate the causes: 203 for a bad parent or name of a new element, 204 for an
  // unknown node elsewhere, 205 for a missing attribute name and 402 for a child index out of
  // range.
  const Refusal refusals[] = {
      {[&] { d.AddElement(99, "x", nullptr); }, "QRXUTL0000203E"},
      {[&] { d.AddElement(-1, "x", nullptr); }, "QRXUTL0000203E"},
      {[&] { d.AddElement(e, "", nullptr); }, "QRXUTL0000203E"},
      {[&] { d.AddElement(e, nullptr, nullptr); }, "QRXUTL0000203E"},
      {[&] { d.SetAttribute(e, nullptr, "v"); }, "QRXUTL0000205E"},
      {[&] { d.SetAttribute(42, "n", "v"); }, "QRXUTL0000204E"},
      {[&] { d.GetValue(42); }, "QRXUTL0000204E"},
      {[&] { d.FindChildren(-3, nullptr); }, "QRXUTL0000204E"},
      {[&] { d.GetChild(e, 0); }, "QRXUTL0000402E"},
      {[&] { delete VmDocument::FromXml(nullptr); }, "QRXUTL0000201E"},
  };
  // The base class is caught because the code, not the exception class, is compared here.
  for (std::size_t i = 0; i < sizeof(refusals) / sizeof(refusals[0]); ++i) {
    try {
      refusals[i].call();
      ADD_FAILURE() << "refusal " << i << " did not raise";
    } catch (const VmException& ex) {
      EXPECT_STREQ(ex.GetCode(), refusals[i].code) << "refusal " << i;
    }
  }
  // The two nodes are the root and "top".
  EXPECT_EQ(d.GetTree().GetCount(), 2);  // nothing was added by the refused calls
}

TEST(VmDocumentTest, TreeViewFollowsTheNodes) {
  VmDocumentWrite d;
  int a = d.AddElement(0, "a", nullptr);
  int b = d.AddElement(0, "b", nullptr);
  int a1 = d.AddElement(a, "a1", nullptr);
  int a2 = d.AddElement(a, "a2", nullptr);
  // Added last but placed below a1, so creation order (a, b, a1, a2, a11) differs from tree order
  // and the walk below cannot pass by counting node numbers.
  int a11 = d.AddElement(a1, "a11", nullptr);
  const TreeNavigator& tree = d.GetTree();
  std::unique_ptr<ConstIterator<int>> all(tree.GetIterator(0));
  std::vector<int> order;
  while (all->HasNext()) order.push_back(all->Next());
  // Depth first, parent before children, starting with the root itself.
  EXPECT_EQ(order, (std::vector<int>{0, a, a1, a11, a2, b}));
  EXPECT_EQ(tree.GetParent(a11), a1);
  EXPECT_EQ(tree.GetParent(0), -1);
  EXPECT_EQ(tree.GetChildCount(a), 2);
  EXPECT_THROW(tree.GetChildCount(77), UnavailableException);

  // A copy is independent of the original, and its tree view is its own.
  VmDocumentWrite copy(d);
  // The node numbers stay valid in the copy, so b names the same element there. Adding below it
  // gives the copy 7 nodes while the original keeps 6.
  copy.AddElement(b, "b1", nullptr);
  EXPECT_EQ(d.GetTree().GetCount(), 6);
  EXPECT_EQ(copy.GetTree().GetCount(), 7);
  EXPECT_EQ(copy.GetTree().GetChildCount(b), 1);
}

}  // namespace
}  // namespace Utilities
}  // namespace Velmontari
