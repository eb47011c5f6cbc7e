/*
 * Checks how a metadata session behaves as a document: written to XML, read back, and compared
 * with another session. Records are made through a MetadataOutput and changed through the
 * references it returns, while GetMetadataInput gives the view that is serialized and compared.
 * Since that view is live, a test can take it once and go on changing records behind it. The last
 * test builds XML documents by hand to reach input that a session would not write itself.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "tests/documents/document_test_support.h"
#include "tests/records/record_test_support.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/records/work_area_metadata.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"
#include "velmontari/session/metadata_session.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Testing::CodeOf;
using Testing::DispatchEquals;
using Testing::Properties;
using Testing::ReadXml;
using Testing::ThroughXml;
using Utilities::VmObject;

class SessionDocumentTest : public Testing::DispatchedTest {
 protected:
  std::unique_ptr<MetadataOutput> NewSession() {
    return std::unique_ptr<MetadataOutput>(MetadataFactory::NewMetadataOutput());
  }
  // Casting a reference means that an object of another type raises std::bad_cast and fails the
  // test, instead of yielding a null to be checked.
  static const MetadataSession& AsSession(const VmObject& object) {
    return dynamic_cast<const MetadataSession&>(object);
  }
};

TEST_F(SessionDocumentTest, ASessionReadBackHoldsItsLiveRecordsInOrder) {
  auto session = NewSession();
  ItemMetadataWrite& item = session->NewItemMetadataWrite();
  item.SetItemSpec("/P/a.c <&>");
  item.SetCustomValue("custom key", "line\nbreak");
  // Made between two records that stay, so that detaching it leaves a gap in the middle and the
  // order check below has something to prove.
  DirMetadataWrite& detached = session->NewDirMetadataWrite();
  WorkAreaMetadataWrite& area = session->NewWorkAreaMetadataWrite();
  area.SetProject("/P");
  DirMetadataWrite& dir = session->NewDirMetadataWrite();
  dir.RemoveAllCustom();  // not even "version"
  // Detaching removes the record from the session and leaves its deletion to the caller, which is
  // why a unique_ptr takes it over on the next line.
  session->Detach(detached);
  std::unique_ptr<DirMetadataWrite> owned(&detached);

  const MetadataInput& original = session->GetMetadataInput();
  std::unique_ptr<VmObject> back = ThroughXml(original);
  const MetadataSession& read = AsSession(*back);
  // Four records were made and one detached, so three remain: item, work area, directory. The
  // assertion stops the test here on another count, before the loop asks for records by index.
  ASSERT_EQ(read.GetRecordCount(), 3u);
  const MetadataSession& written = AsSession(original);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(read.GetRecordAt(i).GetTypeName(), written.GetRecordAt(i).GetTypeName());
    EXPECT_EQ(Properties(read.GetRecordAt(i)), Properties(written.GetRecordAt(i)));
  }
  // Equality is asked in both directions, because the comparer is chosen for a pair of objects and
  // must not depend on which one was read back.
  EXPECT_TRUE(DispatchEquals(*back, original));
  EXPECT_TRUE(DispatchEquals(original, *back));
  // The records are the new session's own: they have its text form.
  Utilities::OwnedText text(read.GetRecordAt(0).AsString());
  EXPECT_NE(std::string(text.get()).find("item-spec"), std::string::npos);
}

TEST_F(SessionDocumentTest, SessionsDifferInCountOrInAnyPairOfRecords) {
  auto a = NewSession();
  auto b = NewSession();
  const MetadataInput& left = a->GetMetadataInput();
  const MetadataInput& right = b->GetMetadataInput();
  EXPECT_TRUE(DispatchEquals(left, right));  // two empty sessions
  EXPECT_TRUE(DispatchEquals(*ThroughXml(left), left));

  ItemMetadataWrite& itemA = a->NewItemMetadataWrite();
  ItemMetadataWrite& itemB = b->NewItemMetadataWrite();
  EXPECT_TRUE(DispatchEquals(left, right));
  itemA.SetComment("Text");
  itemB.SetComment("text");
  // The comments differ in case only, and that is enough to make the records, and with them the
  // sessions, unequal.
  EXPECT_FALSE(DispatchEquals(left, right));
  // The session comparer ignores its integers: a case-blind record comparison is not asked.
  EXPECT_EQ(MetadataInput::Equals(left, right, 1, 1), 0);
  itemB.SetComment("Text");
  EXPECT_TRUE(DispatchEquals(left, right));

  // Session a now holds two records against one in b, so the counts alone decide, whichever side
  // comes first.
  a->NewDirMetadataWrite();  // one more record, whatever it holds
  EXPECT_FALSE(DispatchEquals(left, right));
  EXPECT_FALSE(DispatchEquals(right, left));
  // Both sessions now hold two records, but the second is a directory record in a and an item
  // record in b.
  b->NewItemMetadataWrite();  // same count, another kind in that place
  EXPECT_FALSE(DispatchEquals(left, right));
  // A session set against a single record gives 0, even though the record is one of its own.
  EXPECT_EQ(MetadataInput::Equals(left, a->GetItemMetadata(itemA), 0, 0), 0);
}

TEST_F(SessionDocumentTest, WorkAreaRecordsOfTwoSessionsCompareByTheirProperties) {
  auto a = NewSession();
  auto b = NewSession();
  a->NewWorkAreaMetadataWrite().SetPart("p");
  WorkAreaMetadataWrite& areaB = b->NewWorkAreaMetadataWrite();
  areaB.SetPart("p");
  // Both work area records are separate objects with part "p"; equality therefore rests on the
  // property values and not on identity.
  EXPECT_TRUE(DispatchEquals(a->GetMetadataInput(), b->GetMetadataInput()));
  areaB.SetPart("q");
  EXPECT_FALSE(DispatchEquals(a->GetMetadataInput(), b->GetMetadataInput()));
}

TEST_F(SessionDocumentTest, ASessionElementHoldingAnythingButRecordsIsRefused) {
  // Built as documents, since element names with "::" are mapped in the XML text.
  struct Built {
    const char* what;
    const char* childName;
    bool nameAttribute;
    std::string code;
  };
  for (const Built& c : {
           // An exception is a type the library knows, yet it is refused with the same code as an
           // unknown element. The third row uses a proper record type, so its failure comes from
           // the property and carries a different code.
           Built{"an exception", MetadataException::TYPENAME, true, "QRXMDT6901303E"},
           Built{"an unknown element", "other", true, "QRXMDT6901303E"},
           Built{"a record property without a name", ItemMetadata::TYPENAME, false,
                 "QRXFSL0000102E"},
       }) {
    SCOPED_TRACE(c.what);
    Utilities::VmDocumentWrite document;
    int node = document.AddElement(Utilities::VmDocument::ROOT, MetadataInput::TYPENAME, nullptr);
    // With a valid record ahead of the bad child, the refusal comes when the session has already
    // been partly read.
    document.AddElement(node, ItemMetadata::TYPENAME, nullptr);  // a good record first
    int child = document.AddElement(node, c.childName, nullptr);
    int property = document.AddElement(child, Utilities::XmlUtilTags::PROPERTY, "v");
    if (c.nameAttribute) document.SetAttribute(property, Utilities::XmlUtilTags::NAME, "k");
    // Should the reading succeed against expectation, the object is released and deleted, so the
    // test fails on the code without leaking as well.
    EXPECT_EQ(CodeOf([&] { delete ReadXml(document.ToXmlString()).release(); }), c.code);
  }
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
