// The file-list provider over real work areas: named files with and without records, names
// that are metadata paths, moved files, entries the list does not have, and lists built from
// ready parts.
#include "velmontari/providers/metadata_list_provider_impl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/providers/provider_text.h"
#include "tests/providers/work_area.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/utilities/const_iterator.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/session/metadata_factory.h"

namespace Velmontari {
namespace Providers {
namespace {

using Metadata::ItemMetadata;
using Testing::CodeOf;
using Testing::ListText;
using Utilities::UniPath;
using Utilities::VmNULL;

// Reaches the constructor from ready parts, which the document reader uses.
class GivenListProvider : public MetadataListProviderImpl {
 public:
  // The raw getters made public below only show what the provider already holds. Unlike
  // GetItemMetadata they start no read, so a test can look before and after one.
  GivenListProvider(FileSystem::LocalFileList* list, ItemMap* records)
      : MetadataListProviderImpl(list, records, nullptr) {}
  using MetadataListProviderImpl::GetRawItemMetadata;
  using MetadataListProviderImpl::GetRawItemProperties;
  using MetadataListProviderImpl::GetRawLocalStat;
};

class ListProviderTest : public Testing::ReadAheadTest {
 protected:
  // The names come in by value because the iterator needs writable char pointers. Those pointers
  // lead into this call's own copy and are dead once it returns.
  std::unique_ptr<MetadataListProviderImpl> List(const std::string& folder,
                                                 std::vector<std::string> names) {
    std::vector<char*> texts;
    for (std::string& name : names) texts.push_back(name.data());
    Utilities::VectorIterator<char*> iterator(texts);
    UniPath path(m_area.Path(folder).c_str(), false);
    return std::make_unique<MetadataListProviderImpl>(&path, iterator);
  }
  // Gives the location number that the other getters take, searching from 0.
  int At(const MetadataListProvider& provider, const std::string& relative) {
    return provider.Find(UniPath(m_area.Path(relative).c_str(), true), 0);
  }
};

TEST_P(ListProviderTest, NamedFilesWithRecordsAreListedInTheirOrder) {
  m_area.Tracked("d/b.c", [](Metadata::ItemMetadataWrite& r) {
    r.SetItemStatus("4f4b");  // "OK" in hex
    r.SetComment("b's");
  });
  m_area.Tracked("d/a.c");
  m_area.Plain("d/free.c");
  m_area.Tracked("d/sub/c.c");
  // Five names go in and three come out: free.c has no record and none.c is not on disk.
  auto list = List("d", {"b.c", "free.c", "none.c", "a.c", "sub/c.c"});
  // Files without a record, or missing, are left out; the rest keep the order given.
  EXPECT_EQ(ListText(*list), "d/b.c I\nd/a.c I\nd/sub/c.c I\n");
  const int b = At(*list, "d/b.c");
  EXPECT_STREQ(list->GetItemMetadata(b).GetItemStatus(), "OK");
  EXPECT_STREQ(list->GetItemProperties(b).GetComment(), "b's");
  // Addresses are compared, not values: a second call must hand back the same kept object.
  EXPECT_EQ(&list->GetItemProperties(b), &list->GetItemProperties(b));
  EXPECT_FALSE(list->GetLocalStat(b).IsFolder());
  EXPECT_EQ(&list->GetLocalStat(b).GetUniPath(), &list->GetUniPath(b));

  // This is another face of the same object, so options set here show through list. After the
  // delete at the end neither may be used.
  auto& write = dynamic_cast<Utilities::UniPathProviderWrite&>(*list);
  write.SetOptionsByType(ItemMetadata::TYPENAME, 4);
  // With false the 4 set for the type counts for this location; with true it is left out, giving
  // 0.
  EXPECT_EQ(list->GetOptions(b, false), 4);
  EXPECT_EQ(list->GetOptions(b, true), 0);
  EXPECT_EQ(CodeOf([&] { write.SetOptionsByLocation(b, 1); }), "QRXMDT6901249E");
  // Deleting the writable side deletes the whole provider.
  delete dynamic_cast<Utilities::UniPathProviderWrite*>(list.release());
}

TEST_P(ListProviderTest, EmptyListStillTellsTheHost) {
  int hooked = 0;
  Utilities::VmDisp::Get().SetProviderCreatedHook([&](Utilities::UniPathProviderWrite& p) {
    // A call with another kind of provider adds 100, so a total of 1 can only mean one call with a
    // list provider.
    hooked += dynamic_cast<MetadataListProvider*>(&p.GetUniPathProvider()) != nullptr ? 1 : 100;
    return 0;
  });
  auto list = List("", {});
  // The hook holds a reference to the local hooked, so it must be gone before this test returns.
  Utilities::VmDisp::Get().SetProviderCreatedHook(nullptr);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(list->GetRootList().GetCount(), 0);
}

TEST_P(ListProviderTest, MetadataNamesAreRefusedBeforeAnythingIsListed) {
  m_area.Tracked("d/a.c");
  // The metadata folder is tried as a parent, as the name itself and below another folder. The
  // good name a.c comes first, yet the whole list is refused.
  for (const char* name : {".vmeta/a.c.vmi", ".vmeta", "x/.vmeta/y"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CodeOf([&] { List("d", {"a.c", name}); }), "QRXMDT6900161E");
  }
}

TEST_P(ListProviderTest, MovedFileIsListedWhereItCameFrom) {
  m_area.Tracked("old/a.c");
  m_area.MoveFile("old/a.c", "new/b.c");
  // The value is taken from the top of the work area. Taken from new/ it would stay inside, as
  // up.c.
  m_area.Tracked("new/c.c", [](Metadata::ItemMetadataWrite& r) { r.SetMovedPath("../up.c"); });
  // The file is asked for by its present name, new/b.c. Its entry stands under old/a.c, with the
  // present place after the "<".
  auto list = List("new", {"b.c", "c.c"});
  // A moved-from value that climbs out of the work area is no moved-from value.
  EXPECT_EQ(ListText(*list), "old/a.c I <new/b.c\nnew/c.c I\n");
}

TEST_P(ListProviderTest, LocationsWithoutEntries) {
  m_area.Tracked("a.c");
  auto list = List("", {"a.c"});
  const int none = 99;
  // Location and element answer with a null object; the getters after them throw instead.
  EXPECT_TRUE(VmNULL::Is(list->GetLocation(none)));
  EXPECT_TRUE(VmNULL::Is(list->GetElement(none)));
  EXPECT_EQ(CodeOf([&] { list->GetLocalStat(none); }), "QRXMDT6900344E");
  EXPECT_EQ(CodeOf([&] { list->GetItemMetadata(none); }), "QRXMDT6900343E");
  EXPECT_EQ(CodeOf([&] { list->GetItemProperties(none); }), "QRXMDT6900343E");
  EXPECT_EQ(CodeOf([&] { list->GetUniPath(none); }), "QRXFSL0000504E");
}

TEST_P(ListProviderTest, ListFromReadyPartsReadsWhatWasNotGiven) {
  m_area.Tracked("a.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(1); });
  m_area.Tracked("b.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(2); });
  // The entries' stats as a built list has them: those of the elements, not of their records.
  auto* files = new FileSystem::LocalFileList();
  std::vector<const char*> names = {".vmeta/a.c.vmi", ".vmeta/b.c.vmi", ".vmeta/gone.c.vmi"};
  Utilities::VectorIterator<const char*> iterator(names);
  UniPath root(m_area.Root().c_str(), false);
  files->Populate(root, iterator, false);
  std::unique_ptr<Utilities::ConstIterator<int>> entries(files->GetList().GetIterator(0));
  std::vector<int> at;
  while (entries->HasNext()) {
    at.push_back(entries->Next());
    // The location is kept before this check, so gone.c still gets its place as at[2] though it
    // has no stat to convert.
    if (files->HasLocalStat(at.back()))
      Metadata::MetadataUtils::FromPath(files->GetLocalStat(at.back()));
  }
  ASSERT_EQ(at.size(), 3u);

  auto session =
      std::unique_ptr<Metadata::MetadataOutput>(Metadata::MetadataFactory::NewMetadataOutput());
  Metadata::ItemMetadataWrite& write = session->NewItemMetadataWrite();
  write.SetFileVersion(10);
  // The pointer is fetched while the session still holds the record; Detach then releases it,
  // ready for the map.
  ItemMetadata* given = &session->GetItemMetadata(write);
  session->Detach(write);
  GivenListProvider list(files, new MetadataListProviderImpl::ItemMap{{at[0], given}});
  EXPECT_EQ(&list.GetItemMetadata(at[0]), given);
  // The order matters: nothing is held for b.c until GetItemMetadata reads version 2 from its
  // record, and then it is kept. Properties are loaded apart from it and stay unread.
  EXPECT_EQ(list.GetRawItemMetadata(at[1]), nullptr);
  EXPECT_EQ(list.GetItemMetadata(at[1]).GetFileVersion(), 2);
  EXPECT_NE(list.GetRawItemMetadata(at[1]), nullptr);
  EXPECT_EQ(list.GetRawItemProperties(at[1]), nullptr);
  // The entry whose file is gone has no stat: no metadata, nothing kept.
  EXPECT_EQ(list.GetRawLocalStat(at[2]), nullptr);
  EXPECT_TRUE(VmNULL::Is(list.GetElement(at[2])));
  EXPECT_EQ(CodeOf([&] { list.GetItemProperties(at[2]); }), "QRXMDT6900343E");
  EXPECT_EQ(list.GetRawItemProperties(at[2]), nullptr);
}

// TEST_P bodies run only for a suite that is instantiated, which this does.
VM_READ_AHEAD_SUITE(ListProviderTest);

}  // namespace
}  // namespace Providers
}  // namespace Velmontari
