// The folder-tree provider over real work areas: records read on demand, the root's work-area
// properties, moved files and folders shown at their moved-from places in sorted order, real
// metadata paths, trees given to the factory with their records, hostile moved-from values and
// the failure codes.
#include "velmontari/providers/metadata_folder_provider_impl.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/providers/provider_text.h"
#include "tests/providers/work_area.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/filesystem/filter.h"
#include "velmontari/platform/filesystem/local_folder_scope.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/work_area_metadata.h"
#include "velmontari/session/metadata_factory.h"

namespace Velmontari {
namespace Providers {
namespace {

using Metadata::DirMetadata;
using Metadata::ItemMetadata;
using Metadata::MetadataFactory;
using Testing::CodeOf;
using Testing::TempDir;
using Testing::TreeText;
using Utilities::UniPath;
using Utilities::VmNULL;

// Reaches the protected parts that the factory and the document reader use.
class OpenFolderProvider : public MetadataFolderProviderImpl {
 public:
  OpenFolderProvider(FileSystem::LocalFolder* folder, DirMap* dirs, ItemMap* items)
      : MetadataFolderProviderImpl(folder, dirs, items, nullptr) {}
  OpenFolderProvider(const char* workAreaRoot, const char* folder)
      : MetadataFolderProviderImpl(workAreaRoot, folder, nullptr, nullptr) {}
  using MetadataFolderProviderImpl::GetRawItemMetadata;
  using MetadataFolderProviderImpl::ProcessMoves;
  using MetadataFolderProviderImpl::Relocate;
  using MetadataFolderProviderImpl::SetAllowDynamicReads;
  using MetadataFolderProviderImpl::SetIndexedRelocation;
};

// A new view of the tree below root as the provider builds it from disk (record-only entries
// included), owned by the caller.
FileSystem::LocalFolder* TreeView(const std::string& root) {
  auto* folder = new FileSystem::LocalFolder();
  FileSystem::LocalFolderScope scope;
  scope.ChildFiles().ChildFolders().Metadata().Recursive();
  folder->SetFilter(new FileSystem::Filter(scope));
  UniPath path(root.c_str(), false);
  path.HasRootOffset(true);
  folder->Populate(path, nullptr, nullptr);
  return folder;
}

// The tree, then each node's real metadata path below the root and its record's file version.
std::string TreeAndRecords(const MetadataFolderProvider& provider, const std::string& root) {
  std::string text = TreeText(provider);
  const Utilities::TreeNavigator& tree = provider.GetRootTree();
  std::unique_ptr<Utilities::ConstIterator<int>> nodes(tree.GetIterator(0));
  while (nodes->HasNext()) {
    const int node = nodes->Next();
    Utilities::OwnedText real(
        dynamic_cast<const MetadataFolderProviderImpl&>(provider).GetRealMetaPath(node));
    std::string path = real.get();
    if (path.compare(0, root.size(), root) == 0) path.erase(0, root.size());
    text += path;
    if (!provider.IsFolder(node)) {
      text += " v" + std::to_string(provider.GetItemMetadata(node).GetFileVersion());
    }
    text += "\n";
  }
  return text;
}

class FolderProviderTest : public Testing::ReadAheadTest {
 protected:
  std::unique_ptr<MetadataFolderProvider> Open(const std::string& relative = "") {
    const std::string path = relative.empty() ? m_area.Root() : m_area.Path(relative);
    return std::unique_ptr<MetadataFolderProvider>(
        MetadataFactory::NewMetadataFolderProvider(UniPath(path.c_str(), false)));
  }
  // The location of the node shown at relative (a path below the work-area root).
  int At(const MetadataFolderProvider& provider, const std::string& relative, bool isFile) {
    return provider.Find(UniPath(m_area.Path(relative).c_str(), isFile), 0);
  }
  // What a provider built over the work area with VM_READ_THREADS at threads shows: the code of
  // its failure ("none"), then its TreeAndRecords.
  std::string Outcome(const char* threads) {
    m_threads.Set(threads);
    std::string text;
    const std::string code = CodeOf([&] { text = TreeAndRecords(*Open(), m_area.Root()); });
    m_threads.Set(GetParam());
    return code + "\n" + text;
  }
  std::string RealMetaPath(const MetadataFolderProvider& provider, int location) {
    Utilities::OwnedText text(
        dynamic_cast<const MetadataFolderProviderImpl&>(provider).GetRealMetaPath(location));
    return text.get();
  }
};

TEST_P(FolderProviderTest, TreeJoinsEveryNodeWithItsRecord) {
  m_area.Tracked("a.c", [](Metadata::ItemMetadataWrite& r) { r.SetItemSpec("4142"); });
  m_area.Plain("free.c");
  m_area.Tracked("d/b.c");
  m_area.Folder("e");
  m_area.Plain("e/x/y.c");
  auto provider = Open();
  // Files before folders; d and e got their directory records from the writes, x has none.
  EXPECT_EQ(TreeText(*provider),
            "/ -\n"
            " a.c I\n"
            " free.c -\n"
            " d/ D\n"
            "  d/b.c I\n"
            " e/ D\n"
            "  e/x/ -\n"
            "   e/x/y.c -\n");
  const int a = At(*provider, "a.c", true);
  EXPECT_STREQ(provider->GetItemMetadata(a).GetItemSpec(), "AB");
  EXPECT_EQ(&provider->GetElement(a), &provider->GetItemMetadata(a));
  EXPECT_FALSE(provider->IsFolder(a));
  EXPECT_TRUE(provider->IsFolder(At(*provider, "d/", false)));
  // A folder asked for its item record is read as an item: folders have none.
  EXPECT_EQ(CodeOf([&] { provider->GetItemMetadata(At(*provider, "d/", false)); }),
            "QRXMDT6900096E");
  EXPECT_EQ(CodeOf([&] { provider->GetItemMetadata(At(*provider, "free.c", true)); }),
            "QRXMDT6900096E");
  EXPECT_EQ(RealMetaPath(*provider, a), m_area.Path("a.c"));

  // A file without metadata: empty properties, kept.
  const int free = At(*provider, "free.c", true);
  ItemProperties& properties = provider->GetItemProperties(free);
  EXPECT_EQ(properties.GetComment(), nullptr);
  EXPECT_EQ(&properties, &provider->GetItemProperties(free));
  EXPECT_EQ(CodeOf([&] {
              dynamic_cast<Utilities::UniPathProviderWrite&>(*provider).SetOptionsByLocation(0, 1);
            }),
            "QRXMDT6901250E");
  // Deleting the writable side deletes the whole provider.
  delete dynamic_cast<Utilities::UniPathProviderWrite*>(provider.release());
}

// A file or folder removed from disk while its record stays is shown as an element that does
// not exist, with its record.
TEST_P(FolderProviderTest, RecordsWithoutTheirFilesAreShownAsMissing) {
  m_area.Tracked("gone.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(4); });
  m_area.Folder("gonedir");
  m_area.Tracked("kept.c");
  std::filesystem::remove(m_area.Path("gone.c"));
  std::filesystem::remove(m_area.Path("gonedir"));
  auto provider = Open();
  EXPECT_EQ(TreeText(*provider),
            "/ -\n"
            " gone.c I\n"
            " kept.c I\n"
            " gonedir/ D\n");
  const int gone = At(*provider, "gone.c", true);
  EXPECT_FALSE(provider->GetLocalStat(gone).Exists());
  EXPECT_EQ(provider->GetItemMetadata(gone).GetFileVersion(), 4);
  EXPECT_FALSE(provider->GetLocalStat(At(*provider, "gonedir/", false)).Exists());
  EXPECT_TRUE(provider->GetLocalStat(At(*provider, "kept.c", true)).Exists());
}

TEST_P(FolderProviderTest, RootShowsTheWorkAreaSettings) {
  m_area.Settings([](Metadata::WorkAreaMetadataWrite& r) {
    r.SetComment("area comment");
    r.SetIssues("bug-12;Fix-ß");
    r.SetPart("part one");
    r.SetPermsAfterDownload(PERMS_WRITABLE);
    r.SetPermsAfterUpload(PERMS_READ_ONLY);
  });
  m_area.Tracked("a.c", [](Metadata::ItemMetadataWrite& r) { r.SetComment("file comment"); });
  auto provider = Open();
  const int root = provider->GetRootTree().GetRoot();
  EXPECT_TRUE(VmNULL::Is(provider->GetElement(root)));
  ItemProperties& properties = provider->GetItemProperties(root);
  EXPECT_STREQ(properties.GetComment(), "area comment");
  EXPECT_STREQ(properties.GetIssues(), "BUG-12;FIX-SS");
  EXPECT_STREQ(properties.GetPart(), "PART ONE");
  EXPECT_EQ(properties.GetPermsAfterDownload(), PERMS_WRITABLE);
  EXPECT_EQ(properties.GetPermsAfterUpload(), PERMS_READ_ONLY);
  EXPECT_STREQ(provider->GetItemProperties(At(*provider, "a.c", true)).GetComment(),
               "file comment");

  // A provider of a folder below the root reads the settings of the work area it is in.
  m_area.Tracked("sub/b.c");
  auto below = Open("sub");
  EXPECT_STREQ(below->GetItemProperties(below->GetRootTree().GetRoot()).GetPart(), "PART ONE");
}

TEST_P(FolderProviderTest, RootWithoutWorkAreaRecordHasEmptyProperties) {
  std::filesystem::remove(m_area.Path(".vmeta/workarea.vmc"));
  auto provider = Open();
  ItemProperties& properties = provider->GetItemProperties(provider->GetRootTree().GetRoot());
  EXPECT_EQ(properties.GetComment(), nullptr);
  EXPECT_EQ(properties.GetPart(), nullptr);
}

TEST_P(FolderProviderTest, MovedFileStandsUnderItsMovedFromFolderAtItsSortedPlace) {
  m_area.Tracked("src/b.c");
  m_area.Tracked("src/d.c");
  m_area.Tracked("src/m.c");
  m_area.MoveFile("src/m.c", "lib/c.c");
  auto provider = Open();
  EXPECT_EQ(TreeText(*provider),
            "/ -\n"
            " lib/ -\n"
            " src/ D\n"
            "  src/b.c I\n"
            "  src/d.c I\n"
            "  src/m.c I <lib/c.c\n");
  const int moved = At(*provider, "src/m.c", true);
  EXPECT_EQ(provider->GetUniPath(moved).ToString(), m_area.Path("src/m.c"));
  EXPECT_STREQ(provider->GetItemMetadata(moved).GetMovedPath(), "lib/c.c");
  EXPECT_EQ(&provider->GetLocalStat(moved).GetUniPath(), &provider->GetUniPath(moved));
}

TEST_P(FolderProviderTest, MovedFolderTakesItsDescendantsAlong) {
  m_area.Folder("old");
  m_area.Tracked("old/a.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(3); });
  m_area.Folder("old/in");
  m_area.Tracked("old/in/b.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(5); });
  m_area.Plain("old/in/plain.c");
  m_area.Tracked("z.c");
  m_area.MoveFolder("old", "new/place");
  auto provider = Open();
  EXPECT_EQ(TreeText(*provider),
            "/ -\n"
            " z.c I\n"
            " new/ -\n"
            " old/ D <new/place/\n"
            "  old/a.c I\n"
            "  old/in/ D\n"
            "   old/in/b.c I\n"
            "   old/in/plain.c -\n");
  // The descendants show the moved-from paths and read their records from where they lie.
  const int b = At(*provider, "old/in/b.c", true);
  EXPECT_EQ(provider->GetItemMetadata(b).GetFileVersion(), 5);
  EXPECT_EQ(RealMetaPath(*provider, b), m_area.Path("new/place/in/b.c"));
  EXPECT_EQ(RealMetaPath(*provider, At(*provider, "old/in/", false)), m_area.Path("new/place/in/"));
  const int folder = At(*provider, "old/", false);
  EXPECT_EQ(RealMetaPath(*provider, folder), m_area.Path("old/"));
}

// A moved folder inside a moved folder: the inner records are read from where the files lie,
// and the second move does not change the real metadata paths recorded by the first.
TEST_P(FolderProviderTest, NestedMovedFoldersReadFromWhereTheFilesLie) {
  m_area.Folder("a");
  m_area.Tracked("a/f.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(6); });
  m_area.Folder("b");
  m_area.MoveFolder("a", "b/a2");
  m_area.MoveFolder("b", "c");
  m_area.Tracked("c/h.c");
  m_area.MoveFile("c/h.c", "c/k.c");
  int hooked = 0;
  Utilities::VmDisp::Get().SetProviderCreatedHook([&](Utilities::UniPathProviderWrite& p) {
    hooked += dynamic_cast<MetadataFolderProvider*>(&p.GetUniPathProvider()) != nullptr ? 1 : 100;
    return 0;
  });
  auto provider = Open();
  Utilities::VmDisp::Get().SetProviderCreatedHook(nullptr);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(TreeText(*provider),
            "/ -\n"
            " a/ D <c/a2/\n"
            "  a/f.c I\n"
            " b/ D <c/\n"
            " c/h.c I <c/k.c\n");
  const int f = At(*provider, "a/f.c", true);
  EXPECT_EQ(provider->GetItemMetadata(f).GetFileVersion(), 6);
  EXPECT_EQ(RealMetaPath(*provider, f), m_area.Path("c/a2/f.c"));
  EXPECT_EQ(RealMetaPath(*provider, At(*provider, "a/", false)), m_area.Path("c/a2/"));
}

// A moved file placed under a folder that is itself shown at its moved-from place later: the
// file follows the folder, and its real metadata path stays where its record lies.
TEST_P(FolderProviderTest, MovedFileTakenAlongByALaterMovedFolderKeepsItsRealPath) {
  m_area.Folder("a/d");
  m_area.Tracked("a/d/g.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(9); });
  m_area.MoveFolder("a/d", "a/c");
  m_area.MoveFile("a/c/g.c", "a/g.c");
  auto provider = Open();
  EXPECT_EQ(TreeText(*provider),
            "/ -\n"
            " a/ D\n"
            "  a/d/ D <a/c/\n"
            "   a/d/g.c I <a/g.c\n");
  const int g = At(*provider, "a/d/g.c", true);
  EXPECT_EQ(provider->GetItemMetadata(g).GetFileVersion(), 9);
  EXPECT_EQ(RealMetaPath(*provider, g), m_area.Path("a/g.c"));
}

TEST_P(FolderProviderTest, MovedFromParentOutsideTheRootGoesUnderTheTreeRoot) {
  m_area.Tracked("other/x.c");
  m_area.Tracked("sub/k.c");
  m_area.MoveFile("other/x.c", "sub/deep/x.c");
  auto provider = Open("sub");
  EXPECT_EQ(TreeText(*provider),
            "sub/ -\n"
            " other/x.c I <sub/deep/x.c\n"
            " sub/k.c I\n"
            " sub/deep/ -\n");
  EXPECT_EQ(provider->GetUniPath(At(*provider, "other/x.c", true)).ToString(),
            m_area.Path("other/x.c"));
}

// The moved node goes before the first child that sorts strictly after it: after a child with
// the same path, and, when it already sits under its new parent, counting itself.
TEST_P(FolderProviderTest, RelocationTieBreak) {
  m_area.Tracked("a/x.c");
  m_area.MoveFile("a/x.c", "b/y.c");
  m_area.Tracked("a/x.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(2); });
  m_area.Tracked("a/w.c");
  m_area.Tracked("a/z.c");
  m_area.Tracked("a/q.c");
  m_area.MoveFile("a/q.c", "a/zz.c");  // renamed inside its folder
  auto provider = Open();
  EXPECT_EQ(TreeText(*provider),
            "/ -\n"
            " a/ D\n"
            "  a/q.c I <a/zz.c\n"
            "  a/w.c I\n"
            "  a/x.c I\n"
            "  a/x.c I <b/y.c\n"
            "  a/z.c I\n"
            " b/ -\n");
  // The first of the two equal paths is the one that was there.
  EXPECT_EQ(provider->GetItemMetadata(At(*provider, "a/x.c", true)).GetFileVersion(), 2);
}

TEST_P(FolderProviderTest, SwappedFoldersAreShownSwapped) {
  m_area.Folder("a");
  m_area.Tracked("a/from-a.c");
  m_area.Folder("b");
  m_area.Tracked("b/from-b.c");
  m_area.MoveFolder("a", "t");
  m_area.MoveFolder("b", "a");
  m_area.MoveFolder("t", "b");
  auto provider = Open();
  EXPECT_EQ(TreeText(*provider),
            "/ -\n"
            " a/ D <b/\n"
            "  a/from-a.c I\n"
            " b/ D <a/\n"
            "  b/from-b.c I\n");
  EXPECT_EQ(RealMetaPath(*provider, At(*provider, "a/from-a.c", true)), m_area.Path("b/from-a.c"));
}

// A moved-from value comes from a file anyone may edit; one that leaves the work area or points
// into the metadata store is no moved-from value, for files and folders alike.
TEST_P(FolderProviderTest, MovedFromOutsideTheWorkAreaIsIgnored) {
  const char* hostile[] = {"/etc/", "../", "../../outside/", "x/../../y/", "x/..", ".vmeta/",
                           "./",    "././"};
  for (const char* value : hostile) {
    SCOPED_TRACE(value);
    m_area.Folder("d", [&](Metadata::DirMetadataWrite& r) { r.SetMovedPath(value); });
    m_area.Tracked("d/f.c", [&](Metadata::ItemMetadataWrite& r) { r.SetMovedPath(value); });
    auto provider = Open();
    EXPECT_EQ(TreeText(*provider),
              "/ -\n"
              " d/ D\n"
              "  d/f.c I\n");
    EXPECT_EQ(RealMetaPath(*provider, At(*provider, "d/f.c", true)), m_area.Path("d/f.c"));
  }
  // A file's value that names a folder would show the file as a folder.
  m_area.Folder("d");
  m_area.Tracked("d/f.c", [&](Metadata::ItemMetadataWrite& r) { r.SetMovedPath("g/"); });
  EXPECT_EQ(TreeText(*Open()), "/ -\n d/ D\n  d/f.c I\n");
  // Outside any work area the file system's root would stand in for the work-area root.
  m_area.Folder("d", [&](Metadata::DirMetadataWrite& r) { r.SetMovedPath("usr/"); });
  m_area.Tracked("d/f.c", [&](Metadata::ItemMetadataWrite& r) { r.SetMovedPath("etc/passwd"); });
  std::filesystem::remove(m_area.Path(".vmeta/workarea.vmc"));
  auto provider = Open();
  const std::string root = m_area.Root().substr(1) + "/";
  EXPECT_EQ(TreeText(*provider), root + " -\n " + root + "d/ D\n  " + root + "d/f.c I\n");
}

// Moved-from values of every shape a record may hold: plain names, names that only begin with
// dots, repeated and trailing separators, "." and ".." inside, the metadata folder's name, and
// a file's value that ends like a folder's. Each file or folder is shown where its value names,
// with its record read from where it lies, or stays where it is when the value cannot be shown.
TEST_P(FolderProviderTest, MovedFromValuesOfEveryShape) {
  struct Case {
    const char* value;
    bool folder;  // the value is the folder old's, which holds in.c; else the file lib/f.c's
    const char* shown;
  };
  const Case cases[] = {
      {"src/f.c", false, "/ -\n lib/ D\n src/f.c I <lib/f.c\n-\n\nlib/\nsrc/f.c v1\n"},
      {"g.c", false, "/ -\n g.c I <lib/f.c\n lib/ D\n-\n\ng.c v1\nlib/\n"},
      {"lib/e.c", false, "/ -\n lib/ D\n  lib/e.c I <lib/f.c\n-\n\nlib/\nlib/e.c v1\n"},
      {"..x/.y/f.c", false,
       "/ -\n ..x/.y/f.c I <lib/f.c\n lib/ D\n-\n\n..x/.y/f.c v1\nlib/\n"},
      {"src//f.c", false, "/ -\n lib/ D\n src/f.c I <lib/f.c\n-\n\nlib/\nsrc/f.c v1\n"},
      {"./src/f.c", false,
       "/ -\n ./src/f.c I <lib/f.c\n lib/ D\n-\n\n./src/f.c v1\nlib/\n"},
      {"src/../f.c", false, "/ -\n lib/ D\n  lib/f.c I\n-\n\nlib/\nlib/f.c v1\n"},
      {"src/f.c/", false, "/ -\n lib/ D\n  lib/f.c I\n-\n\nlib/\nlib/f.c v1\n"},
      {"src/.vmeta/f.c", false, "/ -\n lib/ D\n  lib/f.c I\n-\n\nlib/\nlib/f.c v1\n"},
      {"/src/f.c", false, "/ -\n lib/ D\n  lib/f.c I\n-\n\nlib/\nlib/f.c v1\n"},
      {"new", true, "/ -\n new/ D <old/\n  new/in.c I\n-\n\nnew/\nold/in.c v1\n"},
      {"new/", true, "/ -\n new/ D <old/\n  new/in.c I\n-\n\nnew/\nold/in.c v1\n"},
      {"a/b", true, "/ -\n a/b/ D <old/\n  a/b/in.c I\n-\n\na/b/\nold/in.c v1\n"},
      {"new//", true, "/ -\n new/ D <old/\n  new/in.c I\n-\n\nnew/\nold/in.c v1\n"},
      {"new/./", true,
       "/ -\n new/./ D <old/\n  new/./in.c I\n-\n\nnew/./\nold/in.c v1\n"},
      {"new/..", true, "/ -\n old/ D\n  old/in.c I\n-\n\nold/\nold/in.c v1\n"},
      {".vmeta/", true, "/ -\n old/ D\n  old/in.c I\n-\n\nold/\nold/in.c v1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    m_dir.Clear();
    Testing::WorkArea area(m_dir);
    if (c.folder) {
      area.Folder("old", [&](Metadata::DirMetadataWrite& r) { r.SetMovedPath(c.value); });
      area.Tracked("old/in.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(1); });
    } else {
      area.Folder("lib");
      area.Tracked("lib/f.c", [&](Metadata::ItemMetadataWrite& r) {
        r.SetMovedPath(c.value);
        r.SetFileVersion(1);
      });
    }
    auto provider = std::unique_ptr<MetadataFolderProvider>(
        MetadataFactory::NewMetadataFolderProvider(UniPath(area.Root().c_str(), false)));
    std::string text = TreeAndRecords(*provider, area.Root() + "/");
    const std::string tree = TreeText(*provider);
    text.insert(tree.size(), "-\n");
    EXPECT_EQ(text, c.shown);
  }
}

// Files of one folder whose moved-from places lie in folders that begin one another, in turn:
// each is shown in the folder its own value names.
TEST_P(FolderProviderTest, FilesMovedFromFoldersThatBeginOneAnother) {
  const char* values[] = {"a/b/f1.c", "a/f2.c", "a/b/f3.c", "f4.c", "a/b/c/f5.c", "a/bb/f6.c",
                          "a/b/f7.c"};
  m_area.Folder("a/b/c");
  for (int i = 0; i < 7; ++i) {
    const char* value = values[i];
    m_area.Tracked("lib/f" + std::to_string(i + 1) + ".c",
                   [value](Metadata::ItemMetadataWrite& r) { r.SetMovedPath(value); });
  }
  EXPECT_EQ(TreeText(*Open()),
            "/ -\n"
            " f4.c I <lib/f4.c\n"
            " a/ D\n"
            "  a/f2.c I <lib/f2.c\n"
            "  a/b/ D\n"
            "   a/b/f1.c I <lib/f1.c\n"
            "   a/b/f3.c I <lib/f3.c\n"
            "   a/b/f7.c I <lib/f7.c\n"
            "   a/b/c/ D\n"
            "    a/b/c/f5.c I <lib/f5.c\n"
            "  a/bb/f6.c I <lib/f6.c\n"
            " lib/ D\n");
}

// Work areas edited by hand: record files that are no files, and moved-from values that form
// cycles or chains, lead into a folder's own subtree or claim one place twice. Each either
// fails with the reading's code or shows a tree; none hangs or crashes. With vanish set, the
// change happens after the tree was listed and before the records are read.
TEST_P(FolderProviderTest, HandEditedWorkAreas) {
  namespace fs = std::filesystem;
  using Fill = std::function<void(Testing::WorkArea&, const TempDir&)>;
  auto moved = [](const char* value) {
    return [value](Metadata::ItemMetadataWrite& r) { r.SetMovedPath(value); };
  };
  auto movedDir = [](const char* value) {
    return [value](Metadata::DirMetadataWrite& r) { r.SetMovedPath(value); };
  };
  struct Case {
    const char* label;
    Fill setup;
    bool vanish;
    const char* code;
    const char* tree;
  };
  const Case cases[] = {
      {"fifo record",
       [](Testing::WorkArea& w, const TempDir&) {
         w.Tracked("a.c");
         fs::remove(w.Path(".vmeta/a.c.vmi"));
         ASSERT_EQ(mkfifo(w.Path(".vmeta/a.c.vmi").c_str(), 0600), 0);
       },
       false, "QRXFSL0000202E", ""},
      {"folder for a record",
       [](Testing::WorkArea& w, const TempDir&) {
         w.Folder("d");
         fs::remove(w.Path(".vmeta/d.vmd"));
         fs::create_directory(w.Path(".vmeta/d.vmd"));
       },
       false, "QRXFSL0000203E", ""},
      {"record linked outside",
       [](Testing::WorkArea& w, const TempDir& dir) {
         w.Tracked("a.c");
         const std::string out = dir.WriteFile("out.vmi", "version=8.5\ncomment=secret\n");
         fs::remove(w.Path(".vmeta/a.c.vmi"));
         ASSERT_EQ(symlink(out.c_str(), w.Path(".vmeta/a.c.vmi").c_str()), 0);
       },
       false, "QRXFSL0000202E", ""},
      {"garbage record",
       [](Testing::WorkArea& w, const TempDir& dir) {
         w.Tracked("a.c");
         dir.WriteFile("w/.vmeta/a.c.vmi", std::string("\xff\0=\n\\u12", 7));
       },
       false, "QRXFSL0000207E", ""},
      {"files swapped by hand",
       [&](Testing::WorkArea& w, const TempDir&) {
         w.Tracked("a.c", moved("b.c"));
         w.Tracked("b.c", moved("a.c"));
       },
       false, "none", "/ -\n a.c I <b.c\n b.c I <a.c\n"},
      {"chain of folders",
       [&](Testing::WorkArea& w, const TempDir&) {
         w.Folder("a", movedDir("b/"));
         w.Folder("b", movedDir("c/"));
         w.Tracked("a/1.c");
         w.Tracked("b/2.c");
       },
       false, "none", "/ -\n b/ D <a/\n  b/1.c I\n c/ D <b/\n  c/2.c I\n"},
      {"folder from its own subtree",
       [&](Testing::WorkArea& w, const TempDir&) {
         w.Folder("a", movedDir("a/b/"));
         w.Folder("a/b", movedDir("a/"));
         w.Tracked("a/b/f.c", moved("a/b/c/f.c"));
       },
       false, "none", "/ -\n a/ D <a/b/\n  a/b/c/f.c I <a/b/f.c\n a/b/ D <a/\n"},
      // The file is visited before either folder stands at z/, so it stays beside them.
      {"one place claimed twice",
       [&](Testing::WorkArea& w, const TempDir&) {
         w.Folder("a", movedDir("z/"));
         w.Folder("b", movedDir("z/"));
         w.Tracked("c.c", moved("z/f.c"));
       },
       false, "none", "/ -\n z/ D <a/\n z/ D <b/\n z/f.c I <c.c\n"},
      {"record removed after listing",
       [](Testing::WorkArea& w, const TempDir&) {
         w.Tracked("a.c");
         w.Tracked("b.c");
         fs::remove(w.Path(".vmeta/a.c.vmi"));
       },
       true, "none", "/ -\n a.c -\n b.c I\n"},
      {"record made a folder after listing",
       [](Testing::WorkArea& w, const TempDir&) {
         w.Tracked("a.c");
         fs::remove(w.Path(".vmeta/a.c.vmi"));
         fs::create_directory(w.Path(".vmeta/a.c.vmi"));
       },
       true, "QRXFSL0000203E", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    m_dir.Clear();
    Testing::WorkArea area(m_dir);
    if (!c.vanish) c.setup(area, m_dir);
    std::string text;
    const std::string code = CodeOf([&] {
      if (!c.vanish) {
        text = TreeText(*Open());
        return;
      }
      area.Tracked("a.c");
      area.Tracked("b.c");
      FileSystem::LocalFolder* folder = TreeView(area.Root());
      OpenFolderProvider provider(folder, nullptr, nullptr);
      c.setup(area, m_dir);
      provider.ProcessMoves(false);
      text = TreeText(provider);
    });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(text, c.tree);
  }
}

TEST_P(FolderProviderTest, LinksAreShownAsFilesAndNeverFollowed) {
  TempDir outside;
  outside.WriteFile("secret/.vmeta/s.c.vmi", "version=8.5\n");
  outside.WriteFile("secret/s.c", "s");
  m_area.Tracked("a.c");
  ASSERT_EQ(symlink(outside.Sub("secret").c_str(), m_area.Path("link").c_str()), 0);
  ASSERT_EQ(symlink(outside.Sub("secret").c_str(), m_area.Path(".vmeta/link.vmd").c_str()), 0);
  auto provider = Open();
  EXPECT_EQ(TreeText(*provider).find("s.c"), std::string::npos) << TreeText(*provider);
}

// Once built, a node's record is found again as the same object, and asking a node for the
// other kind of record (a file's directory record, a folder's item record) neither hands out
// the record it has nor disturbs it.
TEST_P(FolderProviderTest, RecordsAreFoundAgainByKind) {
  m_area.Tracked("d/a.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(5); });
  m_area.Plain("d/free.c");
  auto provider = Open();
  const int file = At(*provider, "d/a.c", true);
  const int dir = At(*provider, "d/", false);
  const int free = At(*provider, "d/free.c", true);
  ASSERT_GE(file, 0);
  ASSERT_GE(dir, 0);
  ASSERT_GE(free, 0);
  const ItemMetadata* item = &provider->GetItemMetadata(file);
  const DirMetadata* folder = &provider->GetDirMetadata(dir);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(&provider->GetItemMetadata(file), item);
    EXPECT_EQ(provider->GetItemMetadata(file).GetFileVersion(), 5);
    EXPECT_EQ(&provider->GetDirMetadata(dir), folder);
    EXPECT_EQ(&provider->GetElement(file), item);
    EXPECT_EQ(&provider->GetElement(dir), folder);
    EXPECT_EQ(&provider->GetElement(free), &VmNULL::Get());
    // No record lies at the path asked for.
    EXPECT_EQ(CodeOf([&] { provider->GetItemMetadata(free); }), "QRXMDT6900096E");
    EXPECT_EQ(CodeOf([&] { provider->GetItemMetadata(dir); }), "QRXMDT6900096E");
    EXPECT_EQ(CodeOf([&] { provider->GetDirMetadata(file); }), "QRXMDT6900096E");
  }
}

TEST_P(FolderProviderTest, FailureCodes) {
  m_area.Tracked("d/a.c");
  EXPECT_EQ(CodeOf([&] { Open("d/.vmeta"); }), "QRXMDT6901191E");
  EXPECT_EQ(CodeOf([&] { OpenFolderProvider(m_area.Root().c_str(), "d/.vmeta"); }),
            "QRXMDT6900150E");
  EXPECT_EQ(CodeOf([&] { Open("none"); }), "QRXFSL0000501E");

  // A node added to the tree by hand has no stat and no path.
  auto provider = Open();
  auto& tree = dynamic_cast<Utilities::TreeNavigatorWrite&>(
      dynamic_cast<Utilities::UniPathProviderWrite&>(*provider).GetRootNavigatorWrite());
  const int bare = tree.AddChild(provider->GetRootTree().GetRoot());
  EXPECT_EQ(CodeOf([&] { provider->GetLocalStat(bare); }), "QRXMDT6900347E");
  EXPECT_EQ(CodeOf([&] { provider->GetDirMetadata(bare); }), "QRXMDT6900345E");
  EXPECT_EQ(CodeOf([&] { provider->GetItemMetadata(bare); }), "QRXMDT6900346E");
  EXPECT_EQ(provider->GetItemProperties(bare).GetComment(), nullptr);

  // The four-string form shows a folder of the work area given by its root.
  OpenFolderProvider sub(m_area.Root().c_str(), "d");
  EXPECT_EQ(TreeText(sub), "d/ -\n d/a.c I\n");
}

TEST_P(FolderProviderTest, RelocatingANodeWithoutParentIsAnIllegalState) {
  m_area.Tracked("a.c");
  auto* folder = new FileSystem::LocalFolder();
  folder->Populate(UniPath(m_area.Root().c_str(), false), nullptr, nullptr);
  OpenFolderProvider provider(folder, nullptr, nullptr);
  const int a = provider.Find(UniPath(m_area.Path("a.c").c_str(), true), 0);
  folder->GetUniPath(a).Reset("/", false);
  EXPECT_EQ(CodeOf([&] { provider.Relocate(folder->GetRootPath(), a); }), "QRXMDT6900805E");
}

TEST_P(FolderProviderTest, GivenTreeWithDynamicReadsOffShowsOnlyTheGivenRecords) {
  m_area.Tracked("src/a.c");
  m_area.Tracked("src/b.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(7); });
  m_area.Folder("src/in");
  m_area.Tracked("src/in/c.c");
  auto* folder = new FileSystem::LocalFolder();
  UniPath root(m_area.Root().c_str(), false);
  root.HasRootOffset(true);
  folder->Populate(root, nullptr, nullptr);
  auto find = [&](const std::string& relative, bool isFile) {
    const UniPath target(m_area.Path(relative).c_str(), isFile);
    std::unique_ptr<Utilities::ConstIterator<int>> all(folder->GetTree().GetIterator(0));
    while (all->HasNext()) {
      const int location = all->Next();
      if (UniPath::Equals(folder->GetUniPath(location), target)) return location;
    }
    return -1;
  };
  // Records made by the caller, detached from their session: b.c says it came from lib/b.c,
  // the folder in/ that it came from up/.
  auto session = std::unique_ptr<Metadata::MetadataOutput>(MetadataFactory::NewMetadataOutput());
  Metadata::ItemMetadataWrite& item = session->NewItemMetadataWrite();
  item.SetMovedPath("lib/b.c");
  item.SetFileVersion(8);
  Metadata::DirMetadataWrite& dir = session->NewDirMetadataWrite();
  dir.SetMovedPath("up/");
  auto* items =
      new std::map<int, ItemMetadata*>{{find("src/b.c", true), &session->GetItemMetadata(item)}};
  auto* dirs =
      new std::map<int, DirMetadata*>{{find("src/in/", false), &session->GetDirMetadata(dir)}};
  session->Detach(item);
  session->Detach(dir);

  int hooked = 0;
  Utilities::VmDisp::Get().SetProviderCreatedHook([&](Utilities::UniPathProviderWrite&) {
    ++hooked;
    return 0;
  });
  std::unique_ptr<MetadataFolderProvider> provider(
      MetadataFactory::NewMetadataFolderProvider(folder, dirs, items));
  Utilities::VmDisp::Get().SetProviderCreatedHook(nullptr);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(TreeText(*provider),
            "/ -\n"
            " lib/b.c I <src/b.c\n"
            " src/ -\n"
            "  src/a.c -\n"
            " up/ D <src/in/\n"
            "  up/c.c -\n");
  const int b = provider->Find(UniPath(m_area.Path("lib/b.c").c_str(), true), 0);
  EXPECT_EQ(provider->GetItemMetadata(b).GetFileVersion(), 8);
  EXPECT_EQ(CodeOf([&] { provider->GetItemMetadata(find("src/a.c", true)); }), "QRXMDT6900898E");
  EXPECT_EQ(CodeOf([&] { provider->GetDirMetadata(find("src/", false)); }), "QRXMDT6900897E");
  // No session was made, so no work-area settings for the root either.
  EXPECT_EQ(provider->GetItemProperties(provider->GetRootTree().GetRoot()).GetComment(), nullptr);
}

// Many moves of files and folders, nested, into moved folders, onto each other's former places
// and back: the provider built from disk, whose relocation looks parents up in an index, shows
// the same tree, with the same real metadata paths, as one whose relocation scans the tree.
TEST_P(FolderProviderTest, RelocationThroughTheIndexMatchesTheScan) {
  std::vector<std::string> folders = {"a", "b", "c", "a/x", "a/y", "b/x", "c/x/z"};
  std::vector<std::string> files;
  for (const std::string& folder : folders) {
    m_area.Folder(folder);
    for (int i = 0; i < 6; ++i) {
      files.push_back(folder + "/f" + std::to_string(i) + ".c");
      m_area.Tracked(files.back());
    }
  }
  unsigned seed = 12345;
  auto next = [&](std::size_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  namespace fs = std::filesystem;
  for (int move = 0; move < 40; ++move) {
    try {
      if (move % 4 == 3) {
        std::string& from = folders[next(folders.size())];
        const std::string to = folders[next(folders.size())] + "/m" + std::to_string(move);
        if (!fs::is_directory(m_area.Path(from)) || to.rfind(from + "/", 0) == 0) continue;
        m_area.MoveFolder(from, to);
        for (std::string& file : files) {
          if (file.rfind(from + "/", 0) == 0) file = to + file.substr(from.size());
        }
        for (std::string& folder : folders) {
          if (folder != from && folder.rfind(from + "/", 0) == 0) {
            folder = to + folder.substr(from.size());
          }
        }
        from = to;
      } else {
        std::string& from = files[next(files.size())];
        const std::string to = folders[next(folders.size())] + "/g" + std::to_string(move) + ".c";
        if (!fs::exists(m_area.Path(from)) ||
            !fs::is_directory(fs::path(m_area.Path(to)).parent_path())) {
          continue;
        }
        m_area.MoveFile(from, to);
        from = to;
      }
    } catch (const fs::filesystem_error&) {
    }
  }

  auto indexed = Open();
  FileSystem::LocalFolder* folder = TreeView(m_area.Root());
  OpenFolderProvider scanned(folder, nullptr, nullptr);
  scanned.SetIndexedRelocation(false);
  scanned.ProcessMoves(false);

  const std::string text = TreeText(*indexed);
  EXPECT_EQ(text, TreeText(scanned));
  EXPECT_NE(text.find(" <"), std::string::npos) << text;
  std::unique_ptr<Utilities::ConstIterator<int>> a(indexed->GetRootTree().GetIterator(0));
  std::unique_ptr<Utilities::ConstIterator<int>> b(scanned.GetRootTree().GetIterator(0));
  while (a->HasNext() && b->HasNext()) {
    EXPECT_EQ(RealMetaPath(*indexed, a->Next()), RealMetaPath(scanned, b->Next()));
  }
}

// The comparison of two providers over the same tree of the work area, one relocating through
// the index, one through the scan of the tree; prepare changes each folder view before.
void ExpectIndexMatchesScan(const std::string& rootText,
                            const std::function<void(FileSystem::LocalFolder&)>& prepare) {
  std::string texts[2];
  for (int indexed = 0; indexed < 2; ++indexed) {
    FileSystem::LocalFolder* folder = TreeView(rootText);
    prepare(*folder);
    OpenFolderProvider provider(folder, nullptr, nullptr);
    provider.SetIndexedRelocation(indexed == 1);
    provider.ProcessMoves(false);
    texts[indexed] = TreeText(provider);
  }
  EXPECT_EQ(texts[1], texts[0]);
}

// A large flat folder with a tenth of its files renamed inside it, and a folder whose children
// were put out of order by hand: the index answers as the scan does in both.
TEST_P(FolderProviderTest, RelocationIntoLargeAndUnsortedFolders) {
  for (int i = 0; i < 1500; ++i) m_area.Tracked("flat/f" + std::to_string(i) + ".c");
  for (int i = 0; i < 1500; i += 10) {
    m_area.MoveFile("flat/f" + std::to_string(i) + ".c", "flat/r" + std::to_string(i) + ".c");
  }
  for (const char* name : {"b.c", "d.c", "f.c"}) m_area.Tracked(std::string("u/") + name);
  m_area.MoveFile("u/d.c", "u/z.c");
  ExpectIndexMatchesScan(m_area.Root(), [](FileSystem::LocalFolder&) {});
  ExpectIndexMatchesScan(m_area.Root(), [&](FileSystem::LocalFolder& folder) {
    // u's children b.c, f.c, z.c become f.c, b.c, z.c.
    const Utilities::TreeNavigator& tree = folder.GetTree();
    for (int i = 0; i < tree.GetChildCount(tree.GetRoot()); ++i) {
      const int child = tree.GetChild(tree.GetRoot(), i);
      if (folder.GetUniPath(child).ToString() != m_area.Path("u/")) continue;
      folder.Move(tree.GetChild(child, 1), child, 0);
    }
  });
}

// Over a folder of the work area, a file shown at its moved-from place in the view's root, then
// a folder whose moved-from place is the root itself, then another file shown in the root: the
// first goes under the tree's root, the second under the folder, which stands deeper there.
TEST_P(FolderProviderTest, FilesShownInTheRootBeforeAndAfterAFolderShownAsTheRoot) {
  auto moved = [](const char* value) {
    return [value](Metadata::ItemMetadataWrite& r) { r.SetMovedPath(value); };
  };
  m_area.Tracked("sub/f1.c", moved("sub/g1.c"));
  m_area.Folder("sub/k", [](Metadata::DirMetadataWrite& r) { r.SetMovedPath("sub/"); });
  m_area.Tracked("sub/m/f2.c", moved("sub/g2.c"));
  EXPECT_EQ(TreeText(*Open("sub")),
            "sub/ -\n"
            " sub/ D <sub/k/\n"
            "  sub/g2.c I <sub/m/f2.c\n"
            " sub/g1.c I <sub/f1.c\n"
            " sub/m/ D\n");
  ExpectIndexMatchesScan(m_area.Path("sub"), [](FileSystem::LocalFolder&) {});
}

// Files and a folder moved out of one folder, shown back in it one after the other, among
// names that begin one another, upper-case names, names with bytes above ASCII and a file and
// a folder of the same name: each stands at its sorted place, whether the view was built from
// disk, relocated through the index or through the scan.
TEST_P(FolderProviderTest, NodesShownBackInOneFolderOneAfterTheOther) {
  m_area.Folder("p/a");
  m_area.Tracked("p/a/f.c");
  m_area.MoveFolder("p/a", "o/q");
  for (const char* name : {"a", "a.c", "a0", "ab", "B", "\xc3\xa9"}) {
    m_area.Tracked(std::string("p/") + name);
  }
  m_area.Folder("p/a.d");
  m_area.Folder("p/b");
  const char* moved[] = {"a-", "a.b", "aa", "A", "\xc3\xa8", "zz"};
  for (int i = 0; i < 6; ++i) {
    m_area.Tracked(std::string("p/") + moved[i]);
    m_area.MoveFile(std::string("p/") + moved[i], "o/m" + std::to_string(i) + ".c");
  }
  const std::string expected =
      "/ -\n"
      " o/ -\n"
      " p/ D\n"
      "  p/A I <o/m3.c\n"
      "  p/B I\n"
      "  p/a I\n"
      "  p/a- I <o/m0.c\n"
      "  p/a.b I <o/m1.c\n"
      "  p/a.c I\n"
      "  p/a0 I\n"
      "  p/aa I <o/m2.c\n"
      "  p/ab I\n"
      "  p/zz I <o/m5.c\n"
      "  p/\xc3\xa8 I <o/m4.c\n"
      "  p/\xc3\xa9 I\n"
      "  p/a/ D <o/q/\n"
      "   p/a/f.c I\n"
      "  p/a.d/ D\n"
      "  p/b/ D\n";
  EXPECT_EQ(TreeText(*Open()), expected);
  ExpectIndexMatchesScan(m_area.Root(), [](FileSystem::LocalFolder&) {});
}

// A file shown back in a folder left empty on disk, beside files and a folder with files: the
// empty folder takes it.
TEST_P(FolderProviderTest, MovedFileGoesBackIntoAFolderLeftEmpty) {
  m_area.Tracked("p/a.c");
  m_area.Tracked("p/z.c");
  m_area.Folder("p/e");
  m_area.Tracked("p/e/x.c");
  m_area.Tracked("p/f/b.c");
  m_area.MoveFile("p/e/x.c", "q/y.c");
  EXPECT_EQ(TreeText(*Open()),
            "/ -\n"
            " p/ D\n"
            "  p/a.c I\n"
            "  p/z.c I\n"
            "  p/e/ D\n"
            "   p/e/x.c I <q/y.c\n"
            "  p/f/ D\n"
            "   p/f/b.c I\n"
            " q/ -\n");
}

// A work area with a moved file and a moved folder, each holding records below it.
void FillWithMoves(Testing::WorkArea& area) {
  area.Folder("old");
  area.Tracked("old/a.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(3); });
  area.Folder("old/in");
  area.Tracked("old/in/b.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(5); });
  area.Tracked("src/m.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(7); });
  area.Tracked("z.c");
  area.MoveFolder("old", "new/place");
  area.MoveFile("src/m.c", "lib/c.c");
}

// A root named through ".", ".." or a link to it shows what the root itself shows: the same
// nodes, moved paths, records and real metadata paths (below the root as it was named).
TEST_P(FolderProviderTest, ARootNamedOtherwiseShowsWhatItShows) {
  FillWithMoves(m_area);
  const std::string expected = TreeAndRecords(*Open(), m_area.Root());
  ASSERT_NE(expected.find("old/ D <new/place/"), std::string::npos) << expected;
  ASSERT_NE(expected.find("src/m.c I <lib/c.c"), std::string::npos) << expected;
  const std::string link = m_dir.Path() + "/alias";
  ASSERT_EQ(symlink(m_area.Root().c_str(), link.c_str()), 0);
  for (const std::string& root : {m_area.Root() + "/.", m_area.Root() + "/new/..", link}) {
    SCOPED_TRACE(root);
    std::unique_ptr<MetadataFolderProvider> provider(
        MetadataFactory::NewMetadataFolderProvider(UniPath((root + "/").c_str(), false)));
    EXPECT_EQ(TreeAndRecords(*provider, root), expected);
  }
}

// Providers built at once on several threads, each with its own read-ahead, over and over on
// new threads (whose heaps the allocator hands on from the threads that ended), with the heap
// growing in large steps as the command-line client sets it: each shows the same tree.
TEST_P(FolderProviderTest, ProvidersBuiltAtOnceOnManyThreadsAgree) {
  FillWithMoves(m_area);
  for (int i = 0; i < 40; ++i) m_area.Tracked("many/f" + std::to_string(i) + ".c");
  const std::string expected = TreeAndRecords(*Open(), m_area.Root());
  OsGrowHeapInSteps(64u << 20);
  constexpr int kThreads = 4;
  std::vector<std::string> seen(kThreads * 3);
  for (int round = 0; round < 3; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, slot = round * kThreads + t] {
        std::string text;
        const std::string code = CodeOf([&] { text = TreeAndRecords(*Open(), m_area.Root()); });
        seen[slot] = code == "none" ? text : code;
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  OsGrowHeapInSteps(128u << 10);
  for (const std::string& text : seen) EXPECT_EQ(text, expected);
}

// Writes text into the file name of the folder open at fd.
void WriteAt(int fd, const char* name, const std::string& text) {
  const int file = ::openat(fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0) << name;
  ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(file);
}

// Very deep and very flat trees, then one deeper than the longest path text the system opens:
// each shows what it shows with reading ahead off.
TEST_P(FolderProviderTest, DeepAndFlatTreesShowWhatTheyShowWithoutReadingAhead) {
  std::string deep;
  for (int level = 0; level < 60; ++level) {
    deep += "level" + std::to_string(level) + "/";
    m_area.Folder(deep.substr(0, deep.size() - 1));
  }
  m_area.Tracked(deep + "f.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(9); });
  for (int i = 0; i < 1500; ++i) {
    m_area.Tracked("flat/f" + std::to_string(i) + ".c",
                   [i](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(i); });
  }
  m_area.MoveFile("flat/f7.c", "flat/moved.c");
  const std::string shown = Outcome(GetParam());
  EXPECT_EQ(shown.rfind("none\n", 0), 0u) << shown.substr(0, 100);
  EXPECT_NE(shown.find("/" + deep + "f.c v9\n"), std::string::npos);
  EXPECT_NE(shown.find("/flat/f1499.c v1499\n"), std::string::npos);
  EXPECT_NE(shown.find("flat/f7.c I <flat/moved.c\n"), std::string::npos);
  EXPECT_EQ(shown, Outcome("1"));

  // Beyond: 40 levels of 120-byte names, each with a directory record, a tracked file at the end.
  const std::string name(120, 'n');
  int fd = ::open(m_area.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::mkdirat(fd, "beyond", 0755), 0);
  for (int level = 0; level <= 40; ++level) {
    const char* below = level == 0 ? "beyond" : name.c_str();
    const int next = ::openat(fd, below, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0) << level;
    fd = next;
    ASSERT_EQ(::mkdirat(fd, ".vmeta", 0755), 0);
    const int meta = ::openat(fd, ".vmeta", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(meta, 0);
    if (level < 40) {
      ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
      WriteAt(meta, (name + ".vmd").c_str(), "version=8.5\n");
    } else {
      WriteAt(fd, "g.c", "x");
      WriteAt(meta, "g.c.vmi", "version=8.5\nfile-version=4\n");
    }
    ::close(meta);
  }
  ::close(fd);
  EXPECT_EQ(Outcome(GetParam()), Outcome("1"));
}

// Huge, truncated and odd record files: each reads as it reads with reading ahead off (the same
// records, or the same failure).
TEST_P(FolderProviderTest, HugeAndTruncatedRecordsReadAsWithoutReadingAhead) {
  const std::string huge = "version=8.5\ncomment=" + std::string(6u << 20, 'c') + "\n";
  const std::string records[] = {
      huge,
      huge.substr(0, huge.size() - 1),  // no end of line
      "version=8.5\nfile-version=1",
      "version=8.5\nfile-vers",
      "version=8.5\nfile-version",
      "",
      "\n",
      "version=8.5\r\nfile-version=2\r\n",
      std::string("version=8.5\nfile-version=3\n\0", 28),
      "file-version=99999999999999999999\n",
      "file-version=-9223372036854775808\n",
  };
  for (const std::string& record : records) {
    SCOPED_TRACE(record.size() > 60 ? std::to_string(record.size()) + " bytes" : record);
    m_dir.Clear();
    Testing::WorkArea area(m_dir);
    area.Tracked("a.c");
    area.Tracked("b.c");
    area.Tracked("sub/c.c");
    m_dir.WriteFile("w/.vmeta/b.c.vmi", record);
    m_dir.WriteFile("w/sub/.vmeta/c.c.vmi", record);
    const std::string shown = Outcome(GetParam());
    EXPECT_EQ(shown, Outcome("1"));
    if (&record == &records[0]) {
      EXPECT_EQ(shown.rfind("none\n", 0), 0u) << shown.substr(0, 100);
    }
  }
}

VM_READ_AHEAD_SUITE(FolderProviderTest);

}  // namespace
}  // namespace Providers
}  // namespace Velmontari
