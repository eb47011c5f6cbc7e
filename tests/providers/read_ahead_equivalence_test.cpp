// The folder-tree and file-list providers built over the same work area with read-ahead off
// (VM_READ_THREADS "1") and on ("4") hold the same elements and write the same documents, and a
// bad record file stops both constructions with the same failure.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/providers/provider_text.h"
#include "tests/providers/work_area.h"
#include "tests/support/codes.h"
#include "tests/support/scoped_settings.h"
#include "tests/support/temp_dir.h"
#include "velmontari/documents/metadata_dispatching.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/utilities/const_iterator.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/providers/metadata_folder_provider_impl.h"
#include "velmontari/providers/metadata_list_provider_impl.h"
#include "velmontari/session/metadata_factory.h"

namespace Velmontari {
namespace Providers {
namespace {

using Testing::CodeOf;
using Testing::ScopedEnv;
using Utilities::UniPath;

class ReadAheadEquivalenceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Metadata::MetadataDispatching::Init(); }
  static void TearDownTestSuite() { Metadata::MetadataDispatching::Exit(); }

  // The whole picture of a folder provider: its tree, each node's real metadata path and item
  // properties' document, and the provider's own document.
  std::string FolderPicture(const char* threads) {
    // Set before the provider is built, because construction is what reads the records with or
    // without read-ahead.
    ScopedEnv setting("VM_READ_THREADS", threads);
    std::unique_ptr<MetadataFolderProvider> provider(
        Metadata::MetadataFactory::NewMetadataFolderProvider(
            UniPath(m_area.Root().c_str(), false)));
    std::string picture = Testing::TreeText(*provider);
    std::unique_ptr<Utilities::ConstIterator<int>> all(provider->GetRootTree().GetIterator(0));
    while (all->HasNext()) {
      // Casting to a reference throws std::bad_cast if the factory returns another implementation,
      // so the test fails instead of going through a null pointer.
      const int node = all->Next();
      Metadata::ScopedText real(
          dynamic_cast<const MetadataFolderProviderImpl&>(*provider).GetRealMetaPath(node));
      Metadata::ScopedText properties(provider->GetItemProperties(node).AsString());
      picture += std::string(real.Get()) + " " + properties.Get() + "\n";
    }
    Metadata::ScopedText document(provider->AsString());
    return picture + document.Get();
  }
  std::string ListPicture(const char* threads, const std::vector<std::string>& names) {
    ScopedEnv setting("VM_READ_THREADS", threads);
    std::vector<char*> texts;
    // The iterator takes char*, hence the cast. The pointers refer to the strings in names, which
    // must stay unchanged while the provider is being built.
    for (const std::string& name : names) texts.push_back(const_cast<char*>(name.c_str()));
    Utilities::VectorIterator<char*> iterator(texts);
    // The list is built over d0 alone, so the names are relative to that folder and not to the
    // work-area root.
    UniPath folder(m_area.Path("d0").c_str(), false);
    MetadataListProviderImpl provider(&folder, iterator);
    Metadata::ScopedText document(provider.AsString());
    return Testing::ListText(provider) + document.Get();
  }

  // m_dir must be declared before m_area, whose initializer uses it; members are initialized in
  // declaration order.
  Testing::TempDir m_dir;
  Testing::WorkArea m_area{m_dir};
};

TEST_F(ReadAheadEquivalenceTest, SameElementsAndDocumentsWithReadAheadOffAndOn) {
  std::vector<std::string> names;
  for (int folder = 0; folder < 6; ++folder) {
    const std::string name = "d" + std::to_string(folder);
    m_area.Folder(name);
    for (int file = 0; file < 40; ++file) {
      const std::string relative = name + "/f" + std::to_string(file) + ".c";
      // Files 3, 10, 17, 24, 31 and 38 of each folder get no record, so both views also hold
      // elements without metadata.
      if (file % 7 == 3) {
        m_area.Plain(relative);
      } else {
        m_area.Tracked(relative, [&](Metadata::ItemMetadataWrite& r) {
          // With fewer than 100 files per folder each version is unique, for example 205 for
          // d2/f5.c, so a record attached to the wrong file changes the document.
          r.SetFileVersion(folder * 100 + file);
          r.SetComment(relative.c_str());
        });
      }
      if (folder == 0) names.push_back("f" + std::to_string(file) + ".c");
    }
  }
  // f1.c and f2.c both have records to carry, since neither 1 nor 2 leaves remainder 3 when
  // divided by 7. One move crosses folders and the other stays inside d0.
  m_area.MoveFile("d1/f1.c", "d2/g1.c");
  m_area.MoveFile("d0/f2.c", "d0/zz.c");
  // The order matters: d3 goes into d4 first and then travels along with it, ending at
  // d5/outer/inner. With d4 moved first, the other move would create a new d4 and leave the folder
  // there.
  m_area.MoveFolder("d3", "d4/inner");
  m_area.MoveFolder("d4", "d5/outer");
  // f2.c is still in names although it is no longer on disk under that name, so the list covers
  // both ends of the move.
  names.push_back("zz.c");

  const std::string off = FolderPicture("1");
  EXPECT_EQ(FolderPicture("4"), off);
  // Equal pictures alone would not show that the nested move was seen. This looks for the final
  // place of d3 as ElementText prints it after " <".
  EXPECT_NE(off.find("<d5/outer/inner/"), std::string::npos) << off;
  EXPECT_EQ(ListPicture("4", names), ListPicture("1", names));
}

// The first bad record file in pre-order is the one that is reported, whatever is read ahead.
TEST_F(ReadAheadEquivalenceTest, BadRecordFilesFailTheSameWay) {
  for (int file = 0; file < 30; ++file) m_area.Tracked("d/f" + std::to_string(file) + ".c");
  // The paths start at m_dir, where "w" is the work area. Both writes must follow the loop above,
  // since Tracked would otherwise put good records back in their place.
  m_dir.WriteFile("w/d/.vmeta/f12.c.vmi", "no separator on this line\n");
  m_dir.WriteFile("w/d/.vmeta/f20.c.vmi", "version=8.5");  // no line end
  const UniPath root(m_area.Root().c_str(), false);
  std::string codes[2];
  const char* settings[2] = {"1", "4"};
  for (int i = 0; i < 2; ++i) {
    ScopedEnv setting("VM_READ_THREADS", settings[i]);
    // The temporary provider is destroyed at once, as only the outcome of its construction matters
    // here.
    codes[i] = CodeOf([&] {
      std::unique_ptr<MetadataFolderProvider>(
          Metadata::MetadataFactory::NewMetadataFolderProvider(root));
    });
  }
  // The fixed code is needed too: CodeOf gives "none" when nothing is thrown, so two successful
  // constructions would also compare equal.
  EXPECT_EQ(codes[0], "QRXFSL0000205E");
  EXPECT_EQ(codes[1], codes[0]);
}

}  // namespace
}  // namespace Providers
}  // namespace Velmontari
