/*
 * Checks two linked name rules from tables: which strings can stand as one path element, and which
 * element a record file's name describes. Stripping a record suffix can leave a string the first
 * rule refuses.
 */
#include "velmontari/platform/filesystem/record_path.h"

#include <gtest/gtest.h>

#include <string>

#include "velmontari/platform/filesystem/plain_name.h"

namespace Velmontari {
namespace FileSystem {
namespace {

TEST(PlainNameTest, RefusesEveryNameTheRulesWouldHaveToResolve) {
  const struct {
    const char* name;
    bool plain;
  } cases[] = {
      {"a.c", true},     {".hidden", true}, {"...", true},  {"..a", true},
      {".vmeta2", true}, {"my file", true}, {"", false},    {".", false},
      {"..", false},     {".vmeta", false}, {"a/b", false}, {"/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlainName(c.name), c.plain) << '"' << c.name << '"';
    EXPECT_EQ(IsPlainName(std::string_view(c.name), ".vmeta"), c.plain) << '"' << c.name << '"';
  }
  EXPECT_FALSE(IsPlainName(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(IsDotName(".") && IsDotName("..") && !IsDotName("...") && !IsDotName(""));
}

TEST(RecordFileBaseTest, NamesTheElementARecordFileDescribes) {
  // Only the last suffix goes, so "x.vmi.vmd" gives the folder "x.vmi". "..vmi" would leave "."
  // and ".vmeta.vmd" would leave ".vmeta", so both must give an empty base.
  const struct {
    const char* name;
    const char* base;
    bool isFolder;
  } cases[] = {
      {"a.c.vmi", "a.c", false}, {"sub.vmd", "sub", true}, {"x.vmi.vmd", "x.vmi", true},
      {".vmi", "", false},       {"a.c", "", false},       {"..vmi", "", false},
      {".vmeta.vmd", "", false}, {"..vmd", "", false},     {"workarea.vmc", "", false},
  };
  for (const auto& c : cases) {
    // Starts opposite to the expected flag, so a call that leaves it unset fails below. Rows with
    // an empty base leave the flag unchecked.
    bool isFolder = !c.isFolder;
    const std::string base(RecordFileBase(c.name, isFolder));
    EXPECT_EQ(base, c.base) << c.name;
    if (!base.empty()) {
      EXPECT_EQ(isFolder, c.isFolder) << c.name;
    }
  }
}

}  // namespace
}  // namespace FileSystem
}  // namespace Velmontari
