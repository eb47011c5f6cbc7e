/*
 * Follows records through creation, text conversion, copying, assignment and destruction, with and
 * without a session. A session owns the records it creates and turns them into text; a record made
 * by a FromString reader belongs to the caller and has no session, yet its properties can be set
 * and read. A copy of an owned record sits between the two: it refers to a session that does not
 * know it, so its properties work while its text form is refused. Refusals are told apart by
 * message code.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/records/record_test_support.h"
#include "tests/support/codes.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/dir_metadata_impl.h"
#include "velmontari/records/item_metadata_impl.h"
#include "velmontari/records/work_area_metadata_impl.h"
#include "velmontari/session/metadata_input.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Testing::NewSession;
using Testing::Properties;
using Utilities::OwnedText;
using Utilities::VmObject;
using Velmontari::Testing::CodeOf;

// Content expected of a fresh record, with or without a session: the version is already there
// before any setter runs.
const std::map<std::string, std::string> kNewRecord = {{"version", "8.5"}};

// One record type with its text reader; refusal is the message code, different for each type, that
// the reader gives for non-empty text.
struct Reader {
  const char* typeName;
  VmObject* (*fromString)(const char*);
  const char* refusal;
};

const std::vector<Reader> kReaders = {
    {"Velmontari::Metadata::DirMetadata", &DirMetadata::FromString, "QRXMDT6900466E"},
    {"Velmontari::Metadata::ItemMetadata", &ItemMetadata::FromString, "QRXMDT6900467E"},
    {"Velmontari::Metadata::WorkAreaMetadata", &WorkAreaMetadata::FromString, "QRXMDT6900904E"},
};

TEST(RecordLifecycleTest, TextReadersMakeSessionLessRecordsOrRefuseText) {
  for (const Reader& reader : kReaders) {
    SCOPED_TRACE(reader.typeName);
    // Null and empty text are treated alike: both yield a fresh record, which the caller must
    // delete.
    for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
      std::unique_ptr<VmObject> object(reader.fromString(empty));
      auto* record = dynamic_cast<MetadataRecord*>(object.get());
      ASSERT_NE(record, nullptr);
      EXPECT_STREQ(record->GetTypeName(), reader.typeName);
      EXPECT_EQ(Properties(*record), kNewRecord);
      EXPECT_EQ(CodeOf<Utilities::UninitializedException>([&] { OwnedText t(record->AsString()); }),
                "QRXMDT6900463E");
      // Every property operation works without a session.
      auto* write = dynamic_cast<MetadataWrite*>(object.get());
      ASSERT_NE(write, nullptr);
      write->SetCustomValue("comment", "fine");
      EXPECT_STREQ(record->GetCustomValue("comment"), "fine");
    }
    // The delete releases the object should the reader return one instead of throwing.
    EXPECT_EQ(CodeOf<Utilities::UnsupportedException>([&] { delete reader.fromString("x"); }),
              reader.refusal);
  }
}

TEST(RecordLifecycleTest, RecordsOfASessionStartWithTheVersionAlone) {
  auto session = NewSession();
  MetadataInput& input = session->GetMetadataInput();
  // Records made through the input interface must start out the same as the one made through the
  // output interface in the last check.
  EXPECT_EQ(Properties(input.NewDirMetadata()), kNewRecord);
  EXPECT_EQ(Properties(input.NewItemMetadata()), kNewRecord);
  EXPECT_EQ(Properties(input.NewWorkAreaMetadata()), kNewRecord);
  EXPECT_EQ(Properties(session->GetDirMetadata(session->NewDirMetadataWrite())), kNewRecord);
}

TEST(RecordLifecycleTest, AsStringOfAnOwnedRecordIsTheSessionsTextForm) {
  auto session = NewSession();
  ItemMetadataWrite& write = session->NewItemMetadataWrite();
  ItemMetadata& read = session->GetItemMetadata(write);
  write.SetItemSpec("spec");
  // The equals sign and the line break inside the value must survive the round trip through the
  // text form below.
  write.SetComment("a=b\nc");
  OwnedText own(read.AsString());
  OwnedText bySession(session->GetMetadataInput().ToString(read));
  ASSERT_NE(own, nullptr);
  EXPECT_STREQ(own.get(), bySession.get());

  // The text form reads back into another record of the same session.
  ItemMetadata& other = session->GetMetadataInput().NewItemMetadata();
  // FromString on the session fills the record it is given instead of creating one, so the target
  // has to exist beforehand.
  session->GetMetadataInput().FromString(own.get(), other);
  EXPECT_EQ(Properties(other), Properties(read));
}

TEST(RecordLifecycleTest, CopiesKeepPropertiesAndSessionButAreUnknownToIt) {
  auto session = NewSession();
  ItemMetadataWrite& write = session->NewItemMetadataWrite();
  write.SetItemSpec("original");
  auto& impl = static_cast<ItemMetadataImpl&>(session->GetItemMetadata(write));
  // The copy takes over the properties and the session reference, but the session is not told of
  // it, so the unique_ptr here is the copy's owner.
  auto copy = std::make_unique<ItemMetadataImpl>(impl);
  EXPECT_STREQ(copy->GetItemSpec(), "original");
  EXPECT_EQ(CodeOf<Utilities::InvalidArgumentException>([&] { OwnedText t(copy->AsString()); }),
            "QRXINC6900112E");
  EXPECT_EQ(CodeOf<Utilities::InvalidArgumentException>([&] { session->GetItemMetadata(*copy); }),
            "QRXINC6900112E");
  copy->SetItemSpec("changed copy");
  EXPECT_STREQ(impl.GetItemSpec(), "original");
  session.reset();  // deletes the original, not the copy
  // The copy holds its own properties, so they can still be read after the session is gone.
  // AsString goes through the session and must not be called from here on.
  EXPECT_STREQ(copy->GetItemSpec(), "changed copy");
  // The two entries are the version and the item spec.
  EXPECT_EQ(Properties(*copy).size(), 2u);
}

TEST(RecordLifecycleTest, AssignmentGivesTheTargetItsOwnProperties) {
  std::unique_ptr<VmObject> sourceObject(DirMetadata::FromString(nullptr));
  std::unique_ptr<VmObject> targetObject(DirMetadata::FromString(nullptr));
  auto& source = dynamic_cast<DirMetadataImpl&>(*sourceObject);
  auto& target = dynamic_cast<DirMetadataImpl&>(*targetObject);
  source.SetMovedPath("from/here");
  target.SetCustomValue("left-over", "x");
  // Assignment replaces the target's properties and does not merge them, so left-over must vanish.
  target = source;
  EXPECT_EQ(Properties(target), Properties(source));
  // With shared storage this change would reach the source as well.
  target.SetMovedPath("elsewhere");
  EXPECT_STREQ(source.GetMovedPath(), "from/here");

  // A session-less target takes the session of an owned source, and with it its text form
  // failure for unknown objects.
  auto session = NewSession();
  auto& owned =
      static_cast<DirMetadataImpl&>(session->GetDirMetadata(session->NewDirMetadataWrite()));
  target = owned;
  EXPECT_EQ(CodeOf<Utilities::InvalidArgumentException>([&] { OwnedText t(target.AsString()); }),
            "QRXINC6900112E");
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
