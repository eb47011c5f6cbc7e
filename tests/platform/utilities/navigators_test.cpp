/*
 * Exercises the tree, list and atom navigators, which keep integer locations and their order.
 * Changes go in through a write object and are read back through the const navigator it exposes,
 * so both views share one state. Several tests also send a navigator through its XML text and the
 * dispatcher, then compare the result with the original. Expected values rest on locations being
 * numbered in sequence and not reused after a removal.
 */
#include "velmontari/platform/utilities/navigators.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/codes.h"
#include "velmontari/platform/platform_init.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Utilities {
namespace {

std::vector<int> Drain(ConstIterator<int>* iterator) {
  // Takes ownership of the raw iterator, so callers pass a fresh one or the result of release()
  // and must not touch it afterwards.
  std::unique_ptr<ConstIterator<int>> owned(iterator);
  std::vector<int> out;
  while (owned->HasNext()) out.push_back(owned->Next());
  return out;
}

template <class E>
void ExpectCode(const std::function<void()>& call, const char* code) {
  EXPECT_EQ(Testing::CodeOf<E>(call), code);
}

// Reads a navigator back through its document text and the dispatcher.
std::unique_ptr<VmObject> RoundTrip(const VmObject& navigator) {
  OwnedText text(navigator.AsString());
  std::unique_ptr<VmDocumentWrite> document(VmDocument::FromXml(text.get()));
  // The navigator is the first element below the document root. The document is destroyed on
  // return while the object lives on, so what is read must not refer back to it.
  return std::unique_ptr<VmObject>(
      VmDisp::Get().FromDocument(*document, document->GetChild(VmDocument::ROOT, 0)));
}

// root 0 with P = {a, b, c, d} and Q = {q}.
class TreeTest : public ::testing::Test {
 public:
  // Each call discards the old tree and builds a fresh one, in which p is 1, q is 2, a to d are 3
  // to 6 and qq is 7. The members are public because the case table below reaches them through a
  // TreeTest reference, which a derived test class could not do with protected ones.
  void SetUp() override {
    RegisterUtilitiesTypes();
    write.reset(UtilsFactory::NewTreeNavigatorWrite());
    p = write->AddChild(0);
    q = write->AddChild(0);
    for (int* n : {&a, &b, &c, &d}) *n = write->AddChild(p);
    qq = write->AddChild(q);
  }
  const TreeNavigator& tree() { return write->GetTreeNavigator(); }
  std::vector<int> Children(int node) { return Drain(tree().GetChildren(node, false)); }

  std::unique_ptr<TreeNavigatorWrite> write;
  int p = 0, q = 0, a = 0, b = 0, c = 0, d = 0, qq = 0;
};

TEST_F(TreeTest, ShapeAndIteration) {
  EXPECT_EQ(tree().GetRoot(), 0);
  EXPECT_EQ(tree().GetCount(), 8);
  EXPECT_EQ(tree().GetChildCount(p), 4);
  EXPECT_EQ(tree().GetChild(p, 2), c);
  EXPECT_EQ(tree().GetParent(qq), q);
  EXPECT_EQ(tree().GetParent(0), -1);
  EXPECT_EQ(Drain(tree().GetIterator(0)), (std::vector<int>{0, p, a, b, c, d, q, qq}));
  // With true the walk covers all descendants depth first, parents before children and without the
  // starting node; with false, as in Children, it stops at the direct ones.
  EXPECT_EQ(Drain(tree().GetChildren(0, true)), (std::vector<int>{p, a, b, c, d, q, qq}));
  EXPECT_EQ(Drain(tree().GetChildren(p, true)), (std::vector<int>{a, b, c, d}));
  EXPECT_TRUE(Drain(tree().GetChildren(a, true)).empty());
  ExpectCode<InvalidArgumentException>([&] { delete tree().GetIterator(1); }, "QRXUTL0000404E");
}

// The target index refers to the child list with the moving node still in it. Moving a within {a,
// b, c, d} to index 2 means before c, giving {b, a, c, d}; index 4 is the end, and b moved to 1 or
// 2 stays put.
TEST_F(TreeTest, MovesCountTheIndexBeforeTakingTheNodeOut) {
  // The expected orders are functions, not lists, because the locations they name are read from
  // the fixture after SetUp and the move have run.
  struct Case {
    const char* label;
    std::function<void(TreeTest&)> move;
    std::function<std::vector<int>(TreeTest&)> expectedP;
    std::function<std::vector<int>(TreeTest&)> expectedQ;
  };
  const Case cases[] = {
      {"first to before third", [](TreeTest& t) { t.write->Move(t.a, t.p, 2); },
       [](TreeTest& t) {
         return std::vector<int>{t.b, t.a, t.c, t.d};
       },
       [](TreeTest& t) { return std::vector<int>{t.qq}; }},
      {"first to the end by index", [](TreeTest& t) { t.write->Move(t.a, t.p, 4); },
       [](TreeTest& t) {
         return std::vector<int>{t.b, t.c, t.d, t.a};
       },
       [](TreeTest& t) { return std::vector<int>{t.qq}; }},
      {"last to the front", [](TreeTest& t) { t.write->Move(t.d, t.p, 0); },
       [](TreeTest& t) {
         return std::vector<int>{t.d, t.a, t.b, t.c};
       },
       [](TreeTest& t) { return std::vector<int>{t.qq}; }},
      {"onto its own place", [](TreeTest& t) { t.write->Move(t.b, t.p, 1); },
       [](TreeTest& t) {
         return std::vector<int>{t.a, t.b, t.c, t.d};
       },
       [](TreeTest& t) { return std::vector<int>{t.qq}; }},
      {"just after its own place", [](TreeTest& t) { t.write->Move(t.b, t.p, 2); },
       [](TreeTest& t) {
         return std::vector<int>{t.a, t.b, t.c, t.d};
       },
       [](TreeTest& t) { return std::vector<int>{t.qq}; }},
      {"to the end of its parent", [](TreeTest& t) { t.write->MoveToEnd(t.b, t.p); },
       [](TreeTest& t) {
         return std::vector<int>{t.a, t.c, t.d, t.b};
       },
       [](TreeTest& t) { return std::vector<int>{t.qq}; }},
      {"to the front of another parent", [](TreeTest& t) { t.write->Move(t.c, t.q, 0); },
       [](TreeTest& t) {
         return std::vector<int>{t.a, t.b, t.d};
       },
       [](TreeTest& t) {
         return std::vector<int>{t.c, t.qq};
       }},
      {"to the end of another parent", [](TreeTest& t) { t.write->MoveToEnd(t.a, t.q); },
       [](TreeTest& t) {
         return std::vector<int>{t.b, t.c, t.d};
       },
       [](TreeTest& t) {
         return std::vector<int>{t.qq, t.a};
       }},
      {"a subtree under a leaf", [](TreeTest& t) { t.write->Move(t.q, t.d, 0); },
       [](TreeTest& t) {
         return std::vector<int>{t.a, t.b, t.c, t.d};
       },
       [](TreeTest& t) { return std::vector<int>{t.qq}; }},
  };
  for (const Case& c : cases) {
    // The framework has already run SetUp once; running it again per case keeps one move from
    // affecting the next.
    SetUp();
    c.move(*this);
    EXPECT_EQ(Children(p), c.expectedP(*this)) << c.label;
    EXPECT_EQ(Children(q), c.expectedQ(*this)) << c.label;
    EXPECT_EQ(tree().GetCount(), 8) << c.label;
    for (int child : Children(p)) EXPECT_EQ(tree().GetParent(child), p) << c.label;
    for (int child : Children(q)) EXPECT_EQ(tree().GetParent(child), q) << c.label;
  }
  // The moved subtree came along.
  EXPECT_EQ(tree().GetParent(q), d);
  EXPECT_EQ(Drain(tree().GetChildren(d, true)), (std::vector<int>{q, qq}));
}

TEST_F(TreeTest, RefusedMovesChangeNothing) {
  // Every row is refused with InvalidArgumentException. An index may equal the child count,
  // meaning the end, so for q with one child the first bad index is 2 and for p with four it is 5.
  const struct {
    std::function<void()> call;
    const char* code;
  } refusals[] = {
      {[&] { write->Move(p, p, 0); }, "QRXUTL0000403E"},  // under itself
      {[&] { write->Move(p, a, 0); }, "QRXUTL0000403E"},  // under its descendant
      {[&] { write->Move(0, q, 0); }, "QRXUTL0000403E"},  // the root
      {[&] { write->Move(a, q, 2); }, "QRXUTL0000402E"},  // past the end of q
      {[&] { write->Move(a, p, 5); }, "QRXUTL0000402E"},  // past the end of p
      {[&] { write->Move(a, q, -1); }, "QRXUTL0000402E"},
      {[&] { write->Remove(0); }, "QRXUTL0000403E"},
  };
  for (std::size_t i = 0; i < sizeof(refusals) / sizeof(refusals[0]); ++i) {
    ExpectCode<InvalidArgumentException>(refusals[i].call, refusals[i].code);
  }
  ExpectCode<UnavailableException>([&] { write->Move(99, q, 0); }, "QRXUTL0000401E");
  ExpectCode<UnavailableException>([&] { write->AddChild(99); }, "QRXUTL0000401E");
  ExpectCode<UnavailableException>([&] { tree().GetChildCount(-1); }, "QRXUTL0000401E");
  EXPECT_EQ(Drain(tree().GetIterator(0)), (std::vector<int>{0, p, a, b, c, d, q, qq}));
}

TEST_F(TreeTest, IteratorsAreSnapshots) {
  std::unique_ptr<ConstIterator<int>> all(tree().GetIterator(0));
  std::unique_ptr<ConstIterator<int>> below(tree().GetChildren(p, true));
  // Rearrange while iterating, as a folder view does with moved elements.
  std::vector<int> seen;
  while (all->HasNext()) {
    int location = all->Next();
    seen.push_back(location);
    // The steps build on each other: a goes under q, removing q then takes a and qq with it, and d
    // gains location 8. The walk still yields q and qq, because its contents were fixed when the
    // iterator was created.
    if (location == b) write->MoveToEnd(a, q);
    if (location == c) write->Remove(q);
    if (location == d) write->AddChild(d);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, p, a, b, c, d, q, qq}));
  EXPECT_EQ(Drain(below.release()), (std::vector<int>{a, b, c, d}));
  EXPECT_EQ(Drain(tree().GetIterator(0)), (std::vector<int>{0, p, b, c, d, 8}));
}

TEST_F(TreeTest, RemoveTakesTheSubtreeAndLocationsAreNotReused) {
  write->Remove(q);
  EXPECT_FALSE(tree().Contains(q));
  EXPECT_FALSE(tree().Contains(qq));
  EXPECT_TRUE(tree().Contains(a));
  EXPECT_EQ(tree().GetCount(), 6);
  EXPECT_EQ(Children(0), (std::vector<int>{p}));
  // Locations 0 to 7 have been used, so the next one is 8 even though 2 and 7 are gone. A stale
  // location therefore cannot silently come to mean a different node.
  int fresh = write->AddChild(0);
  EXPECT_NE(fresh, q);
  EXPECT_NE(fresh, qq);
  ExpectCode<UnavailableException>([&] { write->Remove(qq); }, "QRXUTL0000401E");
}

TEST_F(TreeTest, DocumentFormRoundTripsToAWritableTree) {
  write->Remove(b);  // a gap in the locations
  write->Move(qq, p, 1);
  std::unique_ptr<VmObject> read = RoundTrip(tree());
  EXPECT_STREQ(read->GetTypeName(), TreeNavigator::TYPENAME);
  EXPECT_EQ(VmDisp::GetDouble().Equals(*read, tree(), 0, 0), 1);

  TreeNavigatorWrite* readWrite = dynamic_cast<TreeNavigatorWrite*>(read.get());
  ASSERT_NE(readWrite, nullptr);
  // The copy continues from where the original stopped handing out locations.
  EXPECT_EQ(readWrite->AddChild(q), write->AddChild(q));
  EXPECT_EQ(VmDisp::GetDouble().Equals(*read, tree(), 0, 0), 1);
  readWrite->MoveToEnd(a, q);
  EXPECT_EQ(VmDisp::GetDouble().Equals(*read, tree(), 0, 0), 0);
}

TEST(NavigatorTest, DifferentShapesAreNotEqual) {
  RegisterUtilitiesTypes();
  // Entry i is the parent of location i + 1, so {0, 0, 1} puts 1 and 2 under the root and 3 under
  // 1.
  auto make = [](const std::vector<int>& parents) {
    std::unique_ptr<TreeNavigatorWrite> t(UtilsFactory::NewTreeNavigatorWrite());
    for (int parent : parents) t->AddChild(parent);
    return t;
  };
  std::unique_ptr<TreeNavigatorWrite> base = make({0, 0, 1});
  EXPECT_EQ(
      TreeNavigator::Equals(base->GetTreeNavigator(), make({0, 0, 1})->GetTreeNavigator(), 0, 0),
      1);
  // Against the base, these put 3 under 2, leave 3 out, put 2 under 1, and add a fourth node under
  // 3.
  for (const std::vector<int>& other : {std::vector<int>{0, 0, 2}, std::vector<int>{0, 0},
                                        std::vector<int>{0, 1, 1}, std::vector<int>{0, 0, 1, 3}}) {
    EXPECT_EQ(
        TreeNavigator::Equals(base->GetTreeNavigator(), make(other)->GetTreeNavigator(), 0, 0), 0);
  }
  // The tree of a document is a tree navigator like any other.
  VmDocumentWrite document;
  // The elements take locations 1, 2 and 3 in the same shape as the base; their names play no part
  // in the comparison.
  int first = document.AddElement(0, "x", nullptr);
  document.AddElement(0, "y", nullptr);
  document.AddElement(first, "z", nullptr);
  EXPECT_EQ(TreeNavigator::Equals(document.GetTree(), base->GetTreeNavigator(), 0, 0), 1);
  EXPECT_EQ(TreeNavigator::Equals(document.GetTree(), VmBool(true), 0, 0), 0);
}

TEST(NavigatorTest, ListAndAtom) {
  RegisterUtilitiesTypes();
  std::unique_ptr<ListNavigatorWrite> write(UtilsFactory::NewListNavigatorWrite());
  const ListNavigator& list = write->GetListNavigator();
  EXPECT_EQ(&write->GetNavigator(), &list);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(write->Add(), i);
  std::unique_ptr<ConstIterator<int>> before(list.GetIterator(0));
  write->Remove(1);
  // Remove takes a location, not a position: at this point position 3 holds location 4, yet it is
  // 3 that goes. GetAt below counts positions instead.
  write->Remove(3);
  EXPECT_EQ(Drain(before.release()), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Drain(list.GetIterator(0)), (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(list.GetAt(1), 2);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_FALSE(list.Contains(3));
  EXPECT_EQ(write->Add(), 5);
  // After the add the list is {0, 2, 4, 5}, so 4 is one past the last position although it is a
  // valid location.
  ExpectCode<UnavailableException>([&] { list.GetAt(4); }, "QRXUTL0000402E");
  ExpectCode<UnavailableException>([&] { write->Remove(3); }, "QRXUTL0000401E");

  std::unique_ptr<VmObject> read = RoundTrip(list);
  EXPECT_EQ(VmDisp::GetDouble().Equals(*read, list, 0, 0), 1);
  ListNavigatorWrite* readWrite = dynamic_cast<ListNavigatorWrite*>(read.get());
  ASSERT_NE(readWrite, nullptr);
  EXPECT_EQ(readWrite->Add(), 6);
  EXPECT_EQ(VmDisp::GetDouble().Equals(*read, list, 0, 0), 0);

  std::unique_ptr<ListNavigatorWrite> empty(UtilsFactory::NewListNavigatorWrite());
  std::unique_ptr<VmObject> emptyRead = RoundTrip(empty->GetListNavigator());
  // Empty is legal for a list, while a tree without its root is refused as malformed.
  EXPECT_EQ(dynamic_cast<ListNavigator&>(*emptyRead).GetCount(), 0);

  std::unique_ptr<AtomNavigatorWrite> atom(UtilsFactory::NewAtomNavigatorWrite());
  EXPECT_EQ(atom->GetAtomNavigator().GetAtom(), 0);
  EXPECT_EQ(Drain(atom->GetAtomNavigator().GetIterator(0)), (std::vector<int>{0}));
  std::unique_ptr<VmObject> atomRead = RoundTrip(atom->GetAtomNavigator());
  EXPECT_NE(dynamic_cast<AtomNavigatorWrite*>(atomRead.get()), nullptr);
  EXPECT_EQ(VmDisp::GetDouble().Equals(*atomRead, atom->GetAtomNavigator(), 0, 0), 1);
  // Deleting through the write interface is as good as through the object.
  delete dynamic_cast<AtomNavigatorWrite*>(atomRead.release());
}

TEST(NavigatorTest, MalformedElementsAreRefused) {
  // In tree text, numbers come in pairs of location and parent, with the root first as 0 -1 and
  // each parent listed before its children. List text is just the locations.
  const struct {
    const char* type;
    const char* text;
    // Value for the NEXT attribute, or null to leave it out. With locations 0 and 1 in use, 1 is
    // too low because the next add would hand it out twice.
    const char* next;
  } cases[] = {
      {TreeNavigator::TYPENAME, "", nullptr},
      {TreeNavigator::TYPENAME, "0", nullptr},
      {TreeNavigator::TYPENAME, "1 0", nullptr},           // root with a parent
      {TreeNavigator::TYPENAME, "0 -1 1 5", nullptr},      // parent not seen
      {TreeNavigator::TYPENAME, "0 -1 1 0 1 0", nullptr},  // repeated
      {TreeNavigator::TYPENAME, "0 -1 x 0", nullptr},
      {TreeNavigator::TYPENAME, "0 -1 2000000000 0", nullptr},  // would allocate without bound
      {TreeNavigator::TYPENAME, "0 -1 99999999999 0", nullptr},
      {TreeNavigator::TYPENAME, "0 -1 1 0", "1"},  // next below a used location
      {ListNavigator::TYPENAME, "0 0", nullptr},
      {ListNavigator::TYPENAME, "-1", nullptr},
      {ListNavigator::TYPENAME, "1 2 three", nullptr},
      {ListNavigator::TYPENAME, "1500000000", nullptr},
      {ListNavigator::TYPENAME, "1", "2000000000"},
      {AtomNavigator::TYPENAME, nullptr, nullptr},
  };
  RegisterUtilitiesTypes();
  for (const auto& c : cases) {
    VmDocumentWrite document;
    int element = document.AddElement(0, c.type, c.text);
    if (c.next != nullptr) document.SetAttribute(element, XmlUtilTags::NEXT, c.next);
    // The atom row has no text, so its fault is an index that is not a number. The table stores
    // the TYPENAME pointer itself, so comparing addresses is enough.
    if (c.type == AtomNavigator::TYPENAME) document.SetAttribute(element, XmlUtilTags::INDEX, "z");
    ExpectCode<InvalidArgumentException>(
        [&] { delete VmDisp::Get().FromDocument(document, element); }, "QRXUTL0000405E");
  }
}

TEST(NavigatorTest, LargeTreeBuildsIteratesAndMoves) {
  // The size of a big folder view: 100,000 nodes, 100 folders of 1,000 files.
  std::unique_ptr<TreeNavigatorWrite> write(UtilsFactory::NewTreeNavigatorWrite());
  std::vector<int> folders;
  for (int f = 0; f < 100; ++f) folders.push_back(write->AddChild(0));
  for (int folder : folders) {
    for (int i = 0; i < 999; ++i) write->AddChild(folder);
  }
  const TreeNavigator& tree = write->GetTreeNavigator();
  EXPECT_EQ(tree.GetCount(), 100001);
  std::vector<int> all = Drain(tree.GetIterator(0));
  ASSERT_EQ(all.size(), 100001u);
  for (int location : all) {
    // Only files are moved. The root needs its own test, because its parent is -1 and 0 % 7 is 0,
    // and moving it would be refused. Location 105, for example, goes to the end of folders[5].
    if (location != 0 && tree.GetParent(location) != 0 && location % 7 == 0) {
      write->MoveToEnd(location, folders[location % 100]);
    }
  }
  EXPECT_EQ(tree.GetCount(), 100001);
  EXPECT_EQ(Drain(tree.GetIterator(0)).size(), 100001u);
}

}  // namespace
}  // namespace Utilities
}  // namespace Velmontari
