// The tool's own text rules: which paths its ignore patterns hide, and how it quotes names.
#include "tools/vmeta/ignore_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/vmeta/quoted_name.h"

namespace Velmontari {
namespace Tools {
namespace {

// Drives IgnoreRules and QuotedName on literal strings, so no row needs its path to exist on disk.
// Each row of a table pairs an input with the exact result wanted, and one loop at the end of the
// test runs them all. HideCase is one such row: isFolder tells the rules what the path is, which
// decides whether "build/" hides "build".
struct HideCase {
  const char* exclude;
  const char* include;
  const char* path;
  bool isFolder;
  bool hidden;
};

// The last rows fix how the two lists combine: an include pattern wins over an exclude, so
// build/keep/k.txt shows while build/other.txt stays hidden, and an include alone hides nothing.
TEST(IgnoreRulesTest, HidesAsGitsIgnoreFilesDo) {
  const HideCase cases[] = {
      {"*.o", "", "a.o", false, true},
      {"*.o", "", "src/deep/b.o", false, true},
      {"*.o", "", "a.oo", false, false},
      {"*.o", "", "dir.o/x.c", false, true},  // below a folder the pattern matches
      {"build/", "", "build", true, true},
      {"build/", "", "build", false, false},  // a file of that name is not a folder
      {"build/", "", "src/build/gen.c", false, true},
      {"/TODO", "", "TODO", false, true},
      {"/TODO", "", "src/TODO", false, false},
      {"doc/*.html", "", "doc/a.html", false, true},
      {"doc/*.html", "", "doc/sub/a.html", false, false},  // '*' never takes a '/'
      {"doc/*.html", "", "x/doc/a.html", false, false},    // anchored
      {"doc/**/*.html", "", "doc/a.html", false, true},
      {"doc/**/*.html", "", "doc/a/b/c.html", false, true},
      {"**/tmp", "", "tmp", true, true},
      {"**/tmp", "", "a/b/tmp", true, true},
      {"logs/**", "", "logs/a/b.txt", false, true},
      {"a?c", "", "abc", false, true},
      {"a?c", "", "a/c", false, false},
      {"[ab].c", "", "b.c", false, true},
      {"[!ab].c", "", "b.c", false, false},
      {"[a-c].c", "", "c.c", false, true},
      {"\\*.c", "", "*.c", false, true},
      {"\\*.c", "", "a.c", false, false},
      {"# a note\n\n*.o  \n", "", "x.o", false, true},
      {"# *.o", "", "x.o", false, false},
      {"build/", "build/keep/", "build/keep/k.txt", false, false},
      {"build/", "build/keep/", "build/other.txt", false, true},
      {"*.log", "important.log", "important.log", false, false},
      {"", "*.c", "a.c", false, false},
  };
  for (const HideCase& c : cases) {
    IgnoreRules rules(c.exclude, c.include);
    // The message leaves out isFolder, so the two "build" rows print alike; the expected value
    // tells them apart, true being the folder.
    EXPECT_EQ(rules.Hides(c.path, c.isFolder), c.hidden)
        << "exclude [" << c.exclude << "] include [" << c.include << "] path " << c.path;
  }
}

TEST(IgnoreRulesTest, ListsRoundTripTheirPatterns) {
  // Deliberately not in sorted order and ending in a newline, so a List that sorted or dropped the
  // last newline would fail.
  const std::string list = "*.o\nbuild/\n/TODO\n";
  EXPECT_EQ(IgnoreRules::List(IgnoreRules::Patterns(list)), list);
  EXPECT_TRUE(IgnoreRules::Patterns("").empty());
  EXPECT_TRUE(IgnoreRules("", "").Empty());
}

// Bytes that cannot be shown become three octal digits, so 0x7f gives \177. A spaced arrow forces
// quotes, but "a->b" stays bare.
TEST(QuotedNameTest, QuotesWhatCouldBeMisread) {
  const struct {
    // The literal "a\x01" "b" is split because \x would otherwise take the b as a further hex
    // digit.
    std::string path;
    std::string written;
  } cases[] = {
      {"src/a.c", "src/a.c"},
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\""},
      {"a\nb", "\"a\\nb\""},
      {"a\tb", "\"a\\tb\""},
      {"a\x01" "b", "\"a\\001b\""},
      {"a\x7f", "\"a\\177\""},
      {"bad\xff", "\"bad\\377\""},
      {"\xc0\xaf", "\"\\300\\257\""},          // an overlong '/'
      {"\xed\xa0\x80", "\"\\355\\240\\200\""},  // a surrogate
      {"caf\xc3\xa9\n", "\"caf\xc3\xa9\\n\""},  // valid UTF-8 kept inside the quotes
      {"a -> b", "\"a -> b\""},
      {"a->b", "a->b"},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"-dash", "-dash"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuotedName(c.path), c.written) << c.path;
}

}  // namespace
}  // namespace Tools
}  // namespace Velmontari
