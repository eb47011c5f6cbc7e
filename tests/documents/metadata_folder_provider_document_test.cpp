// The folder-tree provider's document form and comparer over real work areas: trees built from
// disk with moved files and folders, trees given with their records and dynamic reads off,
// written as XML text, read back through the dispatcher and compared; the comparisons that
// must say different; the documents that must be refused.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tests/documents/document_test_support.h"
#include "tests/providers/provider_text.h"
#include "tests/providers/work_area.h"
#include "tests/support/temp_dir.h"
#include "velmontari/platform/filesystem/local_folder.h"
#include "velmontari/platform/filesystem/xml_file_tags.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/session/metadata_factory.h"

namespace Velmontari {
namespace Providers {
namespace {

using FileSystem::XmlFileTags;
using Metadata::DirMetadata;
using Metadata::ItemMetadata;
using Metadata::MetadataFactory;
using Metadata::Testing::As;
using Metadata::Testing::BrokenCase;
using Metadata::Testing::CodeOf;
using Metadata::Testing::CopyTree;
using Metadata::Testing::DispatchEquals;
using Metadata::Testing::DocumentOf;
using Metadata::Testing::ExpectRefused;
using Metadata::Testing::kNoCase;
using Metadata::Testing::ReadXml;
using Metadata::Testing::ThroughXml;
using Metadata::Testing::XmlOf;
using Testing::TreeText;
using Utilities::UniPath;
using Utilities::VmDocument;
using Utilities::VmDocumentWrite;
using Utilities::VmObject;
using Utilities::XmlUtilTags;

// Adds under parent an index element with the given value.
int AddIndexFor(VmDocumentWrite& document, int parent, const char* value) {
  // The index element has no text of its own: the location sits in its value attribute and the
  // record goes underneath as a child. The returned node is what the caller needs to add that
  // child. Called with "0", it makes an index for location 0, which the broken-document cases use.
  const int index = document.AddElement(parent, XmlUtilTags::INDEX, nullptr);
  document.SetAttribute(index, XmlUtilTags::VALUE, value);
  return index;
}

// Builds a small work area on disk and turns it into folder-tree providers in two ways: Open reads
// the tree from disk, Given hands the factory a tree and one record. The tests write such a
// provider out, read it back and compare, so the versions and comments set in SetUp serve as marks
// that tell which record came back and from where.
class FolderDocumentTest : public Metadata::Testing::DispatchedTest {
 protected:
  // Files are tracked before they are moved, so the moved nodes have records made under their
  // first paths. The expected tree text further down depends on exactly this set of files; adding
  // one here changes it.
  void SetUp() override {
    DispatchedTest::SetUp();
    m_area.Settings([](Metadata::WorkAreaMetadataWrite& r) { r.SetIssues("iss"); });
    m_area.Folder("src");
    // The comment holds "&" and "<", which XML text must escape, so a plain copy into the document
    // would not read back. Version 3 marks the record as stored on disk, against the 9 that Given
    // sets for the same file.
    m_area.Tracked("src/a.c", [](Metadata::ItemMetadataWrite& r) {
      r.SetComment("a & <b>");
      r.SetFileVersion(3);
    });
    m_area.Tracked("src/m.c");
    // On disk but without a record, so a request for its item record fails when dynamic reads are
    // off.
    m_area.Plain("src/plain.c");
    m_area.Folder("old");
    // Version 5 lets a test see that the record is still found under old/ after the folder has
    // moved.
    m_area.Tracked("old/in.c", [](Metadata::ItemMetadataWrite& r) { r.SetFileVersion(5); });
    // Shown at their moved-from places: src/m.c now lies at lib/c.c, old/ at new/place/.
    m_area.MoveFile("src/m.c", "lib/c.c");
    m_area.MoveFolder("old", "new/place");
  }

  // Every call makes a new provider owned by the caller, so two calls give two sides for a
  // comparison that share no loaded properties. The false says that the root path is a folder.
  std::unique_ptr<MetadataFolderProvider> Open() {
    return std::unique_ptr<MetadataFolderProvider>(
        MetadataFactory::NewMetadataFolderProvider(UniPath(m_area.Root().c_str(), false)));
  }

  // The tree from disk given to the factory with one item record of its own for src/a.c: the
  // provider has dynamic reads off.
  std::unique_ptr<MetadataFolderProvider> Given() {
    // The folder, the map and the record are made with new and handed to the factory; nothing here
    // deletes them. Only the returned provider is held by a smart pointer.
    auto* folder = new FileSystem::LocalFolder();
    UniPath root(m_area.Root().c_str(), false);
    // Set before Populate, which takes this path as the root of the tree it builds.
    root.HasRootOffset(true);
    folder->Populate(root, nullptr, nullptr);
    const UniPath a(m_area.Path("src/a.c").c_str(), true);
    // The map is keyed by location, so the node of src/a.c has to be looked up in the populated
    // tree first. A result of -1 would mean that no node matched.
    int location = -1;
    std::unique_ptr<Utilities::ConstIterator<int>> all(folder->GetTree().GetIterator(0));
    while (all->HasNext()) {
      const int next = all->Next();
      // The path is built with the file flag set, to match the node of a file. The loop runs on
      // after a match, which changes nothing as long as one node has this path.
      if (UniPath::Equals(folder->GetUniPath(next), a)) location = next;
    }
    // Version 9 differs from the 3 stored on disk for the same file. A test that gets 9 back has
    // the given record, not one read from the store.
    auto* record = dynamic_cast<ItemMetadata*>(ItemMetadata::FromString(nullptr));
    dynamic_cast<Metadata::ItemMetadataWrite&>(*record).SetFileVersion(9);
    // The second argument is null and the map has one entry, so src/ has no directory record and
    // src/plain.c no item record in this provider. The test of the dynamic reads flag needs both
    // gaps.
    return std::unique_ptr<MetadataFolderProvider>(MetadataFactory::NewMetadataFolderProvider(
        folder, nullptr, new std::map<int, ItemMetadata*>{{location, record}}));
  }

  // Looks a node up by its moved-from path: for the file now at lib/c.c the caller passes
  // "src/m.c". The isFile flag must fit the node, false for "src/".
  int At(const MetadataFolderProvider& provider, const std::string& relative, bool isFile) {
    return provider.Find(UniPath(m_area.Path(relative).c_str(), isFile), 0);
  }

  // Must stay above m_area, which is constructed from it. Members are built in declaration order
  // and destroyed in reverse, so the directory outlives the work area.
  Testing::TempDir m_dir;
  Testing::WorkArea m_area{m_dir};
};

TEST_F(FolderDocumentTest, TreesComeBackEqualThroughTheXmlText) {
  struct Case {
    const char* what;
    // A function rather than a finished provider, so that the provider is built inside the loop,
    // under the trace that names its case.
    std::function<std::unique_ptr<MetadataFolderProvider>()> make;
  };
  const Case cases[] = {
      {"a tree from disk with moved nodes and item properties",
       [&] {
         // Item properties are held once they have been requested. Asking for the root and for one
         // file puts properties of both a folder node and a file node into the document.
         auto provider = Open();
         provider->GetItemProperties(provider->GetRootTree().GetRoot());
         provider->GetItemProperties(At(*provider, "src/a.c", true));
         return provider;
       }},
      {"a given tree with dynamic reads off", [&] { return Given(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto original = c.make();
    const std::string xml = XmlOf(*original);
    // Declared after the original is made and its text taken, so the count covers the reading
    // alone.
    Metadata::Testing::CreatedProviders created;
    auto back = As<MetadataFolderProvider>(ReadXml(xml));
    EXPECT_EQ(created.count, 0);  // a provider read from a document is not a new view
    // An assertion that stops the test, because the lines below dereference the pointer.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(XmlOf(*back), xml);  // nothing added or lost
    // Compared in both directions, since a comparer that walks the left side alone could miss
    // something held by the right side.
    EXPECT_TRUE(DispatchEquals(*back, *original));
    EXPECT_TRUE(DispatchEquals(*original, *back));
    EXPECT_EQ(TreeText(*back), TreeText(*original));
  }
}

TEST_F(FolderDocumentTest, MovedNodesStayAtTheirMovedFromPlaces) {
  auto original = Open();
  auto back = As<MetadataFolderProvider>(ThroughXml(*original));
  EXPECT_EQ(TreeText(*back),
            "/ -\n"
            " lib/ -\n"
            " new/ -\n"
            " old/ D <new/place/\n"
            "  old/in.c I\n"
            " src/ D\n"
            "  src/a.c I\n"
            "  src/m.c I <lib/c.c\n"
            "  src/plain.c -\n");
  const int moved = At(*back, "src/m.c", true);
  EXPECT_EQ(back->GetUniPath(moved).ToString(), m_area.Path("src/m.c"));
  // Compared with the original and not with a number, because the offset depends on where the
  // temporary directory lies.
  EXPECT_EQ(back->GetUniPath(moved).GetRootOffset(), original->GetUniPath(moved).GetRootOffset());
  EXPECT_EQ(back->GetItemMetadata(At(*back, "old/in.c", true)).GetFileVersion(), 5);
  EXPECT_STREQ(back->GetItemProperties(At(*back, "src/a.c", true)).GetComment(), "a & <b>");
}

TEST_F(FolderDocumentTest, TheDynamicReadsFlagComesBackAsItWasWritten) {
  // Written with dynamic reads off: a record the document does not hold is missing.
  auto given = As<MetadataFolderProvider>(ThroughXml(*Given()));
  // 9 is the given version. A provider that had gone to disk would answer 3.
  EXPECT_EQ(given->GetItemMetadata(At(*given, "src/a.c", true)).GetFileVersion(), 9);
  EXPECT_EQ(CodeOf([&] { given->GetItemMetadata(At(*given, "src/plain.c", true)); }),
            "QRXMDT6900898E");
  // The src/ directory does have a record on disk, as the tree text of the opened provider shows,
  // but Given passed none. The request therefore fails, with a code of its own for directory
  // records.
  EXPECT_EQ(CodeOf([&] { given->GetDirMetadata(At(*given, "src/", false)); }), "QRXMDT6900897E");
  // Written with dynamic reads on: a record left out of the document is read from the store.
  auto original = Open();
  // Locations survive the trip through the document, so this number is used for the original, for
  // the index value to drop and for the provider read back.
  const int a = At(*original, "src/a.c", true);
  int top = 0;
  auto document = DocumentOf(*original, top);
  VmDocumentWrite without;
  // The callback returns true for an element to leave out. One index element goes, and with it the
  // record of src/a.c; the rest is copied.
  const int node =
      CopyTree(*document, top, without, VmDocument::ROOT, [&](const VmDocument& d, int n) {
        const char* value = d.GetAttribute(n, XmlUtilTags::VALUE);
        // The order of the tests matters: the name and the null check come before std::stoi, which
        // needs a real string and throws when it is no number.
        return std::string(d.GetName(n)) == XmlUtilTags::INDEX && value != nullptr &&
               std::stoi(value) == a;
      });
  auto back = As<MetadataFolderProvider>(
      std::unique_ptr<VmObject>(Utilities::VmDisp::Get().FromDocument(without, node)));
  // 3 can come from the store alone here, because the document no longer holds the record.
  EXPECT_EQ(back->GetItemMetadata(a).GetFileVersion(), 3);
}

// Properties are loaded on request, so two providers of the same tree can differ in what they
// hold. The test loads them on one side at a time and watches the result change.
TEST_F(FolderDocumentTest, ComparisonLooksAtItemPropertiesOfFileNodesOnly) {
  auto left = Open();
  auto right = Open();
  EXPECT_TRUE(DispatchEquals(*left, *right));
  // Properties of a folder node on one side only do not count.
  left->GetItemProperties(At(*left, "src/", false));
  EXPECT_TRUE(DispatchEquals(*left, *right));
  EXPECT_TRUE(DispatchEquals(*right, *left));
  // Of a file node they do.
  left->GetItemProperties(At(*left, "src/a.c", true));
  EXPECT_FALSE(DispatchEquals(*left, *right));
  EXPECT_FALSE(DispatchEquals(*right, *left));
  right->GetItemProperties(At(*right, "src/a.c", true));
  EXPECT_TRUE(DispatchEquals(*left, *right));
  // The integers are not used: records that differ in case only still differ.
  EXPECT_NE(MetadataFolderProvider::Equals(*left, *right, 1, 2), 0);
  // A copy of left with its values upper-cased. It stays different even when both integers ask for
  // case to be ignored.
  auto upper = Metadata::Testing::WithValuesUpperCased<MetadataFolderProvider>(*left);
  EXPECT_FALSE(DispatchEquals(*upper, *left));
  EXPECT_EQ(MetadataFolderProvider::Equals(*upper, *left, kNoCase, kNoCase), 0);
  // Another tree, another record, another kind of object.
  EXPECT_FALSE(DispatchEquals(*left, *Given()));
  // A tree is not a provider, so the comparer answers 0, which means different.
  EXPECT_EQ(MetadataFolderProvider::Equals(*left, left->GetRootTree(), 0, 0), 0);
}

TEST_F(FolderDocumentTest, FileNamesOfEveryKindSurviveTheXmlText) {
  // Besides a blank and UTF-8 letters, the names hold a tab and a line break, which XML readers
  // may turn into blanks in attributes, and the five characters with a meaning in markup. The last
  // two hold bytes that XML 1.0 text cannot carry as they are, so they need an encoding of their
  // own.
  const std::string names[] = {"sp ace.c", "\xc3\xbcn\xc3\xaf.c", "tab\there.c",  "line\nbreak.c",
                               "<&>\"'.c", "\xff\xfe.c",          "\x01control.c"};
  for (const std::string& name : names) {
    // The name is stored as the comment too, so it has to survive both as a path and as a record
    // value.
    m_area.Tracked("odd/" + name,
                   [&](Metadata::ItemMetadataWrite& r) { r.SetComment(name.c_str()); });
  }
  auto original = Open();
  auto back = As<MetadataFolderProvider>(ThroughXml(*original));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(DispatchEquals(*back, *original));
  EXPECT_EQ(TreeText(*back), TreeText(*original));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const int location = At(*back, "odd/" + name, true);
    // Stops the test before a failed lookup is used as a location.
    ASSERT_GE(location, 0);
    EXPECT_EQ(back->GetItemMetadata(location).GetComment(), name);
  }
}

// Documents from outside: each broken one is refused with its exception, and whatever was read
// before the failure is freed (the sanitizer build checks that nothing leaks).
TEST_F(FolderDocumentTest, BrokenDocumentsAreRefused) {
  auto provider = Open();
  // Gives the index element of src/a.c a properties child, which the unknown permission case
  // extends.
  provider->GetItemProperties(At(*provider, "src/a.c", true));
  const int a = At(*provider, "src/a.c", true);
  int top = 0;
  auto good = DocumentOf(*provider, top);
  // Matches elements of this name at any depth. The inner function keeps a copy of the pointer, so
  // the name must outlive the cases; the callers pass constants.
  auto named = [](const char* name) {
    return [name](const VmDocument& d, int n) { return std::string(d.GetName(n)) == name; };
  };
  // The index elements of the file element, and the first of them.
  auto fileIndex = [](VmDocumentWrite& d, int node) {
    return d.FindChild(d.FindChild(node, XmlFileTags::FILE), XmlUtilTags::INDEX);
  };
  // The inner function copies fileIndex and value because it runs after this one has returned. A
  // null value stands for an index without one. "99999999999" does not fit a 32-bit int, whose
  // largest value is 2147483647, while "100000" fits but names no node in this small tree.
  auto setIndex = [fileIndex](const char* value) {
    return [fileIndex, value](VmDocumentWrite& d, int node) {
      d.SetAttribute(fileIndex(d, node), XmlUtilTags::VALUE, value);
    };
  };
  const std::string aText = std::to_string(a);
  // A case gives a description, a test for elements to leave out, an edit of the document and the
  // expected exception code. Either the test or the edit is null.
  const BrokenCase cases[] = {
      {"no local folder", named(FileSystem::LocalFolder::TYPENAME), nullptr, "QRXUTL0000202E"},
      {"no read element", named(XmlFileTags::read), nullptr, "QRXUTL0000202E"},
      {"a read element without its flag", named(Utilities::VmBool::TYPENAME), nullptr,
       "QRXUTL0000202E"},
      {"a flag that is neither true nor false", nullptr,
       [](VmDocumentWrite& d, int node) {
         d.SetValue(d.FindChild(d.FindChild(node, XmlFileTags::read), Utilities::VmBool::TYPENAME),
                    "maybe");
       },
       "QRXUTL0000208E"},
      {"no folder element",
       [](const VmDocument& d, int n) {
         // The parent is checked too, so that just the provider's own folder element goes and one
         // of the same name deeper in the document stays.
         return std::string(d.GetName(n)) == XmlFileTags::FOLDER &&
                std::string(d.GetName(d.GetParent(n))) == MetadataFolderProvider::TYPENAME;
       },
       nullptr, "QRXUTL0000202E"},
      {"no file element",
       [](const VmDocument& d, int n) {
         return std::string(d.GetName(n)) == XmlFileTags::FILE &&
                std::string(d.GetName(d.GetParent(n))) == MetadataFolderProvider::TYPENAME;
       },
       nullptr, "QRXUTL0000202E"},
      {"an index without a value", nullptr, setIndex(nullptr), "QRXMDT6901302E"},
      {"an index that is no number", nullptr, setIndex("seven"), "QRXMDT6901302E"},
      {"an index with blanks", nullptr, setIndex(" 1"), "QRXMDT6901302E"},
      {"an empty index", nullptr, setIndex(""), "QRXMDT6901302E"},
      {"an index out of range", nullptr, setIndex("99999999999"), "QRXMDT6901302E"},
      {"an index that names no node", nullptr, setIndex("100000"), "QRXMDT6901302E"},
      {"a negative index", nullptr, setIndex("-1"), "QRXMDT6901302E"},
      {"an index named twice", nullptr,
       [&](VmDocumentWrite& d, int node) {
         // Gives all index elements the location of src/a.c. The first is valid by itself; the
         // second repeats it and must be refused.
         std::unique_ptr<Utilities::ConstIterator<int>> all(
             d.FindChildren(d.FindChild(node, XmlFileTags::FILE), XmlUtilTags::INDEX));
         while (all->HasNext()) d.SetAttribute(all->Next(), XmlUtilTags::VALUE, aText.c_str());
       },
       "QRXMDT6901302E"},
      {"an index without its record",
       [&](const VmDocument& d, int n) {
         // The record carries no location, so it is read from the parent index element. Parents
         // without that attribute give null, hence the check. The index element itself stays and
         // is left empty.
         const char* value = d.GetAttribute(d.GetParent(n), XmlUtilTags::VALUE);
         return std::string(d.GetName(n)) == ItemMetadata::TYPENAME && value != nullptr &&
                value == aText;
       },
       nullptr, "QRXUTL0000202E"},
      {"a file index holding a directory record", nullptr,
       [&](VmDocumentWrite& d, int node) {
         // 0 names a real node, so the index passes. What fails is the record below it: an item
         // record is looked for, and a directory record counts as a missing element.
         const int index = AddIndexFor(d, d.FindChild(node, XmlFileTags::FILE), "0");
         d.AddElement(index, DirMetadata::TYPENAME, nullptr);
       },
       "QRXUTL0000202E"},
      {"item properties with an unknown permission", nullptr,
       [&](VmDocumentWrite& d, int node) {
         std::unique_ptr<Utilities::ConstIterator<int>> all(
             d.FindChildren(d.FindChild(node, XmlFileTags::FILE), XmlUtilTags::INDEX));
         while (all->HasNext()) {
           const int index = all->Next();
           if (aText == d.GetAttribute(index, XmlUtilTags::VALUE)) {
             // The new element goes below the properties element and not below the file element,
             // so the list being walked is not changed.
             d.AddElement(d.FindChild(index, XmlUtilTags::PROPERTIES),
                          ItemProperties::PERMS_AFTER_DOWNLOAD_TAG, "7");
           }
         }
       },
       "QRXFSL0000301E"},
  };
  ExpectRefused(*good, top, cases);
}

}  // namespace
}  // namespace Providers
}  // namespace Velmontari
