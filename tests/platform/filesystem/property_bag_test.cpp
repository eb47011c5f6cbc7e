/*
 * Checks a string property bag through its public calls: setting, reading and removing values,
 * listing keys, copying, comparing, and writing to or reading from a document tree. Most tests
 * fill a bag, act on it and compare what it then holds, with one helper turning the bag's key
 * iterator into a list so that key order is checked along with membership. The document tests
 * build the tree in memory and read it into a second bag, which is compared with one filled by
 * plain sets.
 */
#include "velmontari/platform/filesystem/property_bag.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {
namespace {

using Utilities::InvalidArgumentException;
using Utilities::VmException;

// PropertyBag's constructors are protected: records derive from it, and so does this bag.
class TestBag : public PropertyBag {
 public:
  TestBag() = default;
  // The bag keeps the session's address, so a session must outlive the bags built on it; the copy
  // test declares its session first for that reason.
  explicit TestBag(const PropertiesSession* session) : PropertyBag(session) {}
  TestBag(const TestBag& other) = default;
  TestBag& operator=(const TestBag& other) = default;
};

// Takes ownership of the iterator that GetKeys returns and copies each key into a string, so the
// list stays valid after the iterator is gone and the bag changes.
std::vector<std::string> Keys(const PropertyBag& bag) {
  std::unique_ptr<Utilities::ConstIterator<char*>> keys(bag.GetKeys());
  std::vector<std::string> out;
  while (keys->HasNext()) out.push_back(keys->Next());
  return out;
}

TEST(PropertyBagTest, SetGetRemoveAndNullValue) {
  TestBag bag;
  bag.SetValue("b", "2");
  bag.SetValue("a", "1");
  // An empty value is stored as a value: the key exists and reads as "", unlike a null value,
  // which removes it.
  bag.SetValue("c", "");
  std::string caller = "x";
  bag.SetValue("b", caller.c_str());
  caller = "changed";  // the bag keeps its own copy
  EXPECT_STREQ(bag.GetValue("b"), "x");
  EXPECT_STREQ(bag.GetValue("c"), "");
  EXPECT_EQ(bag.GetValue("zz"), nullptr);
  EXPECT_EQ(bag.GetValue(nullptr), nullptr);
  EXPECT_TRUE(bag.HasKey("c"));
  EXPECT_FALSE(bag.HasKey("zz"));
  // Keys come out sorted, although they were set in the order b, a, c.
  EXPECT_EQ(Keys(bag), (std::vector<std::string>{"a", "b", "c"}));

  bag.SetValue("a", nullptr);  // a null value removes the key
  bag.Remove("missing");       // removing an absent key does nothing
  bag.Remove("c");
  EXPECT_EQ(Keys(bag), (std::vector<std::string>{"b"}));
  bag.RemoveAll();
  EXPECT_EQ(bag.GetCount(), 0u);
  EXPECT_TRUE(Keys(bag).empty());
}

TEST(PropertyBagTest, NullOrEmptyKeyIsRefused) {
  TestBag bag;
  bag.SetValue("k", "v");
  // The cast gives both list elements the type const char*; a bare nullptr would leave the list's
  // element type undeducible.
  for (const char* key : {static_cast<const char*>(nullptr), ""}) {
    try {
      bag.SetValue(key, "v");
      FAIL() << "no exception";
    } catch (const InvalidArgumentException& e) {
      EXPECT_STREQ(e.GetCode(), "QRXFSL0000101E");
    }
  }
  EXPECT_EQ(Keys(bag), (std::vector<std::string>{"k"}));
}

TEST(PropertyBagTest, KeyIteratorOutlivesChangesAndIsExhaustible) {
  TestBag bag;
  bag.SetValue("one", "1");
  bag.SetValue("two", "2");
  std::unique_ptr<Utilities::ConstIterator<char*>> keys(bag.GetKeys());
  // The iterator must still give the keys held when it was made, "one" and "two", and never
  // "three".
  bag.RemoveAll();
  bag.SetValue("three", "3");
  ASSERT_TRUE(keys->HasNext());
  EXPECT_STREQ(keys->Next(), "one");
  EXPECT_STREQ(keys->Next(), "two");
  EXPECT_FALSE(keys->HasNext());
  EXPECT_THROW(keys->Next(), VmException);
}

TEST(PropertyBagTest, CopyAndAssignmentAreIndependent) {
  PropertiesSession session;
  TestBag source(&session);
  source.SetValue("k", "v");
  TestBag copy(source);
  TestBag assigned;
  // This bag was built without a session, so the pointer checked below can only have come from the
  // assignment.
  assigned = source;
  copy.SetValue("k", "copy");
  assigned.SetValue("k", "assigned");
  EXPECT_STREQ(source.GetValue("k"), "v");
  EXPECT_STREQ(copy.GetValue("k"), "copy");
  EXPECT_EQ(copy.GetPropertiesSession(), &session);
  EXPECT_EQ(assigned.GetPropertiesSession(), &session);
}

TEST(PropertyBagTest, EqualsSelectsCaseRules) {
  // Key and value case rules are separate flags: 0 compares exactly, EQUALS_NOCASE ignores ASCII
  // case.
  struct Case {
    std::vector<std::pair<const char*, const char*>> a, b;
    int keyFlags, valueFlags;
    bool equal;
  };
  const Case cases[] = {
      {{{"k", "v"}}, {{"k", "v"}}, 0, 0, true},
      {{}, {}, 0, 0, true},
      {{{"k", "v"}}, {{"k", "V"}}, 0, 0, false},
      {{{"k", "v"}}, {{"K", "v"}}, 0, 0, false},
      {{{"k", "v"}}, {{"k", "v"}, {"l", "w"}}, 0, 0, false},
      {{{"k", "v"}}, {{"k", ""}}, 0, 0, false},
      {{{"k", "v"}}, {{"j", "v"}}, 1, 1, false},
      {{{"k", "v"}}, {{"K", "v"}}, PropertyBag::EQUALS_NOCASE, 0, true},
      {{{"k", "v"}}, {{"K", "V"}}, PropertyBag::EQUALS_NOCASE, 0, false},
      {{{"k", "v"}}, {{"k", "V"}}, 0, PropertyBag::EQUALS_NOCASE, true},
      {{{"k", "v"}}, {{"K", "V"}}, 1, 1, true},
      {{{"k", "v\xc3\xa9"}}, {{"k", "V\xc3\x89"}}, 1, 1, false},  // ASCII folding only
      // Two keys folding to one text never match under the caseless key rule.
      {{{"k", "v"}, {"K", "v"}}, {{"k", "v"}, {"K", "v"}}, 1, 0, false},
      {{{"k", "v"}, {"K", "v"}}, {{"k", "v"}, {"K", "v"}}, 0, 0, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    TestBag a, b;
    for (auto& kv : c.a) a.SetValue(kv.first, kv.second);
    for (auto& kv : c.b) b.SetValue(kv.first, kv.second);
    // The index, counted from 0, names the failing row.
    EXPECT_EQ(PropertyBag::Equals(a, b, c.keyFlags, c.valueFlags) != 0, c.equal) << index;
    // Swapping the bags catches a comparison that walks one side only: in row 4 every entry of a
    // is in b, yet b also holds "l".
    EXPECT_EQ(PropertyBag::Equals(b, a, c.keyFlags, c.valueFlags) != 0, c.equal) << index;
    ++index;
  }
}

TEST(PropertyBagTest, DocumentRoundTrip) {
  TestBag bag;
  bag.SetValue("version", "8.5");
  bag.SetValue("empty", "");
  bag.SetValue("a key", "<&\"'>\n");
  Utilities::VmDocumentWrite document;
  int node = document.AddElement(Utilities::VmDocument::ROOT, "bag", nullptr);
  bag.PopulateDocument(document, node);

  ASSERT_EQ(document.GetChildCount(node), 3);
  // "a key" was set last but is written first, before "empty" and "version".
  int first = document.GetChild(node, 0);  // key order
  EXPECT_STREQ(document.GetName(first), Utilities::XmlUtilTags::PROPERTY);
  EXPECT_STREQ(document.GetAttribute(first, Utilities::XmlUtilTags::NAME), "a key");

  TestBag back;
  back.SetValue("stale", "x");  // replaced, not merged
  PropertyBag::FromDocument(document, node, back);
  EXPECT_TRUE(PropertyBag::Equals(bag, back, 0, 0));
}

// A document from outside may name its keys in any order and a key more than once: it reads
// as the same properties set one after the other would leave, the last value of a key winning.
TEST(PropertyBagTest, DocumentInAnyKeyOrderReadsAsSettingEachPropertyInTurn) {
  using Properties = std::vector<std::pair<std::string, std::string>>;
  Properties many;
  // Each key appears three times, in falling order: k5 gets 2005, 1005 and then 5, so "5" must
  // remain.
  for (int i = 3000; i > 0; --i)
    many.emplace_back("k" + std::to_string(i % 1000), std::to_string(i));
  for (const Properties& properties : {
           Properties{{"b", "1"}, {"a", "2"}, {"c", "3"}},
           Properties{{"b", "1"}, {"a", "2"}, {"b", "3"}},
           Properties{{"a", "1"}, {"a", ""}},
           Properties{{"a", "1"}, {"b", "2"}},
           Properties{},
           many,
       }) {
    SCOPED_TRACE(properties.size());
    Utilities::VmDocumentWrite document;
    int node = document.AddElement(Utilities::VmDocument::ROOT, "bag", nullptr);
    TestBag expected;
    for (const auto& property : properties) {
      int child =
          document.AddElement(node, Utilities::XmlUtilTags::PROPERTY, property.second.c_str());
      document.SetAttribute(child, Utilities::XmlUtilTags::NAME, property.first.c_str());
      expected.SetValue(property.first.c_str(), property.second.c_str());
    }
    TestBag read;
    PropertyBag::FromDocument(document, node, read);
    EXPECT_EQ(Keys(read), Keys(expected));
    EXPECT_TRUE(PropertyBag::Equals(read, expected, 0, 0));
  }
}

TEST(PropertyBagTest, DocumentWithNamelessPropertyLeavesBagUnchanged) {
  Utilities::VmDocumentWrite document;
  int node = document.AddElement(Utilities::VmDocument::ROOT, "bag", nullptr);
  int good = document.AddElement(node, Utilities::XmlUtilTags::PROPERTY, "1");
  document.SetAttribute(good, Utilities::XmlUtilTags::NAME, "a");
  // The nameless property follows a good one, so a reader that changed the bag while walking the
  // document would already have touched it.
  document.AddElement(node, Utilities::XmlUtilTags::PROPERTY, "2");
  TestBag bag;
  bag.SetValue("kept", "yes");
  try {
    PropertyBag::FromDocument(document, node, bag);
    FAIL() << "no exception";
  } catch (const VmException& e) {
    EXPECT_STREQ(e.GetCode(), "QRXFSL0000102E");
  }
  // The failed read neither cleared "kept" nor added "a".
  EXPECT_EQ(Keys(bag), (std::vector<std::string>{"kept"}));
}

}  // namespace
}  // namespace FileSystem
}  // namespace Velmontari
