// The file-list provider's document form and comparer over a real work area: lists with their
// records and item properties, and lists whose records were not read yet, written as XML text,
// read back through the dispatcher and compared; the documents that must be refused.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/documents/document_test_support.h"
#include "tests/providers/provider_text.h"
#include "tests/providers/work_area.h"
#include "tests/support/temp_dir.h"
#include "velmontari/platform/filesystem/local_file_list.h"
#include "velmontari/platform/filesystem/xml_file_tags.h"
#include "velmontari/platform/utilities/const_iterator.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/providers/metadata_list_provider_impl.h"
#include "velmontari/records/item_metadata.h"

namespace Velmontari {
namespace Providers {
namespace {

using FileSystem::XmlFileTags;
using Metadata::ItemMetadata;
using Metadata::Testing::As;
using Metadata::Testing::BrokenCase;
using Metadata::Testing::CodeOf;
using Metadata::Testing::CopyTree;
using Metadata::Testing::DispatchEquals;
using Metadata::Testing::DocumentOf;
using Metadata::Testing::ExpectRefused;
using Metadata::Testing::FindOptional;
using Metadata::Testing::kNoCase;
using Metadata::Testing::ReadXml;
using Metadata::Testing::ThroughXml;
using Metadata::Testing::XmlOf;
using Testing::ListText;
using Utilities::UniPath;
using Utilities::VmDocument;
using Utilities::VmDocumentWrite;
using Utilities::VmObject;
using Utilities::XmlUtilTags;

// Builds a folder with eleven tracked files and one without a record, and lists all twelve in one
// provider. The tests write the list with its records loaded, partly loaded or left out, and check
// which records the document holds and which ones come from the store.
class ListDocumentTest : public Metadata::Testing::DispatchedTest {
 protected:
  void SetUp() override {
    DispatchedTest::SetUp();
    // Eleven records push the locations into two digits, which the test of the numeric order
    // needs.
    for (const char* name : {"d/b.c", "d/a.c", "d/c.c", "d/e.c", "d/f.c", "d/g.c", "d/h.c", "d/i.c",
                             "d/j.c", "d/k.c", "d/l.c"}) {
      // A record's comment is its own path, so a record held under the wrong location shows at
      // once.
      m_area.Tracked(name, [name](Metadata::ItemMetadataWrite& r) { r.SetComment(name); });
    }
    m_area.Plain("d/free.c");
  }

  std::unique_ptr<MetadataListProvider> List() {
    // Neither sorted nor in the order in which SetUp tracks the files, and with free.c among the
    // first, so the file without a record leaves a gap in the locations.
    std::vector<std::string> names = {"b.c", "free.c", "a.c", "c.c", "e.c", "f.c",
                                      "g.c", "h.c",    "i.c", "j.c", "k.c", "l.c"};
    std::vector<char*> texts;
    // The pointers go into the strings of names, so names must not change or go away until the
    // provider is built.
    for (std::string& name : names) texts.push_back(name.data());
    Utilities::VectorIterator<char*> iterator(texts);
    UniPath folder(m_area.Path("d").c_str(), false);
    // The folder path and the iterator are locals that end with this function; they serve the
    // construction.
    return std::make_unique<MetadataListProviderImpl>(&folder, iterator);
  }

  // The path is always made as a file path, since the list is made of files.
  int At(const MetadataListProvider& provider, const std::string& relative) {
    return provider.Find(UniPath(m_area.Path(relative).c_str(), true), 0);
  }

  // The provider read back from its document with every index element left out: a list whose
  // records were not read yet.
  std::unique_ptr<MetadataListProvider> Unread(const MetadataListProvider& provider) {
    int top = 0;
    auto document = DocumentOf(provider, top);
    VmDocumentWrite without;
    CopyTree(*document, top, without, VmDocument::ROOT, [](const VmDocument& d, int n) {
      // Leaves out the index elements with the records and properties below them. The file element
      // stays, because a document without it is refused.
      return std::string(d.GetName(n)) == XmlUtilTags::INDEX;
    });
    // Goes through XML text, so the result has shared no object with the provider it came from.
    return As<MetadataListProvider>(ReadXml(without.ToXmlString()));
  }

  // The values of the index elements of the provider's file element, in document order.
  static std::vector<int> Indexes(const MetadataListProvider& provider) {
    // Works on a document written for this call. The values are collected in the order they stand
    // there and are not sorted, so a caller can check the order itself.
    int top = 0;
    auto document = DocumentOf(provider, top);
    std::vector<int> values;
    std::unique_ptr<Utilities::ConstIterator<int>> all(
        document->FindChildren(document->FindChild(top, XmlFileTags::FILE), XmlUtilTags::INDEX));
    while (all->HasNext()) {
      values.push_back(std::stoi(document->GetAttribute(all->Next(), XmlUtilTags::VALUE)));
    }
    return values;
  }

  // Declared before m_area because the work area is constructed from it and has to be destroyed
  // first.
  Testing::TempDir m_dir;
  Testing::WorkArea m_area{m_dir};
};

TEST_F(ListDocumentTest, ListsComeBackEqualThroughTheXmlText) {
  auto original = List();
  // Requested before the text is taken, so that one of the records is written with item
  // properties.
  original->GetItemProperties(At(*original, "d/a.c"));
  const std::string xml = XmlOf(*original);
  // Counts from here on, after List has made its own provider.
  Metadata::Testing::CreatedProviders created;
  auto back = As<MetadataListProvider>(ReadXml(xml));
  EXPECT_EQ(created.count, 0);  // a provider read from a document is not a new view
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(XmlOf(*back), xml);
  EXPECT_TRUE(DispatchEquals(*back, *original));
  EXPECT_TRUE(DispatchEquals(*original, *back));
  EXPECT_EQ(ListText(*back), ListText(*original));
  // The properties came with the document, and their comment is the path that SetUp stored for
  // this file.
  EXPECT_STREQ(back->GetItemProperties(At(*back, "d/a.c")).GetComment(), "d/a.c");
}

// Sorted as text, "10" would come before "2". The test needs a two-digit location to tell numeric
// order from text order.
TEST_F(ListDocumentTest, LocationsAreWrittenInAscendingNumericOrder) {
  auto original = List();
  const std::vector<int> indexes = Indexes(*original);
  ASSERT_EQ(indexes.size(), 11u);  // free.c has no record and is not listed
  EXPECT_GE(indexes.back(), 10);   // two-digit locations sort after one-digit ones
  // Strictly less, so a location written twice fails as well.
  for (std::size_t i = 1; i < indexes.size(); ++i) EXPECT_LT(indexes[i - 1], indexes[i]);
  // Each record is held under the location its index names.
  auto back = As<MetadataListProvider>(ThroughXml(*original));
  // The locations come from the original's document and are used on the provider read back, so a
  // shift by even one position would bring up another file's comment.
  for (int location : indexes) {
    EXPECT_STREQ(back->GetItemMetadata(location).GetComment(),
                 original->GetItemMetadata(location).GetComment());
  }
}

// The check is made on the document of the provider read back. Properties written without a
// request, or made while reading, would both show up there as a second properties element.
TEST_F(ListDocumentTest, PropertiesNeverRequestedAreNotWrittenNorMadeOnReading) {
  auto original = List();
  const int a = At(*original, "d/a.c");
  original->GetItemProperties(a);
  auto back = As<MetadataListProvider>(ThroughXml(*original));
  int top = 0;
  auto document = DocumentOf(*back, top);
  std::unique_ptr<Utilities::ConstIterator<int>> all(
      document->FindChildren(document->FindChild(top, XmlFileTags::FILE), XmlUtilTags::INDEX));
  int withProperties = 0;
  while (all->HasNext()) {
    const int index = all->Next();
    // A negative result means that the element is absent, which is the normal case for ten of the
    // eleven records.
    if (FindOptional(*document, index, XmlUtilTags::PROPERTIES) >= 0) {
      ++withProperties;
      EXPECT_EQ(std::stoi(document->GetAttribute(index, XmlUtilTags::VALUE)), a);
    }
  }
  // Also fails when no properties were found at all, in which case the check inside the loop would
  // not have run.
  EXPECT_EQ(withProperties, 1);
}

TEST_F(ListDocumentTest, RecordsNotReadYetAreReadFromTheStoreOnFirstRequest) {
  auto original = List();
  auto unread = Unread(*original);
  int top = 0;
  auto document = DocumentOf(*unread, top);
  // The file element is written even when there is nothing to put in it.
  EXPECT_EQ(document->GetChildCount(document->FindChild(top, XmlFileTags::FILE)), 0);
  // Written again and read back, it holds no record either; its first request reads one.
  auto back = As<MetadataListProvider>(ThroughXml(*unread));
  // The document held no record, so this comment must have been read from the work area.
  EXPECT_STREQ(back->GetItemMetadata(At(*back, "d/c.c")).GetComment(), "d/c.c");
  // Comparing reads every element on both sides, so the three come out equal.
  EXPECT_TRUE(DispatchEquals(*unread, *original));
  // By now back holds the one record requested above and lacks the others, so the comparison also
  // covers a partly loaded list.
  EXPECT_TRUE(DispatchEquals(*back, *original));
}

TEST_F(ListDocumentTest, ComparisonSaysDifferentWhereTheListsDiffer) {
  auto left = List();
  auto right = List();
  EXPECT_TRUE(DispatchEquals(*left, *right));
  // Properties on one side are enough to make two lists of the same files differ. Loading the same
  // ones on the right makes them equal again.
  left->GetItemProperties(At(*left, "d/b.c"));
  EXPECT_FALSE(DispatchEquals(*left, *right));
  EXPECT_FALSE(DispatchEquals(*right, *left));
  EXPECT_EQ(MetadataListProvider::Equals(*left, *right, 1, 2), 0);
  right->GetItemProperties(At(*right, "d/b.c"));
  // The same call gave 0 before the right side was loaded: 0 means different and any other value
  // equal.
  EXPECT_NE(MetadataListProvider::Equals(*left, *right, 1, 2), 0);
  // The integers are not used: records that differ in case only still differ.
  auto upper = Metadata::Testing::WithValuesUpperCased<MetadataListProvider>(*left);
  EXPECT_FALSE(DispatchEquals(*upper, *left));
  // Asking for case to be ignored on both sides does not make the upper-cased copy equal.
  EXPECT_EQ(MetadataListProvider::Equals(*upper, *left, kNoCase, kNoCase), 0);
  // A record changed in the document.
  int top = 0;
  // The edits below go into this document and leave left as it is, so left can serve as the
  // unchanged side.
  auto document = DocumentOf(*left, top);
  const int index =
      document->FindChild(document->FindChild(top, XmlFileTags::FILE), XmlUtilTags::INDEX);
  const int record = document->FindChild(index, ItemMetadata::TYPENAME);
  // Adds a property that the record did not have. One extra name and value in one record out of
  // eleven must be enough to tell the lists apart.
  const int property = document->AddElement(record, XmlUtilTags::PROPERTY, "extra");
  document->SetAttribute(property, XmlUtilTags::NAME, "custom");
  auto changed = As<MetadataListProvider>(
      std::unique_ptr<VmObject>(Utilities::VmDisp::Get().FromDocument(*document, top)));
  EXPECT_FALSE(DispatchEquals(*changed, *left));
  // The root list is another kind of object, so the answer is 0.
  EXPECT_EQ(MetadataListProvider::Equals(*left, left->GetRootList(), 0, 0), 0);
}

TEST_F(ListDocumentTest, BrokenDocumentsAreRefused) {
  auto provider = List();
  int top = 0;
  auto good = DocumentOf(*provider, top);
  // The highest location as text, since it is compared with an attribute value.
  const std::string last = std::to_string(Indexes(*provider).back());
  const BrokenCase cases[] = {
      {"no file list",
       [](const VmDocument& d, int n) {
         return std::string(d.GetName(n)) == FileSystem::LocalFileList::TYPENAME;
       },
       nullptr, "QRXUTL0000202E"},
      {"no file element",
       [](const VmDocument& d, int n) {
         // The check of the parent limits this to the file element directly below the provider.
         return std::string(d.GetName(n)) == XmlFileTags::FILE &&
                std::string(d.GetName(d.GetParent(n))) == MetadataListProvider::TYPENAME;
       },
       nullptr, "QRXUTL0000202E"},
      {"an index past the list", nullptr,
       [](VmDocumentWrite& d, int node) {
         std::unique_ptr<Utilities::ConstIterator<int>> all(
             d.FindChildren(d.FindChild(node, XmlFileTags::FILE), XmlUtilTags::INDEX));
         // Here last is the node of an index element, not the text of the same name outside. The
         // last one is changed because the others then stay below 12 and no location is repeated.
         int last = -1;
         while (all->HasNext()) last = all->Next();
         // Twelve names take the locations 0 to 11, so 12 is the first number past the list.
         d.SetAttribute(last, XmlUtilTags::VALUE, "12");
       },
       "QRXMDT6901302E"},
      {"the last index element without its record",
       [last](const VmDocument& d, int n) {
         // The location is on the parent index element, so it is read from there. Choosing the
         // last index leaves ten complete records before it in the document, which gives a failed
         // read something to free.
         const char* value = d.GetAttribute(d.GetParent(n), XmlUtilTags::VALUE);
         return std::string(d.GetName(n)) == ItemMetadata::TYPENAME && value != nullptr &&
                value == last;
       },
       nullptr, "QRXUTL0000202E"},
  };
  ExpectRefused(*good, top, cases);
}

}  // namespace
}  // namespace Providers
}  // namespace Velmontari
