/*
 * Checks what the library registers with the process-wide object dispatcher: which types can be
 * read from document elements and from strings, which pairs of objects compare equal, and whether
 * objects survive a trip through XML text. The first test calls Init and Exit by hand, while the
 * others use a fixture that runs Init before and Exit after each test. Reader registrations
 * outlast Exit, so a test cannot count on starting with an empty dispatcher. Refusals are told
 * apart by the exception code that CodeOf returns, and "none" is expected where the call succeeds.
 */
#include "velmontari/documents/metadata_dispatching.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/documents/document_test_support.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/providers/metadata_list_provider.h"
#include "velmontari/providers/metadata_provider.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/records/work_area_metadata.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Testing::CodeOf;
using Testing::DispatchEquals;
using Utilities::VmDisp;
using Utilities::VmDocument;
using Utilities::VmDocumentWrite;
using Utilities::VmObject;

// The leading Exit gives a known start, with no current object, whatever ran earlier in the
// process.
TEST(MetadataDispatchingTest, TheObjectLivesFromInitToExit) {
  MetadataDispatching::Exit();
  MetadataDispatching::Exit();  // without an object: nothing happens
  EXPECT_EQ(CodeOf([] { MetadataDispatching::Get(); }), "QRXMDT6901301E");

  MetadataDispatching::Init();
  MetadataDispatching* first = &MetadataDispatching::Get();
  MetadataDispatching::Init();  // registers again; the newer object is the current one
  MetadataDispatching* second = &MetadataDispatching::Get();
  // After the second Init, first serves only as an address to compare and must not be
  // dereferenced, because its object has been replaced.
  EXPECT_NE(first, second);
  MetadataDispatching copy(*second);  // a copy registers nothing and is not current
  EXPECT_EQ(&MetadataDispatching::Get(), second);

  // One Exit is enough after two Init calls: Get raises again at once, so the calls are not
  // counted as pairs.
  MetadataDispatching::Exit();
  EXPECT_EQ(CodeOf([] { MetadataDispatching::Get(); }), "QRXMDT6901301E");
  // The registrations stay after Exit.
  EXPECT_TRUE(VmDisp::Get().HasReader(ItemMetadata::TYPENAME));
}

class DispatchedTypesTest : public Testing::DispatchedTest {};

TEST_F(DispatchedTypesTest, ReadersAreRegisteredForEveryTypeButTheWorkAreaRecord) {
  struct Case {
    const char* typeName;
    bool registered;
  };
  // The two rows with false matter as much as the others: a reader added for work-area records or
  // for the base record type makes this test fail.
  for (const Case& c :
       {Case{DirMetadata::TYPENAME, true}, Case{ItemMetadata::TYPENAME, true},
        Case{MetadataException::TYPENAME, true}, Case{MetadataInput::TYPENAME, true},
        Case{NoMetadataException::TYPENAME, true},
        Case{Providers::MetadataProvider::TYPENAME, true},
        Case{Providers::MetadataListProvider::TYPENAME, true},
        Case{Providers::MetadataFolderProvider::TYPENAME, true},
        Case{WorkAreaMetadata::TYPENAME, false}, Case{MetadataRecord::TYPENAME, false}}) {
    SCOPED_TRACE(c.typeName);
    EXPECT_EQ(VmDisp::Get().HasReader(c.typeName), c.registered);
  }
}

TEST_F(DispatchedTypesTest, ElementsAreReadByTheirTypeName) {
  VmDocumentWrite document;
  // The element name is spelled out instead of taken from TYPENAME, so changing that constant
  // shows up here as an element that no longer finds its reader.
  int item = document.AddElement(VmDocument::ROOT, "Velmontari::Metadata::ItemMetadata", nullptr);
  // A record property is an element whose text is the value and whose name attribute is the key;
  // GetItemSpec below must find "spec" under "item-spec".
  int property = document.AddElement(item, Utilities::XmlUtilTags::PROPERTY, "spec");
  document.SetAttribute(property, Utilities::XmlUtilTags::NAME, "item-spec");
  std::unique_ptr<VmObject> read(VmDisp::Get().FromDocument(document, item));
  auto* record = dynamic_cast<ItemMetadata*>(read.get());
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->GetItemSpec(), "spec");
  EXPECT_EQ(record->GetVersion(), nullptr);  // the bag is the element's, nothing added
  // A record read from a document has no session, hence no text form.
  EXPECT_EQ(CodeOf([&] { Utilities::OwnedText text(record->AsString()); }), "QRXMDT6900463E");

  int area =
      document.AddElement(VmDocument::ROOT, "Velmontari::Metadata::WorkAreaMetadata", nullptr);
  // The delete frees the result should a reader answer after all; as expected, FromDocument raises
  // first and nothing is created.
  EXPECT_EQ(CodeOf([&] { delete VmDisp::Get().FromDocument(document, area); }), "QRXUTL0000501E");
}

TEST_F(DispatchedTypesTest, StringReadersForDirectoryAndItemRecordsOnly) {
  struct Case {
    const char* typeName;
    const char* text;
    std::string code;
  };
  // Empty and null text both give a record, while any other text is refused with a code of the
  // type's own. A type without a string reader gets a different code from the one for a missing
  // element reader.
  for (const Case& c :
       {Case{DirMetadata::TYPENAME, "", "none"}, Case{ItemMetadata::TYPENAME, nullptr, "none"},
        Case{DirMetadata::TYPENAME, "x", "QRXMDT6900466E"},
        Case{ItemMetadata::TYPENAME, "x", "QRXMDT6900467E"},
        Case{WorkAreaMetadata::TYPENAME, "", "QRXUTL0000502E"}}) {
    SCOPED_TRACE(c.typeName);
    // For "x", FromString raises before the type check and CodeOf returns the code. The assertion
    // leaves only this lambda when it fails, so the remaining rows still run.
    EXPECT_EQ(CodeOf([&] {
                std::unique_ptr<VmObject> read(VmDisp::Get().FromString(c.typeName, c.text));
                ASSERT_STREQ(read->GetTypeName(), c.typeName);
              }),
              c.code);
  }
}

TEST_F(DispatchedTypesTest, ComparersPairOnlyObjectsOfOneType) {
  std::unique_ptr<MetadataOutput> session(MetadataFactory::NewMetadataOutput());
  std::unique_ptr<MetadataOutput> other(MetadataFactory::NewMetadataOutput());
  // Every new record holds only "version" = "8.5": equal bags whatever the kind.
  MetadataInput& input = session->GetMetadataInput();
  // The records are references that the test never frees, used only while session is alive.
  const ItemMetadata& item1 = input.NewItemMetadata();
  const ItemMetadata& item2 = input.NewItemMetadata();
  const DirMetadata& dir1 = input.NewDirMetadata();
  const DirMetadata& dir2 = input.NewDirMetadata();
  const WorkAreaMetadata& area1 = input.NewWorkAreaMetadata();
  const WorkAreaMetadata& area2 = input.NewWorkAreaMetadata();
  EXPECT_TRUE(DispatchEquals(item1, item2));
  EXPECT_TRUE(DispatchEquals(dir1, dir2));
  EXPECT_FALSE(DispatchEquals(item1, dir1));
  EXPECT_FALSE(DispatchEquals(dir1, item1));
  EXPECT_NE(ItemMetadata::Equals(item1, dir1, 0, 0), 0);  // called directly it looks at bags
  EXPECT_FALSE(DispatchEquals(area1, area2));             // no comparer for work-area records
  // The direct call finds the two records equal, so the false above comes from the dispatcher
  // having no comparer, not from their content.
  EXPECT_NE(WorkAreaMetadata::Equals(area1, area2, 0, 0), 0);
  EXPECT_FALSE(DispatchEquals(item1, other->GetMetadataInput()));
  EXPECT_FALSE(DispatchEquals(input, item1));
}

// Every type of the library written with AddToDocument, turned into XML text, parsed back and
// read through the dispatcher (the work-area record through its own reader, which the
// dispatcher does not know) compares equal with the original.
TEST_F(DispatchedTypesTest, EveryTypeComesBackEqualThroughTheXmlText) {
  std::unique_ptr<MetadataOutput> session(MetadataFactory::NewMetadataOutput());
  ItemMetadataWrite& item = session->NewItemMetadataWrite();
  item.SetItemSpec("/P/src/a file & <more>.c");
  // 5 << 30 is 5368709120, above the 32-bit limit of 4294967295; cut to 32 bits it would come back
  // as 1073741824 and the records would differ.
  item.SetFetchSize(int64_t{5} << 30);
  // XML 1.0 does not allow this control character in raw form, so the key returns intact only if
  // writer and reader agree on how to encode it.
  item.SetCustomValue("control\x01bytes", "tab\tand\nline");
  DirMetadataWrite& dir = session->NewDirMetadataWrite();
  dir.SetMovedPath("old/dir/");
  WorkAreaMetadataWrite& area = session->NewWorkAreaMetadataWrite();
  area.SetProject("/P");
  MetadataException plain("QRXMDT6900908E");
  NoMetadataException withPath("QRXMDT6900096E", "/w/.vmeta/a \"b\".vmi");
  NoMetadataException withoutPath("QRXMDT6900324E", nullptr);

  struct Case {
    const VmObject* object;
    Utilities::VmComparer equals;
  };
  for (const Case& c : {Case{&session->GetItemMetadata(item), &ItemMetadata::Equals},
                        Case{&session->GetDirMetadata(dir), &DirMetadata::Equals},
                        Case{&session->GetMetadataInput(), &MetadataInput::Equals},
                        Case{&plain, &Utilities::VmException::Equals},
                        Case{&withPath, &Utilities::VmException::Equals},
                        Case{&withoutPath, &Utilities::VmException::Equals}}) {
    SCOPED_TRACE(c.object->GetTypeName());
    std::unique_ptr<VmObject> back = Testing::ThroughXml(*c.object);
    ASSERT_STREQ(back->GetTypeName(), c.object->GetTypeName());
    // Comparing in both orders catches a comparer that looks only at what its first argument
    // holds.
    EXPECT_NE(c.equals(*back, *c.object, 0, 0), 0);
    EXPECT_NE(c.equals(*c.object, *back, 0, 0), 0);
    if (c.equals != &Utilities::VmException::Equals) {
      EXPECT_TRUE(DispatchEquals(*back, *c.object));
    }
  }
  // The temporary object lives until the end of the whole statement, so the path pointer is still
  // valid while it is compared. A wrong type would throw std::bad_cast.
  EXPECT_STREQ(dynamic_cast<NoMetadataException&>(*Testing::ThroughXml(withPath)).GetPath(),
               withPath.GetPath());
  // A missing path must come back as null, not as an empty string.
  EXPECT_EQ(dynamic_cast<NoMetadataException&>(*Testing::ThroughXml(withoutPath)).GetPath(),
            nullptr);

  const WorkAreaMetadata& original = session->GetWorkAreaMetadata(area);
  std::unique_ptr<Utilities::VmDocumentWrite> parsed(
      VmDocument::FromXml(Testing::XmlOf(original).c_str()));
  std::unique_ptr<VmObject> back(
      WorkAreaMetadata::FromDocument(*parsed, parsed->GetChild(VmDocument::ROOT, 0)));
  EXPECT_NE(WorkAreaMetadata::Equals(*back, original, 0, 0), 0);
  // Checks a real value, since two records that had both lost it would also compare equal.
  EXPECT_STREQ(dynamic_cast<WorkAreaMetadata&>(*back).GetProject(), "/P");
}

TEST_F(DispatchedTypesTest, ANoMetadataExceptionElementWithoutItsPathIsRefused) {
  NoMetadataException exception("QRXMDT6900096E", "/w/.vmeta/a.vmi");
  int top = 0;
  auto good = Testing::DocumentOf(exception, top);
  const Testing::BrokenCase cases[] = {
      {"no path element",
       [](const VmDocument& d, int n) {
         // CopyTree asks this only about elements below the top one, and skips a match with its
         // whole subtree. Attributes of the same name are not affected.
         return std::string(d.GetName(n)) == Utilities::XmlUtilTags::NAME;
       },
       nullptr, "QRXUTL0000202E"},
  };
  Testing::ExpectRefused(*good, top, cases);
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
