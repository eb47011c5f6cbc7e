/*
 * Checks the string's resizing, appending, hashing and ordering, including null input and embedded
 * zero bytes.
 */
#include "velmontari/platform/collections/rw_cstring.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

TEST(RWCStringTest, ResizeAppendAndHash) {
  struct Case {
    const char* start;
    std::size_t size;
    std::string expected;
  };
  const std::vector<Case> resizes = {
      {"abcdef", 0, ""}, {"abcdef", 3, "abc"}, {"ab", 4, "ab  "}, {"", 0, ""}};
  for (const Case& c : resizes) {
    RWCString text(c.start);
    text.resize(c.size);
    // Building the expected text from pointer and length compares padding and zero bytes too,
    // where a plain C string comparison would stop early.
    EXPECT_EQ(std::string(text.data(), text.length()), c.expected) << c.start << " " << c.size;
    EXPECT_EQ(text.data()[text.length()], '\0');
  }

  RWCString bytes;
  bytes.append("ab\0cd", 5).append("xyz", 2).append(nullptr, 4).append("!");
  EXPECT_EQ(std::string(bytes.data(), bytes.length()), std::string("ab\0cdxy!", 8));
  EXPECT_EQ(RWCString(nullptr).length(), 0u);

  EXPECT_EQ(RWCString("//PROJ/a.c").hash(), RWCString("//PROJ/a.c").hash());
  // Different texts may share a hash in general; this pins down only that these two similar paths
  // do not.
  EXPECT_NE(RWCString("//PROJ/a.c").hash(), RWCString("//PROJ/b.c").hash());
  EXPECT_LT(RWCString("a").compareTo(RWCString("b")), 0);
  EXPECT_GT(RWCString("b").compareTo("a"), 0);
  EXPECT_EQ(RWCString("a"), "a");
  // A text that is a prefix of another sorts before it.
  EXPECT_TRUE(RWCString("a") < RWCString("ab"));
}

}  // namespace
