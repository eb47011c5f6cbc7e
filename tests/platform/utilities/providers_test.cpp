/*
 * Builds a small tree of paths and checks how providers look up locations in it. The fixture fills
 * a test provider whose navigator holds the tree and whose map ties locations to paths; lookups go
 * through the library's path search or its simple search, which call back into the provider. The
 * tests cover exact and enclosing matches, locations without a path, moving a location, and the
 * registered types and path order.
 */
#include "velmontari/platform/utilities/providers.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "velmontari/platform/platform_init.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Utilities {
namespace {

// A small provider of the tests: a tree navigator whose locations carry paths.
class PathTreeProvider : public UniPathProvider, public UniPathProviderWrite {
 public:
  PathTreeProvider() : m_tree(UtilsFactory::NewTreeNavigatorWrite()) {}

  // A negative parent stands for the root the tree already has, so no node is added for it; any
  // other parent gets a new child. The path is filed under the location number, which is what
  // callers keep.
  int Add(int parent, const char* path, bool isFile) {
    int location = parent < 0 ? m_tree->GetTreeNavigator().GetRoot() : m_tree->AddChild(parent);
    m_paths[location].reset(new UniPath(path, isFile, UniPlatform::UP_UNIX));
    return location;
  }
  // Leaves no entry in m_paths, so GetLocation answers VmNULL for this location, while GetUniPath
  // would throw from at().
  int AddWithoutPath(int parent) { return m_tree->AddChild(parent); }

  const char* GetTypeName() const override { return "Test::PathTreeProvider"; }
  int Find(const VmObject& object, int flags) const override {
    // The qualified name is needed: the two-argument Find declared here hides the base class's
    // overloads.
    return UniPathProvider::Find(*this, m_tree->GetTreeNavigator(), object, flags);
  }
  const VmObject& GetElement(int) const override { return VmNULL::Get(); }
  // The reference points into m_paths and stays good while other locations are added, since the
  // map owns each path through its own pointer.
  const VmObject& GetLocation(int location) const override {
    auto it = m_paths.find(location);
    if (it == m_paths.end()) return VmNULL::Get();
    return *it->second;
  }
  int GetOptions(int, bool) const override { return 0; }
  int GetOptionsByType(const char*) const override { return 0; }
  Navigator& GetRootNavigator() const override { return m_tree->GetTreeNavigator(); }
  const UniPath& GetUniPath(int location) const override { return *m_paths.at(location); }

  Provider& GetProvider() override { return *this; }
  NavigatorWrite& GetRootNavigatorWrite() override { return *m_tree; }
  void SetOptionsByLocation(int, int) override {}
  void SetOptionsByType(const char*, int) override {}
  UniPathProvider& GetUniPathProvider() override { return *this; }

 private:
  std::unique_ptr<TreeNavigatorWrite> m_tree;
  std::map<int, std::unique_ptr<UniPath>> m_paths;
};

// The tree that the expected values refer to: the root /w/ has the children src and doc; src holds
// a.c and sub, and doc holds the location without a path. Parents are added first because a child
// needs its parent's location number.
class ProvidersTest : public ::testing::Test {
 public:
  void SetUp() override {
    RegisterUtilitiesTypes();
    root = provider.Add(-1, "/w/", false);
    src = provider.Add(root, "/w/src/", false);
    file = provider.Add(src, "/w/src/a.c", true);
    sub = provider.Add(src, "/w/src/sub/", false);
    doc = provider.Add(root, "/w/doc/", false);
    bare = provider.AddWithoutPath(doc);  // a location without a path (VmNULL)
  }

  PathTreeProvider provider;
  int root = 0, src = 0, file = 0, sub = 0, doc = 0, bare = 0;
};

// Without flags only an equal path matches. With the closest flag, /w/src/sub/deep/x.c climbs past
// the absent deep/ to sub, but the root is no answer, even for /w/ itself. The root flag admits
// the root, and with both flags the nearer location still wins: /w/src/sub/x.c gives sub rather
// than the root.
TEST_F(ProvidersTest, FindByPathWithTheEnclosingFlags) {
  const int exact = 0;
  const int closest = UniPath::CEF_CLOSEST_ENCLOSING;
  const int rootToo = UniPath::CEF_ALLOW_ROOT_MATCH;
  const int both = closest | rootToo;
  const struct {
    const char* path;
    bool isFile;
    int flags;
    // Location numbers are known only once SetUp has run, so the table names fixture members and
    // the loop reads them through this.
    int ProvidersTest::*expected;  // null: NOT_FOUND
  } cases[] = {
      {"/w/src/a.c", true, exact, &ProvidersTest::file},
      {"/w/src/", false, exact, &ProvidersTest::src},
      {"/w/", false, exact, &ProvidersTest::root},
      {"/w/src/b.c", true, exact, nullptr},
      {"/w/src/a.c", true, closest, &ProvidersTest::file},
      {"/w/src/b.c", true, closest, &ProvidersTest::src},
      {"/w/src/sub/deep/x.c", true, closest, &ProvidersTest::sub},
      {"/w/doc/x/y/", false, closest, &ProvidersTest::doc},
      {"/w/other/x.c", true, closest, nullptr},  // only the root encloses it
      {"/w/", false, closest, nullptr},
      {"/w/other/x.c", true, rootToo, &ProvidersTest::root},
      {"/w/other/x.c", true, both, &ProvidersTest::root},
      {"/w/src/sub/x.c", true, both, &ProvidersTest::sub},
      {"/elsewhere/x.c", true, both, nullptr},
  };
  for (const auto& c : cases) {
    UniPath path(c.path, c.isFile, UniPlatform::UP_UNIX);
    int expected = c.expected == nullptr ? Provider::NOT_FOUND : this->*c.expected;
    EXPECT_EQ(provider.Find(path, c.flags), expected) << c.path << " flags " << c.flags;
  }
  // Something that is not a path is never found near anything.
  EXPECT_EQ(provider.Find(VmBool(true), closest), Provider::NOT_FOUND);
  EXPECT_EQ(provider.Find(VmBool(true), exact), Provider::NOT_FOUND);
}

TEST_F(ProvidersTest, SimpleFindWalksTheLocationsInOrder) {
  UniPath path("/w/src/sub/", false, UniPlatform::UP_UNIX);
  EXPECT_EQ(SimpleProviderImpl::Find(provider, path, 0), sub);
  // Flags do not turn the simple search into an enclosing one.
  UniPath below("/w/src/sub/x.c", true, UniPlatform::UP_UNIX);
  EXPECT_EQ(SimpleProviderImpl::Find(provider, below, UniPath::CEF_CLOSEST_ENCLOSING),
            Provider::NOT_FOUND);
  // The location without a path answers VmNULL, which equals any null object.
  EXPECT_EQ(SimpleProviderImpl::Find(provider, VmNULL::Get(), 0), bare);
}

TEST_F(ProvidersTest, TypeNamesAndWriteInterface) {
  EXPECT_STREQ(Provider::TYPENAME, "Velmontari::Utilities::Provider");
  EXPECT_STREQ(UniPathProvider::TYPENAME, "Velmontari::Utilities::UniPathProvider");
  // The base type comes first and the derived type second.
  EXPECT_TRUE(VmTypeInfo::Get().IsA(Provider::TYPENAME, UniPathProvider::TYPENAME));
  EXPECT_TRUE(VmTypeInfo::Get().IsA(VmObject::TYPENAME, UniPath::TYPENAME));
  UniPathProviderWrite& write = provider;
  TreeNavigatorWrite* tree = dynamic_cast<TreeNavigatorWrite*>(&write.GetRootNavigatorWrite());
  ASSERT_NE(tree, nullptr);
  // Moves a.c from src to doc in the tree only. Its location number and its recorded path stay the
  // same, so the exact search below still answers file.
  tree->MoveToEnd(file, doc);
  UniPath moved("/w/src/a.c", true, UniPlatform::UP_UNIX);
  EXPECT_EQ(write.GetUniPathProvider().Find(moved, 0), file);  // found wherever it stands

  // The path order is registered for the views.
  UniPath a("/w/a", true, UniPlatform::UP_UNIX), b("/w/b", true, UniPlatform::UP_UNIX);
  EXPECT_LT(VmDisp::GetDouble().Compare(a, b, 0, 0), 0);
  EXPECT_GT(VmDisp::GetDouble().Compare(b, a, 0, 0), 0);
  // The second operand is a copy, so the paths must be equal by value and not merely the same
  // object.
  EXPECT_EQ(VmDisp::GetDouble().Equals(a, UniPath(a), 0, 0), 1);
}

}  // namespace
}  // namespace Utilities
}  // namespace Velmontari
