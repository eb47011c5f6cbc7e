// The single-item provider over real work areas: files and folders with and without records,
// moved files, moved-from values that point out of the work area, and the constructors over a
// folder and a name.
#include "velmontari/providers/metadata_provider_impl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/providers/work_area.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/filesystem/local_os.h"
#include "velmontari/platform/utilities/const_iterator.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/providers/metadata_list_provider_impl.h"
#include "velmontari/session/metadata_factory.h"

namespace Velmontari {
namespace Providers {
namespace {

using Metadata::DirMetadata;
using Metadata::ItemMetadata;
using Metadata::MetadataFactory;
using Testing::CodeOf;
using Utilities::UniPath;
using Utilities::VmNULL;

// The protected constructors over a folder and a name, which only callers outside the library
// use.
class NamedProvider : public MetadataProviderImpl {
 public:
  NamedProvider(UniPath* folder, const char* name) : MetadataProviderImpl(folder, name) {}
  NamedProvider(UniPath* folder, const char* name, bool isFile)
      : MetadataProviderImpl(folder, name, isFile) {}
  // The document reader's constructor, every part null.
  NamedProvider() : MetadataProviderImpl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {}
  using MetadataProviderImpl::GetRawItemMetadata;
};

class SingleItemProviderTest : public Testing::ReadAheadTest {
 protected:
  std::unique_ptr<MetadataProvider> Open(const std::string& relative, bool isFile = true) {
    return std::unique_ptr<MetadataProvider>(
        MetadataFactory::NewMetadataProvider(UniPath(m_area.Path(relative).c_str(), isFile)));
  }
};

TEST_P(SingleItemProviderTest, FileWithoutMetadataHasOnlyItsPath) {
  m_area.Plain("d/free.c");
  auto provider = Open("d/free.c");
  EXPECT_TRUE(VmNULL::Is(provider->GetElement()));
  EXPECT_TRUE(VmNULL::Is(provider->GetElement(7)));
  EXPECT_EQ(provider->GetUniPath().ToString(), m_area.Path("d/free.c"));
  EXPECT_EQ(CodeOf([&] { provider->GetLocalStat(); }), "QRXMDT6900324E");
  EXPECT_EQ(CodeOf([&] { provider->GetItemMetadata(); }), "QRXMDT6900326E");
  EXPECT_EQ(CodeOf([&] { provider->GetDirMetadata(); }), "QRXMDT6900929E");
  // The properties are kept although filling them failed: the second call returns them.
  EXPECT_EQ(CodeOf([&] { provider->GetItemProperties(); }), "QRXMDT6900326E");
  ItemProperties& properties = provider->GetItemProperties();
  EXPECT_EQ(&properties, &provider->GetItemProperties());
  EXPECT_EQ(properties.GetComment(), nullptr);
  // The options of an element without a record are those of the null object's type.
  provider->GetOptions(false);
  auto& write = dynamic_cast<Utilities::UniPathProviderWrite&>(*provider);
  write.SetOptionsByType(VmNULL::TYPENAME, 5);
  EXPECT_EQ(provider->GetOptions(false), 5);
}

TEST_P(SingleItemProviderTest, FileRecordIsReadDecodedAndJoinedWithItsProperties) {
  m_area.Tracked("d/a.c", [](Metadata::ItemMetadataWrite& record) {
    record.SetItemSpec("5350454332");  // "SPEC2" in hex
    record.SetItemStatus("not hex");
    record.SetComment("a comment");
    record.SetIssues("iss-1");
    record.SetDeletionType(DELETION_FROM_PROJECT);
    record.SetPermsAfterDownload(PERMS_READ_ONLY);
    record.SetPermsAfterUpload(PERMS_KEEP);
    record.SetFileVersion(4);
  });
  auto provider = Open("d/a.c");
  const ItemMetadata& record = provider->GetItemMetadata();
  EXPECT_EQ(&provider->GetElement(), &record);
  EXPECT_STREQ(record.GetItemSpec(), "SPEC2");
  EXPECT_STREQ(record.GetItemStatus(), "not hex");
  EXPECT_EQ(record.GetFileVersion(), 4);
  EXPECT_EQ(provider->GetUniPath().ToString(), m_area.Path("d/a.c"));
  EXPECT_FALSE(provider->IsFolder());
  EXPECT_FALSE(provider->GetLocalStat().IsFolder());
  EXPECT_EQ(CodeOf([&] { provider->GetDirMetadata(); }), "QRXMDT6900930E");

  ItemProperties& properties = provider->GetItemProperties();
  EXPECT_STREQ(properties.GetComment(), "a comment");
  EXPECT_STREQ(properties.GetIssues(), "iss-1");
  EXPECT_EQ(properties.GetPart(), nullptr);
  EXPECT_EQ(properties.GetDeletionType(), DELETION_FROM_PROJECT);
  EXPECT_EQ(properties.GetPermsAfterDownload(), PERMS_READ_ONLY);
  EXPECT_EQ(properties.GetPermsAfterUpload(), PERMS_KEEP);

  // The record was read once, at construction: a change on disk is not seen.
  m_area.Tracked("d/a.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(9); });
  EXPECT_EQ(provider->GetItemMetadata().GetFileVersion(), 4);
}

TEST_P(SingleItemProviderTest, FolderShowsItsOwnDirectoryRecord) {
  m_area.Folder("d/sub");
  auto provider = Open("d/sub", false);
  EXPECT_TRUE(provider->IsFolder());
  EXPECT_STREQ(provider->GetElement().GetTypeName(), DirMetadata::TYPENAME);
  EXPECT_EQ(&provider->GetElement(), &provider->GetDirMetadata());
  EXPECT_TRUE(provider->GetLocalStat().IsFolder());
  EXPECT_EQ(provider->GetUniPath().ToString(), m_area.Path("d/sub/"));
  EXPECT_EQ(CodeOf([&] { provider->GetItemMetadata(); }), "QRXMDT6900928E");
  EXPECT_EQ(provider->GetItemProperties().GetComment(), nullptr);

  // A folder without a directory record: no stat, no element.
  m_area.Plain("d/bare/x");
  auto bare = Open("d/bare", false);
  EXPECT_TRUE(VmNULL::Is(bare->GetElement()));
  EXPECT_EQ(CodeOf([&] { bare->GetDirMetadata(); }), "QRXMDT6900929E");
}

TEST_P(SingleItemProviderTest, OptionsAreKeptByTheTypeOfTheElement) {
  m_area.Tracked("a.c");
  auto provider = Open("a.c");
  auto& write = dynamic_cast<Utilities::UniPathProviderWrite&>(*provider);
  EXPECT_EQ(&write.GetProvider(), provider.get());
  EXPECT_EQ(&write.GetUniPathProvider(), provider.get());
  EXPECT_EQ(provider->GetOptionsByType(ItemMetadata::TYPENAME), 0);
  EXPECT_EQ(provider->GetOptions(false), 0);
  write.SetOptionsByType("", 3);
  write.SetOptionsByType(nullptr, 3);
  EXPECT_EQ(provider->GetOptionsByType(""), 0);
  EXPECT_EQ(provider->GetOptionsByType(nullptr), 0);
  write.SetOptionsByType(ItemMetadata::TYPENAME, 1);
  write.SetOptionsByType(ItemMetadata::TYPENAME, 6);
  write.SetOptionsByType(DirMetadata::TYPENAME, 2);
  EXPECT_EQ(provider->GetOptions(false), 6);
  EXPECT_EQ(provider->GetOptions(0, false), 6);
  EXPECT_EQ(provider->GetOptions(true), 0);
  EXPECT_EQ(CodeOf([&] { write.SetOptionsByLocation(0, 1); }), "QRXMDT6901248E");
  EXPECT_EQ(provider->GetOptions(false), 6);
  // The one element is found by its path, at the atom.
  EXPECT_EQ(provider->Find(UniPath(m_area.Path("a.c").c_str(), true), 0),
            provider->GetRootAtom().GetAtom());
  EXPECT_EQ(&provider->GetRootNavigator(), &provider->GetRootAtom());
  EXPECT_EQ(&write.GetRootNavigatorWrite().GetNavigator(), &provider->GetRootAtom());
  // Deleting the writable side deletes the whole provider.
  provider.release();
  delete &write;
}

TEST_P(SingleItemProviderTest, MovedFileIsShownWhereItCameFrom) {
  m_area.Tracked("old/a.c");
  m_area.MoveFile("old/a.c", "new/b.c");
  auto provider = Open("new/b.c");
  EXPECT_EQ(provider->GetUniPath().ToString(), m_area.Path("old/a.c"));
  EXPECT_STREQ(provider->GetItemMetadata().GetMovedPath(), "new/b.c");
  // The path keeps its work-area root.
  EXPECT_EQ(provider->GetUniPath().GetRootOffset(),
            UniPath(m_area.Root().c_str(), false).GetFolderCount());

  m_area.Folder("f");
  m_area.MoveFolder("f", "g/h");
  auto folder = Open("g/h", false);
  EXPECT_EQ(folder->GetUniPath().ToString(), m_area.Path("f/"));
  EXPECT_TRUE(folder->IsFolder());
  EXPECT_STREQ(folder->GetDirMetadata().GetMovedPath(), "g/h/");
}

// Moved-from values come from files anyone may edit: one that leaves the work area, or points
// into the metadata store, is treated as no moved-from value.
TEST_P(SingleItemProviderTest, MovedFromOutsideTheWorkAreaIsIgnored) {
  const char* hostile[] = {"/etc/passwd", "../outside.c",   "a/../../x.c",         "..",
                           "sub/..",      "a/.vmeta/b.vmi", ".vmeta/workarea.vmc", "."};
  for (const char* value : hostile) {
    SCOPED_TRACE(value);
    m_area.Tracked("in/f.c", [&](Metadata::ItemMetadataWrite& r) { r.SetMovedPath(value); });
    auto provider = Open("in/f.c");
    EXPECT_EQ(provider->GetUniPath().ToString(), m_area.Path("in/f.c"));
    EXPECT_TRUE(Utilities::StrUtils::IsEmpty(provider->GetItemMetadata().GetMovedPath()));

    m_area.Folder("in/d", [&](Metadata::DirMetadataWrite& r) { r.SetMovedPath(value); });
    auto folder = Open("in/d", false);
    EXPECT_EQ(folder->GetUniPath().ToString(), m_area.Path("in/d/"));
    EXPECT_TRUE(Utilities::StrUtils::IsEmpty(folder->GetDirMetadata().GetMovedPath()));
  }
  // A value that stays inside the work area is still applied.
  m_area.Tracked("in/f.c", [](Metadata::ItemMetadataWrite& r) { r.SetMovedPath("x/./y.c"); });
  EXPECT_EQ(Open("in/f.c")->GetUniPath().ToString(), m_area.Path("x/./y.c"));
  // An item's value that names a folder would make the file a folder.
  m_area.Folder("in/d");
  m_area.Tracked("in/f.c", [](Metadata::ItemMetadataWrite& r) { r.SetMovedPath("in/d/"); });
  auto file = Open("in/f.c");
  EXPECT_EQ(file->GetUniPath().ToString(), m_area.Path("in/f.c"));
  EXPECT_EQ(&file->GetElement(), &file->GetItemMetadata());
  // Outside any work area there is no root for a value to be relative to (the file system's
  // root would stand in for it).
  m_area.Tracked("in/f.c", [](Metadata::ItemMetadataWrite& r) { r.SetMovedPath("etc/passwd"); });
  std::filesystem::remove(m_area.Path(".vmeta/workarea.vmc"));
  EXPECT_EQ(Open("in/f.c")->GetUniPath().ToString(), m_area.Path("in/f.c"));
}

TEST_P(SingleItemProviderTest, MetadataPathsAreRefused) {
  m_area.Tracked("d/a.c");
  EXPECT_EQ(CodeOf([&] { Open("d/.vmeta/a.c.vmi"); }), "QRXMDT6901190E");
  EXPECT_EQ(CodeOf([&] { Open("d/.vmeta", false); }), "QRXMDT6901190E");
  UniPath folder(m_area.Path("d").c_str(), false);
  EXPECT_EQ(CodeOf([&] { NamedProvider(&folder, ".vmeta/a.c.vmi"); }), "QRXMDT6900160E");
  EXPECT_EQ(CodeOf([&] { NamedProvider(&folder, ".vmeta", false); }), "QRXMDT6900931E");
}

// Every constructor over a folder and names refuses a null folder or a null name before it
// looks at anything.
TEST_P(SingleItemProviderTest, NullFolderOrNameIsRefusedByEveryConstructor) {
  m_area.Tracked("d/a.c");
  UniPath folder(m_area.Path("d").c_str(), false);
  auto list = [](UniPath* in, std::vector<char*> names) {
    Utilities::VectorIterator<char*> iterator(names);
    MetadataListProviderImpl provider(in, iterator);
  };
  char name[] = "a.c";
  struct Case {
    const char* what;
    std::function<void()> construct;
  };
  const Case cases[] = {
      {"item, no folder", [&] { NamedProvider(nullptr, "a.c"); }},
      {"item, no name", [&] { NamedProvider(&folder, nullptr); }},
      {"flagged item, no folder", [&] { NamedProvider(nullptr, "a.c", true); }},
      {"flagged folder, no name", [&] { NamedProvider(&folder, nullptr, false); }},
      {"list, no folder", [&] { list(nullptr, {name}); }},
      {"empty list, no folder", [&] { list(nullptr, {}); }},
      {"list, a null name",
       [&] {
         list(&folder, {name, nullptr});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CodeOf<Utilities::InvalidArgumentException>(c.construct), "QRXFSL0000508E");
  }
  // The same arguments, all given, build the providers.
  EXPECT_EQ(CodeOf([&] { NamedProvider(&folder, "a.c"); }), "none");
  EXPECT_EQ(CodeOf([&] { list(&folder, {name}); }), "none");
}

TEST_P(SingleItemProviderTest, NamedEntriesOfAFolder) {
  m_area.Tracked("d/a.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(2); });
  m_area.Folder("d/sub");
  UniPath folder(m_area.Path("d").c_str(), false);
  folder.HasRootOffset(true);

  NamedProvider file(&folder, "a.c");
  EXPECT_EQ(file.GetItemMetadata().GetFileVersion(), 2);
  EXPECT_EQ(file.GetUniPath().ToString(), m_area.Path("d/a.c"));
  NamedProvider sub(&folder, "sub", false);
  EXPECT_STREQ(sub.GetElement().GetTypeName(), DirMetadata::TYPENAME);
  NamedProvider flaggedFile(&folder, "a.c", true);
  EXPECT_STREQ(flaggedFile.GetElement().GetTypeName(), ItemMetadata::TYPENAME);

  NamedProvider missing(&folder, "none.c");
  EXPECT_TRUE(VmNULL::Is(missing.GetElement()));
  EXPECT_EQ(missing.GetUniPath().ToString(), m_area.Path("d/none.c"));
  NamedProvider missingFolder(&folder, "nosub", false);
  EXPECT_TRUE(missingFolder.IsFolder());
  EXPECT_EQ(missingFolder.GetUniPath().ToString(), m_area.Path("d/nosub/"));
}

TEST_P(SingleItemProviderTest, ProvidersOverGivenRecords) {
  // A stat and a record: the record is returned without reading.
  auto session = std::unique_ptr<Metadata::MetadataOutput>(MetadataFactory::NewMetadataOutput());
  Metadata::ItemMetadataWrite& write = session->NewItemMetadataWrite();
  write.SetFileVersion(11);
  ItemMetadata* record = &session->GetItemMetadata(write);
  session->Detach(write);
  auto* stat = new FileSystem::LocalStat(UniPath(m_area.Path("nowhere.c").c_str(), true), false,
                                         false, 0, 0);
  std::unique_ptr<MetadataProvider> withStat(MetadataFactory::NewMetadataProvider(stat, record));
  EXPECT_EQ(&withStat->GetItemMetadata(), record);
  EXPECT_EQ(&withStat->GetElement(), record);
  EXPECT_EQ(withStat->GetItemProperties().GetPermsAfterUpload(), PERMS_DEFAULT);

  // A path and a record: no stat, so no metadata is reported, though the record is held.
  Metadata::ItemMetadataWrite& write2 = session->NewItemMetadataWrite();
  ItemMetadata* record2 = &session->GetItemMetadata(write2);
  session->Detach(write2);
  auto* path = new UniPath(m_area.Path("p.c").c_str(), true);
  std::unique_ptr<MetadataProvider> withPath(MetadataFactory::NewMetadataProvider(path, record2));
  EXPECT_EQ(CodeOf([&] { withPath->GetItemMetadata(); }), "QRXMDT6900326E");
  EXPECT_TRUE(VmNULL::Is(withPath->GetElement()));
  EXPECT_EQ(&withPath->GetUniPath(), path);

  // Neither stat nor path: the element's path is not known.
  std::unique_ptr<MetadataProvider> bare(
      MetadataFactory::NewMetadataProvider(static_cast<UniPath*>(nullptr), nullptr));
  EXPECT_EQ(CodeOf([&] { bare->GetUniPath(); }), "QRXMDT6900325E");
  EXPECT_EQ(CodeOf([&] { bare->GetElement(); }), "QRXMDT6900325E");
  EXPECT_EQ(CodeOf([&] { bare->GetItemMetadata(); }), "QRXMDT6900326E");
  // Without a navigator among the given parts, one is made.
  NamedProvider empty;
  EXPECT_EQ(empty.GetOptions(true), 0);
  EXPECT_EQ(CodeOf([&] { empty.GetOptions(false); }), "QRXMDT6900325E");
  // Deleting the providers deletes the records (the sanitizer build sees a leak otherwise).
}

VM_READ_AHEAD_SUITE(SingleItemProviderTest);

}  // namespace
}  // namespace Providers
}  // namespace Velmontari
