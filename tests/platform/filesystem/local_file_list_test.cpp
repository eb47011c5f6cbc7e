/*
 * Checks the list that joins entry locations with paths and file stats for a folder. The fixture
 * lays out a small tree on disk, and the tests fill a list from names relative to that folder
 * through Populate, then read it by location. Paths and stats are shared objects, so changes made
 * in place are part of the contract. Further tests cover failed calls, which must leave the list
 * alone, and the list's document form.
 */
#include "velmontari/platform/filesystem/local_file_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/platform_init.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {
namespace {

using Testing::TempDir;
using Utilities::ConstIterator;
using Utilities::UniPath;
using Utilities::VectorIterator;

// GoogleTest builds a new fixture object for each test, so every test starts from a newly written
// tree. The files hold 1, 2 and 3 bytes, which lets a test recognise them by size.
class LocalFileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Utilities::PlatformDispatching::Init();
    dir_.WriteFile("w/src/.vmeta/a.c.vmi", "a");
    dir_.WriteFile("w/src/.vmeta/c d.h.vmi", "cd");
    dir_.WriteFile("w/src/b.c", "bbb");
    folder_ = UniPath(dir_.Sub("w/src").c_str(), false);
    // The offset is one less than the folder count, so src lies below the root; the tests later
    // look for this value in the entries' paths.
    folder_.SetRootOffset(folder_.GetFolderCount() - 1);
  }

  // Names, in order, of the list's entries (relative to the folder), "-" marking no stat.
  static std::vector<std::string> Entries(const LocalFileList& list, const std::string& folder) {
    std::vector<std::string> out;
    std::unique_ptr<ConstIterator<int>> it(list.GetList().GetIterator(0));
    while (it->HasNext()) {
      int location = it->Next();
      // Skips the folder and the separator after it: with folder "/t/w/src", 8 characters long,
      // the text of "/t/w/src/b.c" starts at 9 and gives "b.c". The folder must therefore come
      // without a trailing slash.
      std::string text = list.GetUniPath(location).ToString().substr(folder.size() + 1);
      out.push_back(list.HasLocalStat(location) ? text : "-" + text);
    }
    return out;
  }

  TempDir dir_;
  UniPath folder_;
};

TEST_F(LocalFileListTest, PopulateKeepsExistingNamesOrMarksMissingOnes) {
  const char* names[] = {".vmeta/a.c.vmi", ".vmeta/gone.vmi", "b.c", ".vmeta/c d.h.vmi", "x"};
  struct Case {
    bool existingOnly;
    std::vector<std::string> expected;
  } cases[] = {
      {true, {".vmeta/a.c.vmi", "b.c", ".vmeta/c d.h.vmi"}},
      {false, {".vmeta/a.c.vmi", "-.vmeta/gone.vmi", "b.c", ".vmeta/c d.h.vmi", "-x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.existingOnly);
    LocalFileList list;
    VectorIterator<const char*> it(std::vector<const char*>(std::begin(names), std::end(names)));
    list.Populate(folder_, it, c.existingOnly);
    // The order is that of the names given, not of the directory on disk.
    EXPECT_EQ(c.expected, Entries(list, dir_.Sub("w/src")));
    EXPECT_EQ(static_cast<int>(c.expected.size()), list.GetList().GetCount());
  }
}

TEST_F(LocalFileListTest, StatsCarrySizesRootOffsetAndOwnThePathObject) {
  // The names are allocated so that they can be freed straight after Populate; the checks below
  // then hold only if the list does not depend on the caller's text.
  std::vector<char*> names = {::StrAlloc(".vmeta/c d.h.vmi"), ::StrAlloc("b.c")};
  LocalFileList list;
  VectorIterator<char*> it(names);
  list.Populate(folder_, it, true);
  for (char* name : names) ::OsFreeMemoryFunc(name, __FILE__, __LINE__);

  int first = list.GetList().GetAt(0);
  int second = list.GetList().GetAt(1);
  // The sizes match the contents "cd" and "bbb" and show that each stat belongs to the right
  // entry.
  EXPECT_EQ(2, list.GetLocalStat(first).GetSize());
  EXPECT_EQ(3, list.GetLocalStat(second).GetSize());
  EXPECT_EQ(folder_.GetRootOffset(), list.GetUniPath(first).GetRootOffset());
  // The view hands out the stat's own path: a change made through one is seen by the other.
  UniPath& path = list.GetUniPath(first);
  EXPECT_EQ(&path, &list.GetLocalStat(first).GetUniPath());
  path.Reset(UniPath(dir_.Sub("w/src/c d.h").c_str(), true));
  EXPECT_EQ(dir_.Sub("w/src/c d.h"), list.GetLocalStat(first).GetUniPath().ToString());
}

TEST_F(LocalFileListTest, RecordStatsTurnedIntoElementStatsInPlace) {
  // As a list provider does: list the record files, then make each stat the element's.
  const char* names[] = {"a.c", "c d.h", "no-record.c"};
  std::vector<char*> records;
  for (const char* name : names) {
    // ToPath returns allocated text that has to be freed here once the list is filled.
    records.push_back(Metadata::MetadataUtils::ToPath(name, Metadata::MetadataUtils::CLASS_ITEM));
  }
  LocalFileList list;
  VectorIterator<char*> it(records);
  list.Populate(folder_, it, true);
  for (char* record : records) ::OsFreeMemoryFunc(record, __FILE__, __LINE__);
  // The third name has no record on disk and is dropped. It stands last, so positions 0 and 1
  // still line up with names in the loop below.
  ASSERT_EQ(2, list.GetList().GetCount());
  for (int i = 0; i < 2; ++i) {
    int location = list.GetList().GetAt(i);
    UniPath* path = &list.GetUniPath(location);
    // Turns the stat of a record file into that of the element it describes, so the path under
    // .vmeta becomes w/src/a.c. The element files do not exist in this test, so the change cannot
    // depend on them.
    Metadata::MetadataUtils::FromPath(list.GetLocalStat(location));
    // The path object must be the same one as before, since holders of a reference to it expect to
    // see the new value.
    EXPECT_EQ(path, &list.GetUniPath(location));
    EXPECT_EQ(dir_.Sub("w/src/") + names[i], path->ToString());
    EXPECT_EQ(folder_.GetRootOffset(), path->GetRootOffset());
    EXPECT_FALSE(list.GetLocalStat(location).IsFolder());
  }
}

// A list provider joins its entries with records whose moved-from values are relative to the
// work-area root, so the entries' paths must know that root even when the folder given to
// Populate was made without one.
TEST_F(LocalFileListTest, FolderWithoutRootOffsetTakesTheWorkAreaRoot) {
  // This file marks w as the work-area root, which Populate has to find from the folder below it.
  dir_.WriteFile("w/.vmeta/workarea.vmc", "");
  const struct {
    std::string folder;
    std::string root;  // the entries' ToRootPath
    std::string rel;   // GetRelPath of the entry a.c
  } cases[] = {
      {dir_.Sub("w/src"), dir_.Sub("w/"), "src/a.c"},
      {dir_.Sub("w/src/"), dir_.Sub("w/"), "src/a.c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    dir_.WriteFile("w/src/a.c", "a");
    // Made without a root offset, which reads as -1; both spellings of the folder, with and
    // without the trailing slash, must lead to the same root.
    UniPath unrooted(c.folder.c_str(), false);
    LocalFileList list;
    VectorIterator<const char*> it(std::vector<const char*>{"a.c"});
    list.Populate(unrooted, it, true);
    ASSERT_EQ(1, list.GetList().GetCount());
    const UniPath& path = list.GetUniPath(list.GetList().GetAt(0));
    std::unique_ptr<UniPath> root(path.ToRootPath());
    EXPECT_EQ(c.root, root->ToString());
    Utilities::OwnedText rel(path.GetRelPath());
    EXPECT_STREQ(c.rel.c_str(), rel.get());
    EXPECT_EQ(list.GetFolder().GetRootOffset(), path.GetRootOffset());
    EXPECT_EQ(-1, unrooted.GetRootOffset());  // the caller's path is left as it was
  }
}

TEST_F(LocalFileListTest, LocationsWithoutStatOrEntryRaiseUnavailable) {
  const char* names[] = {"missing"};
  LocalFileList list;
  VectorIterator<const char*> it(std::vector<const char*>(std::begin(names), std::end(names)));
  list.Populate(folder_, it, false);
  int missing = list.GetList().GetAt(0);
  // An entry added directly to the list has a location but neither path nor stat.
  int added = list.GetListWrite().Add();
  struct Case {
    int location;
    const char* statCode;
    bool hasPath;
  } cases[] = {
      {missing, "QRXFSL0000503E", true},
      {added, "QRXFSL0000504E", false},
      {-1, "QRXFSL0000504E", false},
      {99, "QRXFSL0000504E", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    try {
      list.GetLocalStat(c.location);
      ADD_FAILURE() << "no exception";
    } catch (const Utilities::UnavailableException& e) {
      EXPECT_STREQ(c.statCode, e.GetCode());
    }
    if (c.hasPath) {
      EXPECT_EQ(dir_.Sub("w/src/missing"), list.GetUniPath(c.location).ToString());
    } else {
      EXPECT_THROW(list.GetUniPath(c.location), Utilities::UnavailableException);
    }
  }
}

TEST_F(LocalFileListTest, FailedPopulateLeavesTheListAsItWas) {
  const char* good[] = {"b.c"};
  // The usable name comes before the empty one, so a Populate that filled the list as it went
  // would already have changed it when the call fails.
  const char* bad[] = {".vmeta/a.c.vmi", ""};
  LocalFileList list;
  VectorIterator<const char*> it(std::vector<const char*>(std::begin(good), std::end(good)));
  list.Populate(folder_, it, true);
  VectorIterator<const char*> badIt(std::vector<const char*>(std::begin(bad), std::end(bad)));
  EXPECT_THROW(list.Populate(UniPath("/elsewhere/", false), badIt, true),
               Utilities::InvalidArgumentException);
  EXPECT_EQ(std::vector<std::string>{"b.c"}, Entries(list, dir_.Sub("w/src")));
  // The folder must be kept along with the entries, because the failed call named a different one.
  EXPECT_TRUE(UniPath::Equals(folder_, list.GetFolder()));
}

TEST_F(LocalFileListTest, DocumentRoundTripThroughTheDispatcher) {
  const char* names[] = {"b.c", "missing", ".vmeta/a.c.vmi"};
  LocalFileList list;
  VectorIterator<const char*> it(std::vector<const char*>(std::begin(names), std::end(names)));
  list.Populate(folder_, it, false);
  // Leaves one entry without a stat and one with, so both forms pass through the document.
  list.GetListWrite().Remove(list.GetList().GetAt(0));  // locations need not start at 0

  Utilities::OwnedText text(list.AsString());
  std::unique_ptr<Utilities::VmDocumentWrite> document(Utilities::VmDocument::FromXml(text.get()));
  int top = document->GetChild(Utilities::VmDocument::ROOT, 0);
  // The dispatcher returns the base type; the cast below confirms that it built a list from the
  // element.
  std::unique_ptr<Utilities::VmObject> back(Utilities::VmDisp::Get().FromDocument(*document, top));
  LocalFileList* read = dynamic_cast<LocalFileList*>(back.get());
  ASSERT_NE(nullptr, read);
  EXPECT_TRUE(Utilities::VmDisp::GetDouble().Equals(list, *read, 0, 0)) << text.get();
  EXPECT_EQ(Entries(list, dir_.Sub("w/src")), Entries(*read, dir_.Sub("w/src")));
  EXPECT_EQ(folder_.GetRootOffset(), read->GetFolder().GetRootOffset());

  // Position 1 is the record file, which has a stat; position 0 is the missing name, whose
  // GetLocalStat would throw. One changed size must be enough to make the lists unequal.
  read->GetLocalStat(read->GetList().GetAt(1)).SetSize(12345);
  EXPECT_FALSE(LocalFileList::Equals(list, *read, 0, 0));
}

TEST_F(LocalFileListTest, MalformedDocumentsAreRefused) {
  const char* names[] = {"b.c"};
  LocalFileList list;
  VectorIterator<const char*> it(std::vector<const char*>(std::begin(names), std::end(names)));
  list.Populate(folder_, it, true);
  std::unique_ptr<Utilities::VmDocumentWrite> good(list.AsDocument());
  int top = good->GetChild(Utilities::VmDocument::ROOT, 0);
  // Node numbers found in the good document are used again in its copies, which relies on a copy
  // keeping the numbering.
  int file = good->FindChild(top, "file");
  struct Case {
    const char* what;
    const char* attribute;
    const char* value;
  } cases[] = {
      {"entry outside the list", "index", "7"},
      {"index not a number", "index", "zero"},
      {"stat flag unknown", "stat", "maybe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a single attribute in a new copy, so faults do not add up.
    Utilities::VmDocumentWrite document(*good);
    document.SetAttribute(file, c.attribute, c.value);
    EXPECT_THROW(delete LocalFileList::FromDocument(document, top),
                 Utilities::InvalidArgumentException);
  }
  // The added element is complete in itself, with its own path and no stat, but repeats the index
  // of the first, and one entry may not be described twice.
  Utilities::VmDocumentWrite twice(*good);
  int copy = twice.AddElement(top, "file", nullptr);
  twice.SetAttribute(copy, "index", good->GetAttribute(file, "index"));
  twice.SetAttribute(copy, "stat", "false");
  UniPath("/x", true).AddToDocument(twice, copy);
  EXPECT_THROW(delete LocalFileList::FromDocument(twice, top), Utilities::InvalidArgumentException);
}

}  // namespace
}  // namespace FileSystem
}  // namespace Velmontari
