/*
 * Runs LocalFolder against real directories. A fixture writes a small work area into a temporary
 * folder, Populate reads it into a tree of numbered nodes, and Listing flattens that tree into
 * strings that are compared with an expected order. Scope sets the flags deciding which kinds of
 * entry appear, and the tests call it before Populate. Later tests put links, closed permissions,
 * very deep paths and several reading threads on the same fixture, and also check node moves,
 * error codes and the trip through a document.
 */
#include "velmontari/platform/filesystem/local_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scoped_settings.h"
#include "tests/support/temp_dir.h"
#include "velmontari/platform/filesystem/properties_session.h"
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

// One-letter names keep the case tables short. The flags combine with |; without R only the root's
// own entries are listed, and without M no record-only entry appears.
const int F = LocalFolderScope::CHILD_FILES;
const int D = LocalFolderScope::CHILD_FOLDERS;
const int M = LocalFolderScope::METADATA;
const int R = LocalFolderScope::RECURSIVE;

// Every node below the root in pre-order: its path relative to the root, folders ending in
// '/', record-only entries marked " *".
std::vector<std::string> Listing(const LocalFolder& folder) {
  std::vector<std::string> out;
  // The root's text ends in '/', so cutting off its length leaves no leading separator:
  // "/t/w/src/m.c" below "/t/w/" becomes "src/m.c".
  const std::string root = folder.GetRootPath().ToString();
  std::unique_ptr<ConstIterator<int>> it(folder.GetTree().GetIterator(0));
  while (it->HasNext()) {
    int node = it->Next();
    // The root is left out, as its text relative to itself would be empty.
    if (node == folder.GetTree().GetRoot()) continue;
    std::string text = folder.GetUniPath(node).ToString();
    // rfind with position 0 can match only at the start, so 0 means the text begins with the root;
    // anything else would make the substr below cut at the wrong place.
    EXPECT_EQ(0u, text.rfind(root, 0)) << text;
    text = text.substr(root.size());
    out.push_back(folder.GetLocalStat(node).Exists() ? text : text + " *");
  }
  return out;
}

class LocalFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Utilities::PlatformDispatching::Init();
    // The records cover three situations. b.c.vmi and src.vmd name entries that are on disk;
    // gone.c.vmi and oldsub.vmd name nothing there and become record-only entries. The rest of
    // w/.vmeta must not show up at all: without their suffix, "..vmi", "...vmd", ".vmeta.vmd" and
    // ".vmd" leave ".", "..", ".vmeta" and an empty name, none of which can be an element.
    for (const char* file : {"w/.vmeta/workarea.vmc",
                             "w/.vmeta/b.c.vmi",
                             "w/.vmeta/gone.c.vmi",
                             "w/.vmeta/oldsub.vmd",
                             "w/.vmeta/src.vmd",
                             "w/.vmeta/notes.txt",
                             "w/.vmeta/..vmi",
                             "w/.vmeta/...vmd",
                             "w/.vmeta/.vmeta.vmd",
                             "w/.vmeta/.vmd",
                             "w/Z.txt",
                             "w/a.h",
                             "w/b.c",
                             "w/sp ace.c",
                             "w/build/x.o",
                             "w/build/y.c",
                             "w/src/m.c",
                             "w/src/m.o",
                             "w/src/deep/d.c",
                             "w/src/.vmeta/m.c.vmi",
                             "w/src/.vmeta/vanished.h.vmi"}) {
      dir_.WriteFile(file, "data");
    }
    root_ = UniPath(dir_.Sub("w").c_str(), false);
    // An offset equal to the folder count makes the listed folder itself the work-area root. Tests
    // that list a subfolder of a work area use a smaller offset.
    root_.SetRootOffset(root_.GetFolderCount());
  }

  // Replaces the folder's default filter. A folder that never goes through here keeps the default,
  // which the tables write as scope -1.
  static void Scope(LocalFolder& folder, int flags) {
    folder.SetFilter(new Filter(new LocalFolderScope(flags)));
  }

  TempDir dir_;
  UniPath root_;
};

TEST_F(LocalFolderTest, ScopesAndFiltersSelectTheSortedTree) {
  struct Case {
    const char* what;
    int scope;  // -1: the default filter
    // Null and "" both mean no restriction, for include as for exclude; the first two cases use
    // one form each.
    const char* include;
    const char* exclude;
    std::vector<std::string> expected;
  } cases[] = {
      {"files, folders, records, recursive",
       F | D | M | R,
       nullptr,
       nullptr,
       {"Z.txt", "a.h", "b.c", "gone.c *", "sp ace.c", "build/", "build/x.o", "build/y.c",
        "oldsub/ *", "src/", "src/m.c", "src/m.o", "src/vanished.h *", "src/deep/",
        "src/deep/d.c"}},
      {"default filter",
       -1,
       "",
       "",
       {"Z.txt", "a.h", "b.c", "sp ace.c", "build/", "build/x.o", "build/y.c", "src/", "src/m.c",
        "src/m.o", "src/deep/", "src/deep/d.c"}},
      {"include and exclude by name",
       F | D | M | R,
       "*.c;*.h",
       "build;*.o",
       {"a.h", "b.c", "gone.c *", "sp ace.c", "oldsub/ *", "src/", "src/m.c", "src/vanished.h *",
        "src/deep/", "src/deep/d.c"}},
      {"files of the root only", F, nullptr, nullptr, {"Z.txt", "a.h", "b.c", "sp ace.c"}},
      {"folders only", D | R, nullptr, nullptr, {"build/", "src/", "src/deep/"}},
      {"exclude by relative path",
       F | D | R,
       nullptr,
       "src/deep",
       {"Z.txt", "a.h", "b.c", "sp ace.c", "build/", "build/x.o", "build/y.c", "src/", "src/m.c",
        "src/m.o"}},
      {"include by relative path",
       F | D | M | R,
       "src/*.c",
       nullptr,
       {"build/", "oldsub/ *", "src/", "src/m.c", "src/deep/"}},
      {"blanks around patterns",
       F | D | R,
       " *.o ; ",
       nullptr,
       {"build/", "build/x.o", "src/", "src/m.o", "src/deep/"}},
      {"no scope", 0, nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LocalFolder folder;
    // The comparison is >= 0 because 0 is a real scope: it sets a filter without any flag and must
    // give an empty listing, whereas -1 leaves the default in place.
    if (c.scope >= 0) Scope(folder, c.scope);
    folder.Populate(root_, c.include, c.exclude);
    EXPECT_EQ(c.expected, Listing(folder));
  }
}

TEST_F(LocalFolderTest, ChildrenFollowThePathOrder) {
  // Short names, and names that share their first seven bytes or more, or end within them.
  for (const char* name : {"b", "B", "a b", "a-b", "a.b", "_x", "\xc3\xa9", "10", "9", "abcdef",
                           "abcdefg", "abcdefgh", "abcdefgi", "abcdefgA", "abcdefg\xc3\xa9",
                           "abcdefgh1", "abcdefg\x7f"}) {
    dir_.WriteFile(std::string("w/mix/") + name, "");
    // The "dir " prefix is needed because a file and a folder cannot share one name in the same
    // directory.
    dir_.MakeDir(std::string("w/mix/dir ") + name);
  }
  LocalFolder folder;
  folder.Populate(root_, nullptr, nullptr);
  std::unique_ptr<ConstIterator<int>> it(folder.GetTree().GetIterator(0));
  int checked = 0;
  while (it->HasNext()) {
    int node = it->Next();
    // Starts at 1 so that each child is compared with the one before it; nodes with no child or a
    // single one add nothing to the count.
    for (int i = 1; i < folder.GetTree().GetChildCount(node); ++i) {
      const UniPath& before = folder.GetUniPath(folder.GetTree().GetChild(node, i - 1));
      const UniPath& after = folder.GetUniPath(folder.GetTree().GetChild(node, i));
      // Strictly less, so two siblings with equal paths fail as well as two in the wrong order.
      EXPECT_LT(UniPath::Compare(before, after), 0) << before.ToString() << " " << after.ToString();
      ++checked;
    }
  }
  // Guards against a loop that compares nothing. The 17 names make 17 files and 17 folders in
  // w/mix, which alone gives 33 neighbouring pairs.
  EXPECT_GT(checked, 30);
}

// In a folder of many entries a record names an entry on disk or stands alone, whatever the
// entry's kind and whether the filter shows it: only records without any entry of their name
// become record-only entries, on one thread and on several.
TEST_F(LocalFolderTest, RecordOnlyEntriesOfALargeFolder) {
  std::vector<std::string> expected;
  for (int i = 0; i < 60; ++i) {
    // Counting from 100 to 159 keeps every number at three digits, so text order and numeric order
    // agree and the expected list can be built by counting.
    const std::string n = std::to_string(100 + i);
    dir_.WriteFile("w/big/f" + n + ".c", "x");
    if (i % 2 == 0) dir_.WriteFile("w/big/.vmeta/f" + n + ".c.vmi", "r");  // its file is there
    if (i % 3 == 0) dir_.WriteFile("w/big/.vmeta/gone" + n + ".c.vmi", "r");
    if (i % 5 == 0) dir_.WriteFile("w/big/.vmeta/d" + n + ".vmd", "r");  // names a folder...
    if (i % 10 == 0) dir_.MakeDir("w/big/d" + n);                        // ... there for some
  }
  dir_.WriteFile("w/big/.vmeta/f100.c.vmd", "r");  // a directory record of a file's name
  dir_.WriteFile("w/big/.vmeta/hidden.o.vmi", "r");
  dir_.WriteFile("w/big/hidden.o", "x");           // excluded, yet there: no record-only entry
  for (int i = 0; i < 60; ++i) expected.push_back("f" + std::to_string(100 + i) + ".c");
  for (int i = 0; i < 60; i += 3) expected.push_back("gone" + std::to_string(100 + i) + ".c *");
  std::sort(expected.begin(), expected.end());
  // Folders are appended after the sort because they follow all files of their parent. d100 and
  // d110 exist on disk and end in "/", while d105 is known from its record only and gets "/ *".
  for (int i = 0; i < 60; i += 5) {
    expected.push_back("d" + std::to_string(100 + i) + (i % 10 == 0 ? "/" : "/ *"));
  }
  UniPath big(dir_.Sub("w/big").c_str(), false);
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    // Stays alive until the end of the pass, so the setting is in force while Populate reads.
    Testing::ScopedEnv setting("VM_READ_THREADS", threads);
    LocalFolder folder;
    Scope(folder, F | D | M | R);
    folder.Populate(big, nullptr, "*.o");
    EXPECT_EQ(expected, Listing(folder));
  }
}

TEST_F(LocalFolderTest, NodesShareTheirStatsPathAndKeepTheRootOffset) {
  LocalFolder folder;
  folder.Populate(root_, nullptr, nullptr);
  std::unique_ptr<ConstIterator<int>> it(folder.GetTree().GetIterator(0));
  while (it->HasNext()) {
    int node = it->Next();
    UniPath& path = folder.GetUniPath(node);
    // Compares addresses, not text: the path of a node and the path inside its stat must be one
    // object, so the two cannot drift apart.
    EXPECT_EQ(&path, &folder.GetLocalStat(node).GetUniPath());
    EXPECT_EQ(root_.GetRootOffset(), path.GetRootOffset()) << path.ToString();
    EXPECT_EQ(folder.GetLocalStat(node).IsFolder(), path.IsFolder());
  }
  int root = folder.GetTree().GetRoot();
  EXPECT_TRUE(folder.GetLocalStat(root).IsFolder());
  // The root was given without a trailing separator and comes back with one, as a folder's path
  // does.
  EXPECT_EQ(dir_.Sub("w/"), folder.GetRootPath().ToString());

  // A change through the view is the stat's change.
  int first = folder.GetTree().GetChild(root, 0);
  folder.GetUniPath(first).SetFile("renamed");
  EXPECT_STREQ("renamed", folder.GetLocalStat(first).GetUniPath().GetFile());
}

TEST_F(LocalFolderTest, FourTextFormShowsAFolderBelowTheWorkAreaRoot) {
  LocalFolder folder;
  folder.Populate(dir_.Sub("w").c_str(), "src", nullptr, "*.o");
  // m.o falls to the exclude pattern, and the record of vanished.h gives no entry because the
  // default filter shows no record-only ones.
  EXPECT_EQ((std::vector<std::string>{"m.c", "deep/", "deep/d.c"}), Listing(folder));
  EXPECT_EQ(dir_.Sub("w/src/"), folder.GetRootPath().ToString());
  // The listed root is w/src/, yet the work-area root must still be w/, the first argument, and
  // not the folder being shown.
  std::unique_ptr<UniPath> workArea(folder.GetRootPath().ToRootPath());
  EXPECT_EQ(dir_.Sub("w/"), workArea->ToString());
  int child = folder.GetTree().GetChild(folder.GetTree().GetRoot(), 0);
  Utilities::OwnedText relative(folder.GetUniPath(child).GetRelPath());
  // Listing calls this same node "m.c" because it cuts off the listed root; GetRelPath counts from
  // the work-area root and so keeps "src/".
  EXPECT_STREQ("src/m.c", relative.get());

  LocalFolder whole;
  whole.Populate(dir_.Sub("w").c_str(), nullptr, nullptr, nullptr);
  // A null subfolder lists the work area itself; 12 is the number of entries in the "default
  // filter" case above.
  EXPECT_EQ(12u, Listing(whole).size());
}

TEST_F(LocalFolderTest, LinksAreEntriesAndAreNeverFollowed) {
  dir_.WriteFile("outside/secret.c", "s");
  dir_.WriteFile("outside/.vmeta/evil.c.vmi", "e");
  // Both links lead out of the work area, one under an ordinary name and one in the place where
  // build/ would have its metadata folder.
  ASSERT_EQ(0, ::symlink(dir_.Sub("outside").c_str(), dir_.Sub("w/build/linked").c_str()));
  ASSERT_EQ(0, ::symlink(dir_.Sub("outside/.vmeta").c_str(), dir_.Sub("w/build/.vmeta").c_str()));
  LocalFolder folder;
  Scope(folder, F | D | M | R);
  // The patterns clear away the fixture's other entries: "*.?" takes the names with a one-letter
  // extension, such as x.o and a.h. "linked" has no dot and matches nothing, so it remains as the
  // only child of build/.
  folder.Populate(root_, nullptr, "src;oldsub;*.?;*.txt");
  EXPECT_EQ((std::vector<std::string>{"build/", "build/linked"}), Listing(folder));
  int build = folder.GetTree().GetChild(folder.GetTree().GetRoot(), 0);
  int link = folder.GetTree().GetChild(build, 0);
  // The link points to a folder but is a leaf of its own, which is also why its listed text has no
  // trailing "/".
  EXPECT_FALSE(folder.GetLocalStat(link).IsFolder());
  EXPECT_EQ(0, folder.GetTree().GetChildCount(link));
}

TEST_F(LocalFolderTest, UnreadableFoldersAreShownWithoutChildren) {
  // Run as another user when the tests run as root, which every permission lets through.
  for (const char* path : {"", "/w", "/w/src", "/w/src/deep", "/w/build"}) {
    // Every folder on the way has to be enterable for the other user, starting with the temporary
    // folder itself, which is the "" entry.
    ASSERT_EQ(0, ::chmod((dir_.Path() + path).c_str(), 0755));
  }
  ASSERT_EQ(0, ::chmod(dir_.Sub("w/src").c_str(), 0311));  // enterable, not readable
  ASSERT_EQ(0, ::chmod(dir_.Sub("w/build").c_str(), 0));
  // Giving up root cannot be undone, so it happens in a child process; the parent keeps its rights
  // and can restore the modes afterwards.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The exit code carries the result to the parent: 10 when the user could not be changed, 11
    // when the listing differs, 0 when it matches. _exit ends the child without running the
    // destructors and exit handlers it inherited from the test process.
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(10);
    LocalFolder folder;
    folder.Populate(root_, nullptr, nullptr);
    // Both closed folders still appear, since their names come from reading w/, which is open;
    // only their contents are lacking.
    std::vector<std::string> expected = {"Z.txt", "a.h", "b.c", "sp ace.c", "build/", "src/"};
    ::_exit(Listing(folder) == expected ? 0 : 11);
  }
  int status = 0;
  // Waiting comes before the modes are restored, or the child could find the folders readable
  // again.
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ::chmod(dir_.Sub("w/src").c_str(), 0755);
  ::chmod(dir_.Sub("w/build").c_str(), 0755);
  // Checked only after the modes are restored, because a failing ASSERT leaves the test at once.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST_F(LocalFolderTest, MoveAndMoveToEndRearrangeTheTreeOnly) {
  LocalFolder folder;
  folder.Populate(root_, nullptr, nullptr);
  const int root = folder.GetTree().GetRoot();
  // Looks a node up by its full path text. When none matches it records a failure and returns -1,
  // as ADD_FAILURE alone does not stop the test.
  auto nodeOf = [&](const std::string& relative) {
    std::unique_ptr<ConstIterator<int>> it(folder.GetTree().GetIterator(0));
    while (it->HasNext()) {
      int node = it->Next();
      if (folder.GetUniPath(node).ToString() == dir_.Sub("w/" + relative)) return node;
    }
    ADD_FAILURE() << relative;
    return -1;
  };
  const int build = nodeOf("build/"), src = nodeOf("src/"), mc = nodeOf("src/m.c");
  const int ah = nodeOf("a.h"), deep = nodeOf("src/deep/");
  // Node numbers stay valid across moves, so all five are looked up beforehand. src/ starts with
  // m.c, m.o and deep/: the first move takes m.c to the front of build/, the second puts a.h last,
  // and the third takes deep/ with its d.c to the front of the root. That leaves m.o and a.h.
  folder.Move(mc, build, 0);
  folder.MoveToEnd(ah, src);
  folder.Move(deep, root, 0);
  EXPECT_EQ(build, folder.GetTree().GetParent(mc));
  EXPECT_EQ(mc, folder.GetTree().GetChild(build, 0));
  EXPECT_EQ(ah, folder.GetTree().GetChild(src, folder.GetTree().GetChildCount(src) - 1));
  EXPECT_EQ(deep, folder.GetTree().GetChild(root, 0));
  EXPECT_EQ(
      (std::vector<std::string>{"src/deep/", "src/deep/d.c", "Z.txt", "b.c", "sp ace.c", "build/",
                                "src/m.c", "build/x.o", "build/y.c", "src/", "src/m.o", "a.h"}),
      Listing(folder));  // paths are the providers' to change, not the moves'
  // A node under itself, or the root under one of its descendants, would close a loop in the tree,
  // so both are refused.
  EXPECT_THROW(folder.Move(src, src, 0), Utilities::InvalidArgumentException);
  EXPECT_THROW(folder.MoveToEnd(root, build), Utilities::InvalidArgumentException);
}

TEST_F(LocalFolderTest, NodesWithoutStatAndBadRootsRaise) {
  LocalFolder empty;
  // Before Populate the tree already has a root node, but no stat belongs to it. The getter
  // raises, while GetRootPath answers with an empty path.
  EXPECT_THROW(empty.GetLocalStat(empty.GetTree().GetRoot()), Utilities::UnavailableException);
  EXPECT_TRUE(empty.GetRootPath().IsEmpty());

  LocalFolder folder;
  folder.Populate(root_, nullptr, nullptr);
  // Adding through the tree alone creates a node with no stat, which has a different error code
  // from a number the tree does not know, such as 9999 or -3.
  int added = folder.GetTreeWrite().AddChild(folder.GetTree().GetRoot());
  struct Case {
    int node;
    const char* code;
  } cases[] = {{added, "QRXFSL0000503E"}, {9999, "QRXFSL0000504E"}, {-3, "QRXFSL0000504E"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    try {
      folder.GetUniPath(c.node);
      ADD_FAILURE() << "no exception";
    } catch (const Utilities::UnavailableException& e) {
      EXPECT_STREQ(c.code, e.GetCode());
    }
    // HasLocalStat and FindLocalStat answer false and null for the same nodes on which the getters
    // raise.
    EXPECT_FALSE(folder.HasLocalStat(c.node));
    EXPECT_EQ(nullptr, folder.FindLocalStat(c.node));
  }
  // A node with a stat hands out that stat; once removed from the tree, none.
  const int first = folder.GetTree().GetChild(folder.GetTree().GetRoot(), 0);
  EXPECT_EQ(&folder.GetLocalStat(first), folder.FindLocalStat(first));
  EXPECT_EQ(&folder.GetLocalStat(first),
            static_cast<const LocalFolder&>(folder).FindLocalStat(first));
  // A second folder listed from the same root gives its nodes the same numbers, so first is valid
  // here too, and removing it leaves the first folder whole for the checks below.
  LocalFolder other;
  other.Populate(root_, nullptr, nullptr);
  other.GetTreeWrite().Remove(first);
  EXPECT_EQ(nullptr, other.FindLocalStat(first));
  EXPECT_FALSE(other.HasLocalStat(first));

  // The node without a stat has to go first: Listing asks every node for its path and would raise
  // on it.
  folder.GetTreeWrite().Remove(added);
  const std::vector<std::string> before = Listing(folder);
  EXPECT_THROW(folder.Populate(UniPath(dir_.Sub("nowhere").c_str(), false), nullptr, nullptr),
               NoFileException);
  try {
    folder.Populate(UniPath(dir_.Sub("w/a.h").c_str(), true), nullptr, nullptr);
    ADD_FAILURE() << "a file taken as root";
  } catch (const Utilities::InvalidArgumentException& e) {
    EXPECT_STREQ("QRXFSL0000505E", e.GetCode());
  }
  // Neither failed Populate, on the missing folder or on the file, may disturb what the folder
  // held before: tree and root path are still those of the last successful call.
  EXPECT_EQ(before, Listing(folder));
  EXPECT_EQ(dir_.Sub("w/"), folder.GetRootPath().ToString());
}

TEST_F(LocalFolderTest, DocumentRoundTripThroughTheDispatcher) {
  LocalFolder folder;
  Scope(folder, F | D | M | R);
  folder.Populate(root_, "*.c", "build");
  const int root = folder.GetTree().GetRoot();
  // The root's children are b.c, gone.c, sp ace.c, oldsub/ and src/, so this hangs b.c below
  // oldsub/. Reading the disk again could not produce that shape, so it must come from the
  // document.
  folder.MoveToEnd(folder.GetTree().GetChild(root, 0), folder.GetTree().GetChild(root, 3));
  folder.GetTreeWrite().AddChild(root);  // a node without a stat

  Utilities::OwnedText text(folder.AsString());
  std::unique_ptr<Utilities::VmDocumentWrite> document(Utilities::VmDocument::FromXml(text.get()));
  int top = document->GetChild(Utilities::VmDocument::ROOT, 0);
  std::unique_ptr<Utilities::VmObject> back(Utilities::VmDisp::Get().FromDocument(*document, top));
  LocalFolder* read = dynamic_cast<LocalFolder*>(back.get());
  ASSERT_NE(nullptr, read);
  EXPECT_TRUE(Utilities::VmDisp::GetDouble().Equals(folder, *read, 0, 0));
  EXPECT_EQ(root_.GetRootOffset(), read->GetRootPath().GetRootOffset());
  EXPECT_EQ(F | D | M | R, read->GetFilter().GetScope().GetFlags());
  EXPECT_EQ("*.c", read->GetFilter().GetInclude());

  // With b.c moved away, child 2 of the root is oldsub/ and its first child is b.c. The root's
  // number from the original folder is used on the copy, as locations survive the trip.
  int someFile = read->GetTree().GetChild(read->GetTree().GetChild(root, 2), 0);
  read->GetLocalStat(someFile).SetModTime(1);
  // A single changed modification time is enough to make the two folders unequal.
  EXPECT_FALSE(LocalFolder::Equals(folder, *read, 0, 0));

  // A stat for a location the tree does not have is refused.
  Utilities::VmDocumentWrite bad(*document);
  int stat = bad.FindChild(top, "stat");
  bad.SetAttribute(stat, "index", "100000");
  // The delete would free the result if the call returned one; when it raises, there is nothing to
  // free.
  EXPECT_THROW(delete LocalFolder::FromDocument(bad, top), Utilities::InvalidArgumentException);
}

// With VM_READ_THREADS above 1 the folders are listed on several threads; the view is the same
// as the one listed by one thread, locations included, for every scope and filter.
TEST_F(LocalFolderTest, ListedOnSeveralThreadsTheViewIsTheSame) {
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 6; ++b) {
      const std::string folder = "w/tree/a" + std::to_string(a) + "/b" + std::to_string(b);
      for (int f = 0; f < 4; ++f) dir_.WriteFile(folder + "/f" + std::to_string(f) + ".c", "x");
      dir_.WriteFile(folder + "/c/deep.o", "x");
      // No file of this name is written, so each of the 36 folders contributes a record-only entry
      // wherever the scope shows them.
      dir_.WriteFile(folder + "/.vmeta/only" + std::to_string(b) + ".c.vmi", "r");
    }
  }
  // The link points to a folder with contents of its own, which would appear a second time if a
  // thread walked through it.
  ASSERT_EQ(0, ::symlink(dir_.Sub("w/src").c_str(), dir_.Sub("w/tree/a1/link").c_str()));
  const struct {
    int scope;
    const char* include;
    const char* exclude;
  } cases[] = {{F | D | M | R, nullptr, nullptr},
               {-1, nullptr, nullptr},
               {F | D | M | R, "*.c", "b3"},
               {F | D | R, nullptr, "tree/a2"},
               {D | R, nullptr, nullptr},
               {F | D | M, nullptr, nullptr},
               {F | D | M | R | LocalFolderScope::LOCAL, nullptr, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scope);
    LocalFolder one;
    LocalFolder several;
    if (c.scope >= 0) {
      Scope(one, c.scope);
      Scope(several, c.scope);
    }
    {
      // Each setting has its own block, so the one-thread value has ended before the other begins.
      Testing::ScopedEnv threads("VM_READ_THREADS", "1");
      one.Populate(root_, c.include, c.exclude);
    }
    {
      Testing::ScopedEnv threads("VM_READ_THREADS", "5");
      several.Populate(root_, c.include, c.exclude);
    }
    EXPECT_EQ(Listing(one), Listing(several));
    // Equal listings show the same paths in the same order; Equals then compares the folders as
    // whole objects and returns nonzero when they match.
    EXPECT_NE(0, LocalFolder::Equals(one, several, 0, 0));
  }
}

// A tree whose paths run past the longest text the system opens is listed to its end, with its
// records, whether one thread lists it or several.
TEST_F(LocalFolderTest, FoldersBeyondTheLongestPathTextAreListedOnAnyThreads) {
  const std::string name(200, 'z');  // sorts last
  constexpr int kLevels = 30;  // about 6,000 bytes of path text below the root
  // The chain is built one level at a time from an open descriptor, so each call is given only a
  // 200-byte name. The full text, 30 times 201 bytes or 6,030 in all, is longer than the 4,096
  // bytes Linux accepts in one path.
  int fd = ::open(dir_.Sub("w").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < kLevels; ++level) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0) << level;
    // The next level is opened before the current descriptor is closed, because openat resolves
    // the name from it.
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0) << level;
    fd = next;
  }
  ASSERT_EQ(::mkdirat(fd, ".vmeta", 0755), 0);
  for (const char* file : {"end.c", ".vmeta/end.c.vmi", ".vmeta/gone.c.vmi"}) {
    const int made = ::openat(fd, file, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(made, 0) << file;
    ::close(made);
  }
  ::close(fd);
  std::string bottom;
  for (int level = 0; level < kLevels; ++level) bottom += name + "/";
  for (const char* threads : {"1", "5"}) {
    SCOPED_TRACE(threads);
    Testing::ScopedEnv setting("VM_READ_THREADS", threads);
    LocalFolder folder;
    Scope(folder, F | D | M | R);
    folder.Populate(root_, nullptr, nullptr);
    const std::vector<std::string> listed = Listing(folder);
    // Has to stop the test, since with fewer than two entries the index size() - 2 would wrap
    // around.
    ASSERT_GE(listed.size(), 2u);
    // The long name is the last child at every level, so the bottom folder's entries close the
    // pre-order listing: end.c first, then the record-only gone.c.
    EXPECT_EQ(listed[listed.size() - 2], bottom + "end.c");
    EXPECT_EQ(listed.back(), bottom + "gone.c *");
  }
}

}  // namespace
}  // namespace FileSystem
}  // namespace Velmontari
