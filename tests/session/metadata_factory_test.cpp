// The factory's provider operations over a real work area: the root offset found before a
// provider is built, filters handed to the folder view, a folder provider over a given view
// with records from the caller only, and the clean-up when building a provider fails; and the
// conversion of a blob into a standalone item record.
#include "velmontari/session/metadata_factory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"
#include "velmontari/blob/metablob.h"
#include "velmontari/platform/filesystem/local_folder.h"
#include "velmontari/platform/utilities/const_iterator.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/providers/metadata_provider.h"
#include "tests/support/codes.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Testing::TempDir;
using Utilities::UniPath;
using Velmontari::Testing::CodeOf;

class FactoryProvidersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = m_dir.MakeDir("w");
    for (const char* name : {"a.c", "b.h", "sub/c.c"}) {
      m_dir.WriteFile(std::string("w/") + name, "x");
      ItemMetadataWrite& record = m_session->NewItemMetadataWrite();
      record.SetFileVersion(1);
      m_session->Write(record, (m_root + "/" + name).c_str(), name, false);
    }
  }
  // The paths below the work-area root of the provider's nodes, in pre-order.
  static std::string Paths(const Providers::MetadataFolderProvider& provider) {
    std::string out;
    std::unique_ptr<Utilities::ConstIterator<int>> all(provider.GetRootTree().GetIterator(0));
    while (all->HasNext()) {
      Utilities::OwnedText text(provider.GetUniPath(all->Next()).GetRelPath());
      out += std::string(text.get()) + ";";
    }
    return out;
  }

  TempDir m_dir;
  std::string m_root;
  std::unique_ptr<MetadataOutput> m_session{MetadataFactory::NewMetadataOutput()};
};

TEST_F(FactoryProvidersTest, ProvidersFromAPathFindTheWorkAreaRoot) {
  // The paths given carry no root offset; the providers' paths are rooted at the work area.
  std::unique_ptr<Providers::MetadataProvider> single(
      MetadataFactory::NewMetadataProvider(UniPath((m_root + "/sub/c.c").c_str(), true)));
  Utilities::OwnedText relative(single->GetUniPath().GetRelPath());
  EXPECT_STREQ(relative.get(), "sub/c.c");
  EXPECT_EQ(single->GetItemMetadata().GetFileVersion(), 1);

  std::unique_ptr<Providers::MetadataFolderProvider> below(
      MetadataFactory::NewMetadataFolderProvider(UniPath((m_root + "/sub").c_str(), false)));
  EXPECT_EQ(Paths(*below), "sub/;sub/c.c;");
}

TEST_F(FactoryProvidersTest, FilterTextsReachTheFolderView) {
  std::unique_ptr<Providers::MetadataFolderProvider> cOnly(
      MetadataFactory::NewMetadataFolderProviderWithFilter(UniPath(m_root.c_str(), false), "*.c",
                                                           nullptr));
  EXPECT_EQ(Paths(*cOnly), ";a.c;sub/;sub/c.c;");
  std::unique_ptr<Providers::MetadataFolderProvider> noSub(
      MetadataFactory::NewMetadataFolderProviderWithFilter(UniPath(m_root.c_str(), false), nullptr,
                                                           "sub"));
  EXPECT_EQ(Paths(*noSub), ";a.c;b.h;");
  std::unique_ptr<Providers::MetadataFolderProvider> all(
      MetadataFactory::NewMetadataFolderProvider(UniPath(m_root.c_str(), false)));
  EXPECT_EQ(Paths(*all), ";a.c;b.h;sub/;sub/c.c;");
}

TEST_F(FactoryProvidersTest, FolderProviderOverAGivenViewReadsNothingFromDisk) {
  auto* folder = new FileSystem::LocalFolder();
  UniPath root(m_root.c_str(), false);
  root.HasRootOffset(true);
  folder->Populate(root, nullptr, nullptr);
  std::unique_ptr<Providers::MetadataFolderProvider> provider(
      MetadataFactory::NewMetadataFolderProvider(folder, nullptr, nullptr));
  EXPECT_EQ(Paths(*provider), ";a.c;b.h;sub/;sub/c.c;");
  const int a = provider->Find(UniPath((m_root + "/a.c").c_str(), true), 0);
  EXPECT_TRUE(Utilities::VmNULL::Is(provider->GetElement(a)));
  EXPECT_EQ(CodeOf([&] { provider->GetItemMetadata(a); }), "QRXMDT6900898E");

  // Without a view: a tree of the root alone, which has nothing to show.
  std::unique_ptr<Providers::MetadataFolderProvider> empty(
      MetadataFactory::NewMetadataFolderProvider(nullptr, nullptr, nullptr));
  EXPECT_EQ(empty->GetRootTree().GetCount(), 1);
  EXPECT_TRUE(Utilities::VmNULL::Is(empty->GetElement(empty->GetRootTree().GetRoot())));
  EXPECT_EQ(CodeOf([&] { empty->GetLocalStat(0); }), "QRXMDT6900347E");
}

// The provider takes the view and the records over at once: when move processing fails, they
// go with it (the sanitizer build reports them otherwise) and the exception reaches the caller.
TEST_F(FactoryProvidersTest, FailedFolderProviderTakesItsPartsAlong) {
  auto* folder = new FileSystem::LocalFolder();
  UniPath root(m_root.c_str(), false);
  root.HasRootOffset(true);
  folder->Populate(root, nullptr, nullptr);
  int sub = -1;
  int c = -1;
  std::unique_ptr<Utilities::ConstIterator<int>> all(folder->GetTree().GetIterator(0));
  while (all->HasNext()) {
    const int location = all->Next();
    const std::string text = folder->GetUniPath(location).ToString();
    if (text == m_root + "/sub/") sub = location;
    if (text == m_root + "/sub/c.c") c = location;
  }
  ASSERT_GE(sub, 0);
  ASSERT_GE(c, 0);
  // The folder comes from elsewhere, and the view's file below it names a place outside it,
  // so that it cannot follow the folder.
  DirMetadataWrite& dir = m_session->NewDirMetadataWrite();
  dir.SetMovedPath("elsewhere/");
  auto* dirs = new std::map<int, DirMetadata*>{{sub, &m_session->GetDirMetadata(dir)}};
  m_session->Detach(dir);
  folder->GetUniPath(c).Reset("/not/below/c.c", true);
  EXPECT_EQ(CodeOf([&] { MetadataFactory::NewMetadataFolderProvider(folder, dirs, nullptr); }),
            "QRXUTL0000601E");
}

TEST(MetadataFactoryBlobTest, BlobBecomesAStandaloneItemRecord) {
  MetadataBlob blob;
  blob.SetChecksum("0123456789abcdef0123456789abcdef");
  blob.SetIsExtracted(1);
  blob.SetFetchSize((std::int64_t{5} << 30) + 1);
  blob.SetFileVersion(3);
  blob.SetIsHeaderSubstitutionOn(1);
  blob.SetSpec("/proj/a.c");
  blob.SetModTime(1700000000);
  blob.SetMovedFrom("old/a.c");
  blob.SetStatus("ok");
  blob.SetUid(42);
  blob.SetRevisionList("1.1");
  blob.SetRelPath("src/a.c");
  blob.SetChangeType(2);

  std::unique_ptr<ItemMetadata> item(MetadataFactory::FromMetadataBlobToItemMetadata(blob));
  ASSERT_NE(item, nullptr);
  EXPECT_STREQ(item->GetChecksum(), "0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(item->GetExtracted());
  EXPECT_EQ(item->GetFetchSize(), (std::int64_t{5} << 30) + 1);
  EXPECT_EQ(item->GetFileVersion(), 3);
  EXPECT_TRUE(item->GetHeaderSubst());
  EXPECT_STREQ(item->GetItemSpec(), "/proj/a.c");
  EXPECT_EQ(item->GetModTime(), 1700000000L);
  EXPECT_STREQ(item->GetMovedPath(), "old/a.c");
  EXPECT_STREQ(item->GetItemStatus(), "ok");
  EXPECT_EQ(item->GetItemUid(), 42);
  EXPECT_STREQ(item->GetVersion(), "8.5");
  EXPECT_EQ(item->GetRevisionList(), nullptr);
  EXPECT_EQ(item->GetComment(), nullptr);
  // No session: its text form is refused.
  try {
    (void)item->AsString();
    FAIL() << "no exception";
  } catch (const Velmontari::Utilities::VmException& e) {
    EXPECT_STREQ(e.GetCode(), "QRXMDT6900463E");
  }
}

TEST(MetadataFactoryBlobTest, FlagsAreTrueOnlyForOne) {
  for (int value : {2, -1, 0, 1}) {
    MetadataBlob blob;
    blob.SetIsExtracted(value);
    blob.SetIsHeaderSubstitutionOn(value);
    std::unique_ptr<ItemMetadata> item(MetadataFactory::FromMetadataBlobToItemMetadata(blob));
    EXPECT_EQ(item->GetExtracted(), value == 1) << value;
    EXPECT_EQ(item->GetHeaderSubst(), value == 1) << value;
  }
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
