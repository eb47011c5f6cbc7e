/*
 * Tests for the text helpers in StrUtils, their C counterparts and the allocation calls beneath
 * them. Expected results are fixed values, tables of cases or round trips, in which the output of
 * one conversion is fed to its inverse and must give back the input. Helpers that return a new
 * char buffer pass it to the caller, so the tests hand it to Take or OwnedText, or release it with
 * VM_FREE. Platform-dependent comparisons read a process-wide host setting, which HostGuard
 * changes for the length of a scope.
 */
#include "velmontari/platform/utilities/str_utils.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <string>

#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/uni_platform.h"

namespace Velmontari {
namespace Utilities {
namespace {

// Takes ownership of the buffer and frees it on return, so a call under test can be nested
// directly in an expectation. A null result becomes the text "<null>", which keeps it distinct
// from an empty text.
std::string Take(char* text) {
  OwnedText owned(text);
  return owned ? std::string(owned.get()) : std::string("<null>");
}

// Resets the host override when a test changes it.
class HostGuard {
 public:
  explicit HostGuard(UniPlatform::Platform platform) { UniPlatform::SetHost(platform); }
  // Sets the host to UP_UNKNOWN rather than to the value found at construction, so an inner guard
  // would also end the effect of an outer one. Keep guards in separate scopes.
  ~HostGuard() { UniPlatform::SetHost(UniPlatform::UP_UNKNOWN); }
};

TEST(StrUtilsTest, EmptinessAndEquality) {
  EXPECT_TRUE(StrUtils::IsEmpty(nullptr));
  EXPECT_TRUE(StrUtils::IsEmpty(""));
  EXPECT_FALSE(StrUtils::IsEmpty(" "));

  // Null equals only null: it is not treated as an empty text, although IsEmpty accepts both.
  EXPECT_TRUE(StrUtils::Equals(nullptr, nullptr));
  EXPECT_FALSE(StrUtils::Equals(nullptr, ""));
  EXPECT_FALSE(StrUtils::Equals("", nullptr));
  EXPECT_TRUE(StrUtils::Equals("abc", "abc"));
  EXPECT_FALSE(StrUtils::Equals("abc", "ABC"));
  EXPECT_FALSE(StrUtils::Equals("abc", "abcd"));

  EXPECT_TRUE(StrUtils::StartsWith("//a/b", "//"));
  EXPECT_TRUE(StrUtils::StartsWith("abc", ""));
  EXPECT_FALSE(StrUtils::StartsWith("/a", "//"));
  EXPECT_FALSE(StrUtils::StartsWith(nullptr, "a"));
  EXPECT_FALSE(StrUtils::StartsWith("a", nullptr));
}

TEST(StrUtilsTest, PlatformComparisonsFollowTheHost) {
  {
    // The braces end this guard's life before the Windows guard below is made.
    HostGuard host(UniPlatform::UP_UNIX);
    EXPECT_FALSE(StrUtils::EqualsOnPlatform("/W/A.c", "/w/a.c"));
    EXPECT_TRUE(StrUtils::EqualsOnPlatform("/w/a.c", "/w/a.c"));
    EXPECT_FALSE(StrUtils::EndsWithOnPlatform("/w/sub/A.C", "sub/a.c"));
    EXPECT_TRUE(StrUtils::EndsWithOnPlatform("/w/sub/a.c", "sub/a.c"));
  }
  {
    HostGuard host(UniPlatform::UP_WINDOWS);
    // In UTF-8, Ä is C3 84 and ä is C3 A4, so folding only ASCII letters would fail here.
    EXPECT_TRUE(StrUtils::EqualsOnPlatform("C:\\W\\Ä.c", "c:\\w\\ä.C"));
    EXPECT_FALSE(StrUtils::EqualsOnPlatform("C:\\W\\a.c", "C:\\W\\b.c"));
    EXPECT_TRUE(StrUtils::EndsWithOnPlatform("C:\\w\\SUB\\Ä.C", "sub\\ä.c"));
    // The suffix is one character longer than the text, which must give false rather than a read
    // before the text's start.
    EXPECT_FALSE(StrUtils::EndsWithOnPlatform("a.c", "xa.c"));
  }
  EXPECT_TRUE(StrUtils::EqualsOnPlatform(nullptr, nullptr));
  EXPECT_FALSE(StrUtils::EqualsOnPlatform(nullptr, "a"));
  EXPECT_FALSE(StrUtils::EndsWithOnPlatform(nullptr, "a"));
}

TEST(StrUtilsTest, NumbersToText) {
  EXPECT_EQ(Take(StrUtils::ToString(0)), "0");
  EXPECT_EQ(Take(StrUtils::ToString(INT_MIN)), "-2147483648");
  EXPECT_EQ(Take(StrUtils::ToString(INT_MAX)), "2147483647");
  // The width of long differs between platforms, so the expected text is computed instead of
  // written out.
  EXPECT_EQ(Take(StrUtils::ToString(LONG_MIN)), std::to_string(LONG_MIN));
  EXPECT_EQ(Take(StrUtils::ToString(true)), "true");
  EXPECT_EQ(Take(StrUtils::ToString(false)), "false");
  EXPECT_EQ(Take(StrUtils::ToStringFromINT64(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(Take(StrUtils::ToStringFromINT64(INT64_MAX)), "9223372036854775807");
  // This is 2 to the power 32; a conversion that passed through 32 bits would give "0".
  EXPECT_EQ(Take(StrUtils::ToStringFromINT64(4294967296LL)), "4294967296");

  // The smallest value needs 20 characters, sign included, plus the terminator.
  char buffer[INT64_STRING_SIZE];
  EXPECT_STREQ(int64_asString(INT64_MIN, buffer), "-9223372036854775808");
  // Compares addresses, not texts: the function returns the caller's own buffer.
  EXPECT_EQ(int64_asString(-1, buffer), buffer);
  EXPECT_STREQ(buffer, "-1");
}

TEST(StrUtilsTest, TextToNumbersAtTheLimits) {
  struct Case {
    const char* text;
    int asInt;
    std::int64_t asInt64;
  };
  // Malformed and out-of-range texts give 0, the same as a real "0", and the range is judged per
  // target type: "2147483648" is 0 as int but keeps its value as INT64. The limit applies to the
  // value and not to the digit count, so leading zeros never cause a rejection.
  const Case cases[] = {
      {"0", 0, 0},
      {"42", 42, 42},
      {"+42", 42, 42},
      {"-42", -42, -42},
      {"007", 7, 7},
      {"2147483647", INT_MAX, 2147483647LL},
      {"-2147483648", INT_MIN, -2147483648LL},
      {"2147483648", 0, 2147483648LL},  // out of int range
      {"-2147483649", 0, -2147483649LL},
      {"9223372036854775807", 0, INT64_MAX},
      {"-9223372036854775808", 0, INT64_MIN},
      {"9223372036854775808", 0, 0},  // out of 64-bit range
      {"-9223372036854775809", 0, 0},
      {"99999999999999999999999", 0, 0},
      {"-0", 0, 0},
      {"000000000000000000000000042", 42, 42},  // leading zeros past nineteen digits
      {"-000000000000000000000000042", -42, -42},
      {"999999999999999999", 0, 999999999999999999LL},  // eighteen digits
      {"1000000000000000000", 0, 1000000000000000000LL},
      {"-9223372036854775807", 0, -INT64_MAX},
      {"9223372036854775809", 0, 0},
      {"18446744073709551616", 0, 0},  // a magnitude past 64 bits
      {"-18446744073709551615", 0, 0},
      {"1797933010", 1797933010, 1797933010LL},
      {"12345678901234567x", 0, 0},
      {"1234567890123456789x", 0, 0},
      {"9999999999999999999", 0, 0},  // nineteen digits past the limit
      {"00000000000000000009223372036854775807", 0, INT64_MAX},  // the limits after zeros
      {"-0000000000000000000009223372036854775808", 0, INT64_MIN},
      {"+0009223372036854775808", 0, 0},
      {nullptr, 0, 0},
      {"", 0, 0},
      {"-", 0, 0},
      {"+", 0, 0},
      {" 1", 0, 0},
      {"1 ", 0, 0},
      {"12a", 0, 0},
      {"0x10", 0, 0},
      {"1.5", 0, 0},
      {"--1", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "<null>");
    EXPECT_EQ(StrUtils::FromStringToInt(c.text), c.asInt);
    EXPECT_EQ(StrUtils::FromStringToINT64(c.text), c.asInt64);
    // Checked against the 64-bit column, so where long has 64 bits "2147483648" keeps its value
    // here, unlike in the int result.
    EXPECT_EQ(StrUtils::FromStringToLong(c.text), static_cast<long>(c.asInt64));
  }
  // Every value written comes back unchanged.
  const std::int64_t values[] = {INT64_MIN, INT64_MIN + 1, -1, 0, 1, INT64_MAX};
  for (std::int64_t value : values) {
    char* text = StrUtils::ToStringFromINT64(value);
    EXPECT_EQ(StrUtils::FromStringToINT64(text), value);
    // ToStringFromINT64 leaves the buffer to its caller.
    VM_FREE(text);
  }
}

TEST(StrUtilsTest, TextToBool) {
  struct Case {
    const char* text;
    bool value;
  };
  // Only "1" and "true" in any letter case count as true; prefixes, longer texts and null are
  // false.
  const Case cases[] = {{"true", true},   {"TRUE", true},   {"True", true}, {"1", true},
                        {"false", false}, {"0", false},     {"", false},    {nullptr, false},
                        {"tru", false},   {"truex", false}, {"yes", false}, {"11", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(StrUtils::FromStringToBool(c.text), c.value) << (c.text ? c.text : "<null>");
  }
  // The string returned by Take lives until the end of the full expression, so c_str() stays valid
  // during the call.
  EXPECT_TRUE(StrUtils::FromStringToBool(Take(StrUtils::ToString(true)).c_str()));
  EXPECT_FALSE(StrUtils::FromStringToBool(Take(StrUtils::ToString(false)).c_str()));
}

// Every byte value 1..255, as one text.
std::string AllBytes() {
  std::string text;
  // Zero is left out because it would end the C string. The counter is an int since an unsigned
  // char could never reach 256.
  for (int b = 1; b < 256; ++b) text += static_cast<char>(b);
  return text;
}

TEST(StrUtilsTest, PropEncodingRoundTripsEveryByte) {
  const std::string all = AllBytes();
  std::string encoded = Take(StrUtils::PropEncode(all.c_str()));
  for (char c : encoded) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '.' || c == '_' || c == '-' || c == '%';
    // The cast through unsigned char prints a high byte as 128 to 255 instead of a negative
    // number.
    ASSERT_TRUE(allowed) << "unescaped byte " << static_cast<int>(static_cast<unsigned char>(c));
  }
  EXPECT_EQ(Take(StrUtils::PropDecode(encoded.c_str())), all);

  EXPECT_EQ(Take(StrUtils::PropEncode("a b/c%d.e_f-g")), "a%20b%2Fc%25d.e_f-g");
  EXPECT_EQ(Take(StrUtils::PropEncode("\xC3\xA4")), "%C3%A4");
  EXPECT_EQ(Take(StrUtils::PropEncode("")), "");
  EXPECT_EQ(Take(StrUtils::PropEncode(nullptr)), "<null>");

  struct Case {
    const char* text;
    const char* decoded;
  };
  // A percent sign without two hex digits after it stays as it is. In "%%41" the first one is
  // followed by "%4" and is kept, then "%41" becomes "A". "%00" also stays, since a decoded zero
  // byte would cut the text short.
  const Case cases[] = {
      {"a%20b", "a b"}, {"%2f%2F", "//"}, {"100%", "100%"}, {"%4", "%4"},
      {"%zz", "%zz"},   {"%%41", "%A"},   {"%00x", "%00x"}, {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Take(StrUtils::PropDecode(c.text)), c.decoded) << c.text;
  }
  EXPECT_EQ(Take(StrUtils::PropDecode(nullptr)), "<null>");
}

TEST(StrUtilsTest, HexEncodingRoundTripsEveryByte) {
  const std::string all = AllBytes();
  std::string encoded = Take(StrUtils::HexEncode(all.c_str()));
  // Fatal on failure, because the substr calls below rely on the length: 255 bytes give 510
  // digits.
  ASSERT_EQ(encoded.size(), all.size() * 2);
  EXPECT_EQ(encoded.substr(0, 6), "010203");
  EXPECT_EQ(encoded.substr(encoded.size() - 4), "feff");
  EXPECT_EQ(Take(StrUtils::HexDecode(encoded.c_str())), all);
  std::string upper = encoded;
  // Passing toupper a negative char would be undefined, hence the cast.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(Take(hexstring_decode(upper.c_str())), all);

  struct Case {
    const char* text;
    const char* decoded;
  };
  // Decoding is all or nothing: "61zz" comes back whole although "61" alone is "a". An odd digit
  // count, a space or a zero byte ("0061") likewise leaves the text unchanged.
  const Case cases[] = {
      {"6974656d", "item"}, {"4A4b", "JK"},   {"", ""},         {"616", "616"},
      {"61zz", "61zz"},     {"0061", "0061"}, {"item", "item"}, {"61 62", "61 62"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Take(StrUtils::HexDecode(c.text)), c.decoded) << c.text;
    EXPECT_EQ(Take(hexstring_decode(c.text)), c.decoded) << c.text;
    std::string inPlace = c.text;
    // The bytes are written over the digits and the new length is returned, so the string must be
    // cut to it. For a text that can't be decoded the length stays the same.
    inPlace.resize(StrUtils::HexDecodeInPlace(inPlace.data(), inPlace.size()));
    EXPECT_EQ(inPlace, c.decoded) << c.text;
  }
  std::string inPlace = upper;
  inPlace.resize(StrUtils::HexDecodeInPlace(inPlace.data(), inPlace.size()));
  EXPECT_EQ(inPlace, all);
  EXPECT_EQ(Take(StrUtils::HexDecode(nullptr)), "<null>");
  EXPECT_EQ(Take(StrUtils::HexEncode(nullptr)), "<null>");
}

TEST(StrUtilsTest, UpperCaseBeyondAscii) {
  struct Case {
    const char* text;
    const char* upper;
  };
  // Case mapping can change the number of characters. The literal is split after \x9F because the
  // following "e" would otherwise be read as another hex digit.
  const Case cases[] = {
      {"abc-1_z", "ABC-1_Z"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC", "\xC3\x84\xC3\x96\xC3\x9C"},  // äöü
      {"stra\xC3\x9F"
       "e",
       "STRASSE"},                               // ß grows to SS
      {"\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\x92"},  // αβ
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Take(StrUtils::ToUpper(c.text)), c.upper) << c.text;
  }
  EXPECT_EQ(Take(StrUtils::ToUpper(nullptr)), "<null>");
  // Invalid UTF-8 does not crash and keeps the ASCII around it.
  std::string odd =
      Take(StrUtils::ToUpper("a\xFF"
                             "b\xC3"));
  // Only the ASCII letters are checked; what becomes of the invalid bytes is left open.
  EXPECT_NE(odd.find('A'), std::string::npos);
  EXPECT_NE(odd.find('B'), std::string::npos);
}

TEST(StrUtilsTest, CEndsWith) {
  struct Case {
    const char* text;
    const char* suffix;
    int exact;
    int caseless;
  };
  // An empty suffix matches, while null on either side does not.
  const Case cases[] = {
      {"dir/a.c.vmi", ".vmi", 1, 1},
      {"dir/a.c.VMI", ".vmi", 0, 1},
      {"dir/\xC3\x84.c", "\xC3\xA4.C", 0, 1},
      {".vmi", ".vmi", 1, 1},
      {"vmi", ".vmi", 0, 0},
      {"abc", "", 1, 1},
      {nullptr, ".vmi", 0, 0},
      {"abc", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "<null>");
    // Both sides are reduced to bool, so any nonzero return counts as a match.
    EXPECT_EQ(StrEndsWith(c.text, c.suffix) != 0, c.exact != 0);
    EXPECT_EQ(StrIEndsWith(c.text, c.suffix) != 0, c.caseless != 0);
  }
}

TEST(OsMemoryTest, CopiesAndReleases) {
  OwnedText copy(StrAlloc("text"));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy.get(), "text");
  EXPECT_EQ(StrAlloc(nullptr), nullptr);
  OwnedText part(StrAllocN("abcdef", 3));
  EXPECT_STREQ(part.get(), "abc");
  OwnedText shortText(StrAllocN("ab", 10));  // stops at the text's end
  EXPECT_STREQ(shortText.get(), "ab");
  // The C library's malloc may return null for size 0; VM_ALLOC must return a pointer that can be
  // released.
  void* zero = VM_ALLOC(0);
  EXPECT_NE(zero, nullptr);
  VM_FREE(zero);
  VM_FREE(nullptr);
}

}  // namespace
}  // namespace Utilities
}  // namespace Velmontari
