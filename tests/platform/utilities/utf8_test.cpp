#include "velmontari/platform/utilities/utf8.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

TEST(Utf8Test, CountsAndStepsOverCharacters) {
  struct Case {
    const char* text;
    std::size_t characters;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA4", 1},  // ä
      {"a\xE2\x82\xAC"
       "b",
       3},                       // a€b
      {"\xF0\x9F\x98\x80x", 2},  // emoji then x
      {"\xFF\xFE", 2},           // bytes that start nothing
      {"\x80\x80", 2},           // lone continuation bytes
      {"\xC3", 1},               // truncated two-byte sequence at the end
      {"\xE2\x82", 2},           // truncated three-byte sequence
      {"\xF0\x9F\x98", 3},       // truncated four-byte sequence
      {"\xC0\xAF", 2},           // overlong '/'
      {"\xED\xA0\x80", 3},       // a surrogate
      {"\xF4\x90\x80\x80", 4},   // above U+10FFFF
      {"\xE2\x82"
       "a",
       3},  // truncated sequence followed by ASCII
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(_utcsclen(c.text), c.characters);
    // Stepping by the full count reaches the terminating NUL, and further steps stay there.
    const char* end = c.text + std::strlen(c.text);
    EXPECT_EQ(_utcsninc(c.text, c.characters), end);
    EXPECT_EQ(_utcsninc(c.text, c.characters + 5), end);
    // Stepping one at a time visits exactly as many characters.
    std::size_t steps = 0;
    for (const char* p = c.text; *p; p = _utcsninc(p, 1)) ++steps;
    EXPECT_EQ(steps, c.characters);
  }
  EXPECT_EQ(_utcsclen(nullptr), 0u);
  EXPECT_EQ(_utcsninc(nullptr, 1), nullptr);
  const char* text = "x\xC3\xA4y";
  EXPECT_EQ(_utcsninc(text, 2), text + 3);
  EXPECT_EQ(_utcsninc(text, 0), text);
}

TEST(Utf8Test, TruncatedSequenceInBufferStopsAtNul) {
  // A lead byte right before the NUL, with readable bytes after it that must not be counted.
  const char buffer[] = {'a', '\xF0', '\0', '\x9F', '\x98', '\x80', '\0'};
  EXPECT_EQ(_utcsclen(buffer), 2u);
  EXPECT_EQ(_utcsninc(buffer, 10), buffer + 2);
}

TEST(Utf8Test, CaselessComparison) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"abc", "ABC", 0},
      {"abc", "abd", -1},
      {"ABD", "abc", 1},
      {"ab", "abc", -1},
      {"", "", 0},
      {"\xC3\x84rger", "\xC3\xA4RGER", 0},  // Ärger / äRGER
      {"stra\xC3\x9F"
       "e",
       "STRASSE", 0},                               // full folding: ß = ss
      {"\xCE\xA3\xCE\xB9", "\xCF\x83\xCE\x99", 0},  // Σι / σΙ
      {"a", "\xC3\xA4", -1},                        // code point order
      {"\xFF", "\xFF", 0},                          // invalid bytes compare as bytes
      {"a\xFF", "A\xFF", 0},
      {"\xFE", "\xFF", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    int result = _utcsicmp(c.a, c.b);
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
    int reverse = _utcsicmp(c.b, c.a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
  }
  // Texts whose folding does not fit on the stack.
  std::string lower, upper;
  for (int i = 0; i < 2000; ++i) {
    lower += "\xC3\xA4";
    upper += "\xC3\x84";
  }
  EXPECT_EQ(_utcsicmp(lower.c_str(), upper.c_str()), 0);
  EXPECT_LT(_utcsicmp(upper.c_str(), (lower + "a").c_str()), 0);
  EXPECT_GT(_utcsicmp((upper + "\xC3\x9F").c_str(), (lower + "SR").c_str()), 0);
  EXPECT_EQ(_utcsicmp(nullptr, nullptr), 0);
  EXPECT_LT(_utcsicmp(nullptr, "a"), 0);
  EXPECT_GT(_utcsicmp("a", nullptr), 0);
}

TEST(Utf8Test, LastOccurrenceOfACharacter) {
  const char* text = "dir.x/a\xE2\x82\xAC.c.vmi";
  EXPECT_STREQ(_utcsrchr(text, '.'), ".vmi");
  EXPECT_STREQ(_utcsrchr(text, '/'), "/a\xE2\x82\xAC.c.vmi");
  EXPECT_STREQ(_utcsrchr(text, 0x20AC), "\xE2\x82\xAC.c.vmi");  // €
  EXPECT_EQ(_utcsrchr(text, 'z'), nullptr);
  EXPECT_EQ(_utcsrchr(text, 0), text + std::strlen(text));
  EXPECT_EQ(_utcsrchr(nullptr, '.'), nullptr);
  EXPECT_EQ(_utcsrchr(text, -1), nullptr);
  // A continuation byte inside a character is never taken for an ASCII match.
  EXPECT_EQ(_utcsrchr("\xE2\x82\xAC", 0x82), nullptr);
}

TEST(Utf8Test, AccessOfUtf8Paths) {
  Velmontari::Testing::TempDir dir;
  std::string file = dir.WriteFile("\xC3\xA4rger.txt", "x");
  EXPECT_EQ(_uutfaccess(file.c_str(), F_OK), 0);
  EXPECT_EQ(_uutfaccess(file.c_str(), R_OK), 0);
  errno = 0;
  EXPECT_EQ(_uutfaccess(dir.Sub("missing").c_str(), F_OK), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(_uutfaccess(nullptr, F_OK), -1);
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
