/*
 * Checks who owns a metadata record during its life and which calls a session accepts for it.
 * Tests make records through the reading or the writing interface of a session, then compare list
 * contents, record addresses and exception codes, which CodeOf turns into strings. A record
 * belongs to its session until Detach passes it to the caller, so a test that detaches one deletes
 * it or wraps it in a unique_ptr. Records of a second session, and one built by hand, show what a
 * session must refuse.
 */
#include "velmontari/session/metadata_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/codes.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/item_metadata_impl.h"
#include "velmontari/session/metadata_factory.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Utilities::InvalidArgumentException;
using Utilities::OwnedText;
using Velmontari::Testing::CodeOf;

// GoogleTest builds a new fixture for each test, so no record made in one test is seen by another.
class MetadataSessionTest : public ::testing::Test {
 protected:
  // The cast throws std::bad_cast if the output is of another class. It dereferences m_output, so
  // a test must not call this after resetting that pointer.
  MetadataSession& Session() { return dynamic_cast<MetadataSession&>(*m_output); }

  // The live records of the session, as their reading parts, in list order.
  std::vector<const MetadataRecord*> List() {
    std::vector<const MetadataRecord*> list;
    for (std::size_t i = 0; i < Session().GetRecordCount(); ++i) {
      list.push_back(&Session().GetRecordAt(i));
    }
    return list;
  }

  std::unique_ptr<MetadataOutput> m_output{MetadataFactory::NewMetadataOutput()};
};

TEST_F(MetadataSessionTest, ANewSessionIsEmptyAndNamesTheReadingInterface) {
  EXPECT_EQ(Session().GetRecordCount(), 0u);
  EXPECT_STREQ(Session().GetTypeName(), "Velmontari::Metadata::MetadataInput");
  // Both sides are compared as MetadataInput pointers, so equality means the reading interface is
  // a base of the session object itself, not a separate helper.
  EXPECT_EQ(&m_output->GetMetadataInput(), static_cast<MetadataInput*>(&Session()));
  std::unique_ptr<MetadataInput> input(MetadataFactory::NewMetadataInput());
  EXPECT_NE(dynamic_cast<MetadataSession*>(input.get()), &Session());  // a separate session
}

TEST_F(MetadataSessionTest, RecordsAreListedInCreationOrderWhateverTheirKind) {
  MetadataInput& input = m_output->GetMetadataInput();
  ItemMetadataWrite& item = m_output->NewItemMetadataWrite();
  DirMetadata& dir = input.NewDirMetadata();
  WorkAreaMetadataWrite& area = m_output->NewWorkAreaMetadataWrite();
  ItemMetadata& item2 = input.NewItemMetadata();
  DirMetadataWrite& dir2 = m_output->NewDirMetadataWrite();

  // The records were made by turns through the two interfaces. Each address is converted to the
  // shared base MetadataRecord, which makes the different kinds comparable with the session's own
  // list.
  const std::vector<const MetadataRecord*> expected = {&m_output->GetItemMetadata(item), &dir,
                                                       &m_output->GetWorkAreaMetadata(area), &item2,
                                                       &m_output->GetDirMetadata(dir2)};
  EXPECT_EQ(List(), expected);

  // The reading and writing parts are faces of one object.
  EXPECT_EQ(&m_output->GetItemMetadata(dynamic_cast<ItemMetadataWrite&>(item2)), &item2);
  EXPECT_STREQ(m_output->GetMetadataType(item), "Velmontari::Metadata::ItemMetadata");
  EXPECT_STREQ(m_output->GetMetadataType(dynamic_cast<DirMetadataWrite&>(dir)),
               "Velmontari::Metadata::DirMetadata");
  EXPECT_STREQ(m_output->GetMetadataType(area), "Velmontari::Metadata::WorkAreaMetadata");
}

TEST_F(MetadataSessionTest, DetachingFirstMiddleOrLastKeepsTheOthersInOrder) {
  // With detached = 1, for example, records 0, 1 and 2 are made, record 1 leaves, and the uids
  // read back must be {0, 2}.
  for (int detached = 0; detached < 3; ++detached) {
    SCOPED_TRACE(detached);
    std::unique_ptr<MetadataOutput> output(MetadataFactory::NewMetadataOutput());
    auto& session = dynamic_cast<MetadataSession&>(*output);
    std::vector<ItemMetadataWrite*> writes;
    for (int i = 0; i < 3; ++i) {
      writes.push_back(&output->NewItemMetadataWrite());
      writes.back()->SetItemUid(i);
    }
    ItemMetadataWrite& gone = *writes[detached];
    // Taken before Detach, because the same lookup raises an exception afterwards.
    ItemMetadata& goneRead = output->GetItemMetadata(gone);
    // The bag answers with the session's properties session only while the session owns it.
    const auto& bag = dynamic_cast<const FileSystem::PropertyBag&>(goneRead);
    EXPECT_NE(bag.GetPropertiesSession(), nullptr);
    output->Detach(gone);
    EXPECT_EQ(bag.GetPropertiesSession(), nullptr);
    // Ownership is taken only after Detach, since until then the session would delete the record
    // too, and before the ASSERT below, which leaves the function on failure.
    std::unique_ptr<ItemMetadata> owned(&goneRead);  // the caller owns it now

    ASSERT_EQ(session.GetRecordCount(), 2u);
    std::vector<int> uids;
    for (std::size_t i = 0; i < 2; ++i) {
      // The static_cast holds because this session has made item records only.
      uids.push_back(static_cast<const ItemMetadata&>(session.GetRecordAt(i)).GetItemUid());
    }
    std::vector<int> expected = {0, 1, 2};
    expected.erase(expected.begin() + detached);
    EXPECT_EQ(uids, expected);

    // The record left every table but the type table.
    EXPECT_EQ(CodeOf([&] { output->Detach(gone); }), "QRXINC6900112E");
    EXPECT_EQ(CodeOf([&] { output->GetItemMetadata(gone); }), "QRXINC6900112E");
    EXPECT_EQ(CodeOf([&] { OwnedText t(session.ToString(goneRead)); }), "QRXINC6900112E");
    EXPECT_EQ(CodeOf([&] { session.FromString("a=b\n", goneRead); }), "QRXINC6900112E");
    EXPECT_STREQ(output->GetMetadataType(gone), "Velmontari::Metadata::ItemMetadata");
    // It behaves like a record without a session and keeps its properties.
    EXPECT_EQ(CodeOf([&] { OwnedText t(goneRead.AsString()); }), "QRXMDT6900463E");
    EXPECT_EQ(goneRead.GetItemUid(), detached);

    output.reset();  // the session goes; the detached record stays usable
    // Written through the writing part and read back through the reading part, so both must still
    // reach the same live object.
    gone.SetComment("after the session");
    EXPECT_STREQ(owned->GetComment(), "after the session");
    EXPECT_EQ(owned->GetItemUid(), detached);
  }
}

TEST_F(MetadataSessionTest, DetachedRecordsOfEveryKindOutliveTheirSession) {
  DirMetadataWrite& dir = m_output->NewDirMetadataWrite();
  WorkAreaMetadataWrite& area = m_output->NewWorkAreaMetadataWrite();
  // This record stays attached, so the count below falls to one and the reset has a record to
  // delete.
  m_output->NewItemMetadataWrite().SetItemSpec("stays owned");
  const DirMetadata& dirRead = m_output->GetDirMetadata(dir);
  const WorkAreaMetadata& areaRead = m_output->GetWorkAreaMetadata(area);
  dir.SetMovedPath("old/place");
  area.SetProject("/Project");
  m_output->Detach(dir);
  m_output->Detach(area);
  EXPECT_EQ(Session().GetRecordCount(), 1u);
  m_output.reset();
  EXPECT_STREQ(dirRead.GetMovedPath(), "old/place");
  EXPECT_STREQ(areaRead.GetProject(), "/Project");
  EXPECT_STREQ(areaRead.GetVersion(), "8.5");
  // Each delete takes the whole record, so the reading reference to it dangles afterwards.
  delete &dir;   // through the writing part
  delete &area;  // likewise; the leak checker sees anything left
}

TEST_F(MetadataSessionTest, RecordsOfAnotherSessionAreRefusedAndNothingChanges) {
  std::unique_ptr<MetadataOutput> other(MetadataFactory::NewMetadataOutput());
  ItemMetadataWrite& foreign = other->NewItemMetadataWrite();
  ItemMetadata& foreignRead = other->GetItemMetadata(foreign);
  m_output->NewItemMetadataWrite();

  EXPECT_EQ(CodeOf([&] { OwnedText t(Session().ToString(foreignRead)); }), "QRXINC6900112E");
  EXPECT_EQ(CodeOf([&] { Session().FromString("k=v\n", foreignRead); }), "QRXINC6900112E");
  // The type query refuses with a code of its own, unlike the four calls around it.
  EXPECT_EQ(CodeOf([&] { m_output->GetMetadataType(foreign); }), "QRXMDT6900323E");
  EXPECT_EQ(CodeOf([&] { m_output->GetItemMetadata(foreign); }), "QRXINC6900112E");
  EXPECT_EQ(CodeOf([&] { m_output->Detach(foreign); }), "QRXINC6900112E");
  // Both counts stay at one: a refused Detach neither drops the record from its own session nor
  // adds it to this one.
  EXPECT_EQ(Session().GetRecordCount(), 1u);
  EXPECT_EQ(dynamic_cast<MetadataSession&>(*other).GetRecordCount(), 1u);
  EXPECT_EQ(&other->GetItemMetadata(foreign), &foreignRead);
  OwnedText text(foreignRead.AsString());
  EXPECT_NE(text, nullptr);

  // A record of this session that takes another's properties by assignment stays this one's.
  ItemMetadataWrite& mine = m_output->NewItemMetadataWrite();
  dynamic_cast<ItemMetadataImpl&>(mine) = dynamic_cast<const ItemMetadataImpl&>(foreign);
  EXPECT_STREQ(m_output->GetMetadataType(mine), "Velmontari::Metadata::ItemMetadata");
  EXPECT_EQ(CodeOf([&] { OwnedText t(Session().ToString(m_output->GetItemMetadata(mine))); }),
            "none");
  EXPECT_EQ(CodeOf([&] { other->GetItemMetadata(mine); }), "QRXINC6900112E");

  // Detached from its session, the other's record is still none of this session's, and only
  // its own session answers its type.
  other->Detach(foreign);
  // Once detached, the record is no longer deleted by the other session, so this pointer has to do
  // it.
  std::unique_ptr<ItemMetadata> detached(&foreignRead);
  EXPECT_EQ(CodeOf([&] { m_output->GetMetadataType(foreign); }), "QRXMDT6900323E");
  EXPECT_EQ(CodeOf([&] { m_output->GetItemMetadata(foreign); }), "QRXINC6900112E");
  EXPECT_EQ(CodeOf([&] { m_output->Detach(foreign); }), "QRXINC6900112E");
  EXPECT_STREQ(other->GetMetadataType(foreign), "Velmontari::Metadata::ItemMetadata");
}

// A kind of record of its own built on the item record, pointing at the session as if the
// session had made it.
class DerivedItem : public ItemMetadataImpl {
 public:
  // Handing over the pointer registers nothing with the session, whose list stays empty in the
  // test below.
  explicit DerivedItem(const MetadataSession* session) : ItemMetadataImpl(session) {}
};

TEST_F(MetadataSessionTest, RecordsTheSessionDidNotMakeAreRefused) {
  // Lives on the stack, so a session that took it over would delete an object that never came from
  // new.
  DerivedItem derived(&Session());
  EXPECT_EQ(CodeOf([&] { OwnedText t(Session().ToString(derived)); }), "QRXINC6900112E");
  // This record does hold a session pointer, so AsString ends in the session's refusal here, not
  // in the QRXMDT6900463E that a detached record gives.
  EXPECT_EQ(CodeOf([&] { OwnedText t(derived.AsString()); }), "QRXINC6900112E");
  EXPECT_EQ(CodeOf([&] { m_output->GetMetadataType(derived); }), "QRXMDT6900323E");
  EXPECT_EQ(CodeOf([&] { m_output->GetItemMetadata(derived); }), "QRXINC6900112E");
  EXPECT_EQ(CodeOf([&] { m_output->Detach(derived); }), "QRXINC6900112E");
  EXPECT_EQ(Session().GetRecordCount(), 0u);
}

TEST_F(MetadataSessionTest, TextFormRoundTripsThroughTheSession) {
  MetadataInput& input = m_output->GetMetadataInput();
  WorkAreaMetadataWrite& write = m_output->NewWorkAreaMetadataWrite();
  // The line break inside the value is the hard case: the text form takes lines such as "a=b\n",
  // so the break must not be read as the end of this entry.
  write.SetLocalExcl("*.o\n*.a");
  write.SetSyncLogEnabled(true);
  OwnedText text(input.ToString(m_output->GetWorkAreaMetadata(write)));
  ASSERT_NE(text, nullptr);
  WorkAreaMetadata& copy = input.NewWorkAreaMetadata();
  input.FromString(text.get(), copy);
  EXPECT_STREQ(copy.GetLocalExcl(), "*.o\n*.a");
  EXPECT_TRUE(copy.GetSyncLogEnabled());
  // This test never sets the version. A new work-area record already reports 8.5, so the check
  // shows that reading the text leaves that value intact.
  EXPECT_STREQ(copy.GetVersion(), "8.5");
}

TEST_F(MetadataSessionTest, DeletingTheSessionThroughEitherSideDeletesItsRecords) {
  // The leak checker of the sanitizer build reports any record or table left behind.
  MetadataInput* input = MetadataFactory::NewMetadataInput();
  input->NewItemMetadata();
  input->NewDirMetadata();
  EXPECT_EQ(dynamic_cast<MetadataSession*>(input)->GetRecordCount(), 2u);
  delete input;
  MetadataOutput* output = MetadataFactory::NewMetadataOutput();
  output->NewWorkAreaMetadataWrite();
  EXPECT_EQ(dynamic_cast<MetadataSession*>(output)->GetRecordCount(), 1u);
  delete output;
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
