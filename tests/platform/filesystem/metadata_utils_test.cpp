#include "velmontari/platform/filesystem/metadata_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/support/temp_dir.h"
#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Testing::TempDir;
using Utilities::InvalidArgumentException;
using Utilities::VmException;

const char* const kRefused = "<refused>";

// The text a path function gives, or kRefused when it raises the path error.
template <class F>
std::string Answer(F call) {
  try {
    Utilities::OwnedText text(call());
    return text ? text.get() : "<null>";
  } catch (const InvalidArgumentException& e) {
    EXPECT_STREQ(e.GetCode(), "QRXFSL0000401E");
    return kRefused;
  }
}

TEST(MetadataPathTest, RulesForFilesFoldersAndRecords) {
  struct Case {
    const char* path;
    bool isPath;
    const char* item;    // ToPath(path, CLASS_ITEM) == ToPath(path, false)
    const char* dir;     // ToPath(path, CLASS_DIR) == ToPath(path, true)
    const char* config;  // ToPath(path, CLASS_CONFIG)
  };
  const Case cases[] = {
      {"dir/a.c", false, "dir/.vmeta/a.c.vmi", "dir/.vmeta/a.c.vmd", "dir/.vmeta/a.c.vmc"},
      {"/w/dir/a.c", false, "/w/dir/.vmeta/a.c.vmi", "/w/dir/.vmeta/a.c.vmd",
       "/w/dir/.vmeta/a.c.vmc"},
      {"dir/sub/", false, "dir/.vmeta/sub.vmi", "dir/.vmeta/sub.vmd",
       "dir/sub/.vmeta/workarea.vmc"},
      {"dir/sub", false, "dir/.vmeta/sub.vmi", "dir/.vmeta/sub.vmd", "dir/.vmeta/sub.vmc"},
      {"w/workarea", false, "w/.vmeta/workarea.vmi", "w/.vmeta/workarea.vmd",
       "w/.vmeta/workarea.vmc"},
      {"a.c", false, ".vmeta/a.c.vmi", ".vmeta/a.c.vmd", ".vmeta/a.c.vmc"},
      {"/a.c", false, "/.vmeta/a.c.vmi", "/.vmeta/a.c.vmd", "/.vmeta/a.c.vmc"},
      {"/", false, kRefused, kRefused, "/.vmeta/workarea.vmc"},
      {"d/my file.tar.gz", false, "d/.vmeta/my file.tar.gz.vmi", "d/.vmeta/my file.tar.gz.vmd",
       "d/.vmeta/my file.tar.gz.vmc"},
      {"d/.hidden", false, "d/.vmeta/.hidden.vmi", "d/.vmeta/.hidden.vmd", "d/.vmeta/.hidden.vmc"},
      {"d/x.vmi", false, "d/.vmeta/x.vmi.vmi", "d/.vmeta/x.vmi.vmd", "d/.vmeta/x.vmi.vmc"},
      {"d/.vmetadata", false, "d/.vmeta/.vmetadata.vmi", "d/.vmeta/.vmetadata.vmd",
       "d/.vmeta/.vmetadata.vmc"},
      {"d//./e/a.c", false, "d/e/.vmeta/a.c.vmi", "d/e/.vmeta/a.c.vmd", "d/e/.vmeta/a.c.vmc"},
      // ".." and "." are resolved before any rule: a metadata folder followed by ".." is left.
      {"d/x/../a.c", false, "d/.vmeta/a.c.vmi", "d/.vmeta/a.c.vmd", "d/.vmeta/a.c.vmc"},
      {"w/.vmeta/../a.c", false, "w/.vmeta/a.c.vmi", "w/.vmeta/a.c.vmd", "w/.vmeta/a.c.vmc"},
      {"w/.vmeta/../../x.txt", false, ".vmeta/x.txt.vmi", ".vmeta/x.txt.vmd", ".vmeta/x.txt.vmc"},
      {"/w/.vmeta/../../../etc/os-release", false, "/etc/.vmeta/os-release.vmi",
       "/etc/.vmeta/os-release.vmd", "/etc/.vmeta/os-release.vmc"},
      {"../w/a.c", false, "../w/.vmeta/a.c.vmi", "../w/.vmeta/a.c.vmd", "../w/.vmeta/a.c.vmc"},
      {"d/.VMETA/a.c", false, "d/.VMETA/.vmeta/a.c.vmi", "d/.VMETA/.vmeta/a.c.vmd",
       "d/.VMETA/.vmeta/a.c.vmc"},
      // Paths that would put a record in the wrong folder, or are in the store already.
      {"", false, kRefused, kRefused, kRefused},
      {"..", false, kRefused, kRefused, kRefused},
      {"d/..", false, kRefused, kRefused, kRefused},
      {"d/.vmeta", true, kRefused, kRefused, kRefused},
      {"d/.vmeta/", true, kRefused, kRefused, kRefused},
      {"d/.vmeta/a.c.vmi", true, kRefused, kRefused, kRefused},
      {"d/.vmeta/sub.vmd", true, kRefused, kRefused, kRefused},
      {"w/.vmeta/workarea.vmc", true, kRefused, kRefused, kRefused},
      {".vmeta/a.c.vmi", true, kRefused, kRefused, kRefused},
      {"d/.vmeta/x/y", true, kRefused, kRefused, kRefused},
      {"d/.vmeta/x/..", true, kRefused, kRefused, kRefused},
      {"d/e/../.vmeta/a.c.vmi", true, kRefused, kRefused, kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MetadataUtils::IsPath(c.path, true), c.isPath);
    EXPECT_EQ(MetadataUtils::IsPath(c.path, false), c.isPath);
    EXPECT_EQ(Answer([&] { return MetadataUtils::ToPath(c.path, MetadataUtils::CLASS_ITEM); }),
              c.item);
    EXPECT_EQ(Answer([&] { return MetadataUtils::ToPath(c.path, false); }), c.item);
    EXPECT_EQ(Answer([&] { return MetadataUtils::ToPath(c.path, MetadataUtils::CLASS_DIR); }),
              c.dir);
    EXPECT_EQ(Answer([&] { return MetadataUtils::ToPath(c.path, true); }), c.dir);
    EXPECT_EQ(Answer([&] { return MetadataUtils::ToPath(c.path, MetadataUtils::CLASS_CONFIG); }),
              c.config);
    // The shortcut for plain paths answers as the rules do, or leaves the path to them.
    for (int recordClass : {MetadataUtils::CLASS_ITEM, MetadataUtils::CLASS_DIR}) {
      std::string plain = "untouched";
      if (MetadataUtils::ToPlainPath(c.path, recordClass, plain)) {
        EXPECT_FALSE(c.isPath);
        EXPECT_EQ(plain, recordClass == MetadataUtils::CLASS_ITEM ? c.item : c.dir);
      } else {
        EXPECT_EQ(plain, "untouched");
      }
    }
    std::string config;
    EXPECT_FALSE(MetadataUtils::ToPlainPath(c.path, MetadataUtils::CLASS_CONFIG, config));
    // A path answers as its text does, a file's and a folder's.
    for (bool isFile : {true, false}) {
      std::unique_ptr<Utilities::UniPath> path;
      try {
        path =
            std::make_unique<Utilities::UniPath>(c.path, isFile, Utilities::UniPlatform::UP_UNIX);
      } catch (const InvalidArgumentException&) {
        continue;  // not a name a path can hold
      }
      EXPECT_EQ(MetadataUtils::IsPath(*path),
                MetadataUtils::IsPath(path->ToString().c_str(), isFile))
          << path->ToString();
    }
    // Every record path made goes back to the path it was made from.
    if (c.item != kRefused && std::string(c.path) != "/") {
      EXPECT_TRUE(MetadataUtils::IsPath(c.item, true));
      std::string back = Answer([&] { return MetadataUtils::FromPath(c.item, true); });
      EXPECT_EQ(Answer([&] { return MetadataUtils::ToPath(back.c_str(), false); }), c.item);
    }
  }
  EXPECT_FALSE(MetadataUtils::IsPath(nullptr, true));
  EXPECT_EQ(Answer([] { return MetadataUtils::ToPath(nullptr, false); }), kRefused);
  EXPECT_EQ(Answer([] { return MetadataUtils::ToPath("d/a.c", 7); }), kRefused);
  std::string plain;
  EXPECT_TRUE(MetadataUtils::ToPlainPath("/w/dir/a.c", MetadataUtils::CLASS_ITEM, plain));
  EXPECT_TRUE(MetadataUtils::ToPlainPath("dir/sub/", MetadataUtils::CLASS_DIR, plain));
  EXPECT_FALSE(MetadataUtils::ToPlainPath("d/x/../a.c", MetadataUtils::CLASS_ITEM, plain));
  EXPECT_FALSE(MetadataUtils::ToPlainPath(nullptr, MetadataUtils::CLASS_ITEM, plain));
  EXPECT_FALSE(MetadataUtils::ToPlainPath("d/a.c", 7, plain));
  // The string given is reused: longer text before, and the path given as its own text.
  std::string reused = "a/text/longer/than/the/record/path/that/takes/its/place";
  EXPECT_TRUE(MetadataUtils::ToPlainPath("d/a.c", MetadataUtils::CLASS_ITEM, reused));
  EXPECT_EQ(reused, Answer([] { return MetadataUtils::ToPath("d/a.c", false); }));
  std::string own = "/w/long/enough/to/be/held/on/the/heap/b.c";
  const std::string expected = Answer([&] { return MetadataUtils::ToPath(own.c_str(), false); });
  EXPECT_TRUE(MetadataUtils::ToPlainPath(own.c_str(), MetadataUtils::CLASS_ITEM, own));
  EXPECT_EQ(own, expected);
}

// Whether path is made of plain names by the rule itself: after one leading and one trailing
// separator are set aside, names joined by single separators, none of them empty, ".", ".." or
// the metadata folder.
bool PlainByRule(const std::string& path) {
  std::string inner = path;
  if (!inner.empty() && inner.front() == '/') inner.erase(0, 1);
  if (!inner.empty() && inner.back() == '/') inner.pop_back();
  if (inner.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = inner.find('/', start);
    const std::string name =
        inner.substr(start, slash == std::string::npos ? slash : slash - start);
    if (name.empty() || name == "." || name == ".." || name == ".vmeta") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

TEST(MetadataPathTest, PlainPathShortcutKnowsEveryNameWhereverItStands) {
  // One name of each kind after plain text of every length up to a few times sixteen bytes, so
  // that it stands at every place of the pieces a path is looked at in, with and without a
  // leading and a trailing separator and names after it.
  const char* const names[] = {"a", "file68.c", ".hidden", ".",  "..", ".vmeta",
                               "",  ".vmetax",  "x.vmeta", ".v", "v",  "..."};
  int plain = 0;
  for (std::size_t prefix = 0; prefix <= 50; ++prefix) {
    std::string head;
    while (head.size() < prefix)
      head += head.size() % 7 == 6 ? '/' : static_cast<char>('b' + head.size() % 5);
    for (const char* name : names) {
      for (const char* tail : {"", "/t.c", "/u/"}) {
        for (bool leading : {false, true}) {
          for (bool trailing : {false, true}) {
            std::string path = (leading ? "/" : "") + head;
            if (!head.empty() && head.back() != '/') path += '/';
            path += name;
            path += tail;
            if (trailing) path += '/';
            SCOPED_TRACE(path);
            std::string out = "untouched";
            const bool shortcut =
                MetadataUtils::ToPlainPath(path.c_str(), MetadataUtils::CLASS_ITEM, out);
            EXPECT_EQ(shortcut, PlainByRule(path));
            if (shortcut) {
              ++plain;
              EXPECT_EQ(out, Answer([&] { return MetadataUtils::ToPath(path.c_str(), false); }));
            } else {
              EXPECT_EQ(out, "untouched");
            }
          }
        }
      }
    }
  }
  EXPECT_GT(plain, 1000);  // the shortcut is taken, not only refused
}

TEST(MetadataPathTest, FromPathGivesTheElement) {
  struct Case {
    const char* record;
    const char* element;
  };
  const Case cases[] = {
      {"dir/.vmeta/a.c.vmi", "dir/a.c"},
      {"dir/.vmeta/sub.vmd", "dir/sub"},
      {"w/.vmeta/workarea.vmc", "w/workarea"},
      {"/w/.vmeta/my file.tar.gz.vmi", "/w/my file.tar.gz"},
      {"/.vmeta/a.vmi", "/a"},
      {".vmeta/a.c.vmi", "a.c"},
      {"dir/.vmeta/x.vmi.vmi", "dir/x.vmi"},
      // Not record files: no element to give.
      {"dir/a.c", kRefused},
      {"dir/.vmeta/a.c", kRefused},
      {"dir/.vmeta/.vmi", kRefused},
      {"dir/.vmeta/", kRefused},
      {"dir/.vmeta", kRefused},
      {"dir/.vmeta/x/a.vmi", kRefused},
      {"dir/.vmeta/..vmi", kRefused},
      {"dir/.vmeta/.vmeta.vmd", kRefused},
      {"", kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    EXPECT_EQ(Answer([&] { return MetadataUtils::FromPath(c.record, true); }), c.element);
    EXPECT_EQ(Answer([&] { return MetadataUtils::FromPath(c.record, false); }), c.element);
  }
  EXPECT_EQ(Answer([] { return MetadataUtils::FromPath(nullptr, true); }), kRefused);
}

class WorkAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // w/ is a work area with a nested work area w/inner/; outside/ is none.
    dir.WriteFile("w/.vmeta/workarea.vmc", "version=8.5\n");
    dir.WriteFile("w/inner/.vmeta/workarea.vmc", "version=8.5\n");
    dir.WriteFile("w/d/e/a.c", "x");
    dir.WriteFile("outside/a.c", "x");
    dir.MakeDir("w/fake/.vmeta/workarea.vmc");  // a folder, not a record
    // Links are followed as a lookup of the whole path follows them.
    dir.WriteFile("other/.vmeta/workarea.vmc", "version=8.5\n");
    ASSERT_EQ(::symlink("../other", dir.Sub("w/to-other").c_str()), 0);
    ASSERT_EQ(::symlink("../outside", dir.Sub("w/to-outside").c_str()), 0);
  }
  std::string Root(const std::string& relative, bool isFile) {
    return Answer(
        [&] { return MetadataUtils::GetWorkAreaRoot(dir.Sub(relative).c_str(), isFile); });
  }
  TempDir dir;
};

TEST_F(WorkAreaTest, RootIsTheNearestFolderWithAWorkAreaRecord) {
  const std::string w = dir.Sub("w");
  struct Case {
    const char* relative;
    bool isFile;
    std::string root;
  };
  const Case cases[] = {
      {"w/d/e/a.c", true, w},
      {"w/d/e", false, w},
      {"w/d/e/", false, w},
      {"w", false, w},
      {"w/", true, w},  // a trailing separator names a folder whatever the flag says
      {"w/a.c", true, w},
      {"w/inner/x/y.c", true, dir.Sub("w/inner")},
      {"w/inner", false, dir.Sub("w/inner")},
      {"w/inner", true, w},  // a file named inner lives in w
      {"w/inner/../d/a.c", true, w},
      {"w/fake/a.c", true, w},
      {"w/.vmeta/a.c.vmi", true, w},
      {"w/missing/x/a.c", true, w},
      {"w/to-other/a.c", true, dir.Sub("w/to-other")},
      {"w/to-outside/a.c", true, w},
      {"w/d/e/a.c/b.c", true, w},  // below a file
      {"outside/a.c", true, "<null>"},
      {"outside", false, "<null>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    EXPECT_EQ(Root(c.relative, c.isFile), c.root);
  }
  EXPECT_EQ(MetadataUtils::GetWorkAreaRoot(nullptr, true), nullptr);
  EXPECT_EQ(MetadataUtils::GetWorkAreaRoot("", true), nullptr);
}

TEST_F(WorkAreaTest, EnsureFolderExistsMakesOnlyTheMetadataFolder) {
  struct Case {
    const char* relative;
    const char* folder;  // made by the call
  };
  const Case cases[] = {
      {"w/d/e/a.c", "w/d/e/.vmeta"},
      {"w/d/e", "w/d/.vmeta"},  // a directory's record lives beside it
      {"w/d/e/", "w/d/e/.vmeta"},
      {"w/new/b.c", "w/new/.vmeta"},
      {"w/d/.vmeta/e.vmd", "w/d/.vmeta"},
      {"w/x/.vmeta/workarea.vmc", "w/x/.vmeta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    const std::string path = dir.Sub(c.relative);
    const std::string folder = dir.Sub(c.folder);
    rmdir(folder.c_str());
    EXPECT_THROW(MetadataUtils::EnsureFolderExists(path.c_str(), false),
                 FileSystem::NoFileException);
    MetadataUtils::EnsureFolderExists(path.c_str(), true);
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    MetadataUtils::EnsureFolderExists(path.c_str(), true);  // again: nothing to do
    MetadataUtils::EnsureFolderExists(path.c_str(), false);
  }
  // Paths whose records would land elsewhere, and a metadata folder name taken by a file or by
  // a link to a folder outside.
  dir.WriteFile("w/blocked/.vmeta", "a file");
  const std::string outside = dir.MakeDir("elsewhere");
  dir.MakeDir("w/linked");
  ASSERT_EQ(symlink(outside.c_str(), dir.Sub("w/linked/.vmeta").c_str()), 0);
  struct Bad {
    const char* relative;
    const char* code;
  };
  const Bad bad[] = {
      {"w/.vmeta/x/..", "QRXFSL0000401E"},      {"w/d/.vmeta", "QRXFSL0000401E"},
      {"w/d/.vmeta/x/a.vmi", "QRXFSL0000401E"}, {"w/blocked/a.c", "QRXFSL0000402E"},
      {"w/linked/a.c", "QRXFSL0000402E"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.relative);
    try {
      MetadataUtils::EnsureFolderExists(dir.Sub(b.relative).c_str(), true);
      ADD_FAILURE() << "no exception";
    } catch (const VmException& e) {
      EXPECT_STREQ(e.GetCode(), b.code);
    }
  }
  EXPECT_FALSE(Testing::PathExists(dir.Sub("w/d/.vmeta/x")));
  EXPECT_EQ(Testing::ReadWholeFile(dir.Sub("w/blocked/.vmeta")), "a file");
  EXPECT_EQ(rmdir(outside.c_str()), 0)
      << "something was made outside the work area: " << strerror(errno);
}

TEST(MetadataPathTest, WorkAreaDefaultName) {
  EXPECT_STREQ(MetadataUtils::WORKAREA_DEFNAME, "workarea");
  EXPECT_NE(MetadataUtils::CLASS_ITEM, MetadataUtils::CLASS_DIR);
  EXPECT_NE(MetadataUtils::CLASS_DIR, MetadataUtils::CLASS_CONFIG);
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
