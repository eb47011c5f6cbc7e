/*
 * Checks that records, exceptions and whole sessions survive being written into a document tree
 * and rebuilt from it. In these round trips AddToDocument puts a node under the root, and the
 * static FromDocument of the type builds a new object from that node, which the caller owns.
 * Rebuilt records hold the same keys and values but have no session, so their text form is
 * refused. One test leaves documents aside and pins down the record comparer that the first one
 * relies on.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "tests/records/record_test_support.h"
#include "velmontari/errors/message_codes.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/records/work_area_metadata.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_session.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Testing::NewSession;
using Testing::Properties;
using Utilities::VmDocument;
using Utilities::VmDocumentWrite;
using Utilities::VmObject;

// Holding the result in an OwnedText releases it should AsString return instead of throwing, so a
// failing EXPECT_THROW does not leak the text.
void OwnedTextOf(const MetadataRecord& record) { Utilities::OwnedText text(record.AsString()); }

TEST(RecordDocumentTest, RecordsComeBackFromTheirElementWithoutASession) {
  auto session = NewSession();
  ItemMetadataWrite& item = session->NewItemMetadataWrite();
  // Characters that have a meaning in markup must come through the document literally.
  item.SetItemSpec("spec with <markup> & \"quotes\"");
  item.SetFetchSize(int64_t{5} << 30);
  DirMetadataWrite& dir = session->NewDirMetadataWrite();
  dir.SetMovedPath("old/dir");
  WorkAreaMetadataWrite& area = session->NewWorkAreaMetadataWrite();
  area.SetProject("/P");
  // Pairs a session record with the static reader of its type, which takes a document and a node
  // index and returns a new object as the common base type.
  struct Case {
    const MetadataRecord* record;
    VmObject* (*read)(VmDocument&, int);
  };
  for (const Case& c :
       {Case{&session->GetItemMetadata(item), &ItemMetadata::FromDocument},
        Case{&session->GetDirMetadata(dir), &DirMetadata::FromDocument},
        Case{&session->GetWorkAreaMetadata(area), &WorkAreaMetadata::FromDocument}}) {
    SCOPED_TRACE(c.record->GetTypeName());
    VmDocumentWrite document;
    c.record->AddToDocument(document, VmDocument::ROOT);
    const int node = document.GetChild(VmDocument::ROOT, 0);
    EXPECT_STREQ(document.GetName(node), c.record->GetTypeName());
    std::unique_ptr<VmObject> back(c.read(document, node));
    // The reader returns a plain VmObject, so the cast both reaches the record interface and
    // checks that a record came back.
    auto* record = dynamic_cast<MetadataRecord*>(back.get());
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->GetTypeName(), c.record->GetTypeName());
    EXPECT_EQ(Properties(*record), Properties(*c.record));
    // Equals returns nonzero for equal objects. The ItemMetadata comparer can serve the directory
    // and work-area records too, because it looks at their properties and not at their type.
    EXPECT_NE(ItemMetadata::Equals(*record, *c.record, 0, 0), 0);
    // The text form is made by the owning session, and a rebuilt record has none.
    EXPECT_THROW(OwnedTextOf(*record), Utilities::UninitializedException);
  }
}

TEST(RecordDocumentTest, RecordComparerLooksAtTheBagsOnly) {
  auto session = NewSession();
  ItemMetadataWrite& a = session->NewItemMetadataWrite();
  ItemMetadataWrite& b = session->NewItemMetadataWrite();
  const ItemMetadata& readA = session->GetItemMetadata(a);
  const ItemMetadata& readB = session->GetItemMetadata(b);
  // Two new records hold the same version and nothing else, so they are equal even when asked
  // through the comparer of another record type.
  EXPECT_NE(DirMetadata::Equals(readA, readB, 0, 0), 0);
  a.SetComment("Text");
  b.SetComment("text");
  EXPECT_EQ(ItemMetadata::Equals(readA, readB, 0, 0), 0);
  EXPECT_NE(ItemMetadata::Equals(readA, readB, 0, 1), 0);  // values compared caselessly
  // An object that is not a record compares as unequal instead of raising an error.
  EXPECT_EQ(ItemMetadata::Equals(readA, Utilities::VmBool(true), 0, 0), 0);
}

TEST(RecordDocumentTest, ExceptionsComeBackWithCodeAndPath) {
  // The casts give both elements one type; a bare nullptr beside a string literal would keep the
  // initializer list from being deduced. The null path must come back as null and not as an empty
  // text.
  for (const char* path :
       {static_cast<const char*>("/w/.vmeta/a.vmi"), static_cast<const char*>(nullptr)}) {
    NoMetadataException exception(MessageCodes::READ_NO_FILE, path);
    VmDocumentWrite document;
    exception.AddToDocument(document, VmDocument::ROOT);
    const int node = document.GetChild(VmDocument::ROOT, 0);
    EXPECT_STREQ(document.GetName(node), "Velmontari::Metadata::NoMetadataException");
    std::unique_ptr<VmObject> back(NoMetadataException::FromDocument(document, node));
    auto* read = dynamic_cast<NoMetadataException*>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetCode(), "QRXMDT6900096E");
    if (path == nullptr) {
      EXPECT_EQ(read->GetPath(), nullptr);
    } else {
      EXPECT_STREQ(read->GetPath(), path);
    }
  }
  MetadataException plain(MessageCodes::STORE_OPEN_FAILED);
  VmDocumentWrite document;
  plain.AddToDocument(document, VmDocument::ROOT);
  std::unique_ptr<VmObject> back(
      MetadataException::FromDocument(document, document.GetChild(VmDocument::ROOT, 0)));
  ASSERT_NE(dynamic_cast<MetadataException*>(back.get()), nullptr);
  EXPECT_STREQ(dynamic_cast<MetadataException&>(*back).GetCode(), "QRXMDT6900908E");
}

TEST(RecordDocumentTest, SessionWritesItsLiveRecordsInOrderAndReadsThemBack) {
  auto session = NewSession();
  ItemMetadataWrite& item = session->NewItemMetadataWrite();
  item.SetItemUid(1);
  DirMetadataWrite& gone = session->NewDirMetadataWrite();
  session->NewWorkAreaMetadataWrite();
  // Detach hands the record over to the caller: the session no longer lists or deletes it, so the
  // unique_ptr below has to.
  session->Detach(gone);
  std::unique_ptr<DirMetadataWrite> owned(&gone);
  VmDocumentWrite document;
  session->GetMetadataInput().AddToDocument(document, VmDocument::ROOT);
  const int node = document.GetChild(VmDocument::ROOT, 0);
  EXPECT_STREQ(document.GetName(node), "Velmontari::Metadata::MetadataInput");
  // The detached directory record leaves no gap; the remaining two keep the order in which they
  // were created.
  ASSERT_EQ(document.GetChildCount(node), 2);
  EXPECT_STREQ(document.GetName(document.GetChild(node, 0)), ItemMetadata::TYPENAME);
  EXPECT_STREQ(document.GetName(document.GetChild(node, 1)), WorkAreaMetadata::TYPENAME);
  std::unique_ptr<VmObject> back(MetadataInput::FromDocument(document, node));
  // The rebuilt object is a whole session, and the cast to MetadataSession gives access to its
  // records by index.
  auto* read = dynamic_cast<MetadataSession*>(back.get());
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetRecordCount(), 2u);
  EXPECT_STREQ(read->GetRecordAt(0).GetTypeName(), ItemMetadata::TYPENAME);
  EXPECT_STREQ(read->GetRecordAt(1).GetTypeName(), WorkAreaMetadata::TYPENAME);
  EXPECT_EQ(Properties(read->GetRecordAt(0)), Properties(session->GetItemMetadata(item)));
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
