#include "velmontari/platform/utilities/uni_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Utilities {
namespace {

constexpr auto kUnix = UniPlatform::UP_UNIX;
constexpr auto kWin = UniPlatform::UP_WINDOWS;
constexpr auto kOs390 = UniPlatform::UP_OS390;

std::string Text(char* owned) {
  OwnedText text(owned);
  return text ? std::string(text.get()) : std::string("<null>");
}

std::string TextOf(const UniPath* path) {
  std::unique_ptr<const UniPath> owned(path);
  return owned ? Text(owned->GetPath()) : std::string("<null>");
}

struct ParseCase {
  const char* text;
  bool isFile;
  UniPlatform::Platform platform;
  const char* path;  // GetPath
  int folders;
  const char* file;  // null for a folder path
  bool absolute;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << (c.text ? c.text : "<null>"); }

class UniPathParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(UniPathParseTest, ParsesAndWritesBack) {
  const ParseCase& c = GetParam();
  UniPath path(c.text, c.isFile, c.platform);
  EXPECT_EQ(Text(path.GetPath()), c.path);
  EXPECT_EQ(path.ToString(), c.path);
  // Written into a text that held something longer, and into one that held nothing.
  std::string written = "/a/much/longer/text/than/any/path/of/the/table/holds/x.c";
  path.WritePath(written);
  EXPECT_EQ(written, c.path);
  written.clear();
  path.WritePath(written);
  EXPECT_EQ(written, c.path);
  EXPECT_EQ(path.GetFolderCount(), c.folders);
  EXPECT_EQ(path.IsFile(), c.file != nullptr);
  EXPECT_EQ(path.IsFolder(), c.file == nullptr);
  if (c.file != nullptr) {
    EXPECT_STREQ(path.GetFile(), c.file);
  } else {
    EXPECT_EQ(path.GetFile(), nullptr);
  }
  EXPECT_EQ(path.IsAbsolute(), c.absolute);
  EXPECT_EQ(path.GetPlatform(), c.platform);
  // The written text parses back to an equal path.
  UniPath again(path.ToString().c_str(), path.IsFile(), c.platform);
  EXPECT_TRUE(UniPath::Equals(path, again));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UniPathParseTest,
    testing::Values(ParseCase{"/a/b/c.txt", true, kUnix, "/a/b/c.txt", 2, "c.txt", true},
                    ParseCase{"/a/b/c", false, kUnix, "/a/b/c/", 3, nullptr, true},
                    ParseCase{"a/b/", true, kUnix, "a/b/", 2, nullptr, false},
                    ParseCase{"a//b///c.txt", true, kUnix, "a/b/c.txt", 2, "c.txt", false},
                    ParseCase{"/", true, kUnix, "/", 0, nullptr, true},
                    ParseCase{"", true, kUnix, "", 0, nullptr, false},
                    ParseCase{nullptr, false, kUnix, "", 0, nullptr, false},
                    ParseCase{"x.c", true, kUnix, "x.c", 0, "x.c", false},
                    ParseCase{"//x/y.c", true, kUnix, "/x/y.c", 1, "y.c", true},
                    ParseCase{"a\\b.c", true, kUnix, "a\\b.c", 0, "a\\b.c", false},
                    ParseCase{"/w/\xC3\xA4/\xE2\x82\xAC.c", true, kUnix,
                              "/w/\xC3\xA4/\xE2\x82\xAC.c", 2, "\xE2\x82\xAC.c", true},
                    ParseCase{"//x", true, kOs390, "//x", 0, "x", true},
                    ParseCase{"//A.B/C", true, kOs390, "//A.B/C", 1, "C", true},
                    ParseCase{"/u/a.c", true, kOs390, "/u/a.c", 1, "a.c", true},
                    ParseCase{"C:\\a\\b.txt", true, kWin, "C:\\a\\b.txt", 1, "b.txt", true},
                    ParseCase{"C:/a/b/", true, kWin, "C:\\a\\b\\", 2, nullptr, true},
                    ParseCase{"C:\\", true, kWin, "C:\\", 0, nullptr, true},
                    ParseCase{"C:a.txt", true, kWin, "C:a.txt", 0, "a.txt", false},
                    ParseCase{"\\\\server\\share\\x", true, kWin, "\\\\server\\share\\x", 0, "x",
                              true},
                    ParseCase{"\\\\server\\share\\d\\x.c", true, kWin, "\\\\server\\share\\d\\x.c",
                              1, "x.c", true},
                    ParseCase{"\\a\\b", false, kWin, "\\a\\b\\", 2, nullptr, true},
                    ParseCase{"a\\b.c", true, kWin, "a\\b.c", 1, "b.c", false}));

TEST(UniPathTest, FoldersFilesAndTrailingSeparator) {
  UniPath path("/w/dir/sub/", false, kUnix);
  EXPECT_STREQ(path.GetFolder(0), "w");
  EXPECT_STREQ(path.GetFolder(2), "sub");
  EXPECT_EQ(path.GetFolder(3), nullptr);
  EXPECT_EQ(path.GetFolder(-1), nullptr);
  path.SetTrailingFolderSep(false);
  EXPECT_EQ(Text(path.GetPath()), "/w/dir/sub");

  // A directory record names its folder as a file of the folder above.
  char* last = path.DetachFolder();
  EXPECT_STREQ(last, "sub");
  path.SetFile(last);
  VM_FREE(last);
  EXPECT_TRUE(path.IsFile());
  EXPECT_EQ(Text(path.GetPath()), "/w/dir/sub");
  path.SetFile(nullptr);
  EXPECT_EQ(Text(path.GetPath()), "/w/dir");
  path.SetTrailingFolderSep(true);
  EXPECT_EQ(Text(path.GetPath()), "/w/dir/");
  path.AppendFolder("n");
  EXPECT_EQ(path.ToString(), "/w/dir/n/");

  EXPECT_THROW(path.AppendFolder("a/b"), InvalidArgumentException);
  EXPECT_THROW(path.AppendFolder(""), InvalidArgumentException);
  EXPECT_THROW(path.SetFile("x/y"), InvalidArgumentException);
  try {
    path.SetFile("x/y");
  } catch (const InvalidArgumentException& e) {
    EXPECT_STREQ(e.GetCode(), "QRXUTL0000602E");
  }
  UniPath windows("C:\\w\\", false, kWin);
  EXPECT_THROW(windows.SetFile("a/b"), InvalidArgumentException);
  windows.SetFile("a.c");
  EXPECT_EQ(windows.ToString(), "C:\\w\\a.c");

  UniPath empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.DetachFolder(), nullptr);
  EXPECT_FALSE(UniPath("/", false, kUnix).IsEmpty());
}

TEST(UniPathTest, EntryInsideAFolder) {
  UniPath folder("/w/dir/", false, kUnix);
  folder.SetRootOffset(1);
  UniPath file(&folder, "a.c", true);
  EXPECT_EQ(file.ToString(), "/w/dir/a.c");
  EXPECT_EQ(file.GetRootOffset(), 1);
  UniPath sub(&folder, "sub", false);
  EXPECT_EQ(sub.ToString(), "/w/dir/sub/");
  EXPECT_EQ(UniPath(&folder, "x/y.c", true).ToString(), "/w/dir/x/y.c");
  UniPath fromFile(&file, "z", true);  // a file part of the folder counts as a folder
  EXPECT_EQ(fromFile.ToString(), "/w/dir/a.c/z");
}

// Paths made from one folder (copies, its entries, parents and relative forms) share its names
// until one changes: a change to any of them leaves every other path, and the names read from
// it, as they were.
TEST(UniPathTest, PathsMadeFromOneFolderChangeApart) {
  struct Case {
    const char* change;
    void (*apply)(UniPath& path);
    const char* entryAfter;   // the entry "/w/a/b/f.c" after the change
    const char* folderAfter;  // the folder "/w/a/b/" after the change
  };
  const Case cases[] = {
      {"AppendFolder", [](UniPath& p) { p.AppendFolder("x"); }, "/w/a/b/x/f.c", "/w/a/b/x/"},
      {"DetachFolder", [](UniPath& p) { OwnedText name(p.DetachFolder()); }, "/w/a/f.c", "/w/a/"},
      {"AppendPath", [](UniPath& p) { p.AppendPath(UniPath("x/y.c", true, kUnix)); },
       "/w/a/b/x/y.c", "/w/a/b/x/y.c"},
      {"Reset", [](UniPath& p) { p.Reset("/q/", false); }, "/q/", "/q/"},
      {"assignment", [](UniPath& p) { p = UniPath("/z/y.c", true, kUnix); }, "/z/y.c", "/z/y.c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    for (bool changeFolder : {false, true}) {
      UniPath folder("/w/a/b/", false, kUnix);
      UniPath entry(&folder, "f.c", true);
      UniPath sibling(&folder, "s.c", true);
      UniPath copy(folder);
      const char* name = sibling.GetFolder(2);
      c.apply(changeFolder ? folder : entry);
      EXPECT_EQ(changeFolder ? c.folderAfter : "/w/a/b/", folder.ToString());
      EXPECT_EQ(changeFolder ? "/w/a/b/f.c" : c.entryAfter, entry.ToString());
      EXPECT_EQ("/w/a/b/s.c", sibling.ToString());
      EXPECT_EQ("/w/a/b/", copy.ToString());
      EXPECT_STREQ("b", name);
      EXPECT_EQ(sibling.GetFolder(2), name);
    }
  }

  // Paths made from a path, changed, leave it as it was.
  UniPath entry("/w/a/b/f.c", true, kUnix);
  entry.SetRootOffset(1);
  std::unique_ptr<UniPath> parent(entry.GetParent());
  std::unique_ptr<UniPath> grandparent(parent->GetParent());
  std::unique_ptr<UniPath> root(entry.ToRootPath());
  std::unique_ptr<UniPath> whole(entry.ToRelativePath(UniPath("/", false, kUnix)));
  parent->AppendFolder("p");
  root->AppendFolder("r");
  OwnedText last(whole->DetachFolder());
  EXPECT_EQ("/w/a/b/p/", parent->ToString());
  EXPECT_EQ("/w/a/", grandparent->ToString());
  EXPECT_EQ("/w/r/", root->ToString());
  EXPECT_EQ("w/a/f.c", whole->ToString());
  EXPECT_EQ("/w/a/b/f.c", entry.ToString());
  EXPECT_EQ(3, entry.GetFolderCount());

  // A relative path appended where a share is incomplete: its names move into the prefix of
  // the path appended to, not of the relative path.
  const UniPath relative("x\\y\\a.c", true, kWin);
  UniPath server("\\\\s", false, kWin);
  server.AppendPath(relative);
  EXPECT_EQ("\\\\s\\x\\y\\a.c", server.ToString());
  EXPECT_EQ("x\\y\\a.c", relative.ToString());
  EXPECT_EQ(2, relative.GetFolderCount());

  // A share completed by a name added to a copy, and a relative form that starts at a drive's
  // root: the prefix stays with the path it belongs to.
  const UniPath share("\\\\s\\", false, kWin);
  UniPath below(share);
  below.AppendFolder("x");
  EXPECT_EQ("\\\\s\\x\\", below.ToString());
  EXPECT_EQ("\\\\s\\", share.ToString());
  const UniPath drive("C:\\w\\", false, kWin);
  const UniPath file(&drive, "a.c", true);
  std::unique_ptr<UniPath> fromRoot(file.ToRelativePath(UniPath("C:\\", false, kWin)));
  EXPECT_EQ("w\\a.c", fromRoot->ToString());
  EXPECT_FALSE(fromRoot->IsAbsolute());
  EXPECT_EQ("C:\\w\\a.c", file.ToString());
}

// Many copies of a few paths, each changed in turn by the calls that change a path or make one
// from it, in a long fixed sequence: a change shows in the path changed and in no other,
// whatever they share.
TEST(UniPathTest, ChangesNeverShowInTheCopiesAPathShares) {
  std::vector<UniPath> paths;
  paths.emplace_back("/w/a/b/", false, kUnix);
  paths.emplace_back("/w/a/b/f.c", true, kUnix);
  paths.emplace_back("rel/x/", false, kUnix);
  paths.emplace_back("\\\\s\\sh\\d\\", false, kWin);
  paths.emplace_back("\\\\s", false, kWin);
  std::vector<std::string> texts;
  for (const UniPath& path : paths) texts.push_back(path.ToString());
  unsigned state = 12345;
  auto next = [&state](unsigned below) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % below;
  };
  for (int step = 0; step < 2000; ++step) {
    const std::size_t at = next(static_cast<unsigned>(paths.size()));
    UniPath& path = paths[at];
    const char sep = path.GetPlatform() == kWin ? '\\' : '/';
    const std::string two = std::string("p") + sep + "q.c";
    std::unique_ptr<UniPath> made;
    try {
      switch (next(8)) {
        case 0:
          path.AppendFolder(("n" + std::to_string(next(5))).c_str());
          break;
        case 1: {
          OwnedText name(path.DetachFolder());
          break;
        }
        case 2:
          path.AppendPath(UniPath(two.c_str(), next(2) == 0, path.GetPlatform()));
          break;
        case 3:
          path.SetFile(next(2) == 0 ? nullptr : "g.h");
          break;
        case 4:
          made.reset(path.GetParent());
          break;
        case 5:
          path.SetRootOffset(next(2) == 0 ? -1 : std::min(1, path.GetFolderCount()));
          made.reset(path.ToRootPath());
          break;
        case 6:
          made.reset(new UniPath(&path, two.c_str(), true));
          break;
        default: {
          std::unique_ptr<UniPath> parent(path.GetParent());
          if (parent) made.reset(path.ToRelativePath(*parent));
          break;
        }
      }
    } catch (const VmException&) {
      // a change the path refuses is part of the sequence too
    }
    texts[at] = path.ToString();
    if (made) {
      made->AppendFolder("m");  // a path made from another changes apart from it
      texts.push_back(made->ToString());
      paths.push_back(std::move(*made));
    }
    if (paths.size() < 40 && next(3) == 0) {
      texts.push_back(texts[at]);
      paths.push_back(UniPath(paths[at]));  // a copy, sharing what the path holds
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
      ASSERT_EQ(paths[i].ToString(), texts[i]) << "path " << i << " after step " << step;
    }
  }
  EXPECT_GE(paths.size(), 40u);
}

// Root-relative operations on rooted and unrooted paths of both families.
struct RootCase {
  const char* text;
  bool isFile;
  UniPlatform::Platform platform;
  int rootOffset;
  const char* root;     // ToRootPath
  const char* relPath;  // GetRelPath and ToRelativePath
  const char* parent;   // GetParent, "<null>" when none
};

void PrintTo(const RootCase& c, std::ostream* os) { *os << c.text << " @" << c.rootOffset; }

class UniPathRootTest : public testing::TestWithParam<RootCase> {};

TEST_P(UniPathRootTest, RootRelativeAndParent) {
  const RootCase& c = GetParam();
  UniPath path(c.text, c.isFile, c.platform);
  if (c.rootOffset >= 0) path.SetRootOffset(c.rootOffset);
  EXPECT_EQ(path.HasRootOffset(false), c.rootOffset >= 0);

  std::unique_ptr<UniPath> root(path.ToRootPath());
  EXPECT_EQ(root->ToString(), c.root);
  EXPECT_TRUE(root->IsFolder());
  EXPECT_EQ(root->GetRootOffset(), c.rootOffset);

  EXPECT_EQ(Text(path.GetRelPath()), c.relPath);
  std::unique_ptr<UniPath> relative(path.ToRelativePath());
  EXPECT_EQ(relative->ToString(), c.relPath);
  EXPECT_FALSE(relative->IsAbsolute());
  EXPECT_EQ(relative->GetRootOffset(), -1);

  // Root joined with the relative part gives the path back, root offset included.
  UniPath joined(*root);
  joined.AppendPath(*relative);
  EXPECT_TRUE(UniPath::Equals(joined, path)) << joined.ToString();
  EXPECT_EQ(joined.GetRootOffset(), path.GetRootOffset());
  EXPECT_TRUE(path.StartsWith(*root));

  std::unique_ptr<UniPath> parent(path.GetParent());
  EXPECT_EQ(parent ? parent->ToString() : std::string("<null>"), c.parent);
  if (parent) {
    EXPECT_TRUE(path.StartsWith(*parent));
    EXPECT_FALSE(parent->StartsWith(path));
    EXPECT_LT(UniPath::Compare(*parent, path), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UniPathRootTest,
    testing::Values(
        RootCase{"/home/u/w/src/a.c", true, kUnix, 3, "/home/u/w/", "src/a.c", "/home/u/w/src/"},
        RootCase{"/home/u/w/src/", false, kUnix, 3, "/home/u/w/", "src/", "/home/u/w/"},
        RootCase{"/home/u/w/", false, kUnix, 3, "/home/u/w/", "", "/home/u/"},
        RootCase{"/w/a.c", true, kUnix, 0, "/", "w/a.c", "/w/"},
        RootCase{"/w/src/a.c", true, kUnix, -1, "/w/src/", "a.c", "/w/src/"},
        RootCase{"/", false, kUnix, 0, "/", "", "<null>"},
        RootCase{"C:\\w\\src\\A.c", true, kWin, 1, "C:\\w\\", "src\\A.c", "C:\\w\\src\\"},
        RootCase{"\\\\srv\\sh\\w\\x\\", false, kWin, 1, "\\\\srv\\sh\\w\\", "x\\",
                 "\\\\srv\\sh\\w\\"},
        RootCase{"C:\\w\\a.c", true, kWin, -1, "C:\\w\\", "a.c", "C:\\w\\"},
        RootCase{"//ds/m", true, kOs390, 0, "//", "ds/m", "//ds/"}));

TEST(UniPathTest, RootOffsetIsKeptByCopiesAndChildren) {
  UniPath path("/w/src/a.c", true, kUnix);
  path.SetRootOffset(1);
  UniPath copy(path);
  EXPECT_EQ(copy.GetRootOffset(), 1);
  UniPath assigned;
  assigned = path;
  EXPECT_EQ(assigned.GetRootOffset(), 1);
  UniPath reset;
  reset.Reset(path);
  EXPECT_EQ(reset.GetRootOffset(), 1);
  std::unique_ptr<UniPath> parent(path.GetParent());
  EXPECT_EQ(parent->GetRootOffset(), 1);

  // Going above the root drops the offset.
  UniPath top("/w/", false, kUnix);
  top.SetRootOffset(1);
  std::unique_ptr<UniPath> above(top.GetParent());
  EXPECT_EQ(above->GetRootOffset(), -1);
  VM_FREE(top.DetachFolder());
  EXPECT_EQ(top.GetRootOffset(), -1);

  path.Reset("/other/b.c", true);
  EXPECT_EQ(path.GetRootOffset(), -1);
  EXPECT_THROW(path.SetRootOffset(2), InvalidArgumentException);
  EXPECT_THROW(path.SetRootOffset(-2), InvalidArgumentException);
  path.SetRootOffset(1);
  path.SetRootOffset(-1);
  EXPECT_FALSE(path.HasRootOffset(false));
}

int g_finderCalls = 0;
int FindTwo(const UniPath& path) {
  ++g_finderCalls;
  return path.GetFolderCount() >= 2 ? 2 : -1;
}

TEST(UniPathTest, RootFinderAndFileSystemRoot) {
  UniPath::SetRootFinder(nullptr);
  UniPath plain("/w/src/a.c", true, kUnix);
  EXPECT_FALSE(plain.HasRootOffset(false));
  EXPECT_TRUE(plain.HasRootOffset(true));  // the file system's root
  EXPECT_EQ(plain.GetRootOffset(), 0);
  UniPath relative("src/a.c", true, kUnix);
  EXPECT_FALSE(relative.HasRootOffset(true));

  UniPath::SetRootFinder(FindTwo);
  g_finderCalls = 0;
  UniPath deep("/h/w/src/a.c", true, kUnix);
  EXPECT_TRUE(deep.HasRootOffset(true));
  EXPECT_EQ(deep.GetRootOffset(), 2);
  EXPECT_TRUE(deep.HasRootOffset(true));  // kept: asked once
  EXPECT_EQ(g_finderCalls, 1);
  EXPECT_EQ(Text(deep.GetRelPath()), "src/a.c");
  UniPath shallow("/a.c", true, kUnix);  // the finder finds nothing
  EXPECT_TRUE(shallow.HasRootOffset(true));
  EXPECT_EQ(shallow.GetRootOffset(), 0);
  UniPath::SetRootFinder(nullptr);
}

TEST(UniPathTest, RelativeToABase) {
  struct Case {
    const char* path;
    bool isFile;
    const char* base;
    UniPlatform::Platform platform;
    const char* relative;  // "<throws>" when base does not enclose path
  };
  const Case cases[] = {
      {"/w/a/b/c.txt", true, "/w/a/", kUnix, "b/c.txt"},
      {"/w/a/b/", false, "/w/a", kUnix, "b/"},
      {"/w/a/", false, "/w/a/", kUnix, ""},
      {"/w/a/b.c", true, "/w/a/b.c", kUnix, ""},
      {"/w/ab/c", true, "/w/a/", kUnix, "<throws>"},
      {"/w/A/c", true, "/w/a/", kUnix, "<throws>"},
      {"w/a/c", true, "/w/a/", kUnix, "<throws>"},
      {"C:\\W\\A\\c.txt", true, "c:/w/a", kWin, "c.txt"},
      {"D:\\w\\c.txt", true, "C:\\w", kWin, "<throws>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " from " + c.base);
    UniPath path(c.path, c.isFile, c.platform);
    UniPath base(c.base, false, c.platform);
    if (std::string(c.relative) == "<throws>") {
      EXPECT_THROW(delete path.ToRelativePath(base), InvalidArgumentException);
      EXPECT_THROW(delete path.ToRelativePath(c.base), InvalidArgumentException);
      EXPECT_FALSE(path.StartsWith(base));
      continue;
    }
    EXPECT_EQ(TextOf(path.ToRelativePath(base)), c.relative);
    EXPECT_EQ(TextOf(path.ToRelativePath(c.base)), c.relative);
    EXPECT_TRUE(path.StartsWith(base));
  }
}

TEST(UniPathTest, RebaseAMovedSubtree) {
  // The descendant of a moved folder follows it: relative to the old place, joined to the new.
  UniPath oldFolder("/w/old/", false, kUnix);
  UniPath child("/w/old/sub/x.c", true, kUnix);
  child.SetRootOffset(1);
  std::unique_ptr<UniPath> below(child.ToRelativePath(oldFolder));
  UniPath newFolder("/w/new/place/", false, kUnix);
  newFolder.SetRootOffset(1);
  child.Reset(newFolder);
  child.AppendPath(*below);
  EXPECT_EQ(child.ToString(), "/w/new/place/sub/x.c");
  EXPECT_EQ(child.GetRootOffset(), 1);

  UniPath file("/w/a.c", true, kUnix);
  file.AppendPath(UniPath("x/y.c", true, kUnix));  // the file part is replaced
  EXPECT_EQ(file.ToString(), "/w/x/y.c");
  file.AppendPath(UniPath("", true, kUnix));  // nothing to append
  EXPECT_EQ(file.ToString(), "/w/x/y.c");
  EXPECT_THROW(file.AppendPath(UniPath("/abs/", false, kUnix)), InvalidArgumentException);
  EXPECT_THROW(file.AppendPath(UniPath("C:x", true, kWin)), InvalidArgumentException);
}

TEST(UniPathTest, OneTotalOrder) {
  // Sorted as the views sort children: a folder first, then its files, then its subfolders.
  const char* sorted[] = {"/w/",      "/w/B.c", "/w/a.c",   "/w/b.c",  "/w/A/",
                          "/w/A/z.c", "/w/a/",  "/w/a/a.c", "/w/a/b/", "/w/b/"};
  std::vector<UniPath> paths;
  for (const char* text : sorted) paths.emplace_back(text, true, kUnix);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    for (std::size_t j = 0; j < paths.size(); ++j) {
      int result = UniPath::Compare(paths[i], paths[j]);
      int expected = (i > j) - (i < j);
      EXPECT_EQ((result > 0) - (result < 0), expected) << sorted[i] << " vs " << sorted[j];
      EXPECT_EQ(UniPath::Equals(paths[i], paths[j]), i == j);
    }
  }
  std::vector<UniPath> shuffled(paths.rbegin(), paths.rend());
  std::sort(shuffled.begin(), shuffled.end(),
            [](const UniPath& a, const UniPath& b) { return UniPath::Compare(a, b) < 0; });
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(shuffled[i].ToString(), sorted[i]);

  // Caseless on Windows, beyond ASCII; byte-wise on Unix.
  EXPECT_TRUE(UniPath::Equals(UniPath("C:\\W\\\xC3\x84.C", true, kWin),
                              UniPath("c:/w/\xC3\xA4.c", true, kWin)));
  EXPECT_FALSE(UniPath::Equals(UniPath("/w/\xC3\x84.c", true, kUnix),
                               UniPath("/w/\xC3\xA4.c", true, kUnix)));
  // Full case folding, as the caseless text comparison has it: ß matches SS.
  EXPECT_TRUE(UniPath::Equals(UniPath("C:\\Stra\xC3\x9F"
                                      "e\\",
                                      false, kWin),
                              UniPath("c:\\STRASSE\\", false, kWin)));
  // Names too long to fold on the stack still compare caselessly and consistently.
  std::string longName, longUpper;
  for (int i = 0; i < 600; ++i) {  // 1200 bytes, none of them ASCII
    longName += "\xC3\xA4";
    longUpper += "\xC3\x84";
  }
  UniPath lower(("C:\\" + longName).c_str(), true, kWin);
  UniPath upper(("C:\\" + longUpper).c_str(), true, kWin);
  UniPath longer(("C:\\" + longName + "b").c_str(), true, kWin);
  EXPECT_TRUE(UniPath::Equals(lower, upper));
  EXPECT_LT(UniPath::Compare(upper, longer), 0);
  EXPECT_GT(UniPath::Compare(longer, lower), 0);
  EXPECT_LT(UniPath::Compare(UniPath("C:\\a.c", true, kWin), UniPath("C:\\B.c", true, kWin)), 0);
  EXPECT_GT(UniPath::Compare(UniPath("/a.c", true, kUnix), UniPath("/B.c", true, kUnix)), 0);
  // Root offset and trailing separator do not count; a file and a folder of one name differ.
  UniPath rooted("/w/a/", false, kUnix);
  rooted.SetRootOffset(1);
  rooted.SetTrailingFolderSep(false);
  EXPECT_TRUE(UniPath::Equals(rooted, UniPath("/w/a/", false, kUnix)));
  EXPECT_FALSE(UniPath::Equals(UniPath("/w/a", true, kUnix), UniPath("/w/a", false, kUnix)));
  EXPECT_FALSE(UniPath::Equals(UniPath("/w/a", true, kUnix), UniPath("w/a", true, kUnix)));
  EXPECT_FALSE(UniPath::Equals(UniPath("//a", true, kOs390), UniPath("/a", true, kOs390)));
}

TEST(UniPathTest, DocumentFormRoundTrips) {
  std::vector<UniPath> paths;
  paths.emplace_back("/w/src/a b&<>\".c", true, kUnix);
  paths.back().SetRootOffset(1);
  paths.emplace_back("/w/dir/", false, kUnix);
  paths.back().SetTrailingFolderSep(false);
  paths.emplace_back("C:\\W\\x.txt", true, kWin);
  paths.back().SetRootOffset(0);
  paths.emplace_back("\\\\srv\\sh\\d\\", false, kWin);
  paths.emplace_back("//DS.NAME", true, kOs390);
  paths.emplace_back("rel/\xC3\xA4.c", true, kUnix);
  paths.emplace_back();
  for (const UniPath& path : paths) {
    SCOPED_TRACE(path.ToString());
    VmDocumentWrite document;
    path.AddToDocument(document, VmDocument::ROOT);
    int node = document.FindChild(VmDocument::ROOT, UniPath::TYPENAME);
    // Through the XML text too.
    std::unique_ptr<VmDocumentWrite> parsed(VmDocument::FromXml(document.ToXmlString().c_str()));
    int parsedNode = parsed->FindChild(VmDocument::ROOT, UniPath::TYPENAME);
    for (VmDocument* doc :
         {static_cast<VmDocument*>(&document), static_cast<VmDocument*>(parsed.get())}) {
      std::unique_ptr<VmObject> object(
          UniPath::FromDocument(*doc, doc == &document ? node : parsedNode));
      auto* back = dynamic_cast<UniPath*>(object.get());
      ASSERT_NE(back, nullptr);
      EXPECT_TRUE(UniPath::Equals(*back, path));
      EXPECT_EQ(UniPath::Equals(*back, path, 0, 0), 1);
      EXPECT_EQ(UniPath::Compare(*back, path, 0, 0), 0);
      EXPECT_EQ(back->GetRootOffset(), path.GetRootOffset());
      EXPECT_EQ(back->ToString(), path.ToString());
      EXPECT_EQ(back->GetPlatform(), path.GetPlatform());
    }
  }
  EXPECT_EQ(UniPath::Equals(paths[0], VmBool(true), 0, 0), 0);
  EXPECT_THROW(UniPath::Compare(paths[0], VmBool(true), 0, 0), InvalidArgumentException);
}

TEST(UniPathTest, MalformedDocumentsAreRejected) {
  struct Case {
    const char* platform;
    const char* kind;
    const char* root;
    const char* text;
  };
  const Case cases[] = {
      {"beos", "file", nullptr, "/a.c"}, {"unix", "link", nullptr, "/a.c"},
      {"unix", "file", "x", "/w/a.c"},   {"unix", "file", "5", "/w/a.c"},
      {"unix", "file", "-1", "/w/a.c"},  {"unix", "file", nullptr, "/w/"},
  };
  for (const Case& c : cases) {
    VmDocumentWrite document;
    int node = document.AddElement(VmDocument::ROOT, UniPath::TYPENAME, c.text);
    document.SetAttribute(node, "platform", c.platform);
    document.SetAttribute(node, "kind", c.kind);
    if (c.root != nullptr) document.SetAttribute(node, "root", c.root);
    try {
      delete UniPath::FromDocument(document, node);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const InvalidArgumentException& e) {
      EXPECT_STREQ(e.GetCode(), "QRXUTL0000604E");
    }
  }
}

// A UNC prefix that lacks its share (or its server): names added below it take that place,
// since the text form reads the first names after "\\" as server and share. Otherwise the
// path writes a text that reads back as another path.
TEST(UniPathTest, NamesBelowAnIncompleteShareCompleteIt) {
  struct Case {
    const char* base;  // a folder path
    const char* added;
    bool asFile;       // SetFile instead of AppendFolder
    const char* path;  // GetPath afterwards
    int folders;
    bool isFile;
  };
  const Case cases[] = {
      {"\\\\s\\", "x", false, "\\\\s\\x\\", 0, false},
      {"\\\\s\\", "x", true, "\\\\s\\x\\", 0, false},
      {"\\\\", "s", false, "\\\\s\\", 0, false},
      {"\\\\s\\x\\", "y", false, "\\\\s\\x\\y\\", 1, false},
      {"\\\\s\\x\\", "y", true, "\\\\s\\x\\y", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.added);
    UniPath path(c.base, false, kWin);
    if (c.asFile) {
      path.SetFile(c.added);
    } else {
      path.AppendFolder(c.added);
    }
    EXPECT_EQ(c.path, path.ToString());
    EXPECT_EQ(c.folders, path.GetFolderCount());
    EXPECT_EQ(c.isFile, path.IsFile());
    UniPath again(path.ToString().c_str(), path.IsFile(), kWin);
    EXPECT_TRUE(UniPath::Equals(path, again));
  }

  // Appending a relative path and naming an entry do the same; a root offset follows the
  // names that moved into the prefix.
  UniPath server("\\\\s", false, kWin);
  server.AppendPath(UniPath("x\\y\\a.c", true, kWin));
  EXPECT_EQ("\\\\s\\x\\y\\a.c", server.ToString());
  EXPECT_EQ(1, server.GetFolderCount());
  EXPECT_TRUE(UniPath::Equals(server, UniPath(server.ToString().c_str(), true, kWin)));
  const UniPath serverOnly("\\\\s\\", false, kWin);
  UniPath child(&serverOnly, "x\\b.c", true);
  EXPECT_EQ("\\\\s\\x\\b.c", child.ToString());
  EXPECT_EQ(0, child.GetFolderCount());
  EXPECT_TRUE(child.IsFile());
}

}  // namespace
}  // namespace Utilities
}  // namespace Velmontari

namespace Velmontari {
namespace Utilities {
namespace {

// Arbitrary texts built from the characters that matter to parsing: every one parses, writes a
// text that parses back to an equal path, and takes its place in the order consistently.
TEST(UniPathTest, ArbitraryTextsRoundTripAndOrder) {
  const char alphabet[] = {'/', '\\', 'a', 'A', 'C', ':', '.', '\xC3', '\xA4', '\xFF', '\x80'};
  unsigned state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  for (UniPlatform::Platform platform : {kUnix, kWin, kOs390}) {
    std::vector<UniPath> seen;
    for (int n = 0; n < 600; ++n) {
      std::string text;
      const unsigned length = next() % 12;
      for (unsigned i = 0; i < length; ++i) text += alphabet[next() % sizeof(alphabet)];
      for (bool isFile : {true, false}) {
        UniPath path(text.c_str(), isFile, platform);
        SCOPED_TRACE(testing::PrintToString(text) + " -> " + path.ToString());
        UniPath again(path.ToString().c_str(), path.IsFile(), platform);
        ASSERT_TRUE(UniPath::Equals(path, again));
        ASSERT_EQ(again.ToString(), path.ToString());
        for (const UniPath& other : seen) {
          ASSERT_EQ(UniPath::Compare(path, other) < 0, UniPath::Compare(other, path) > 0);
        }
        if (seen.size() < 40) seen.push_back(path);
      }
    }
  }
}

}  // namespace
}  // namespace Utilities
}  // namespace Velmontari
