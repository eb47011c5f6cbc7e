/*
 * Exercises the lookup tables that rebuild objects from document elements or text, compare two
 * objects by the pair of their type names, and answer which type name derives from which. Sample
 * supplies the functions to register: it writes its number as element text and its readers parse
 * that text back. Tests with their own registrations for Sample use a local dispatcher, so these
 * never reach the shared one. The load-time and utilities tests query the shared instances
 * instead, and the type registry test adds entries to the shared registry, which outlive it within
 * the process.
 */
#include "velmontari/platform/utilities/vm_disp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/support/codes.h"
#include "velmontari/platform/platform_init.h"
#include "velmontari/platform/utilities/providers.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Utilities {
namespace {

// A small object type of the tests, with a number that travels in documents.
class Sample : public VmObject {
 public:
  // Used as the registration key for readers, comparers and orders, so it must match the element
  // name that AsDocument produces for a Sample.
  static const char* const TYPENAME;
  explicit Sample(int n) : m_n(n) {}
  const char* GetTypeName() const override { return TYPENAME; }
  // Stores the number as the text of the given element: Sample(4) writes "4", which Read turns
  // back into 4.
  void PopulateDocument(VmDocumentWrite& d, int node) const override {
    d.SetValue(node, std::to_string(m_n).c_str());
  }
  // The element needs a text, because GetValue returns null for an element without one and atoi
  // cannot take null. The new object belongs to the caller.
  static VmObject* Read(VmDocument& d, int node) { return new Sample(std::atoi(d.GetValue(node))); }
  // Parses the same text as Read but multiplies it, so the result tells which reader ran: "4"
  // gives 40 here and 4 there.
  static VmObject* ReadTimesTen(VmDocument& d, int node) {
    return new Sample(10 * std::atoi(d.GetValue(node)));
  }
  static VmObject* FromText(const char* text) { return new Sample(std::atoi(text)); }
  // The casts rely on this function being registered for the Sample/Sample pair alone. It records
  // both flags so that a test can check that they arrive unchanged and in order.
  static int Equals(const VmObject& a, const VmObject& b, int f1, int f2) {
    s_lastFlags1 = f1;
    s_lastFlags2 = f2;
    return static_cast<const Sample&>(a).m_n == static_cast<const Sample&>(b).m_n;
  }
  // The sign of the difference is the order: 1 against 2 gives -1, and equal numbers give 0. The
  // tests use small numbers, so the subtraction cannot overflow.
  static int Order(const VmObject& a, const VmObject& b, int, int) {
    return static_cast<const Sample&>(a).m_n - static_cast<const Sample&>(b).m_n;
  }
  int N() const { return m_n; }
  // Each call of Equals overwrites both values, so a test must read them before its next
  // comparison of samples.
  static int s_lastFlags1;
  static int s_lastFlags2;

 private:
  int m_n;
};
const char* const Sample::TYPENAME = "Test::Dispatch::Sample";
int Sample::s_lastFlags1 = 0;
int Sample::s_lastFlags2 = 0;

// Stands for a type that no test registers, which lets the tests reach the paths where a pair of
// types has no entry.
class Unregistered : public VmObject {
 public:
  const char* GetTypeName() const override { return "Test::Dispatch::Unregistered"; }
};

// What the hook is handed; the dispatcher only passes it on.
class HookTarget : public UniPathProviderWrite {
 public:
  // Throwing makes the test fail if the dispatcher asks the provider for something instead of just
  // handing it to the hook.
  Provider& GetProvider() override { throw UnsupportedException("QRXUTL0000999E"); }
  NavigatorWrite& GetRootNavigatorWrite() override { throw UnsupportedException("QRXUTL0000999E"); }
  void SetOptionsByLocation(int, int) override {}
  void SetOptionsByType(const char*, int) override {}
  UniPathProvider& GetUniPathProvider() override { throw UnsupportedException("QRXUTL0000999E"); }
};

// E cannot be deduced from the arguments, so each call names the exception class it expects.
template <class E>
void ExpectCode(const std::function<void()>& call, const char* code) {
  EXPECT_EQ(Testing::CodeOf<E>(call), code);
}

// The views and providers of the platform compare and order paths, stats and navigators
// through the dispatchers while they are built (a folder view placing a moved node, a list
// provider finding a path), before any host init call: the platform's own types are
// registered when the library loads. Runs in a process of its own under ctest, so no test
// before it has registered anything.
TEST(VmDispTest, PlatformTypesAreRegisteredAtLoad) {
  // Do not call RegisterUtilitiesTypes before this point: it would hide a registration that is
  // missing at load time.
  const VmObjectDoubleDispatcher& dispatcher = VmDisp::GetDouble();
  UniPath a("/w/a.c", true, UniPlatform::UP_UNIX);
  UniPath b("/w/b.c", true, UniPlatform::UP_UNIX);
  UniPath alsoA("/w/a.c", true, UniPlatform::UP_UNIX);
  EXPECT_LT(dispatcher.Compare(a, b, 0, 0), 0);
  EXPECT_GT(dispatcher.Compare(b, a, 0, 0), 0);
  // A comparer may return any nonzero value for equality, so the check is against 0 rather than
  // for 1.
  EXPECT_NE(dispatcher.Equals(a, alsoA, 0, 0), 0);
  EXPECT_EQ(dispatcher.Equals(a, b, 0, 0), 0);
  for (const char* name :
       {UniPath::TYPENAME, VmNULL::TYPENAME, VmBool::TYPENAME,
        "Velmontari::Utilities::AtomNavigator", "Velmontari::FileSystem::LocalStat",
        "Velmontari::FileSystem::LocalFolder"}) {
    EXPECT_TRUE(VmDisp::Get().HasReader(name)) << name;
  }
  // A null object read back from a document equals the shared one.
  std::unique_ptr<VmDocumentWrite> document(VmNULL::Get().AsDocument());
  // Node 0 is the document root, so its child 0 is the element that was written for the null
  // object.
  std::unique_ptr<VmObject> readNull(
      VmDisp::Get().FromDocument(*document, document->GetChild(0, 0)));
  EXPECT_NE(dispatcher.Equals(*readNull, VmNULL::Get(), 0, 0), 0);
  // The base comes first and the derived type second, the same order as in RegisterType.
  EXPECT_TRUE(VmTypeInfo::Get().IsA(VmObject::TYPENAME, UniPath::TYPENAME));
}

TEST(VmDispTest, ReadersByElementName) {
  VmObjectDispatcher dispatcher;  // a private one: the tests' registrations stay here
  std::unique_ptr<VmDocumentWrite> document(Sample(4).AsDocument());
  // Readers get the element itself and not the root, since its name selects the reader and its
  // text holds the number.
  int element = document->GetChild(0, 0);

  EXPECT_FALSE(dispatcher.HasReader(Sample::TYPENAME));
  // FromDocument hands over ownership, so the delete frees the object should the call return
  // instead of raising.
  ExpectCode<UnavailableException>([&] { delete dispatcher.FromDocument(*document, element); },
                                   "QRXUTL0000501E");
  dispatcher.RegisterReader(Sample::TYPENAME, &Sample::Read);
  EXPECT_TRUE(dispatcher.HasReader(Sample::TYPENAME));
  std::unique_ptr<VmObject> read(dispatcher.FromDocument(*document, element));
  EXPECT_EQ(static_cast<Sample&>(*read).N(), 4);

  // The same element now gives 40 instead of 4, which shows that the later registration under a
  // name wins without an error.
  dispatcher.RegisterReader(Sample::TYPENAME, &Sample::ReadTimesTen);  // replaces
  read.reset(dispatcher.FromDocument(*document, element));
  EXPECT_EQ(static_cast<Sample&>(*read).N(), 40);

  // Text readers are kept apart from document readers: Sample already has one of the latter, yet
  // FromString still refuses, with a code of its own.
  ExpectCode<UnavailableException>([&] { delete dispatcher.FromString(Sample::TYPENAME, "5"); },
                                   "QRXUTL0000502E");
  dispatcher.RegisterStringReader(Sample::TYPENAME, &Sample::FromText);
  read.reset(dispatcher.FromString(Sample::TYPENAME, "5"));
  EXPECT_EQ(static_cast<Sample&>(*read).N(), 5);

  // An empty name and a null function are both refused with the same code.
  ExpectCode<InvalidArgumentException>([&] { dispatcher.RegisterReader("", &Sample::Read); },
                                       "QRXUTL0000504E");
  ExpectCode<InvalidArgumentException>(
      [&] { dispatcher.RegisterReader(Sample::TYPENAME, nullptr); }, "QRXUTL0000504E");
}

TEST(VmDispTest, ProviderCreatedHook) {
  VmObjectDispatcher dispatcher;
  HookTarget target;
  // The hook compares addresses against this pointer, which proves that it receives the very
  // object and not a copy.
  UniPathProviderWrite* provider = &target;
  int calls = 0;
  // Without a hook the result is 0, so the 7 further down can come only from the hook.
  EXPECT_EQ(dispatcher.ProviderCreated(*provider), 0);
  dispatcher.SetProviderCreatedHook([&](UniPathProviderWrite& p) {
    ++calls;
    EXPECT_EQ(&p, provider);
    return 7;
  });
  EXPECT_EQ(dispatcher.ProviderCreated(*provider), 7);
  EXPECT_EQ(calls, 1);
  // A null hook removes the current one; the count staying at 1 shows that the old hook is no
  // longer called.
  dispatcher.SetProviderCreatedHook(nullptr);
  EXPECT_EQ(dispatcher.ProviderCreated(*provider), 0);
  EXPECT_EQ(calls, 1);
}

TEST(VmDispTest, EqualsAndCompare) {
  VmObjectDoubleDispatcher dispatcher;
  Sample one(1), otherOne(1), two(2);
  Unregistered stranger;

  // The same object is equal to itself without any registration; different ones are not.
  EXPECT_EQ(dispatcher.Equals(stranger, stranger, 0, 0), 1);
  // Both hold 1 but count as different, because without a comparer only identity makes two objects
  // equal.
  EXPECT_EQ(dispatcher.Equals(one, otherOne, 0, 0), 0);

  // The key is the pair of type names, so this entry does not cover Sample with any other type.
  dispatcher.RegisterComparer(Sample::TYPENAME, Sample::TYPENAME, &Sample::Equals);
  EXPECT_EQ(dispatcher.Equals(one, otherOne, 3, 9), 1);
  EXPECT_EQ(Sample::s_lastFlags1, 3);
  EXPECT_EQ(Sample::s_lastFlags2, 9);
  EXPECT_EQ(dispatcher.Equals(one, two, 0, 0), 0);
  EXPECT_EQ(dispatcher.Equals(one, stranger, 0, 0), 0);  // the pair has no comparer
  EXPECT_EQ(dispatcher.Equals(stranger, one, 0, 0), 0);

  // Equality falls back to identity, but an order has no such fallback and raises. The comparer
  // registered above does not help, as orders are registered separately.
  ExpectCode<UnsupportedException>([&] { dispatcher.Compare(one, two, 0, 0); }, "QRXUTL0000503E");
  dispatcher.RegisterOrder(Sample::TYPENAME, Sample::TYPENAME, &Sample::Order);
  EXPECT_LT(dispatcher.Compare(one, two, 0, 0), 0);
  EXPECT_GT(dispatcher.Compare(two, one, 0, 0), 0);
  EXPECT_EQ(dispatcher.Compare(one, otherOne, 0, 0), 0);
  // One operand having an order is not enough; the pair itself needs an entry.
  ExpectCode<UnsupportedException>([&] { dispatcher.Compare(one, stranger, 0, 0); },
                                   "QRXUTL0000503E");
}

TEST(VmDispTest, TypeRegistry) {
  // This registry is shared by the process and the entries below stay in it, so the names use a
  // prefix of their own to keep clear of real types.
  VmTypeInfo& types = VmTypeInfo::Get();
  // Base reaches Leaf only through Middle, while Leaf also has Mixin as a second direct base. The
  // cases below rely on this shape.
  types.RegisterType("Test::Types::Base", "Test::Types::Middle");
  types.RegisterType("Test::Types::Middle", "Test::Types::Leaf");
  types.RegisterType("Test::Types::Mixin", "Test::Types::Leaf");
  types.RegisterType("Test::Types::Loop1", "Test::Types::Loop2");  // a cycle must not hang
  types.RegisterType("Test::Types::Loop2", "Test::Types::Loop1");
  const struct {
    const char* base;
    const char* type;
    bool expected;
  } cases[] = {
      {"Test::Types::Base", "Test::Types::Base", true},  // reflexive
      {"Test::Types::Unknown", "Test::Types::Unknown", true},
      {"Test::Types::Base", "Test::Types::Middle", true},
      {"Test::Types::Base", "Test::Types::Leaf", true},   // transitive
      {"Test::Types::Mixin", "Test::Types::Leaf", true},  // several bases
      {"Test::Types::Leaf", "Test::Types::Base", false},  // not upwards
      {"Test::Types::Mixin", "Test::Types::Middle", false},
      {"Test::Types::Base", "Test::Types::Unknown", false},
      {"Test::Types::Base", "Test::Types::Loop1", false},
      {"Test::Types::Loop2", "Test::Types::Loop1", true},
      {nullptr, "Test::Types::Leaf", false},
      {"Test::Types::Base", nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(types.IsA(c.base, c.type), c.expected)
        << (c.base ? c.base : "null") << " / " << (c.type ? c.type : "null");
  }
  // Registering a null name raises, whereas asking about one above simply answers false.
  EXPECT_THROW(types.RegisterType(nullptr, "x"), InvalidArgumentException);
}

TEST(VmDispTest, UtilitiesRegistrations) {
  // The types may already be registered from loading the library, so running this again must be
  // harmless.
  RegisterUtilitiesTypes();
  VmTypeInfo& types = VmTypeInfo::Get();
  const char* const pairs[][2] = {
      {"Velmontari::Utilities::VmObject", "Velmontari::Utilities::UnavailableException"},
      {"Velmontari::Utilities::VmException", "Velmontari::Utilities::UnsupportedException"},
      {"Velmontari::Utilities::Navigator", "Velmontari::Utilities::TreeNavigator"},
      {"Velmontari::Utilities::VmObject", "Velmontari::Utilities::AtomNavigator"},
      {"Velmontari::Utilities::Provider", "Velmontari::Utilities::UniPathProvider"},
      {"Velmontari::Utilities::VmObject", "Velmontari::Utilities::UniPathProvider"},
      {"Velmontari::Utilities::VmObject", "Velmontari::Utilities::VmNULL"},
  };
  for (const auto& p : pairs) EXPECT_TRUE(types.IsA(p[0], p[1])) << p[1];
  EXPECT_FALSE(
      types.IsA("Velmontari::Utilities::VmException", "Velmontari::Utilities::TreeNavigator"));
  // Being known to the type registry does not imply having a reader, so readers are checked
  // separately.
  for (const char* name :
       {VmNULL::TYPENAME, VmBool::TYPENAME, VmException::TYPENAME, IllegalStateException::TYPENAME,
        "Velmontari::Utilities::ListNavigator"}) {
    EXPECT_TRUE(VmDisp::Get().HasReader(name)) << name;
  }
}

}  // namespace
}  // namespace Utilities
}  // namespace Velmontari
