// The single-item provider's document form and comparer over a real work area: providers of
// files and folders with and without records, written as XML text, read back through the
// dispatcher and compared; the documents that must be refused.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/documents/document_test_support.h"
#include "tests/providers/work_area.h"
#include "tests/support/temp_dir.h"
#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/filesystem/xml_file_tags.h"
#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/providers/metadata_provider.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/session/metadata_factory.h"

namespace Velmontari {
namespace Providers {
namespace {

using FileSystem::XmlFileTags;
using Metadata::MetadataFactory;
using Metadata::Testing::As;
using Metadata::Testing::BrokenCase;
using Metadata::Testing::CodeOf;
using Metadata::Testing::CopyTree;
using Metadata::Testing::DispatchEquals;
using Metadata::Testing::DocumentOf;
using Metadata::Testing::ExpectRefused;
using Metadata::Testing::kNoCase;
using Metadata::Testing::ThroughXml;
using Metadata::Testing::XmlOf;
using Utilities::UniPath;
using Utilities::VmDisp;
using Utilities::VmDocument;
using Utilities::VmDocumentWrite;
using Utilities::VmObject;

// Builds a folder holding one file with a record and one without, and opens single-item providers
// on them. The tests send such a provider through its document and check what was held, what was
// left out and that nothing is quietly read again from disk.
class ProviderDocumentTest : public Metadata::Testing::DispatchedTest {
 protected:
  void SetUp() override {
    DispatchedTest::SetUp();
    m_area.Tracked("d/a.c", [](Metadata::ItemMetadataWrite& record) {
      record.SetItemSpec("53504543");  // "SPEC", hex-encoded as stored
      record.SetComment("a <comment> & more");
      // A value set on purpose, so that the record and its item properties have a permission to
      // carry through the document.
      record.SetPermsAfterUpload(PERMS_KEEP);
    });
    m_area.Folder("d");
    // A file that exists but has no record: the case of a provider without metadata.
    m_area.Plain("d/free.c");
  }

  // Makes a new provider at each call, so item properties requested on one are not held by the
  // next. Folders need isFile given as false.
  std::unique_ptr<MetadataProvider> Open(const std::string& relative, bool isFile = true) {
    return std::unique_ptr<MetadataProvider>(
        MetadataFactory::NewMetadataProvider(UniPath(m_area.Path(relative).c_str(), isFile)));
  }

  // Comes first because m_area is built from it and must be destroyed before it.
  Testing::TempDir m_dir;
  Testing::WorkArea m_area{m_dir};
};

TEST_F(ProviderDocumentTest, ProvidersComeBackEqualThroughTheXmlText) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<MetadataProvider>()> make;
    // Says whether GetLocalStat gives an answer or throws. It is false for d/free.c although that
    // file exists, because without metadata the provider has no stat to give.
    bool hasStat;
  };
  const Case cases[] = {
      {"a file with its record and item properties",
       [&] {
         // Without this request the provider would hold its record but no item properties, which
         // is the next case.
         auto provider = Open("d/a.c");
         provider->GetItemProperties();
         return provider;
       },
       true},
      {"a file with its record", [&] { return Open("d/a.c"); }, true},
      {"a folder with its record", [&] { return Open("d", false); }, true},
      {"a file without metadata", [&] { return Open("d/free.c"); }, false},
      {"a path with a record but no stat",
       [&] {
         // Nothing creates d/b.c in the work area. Path and record are handed straight to the
         // factory, which gives a record without a stat. Both are made with new and not deleted
         // here.
         return std::unique_ptr<MetadataProvider>(MetadataFactory::NewMetadataProvider(
             new UniPath(m_area.Path("d/b.c").c_str(), true),
             dynamic_cast<Metadata::ItemMetadata*>(Metadata::ItemMetadata::FromString(""))));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<MetadataProvider> original = c.make();
    // Placed after the original is made, so that just the reading is watched.
    Metadata::Testing::CreatedProviders created;
    std::unique_ptr<MetadataProvider> back = As<MetadataProvider>(ThroughXml(*original));
    EXPECT_EQ(created.count, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(DispatchEquals(*back, *original));
    EXPECT_TRUE(DispatchEquals(*original, *back));
    EXPECT_EQ(back->GetUniPath().ToString(), original->GetUniPath().ToString());
    EXPECT_EQ(back->GetUniPath().GetRootOffset(), original->GetUniPath().GetRootOffset());
    // CodeOf gives "none" when the call throws nothing, so this line checks the success and the
    // failure cases at once.
    EXPECT_EQ(CodeOf([&] { back->GetLocalStat(); }) == "none", c.hasStat);
    // Read back, the provider writes the same document: nothing was added or lost.
    EXPECT_EQ(XmlOf(*back), XmlOf(*original));
  }
}

// Checks the exact shape of the smallest document, two children with the path before the atom, and
// then that it reads back as a provider without a record.
TEST_F(ProviderDocumentTest, AProviderWithoutMetadataWritesItsPathAndAtomOnly) {
  auto provider = Open("d/free.c");
  int top = 0;
  auto document = DocumentOf(*provider, top);
  ASSERT_EQ(document->GetChildCount(top), 2);
  EXPECT_STREQ(document->GetName(document->GetChild(top, 0)), UniPath::TYPENAME);
  EXPECT_STREQ(document->GetName(document->GetChild(top, 1)), Utilities::AtomNavigator::TYPENAME);
  auto back = As<MetadataProvider>(ThroughXml(*provider));
  // The element is the null object and not a null pointer, so it can be bound to a reference and
  // tested.
  EXPECT_TRUE(Utilities::VmNULL::Is(back->GetElement()));
  // Asking for the missing record throws instead of giving an empty one.
  EXPECT_EQ(CodeOf([&] { back->GetItemMetadata(); }), "QRXMDT6900326E");
  EXPECT_EQ(back->GetUniPath().ToString(), m_area.Path("d/free.c"));
}

TEST_F(ProviderDocumentTest, ARecordHeldIsReadFromTheDocumentNotFromDisk) {
  auto provider = Open("d/a.c");
  // The stored "53504543" is hex for the four letters: 53 is S, 50 is P, 45 is E and 43 is C. The
  // record has been decoded by the time it is written to the document.
  EXPECT_STREQ(provider->GetItemMetadata().GetItemSpec(), "SPEC");
  int top = 0;
  auto document = DocumentOf(*provider, top);
  // The record under the metadata element, as the document carries it.
  const int metadata = document->FindChild(top, XmlFileTags::METADATA);
  // The attribute tells the kind of the record below. Here it must say file; the next test shows
  // what happens with other values.
  EXPECT_STREQ(document->GetAttribute(metadata, XmlFileTags::STAT), XmlFileTags::FILE);
  const int record = document->FindChild(metadata, Metadata::ItemMetadata::TYPENAME);
  std::unique_ptr<Utilities::ConstIterator<int>> properties(
      document->FindChildren(record, Utilities::XmlUtilTags::PROPERTY));
  while (properties->HasNext()) {
    const int property = properties->Next();
    if (std::string(document->GetAttribute(property, Utilities::XmlUtilTags::NAME)) == "comment") {
      // Changes the document alone. The record on disk keeps the old comment, so the two sources
      // can be told apart.
      document->SetValue(property, "changed in the document");
    }
  }
  // Read straight from the edited document, without going through text.
  auto back =
      As<MetadataProvider>(std::unique_ptr<VmObject>(VmDisp::Get().FromDocument(*document, top)));
  // A provider that went back to disk would give "a <comment> & more".
  EXPECT_STREQ(back->GetItemMetadata().GetComment(), "changed in the document");
  EXPECT_STREQ(back->GetItemMetadata().GetItemSpec(), "SPEC");  // not decoded again
  EXPECT_FALSE(DispatchEquals(*back, *provider));
}

TEST_F(ProviderDocumentTest, AMetadataElementOfAnotherKindHoldsNoRecord) {
  // The cast is needed because all elements of the list must have one type, and a bare nullptr has
  // a type of its own.
  for (const char* kind : {"other", "", static_cast<const char*>(nullptr)}) {
    // The trace text is built from the value, so null is replaced by a readable word first.
    SCOPED_TRACE(kind != nullptr ? kind : "(none)");
    auto provider = Open("d/a.c");
    int top = 0;
    auto document = DocumentOf(*provider, top);
    // The record below the element is left in place, so what decides is this attribute alone.
    document->SetAttribute(document->FindChild(top, XmlFileTags::METADATA), XmlFileTags::STAT,
                           kind);
    auto back =
        As<MetadataProvider>(std::unique_ptr<VmObject>(VmDisp::Get().FromDocument(*document, top)));
    int written = 0;
    auto again = DocumentOf(*back, written);
    // The provider read back is written again and looked at there. If it had kept the record, a
    // metadata element would appear; -1 says there is none.
    EXPECT_EQ(Metadata::Testing::FindOptional(*again, written, XmlFileTags::METADATA), -1);
  }
}

// Item properties are held once requested, so two providers of one file can differ. Several lines
// use a new provider from Open for the side that must hold none.
TEST_F(ProviderDocumentTest, ComparisonSaysDifferentWhereTheProvidersDiffer) {
  auto plain = Open("d/a.c");
  auto withProperties = Open("d/a.c");
  withProperties->GetItemProperties();
  EXPECT_TRUE(DispatchEquals(*plain, *Open("d/a.c")));
  // Only one of the two holds item properties.
  EXPECT_FALSE(DispatchEquals(*plain, *withProperties));
  EXPECT_FALSE(DispatchEquals(*withProperties, *plain));
  plain->GetItemProperties();
  // Now both hold the properties, and the same pair that differed above is equal.
  EXPECT_TRUE(DispatchEquals(*plain, *withProperties));
  // Two files without metadata: their elements are both the null object, their paths differ.
  m_area.Plain("d/other.c");
  // Neither side has an element to compare, so the paths decide: the same path is equal, another
  // one is not.
  EXPECT_TRUE(DispatchEquals(*Open("d/free.c"), *Open("d/free.c")));
  EXPECT_FALSE(DispatchEquals(*Open("d/free.c"), *Open("d/other.c")));
  // A file and a folder; a provider and something else.
  EXPECT_FALSE(DispatchEquals(*Open("d/a.c"), *Open("d", false)));
  // The record is not a provider, so the comparer gives 0, its answer for different.
  EXPECT_EQ(MetadataProvider::Equals(*plain, plain->GetItemMetadata(), 0, 0), 0);
  // The integers are not used: records that differ in case only still differ.
  auto upper = Metadata::Testing::WithValuesUpperCased<MetadataProvider>(*plain);
  EXPECT_FALSE(DispatchEquals(*upper, *plain));
  EXPECT_EQ(MetadataProvider::Equals(*upper, *plain, kNoCase, kNoCase), 0);
  EXPECT_NE(MetadataProvider::Equals(*plain, *withProperties, 1, 2), 0);
  // The integers are the same as in the line above; only the missing item properties turn the
  // answer to 0.
  EXPECT_EQ(MetadataProvider::Equals(*Open("d/a.c"), *withProperties, 1, 2), 0);
}

// Documents from outside: each broken one is refused with its exception, and whatever was read
// before the failure is freed (the sanitizer build checks that nothing leaks).
TEST_F(ProviderDocumentTest, BrokenDocumentsAreRefused) {
  auto provider = Open("d/a.c");
  // Puts a properties element into the document, which the case with the wrong deletion type
  // needs.
  provider->GetItemProperties();
  int top = 0;
  auto good = DocumentOf(*provider, top);
  // The pointer is copied into the inner function and used later by ExpectRefused, so it must
  // point to a lasting constant.
  auto named = [](const char* name) {
    return [name](const VmDocument& document, int node) {
      return std::string(document.GetName(node)) == name;
    };
  };
  const BrokenCase cases[] = {
      {"no atom navigator", named(Utilities::AtomNavigator::TYPENAME), nullptr, "QRXUTL0000202E"},
      {"an atom that is not a number", nullptr,
       [](VmDocumentWrite& d, int top) {
         // The atom navigator stays in place and just its index is spoilt, so the error is that of
         // a bad number and not that of a missing element.
         d.SetAttribute(d.FindChild(top, Utilities::AtomNavigator::TYPENAME),
                        Utilities::XmlUtilTags::INDEX, "x");
       },
       "QRXUTL0000405E"},
      {"a stat without its path", named(UniPath::TYPENAME), nullptr, "QRXFSL"},
      {"a deletion type that is no number", nullptr,
       [](VmDocumentWrite& d, int top) {
         // Here top is the parameter, the provider element of the document being edited, and hides
         // the variable of the same name outside.
         const int properties = d.FindChild(top, Utilities::XmlUtilTags::PROPERTIES);
         d.AddElement(properties, ItemProperties::DELETION_TYPE_TAG, "nine");
       },
       "QRXFSL0000301E"},
      {"a record property without a name", nullptr,
       [](VmDocumentWrite& d, int top) {
         // The record lies one level further down than the item properties: below the metadata
         // element, not directly below the provider. Its first property loses its name and keeps
         // its value.
         const int record =
             d.FindChild(d.FindChild(top, XmlFileTags::METADATA), Metadata::ItemMetadata::TYPENAME);
         d.SetAttribute(d.FindChild(record, Utilities::XmlUtilTags::PROPERTY),
                        Utilities::XmlUtilTags::NAME, nullptr);
       },
       "QRXFSL0000102E"},
  };
  ExpectRefused(*good, top, cases);
}

}  // namespace
}  // namespace Providers
}  // namespace Velmontari
