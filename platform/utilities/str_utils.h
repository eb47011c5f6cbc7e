// Text helpers of the suite. Every char* returned is a new string the caller releases with
// OsFreeMemoryFunc; every const char* argument may be null unless said otherwise.
#ifndef VELMONTARI_PLATFORM_UTILITIES_STR_UTILS_H
#define VELMONTARI_PLATFORM_UTILITIES_STR_UTILS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "velmontari/platform/platform_export.h"
#include "velmontari/platform/utilities/uni_platform.h"

namespace Velmontari {
namespace Utilities {

class VM_PLATFORM_API StrUtils {
 public:
  StrUtils() = delete;

  static bool IsEmpty(const char* text);  // null or ""
  // Non-zero when equal; two nulls are equal, null and "" are not.
  static int Equals(const char* a, const char* b);
  // As Equals, caseless on platforms whose paths are (Windows, OS/2) of the host.
  static int EqualsOnPlatform(const char* a, const char* b);
  static bool StartsWith(const char* text, const char* prefix);
  // text ends with suffix, caseless on the host platform when its paths are.
  static bool EndsWithOnPlatform(const char* text, const char* suffix);

  // Decimal texts: "-2147483648", "true"/"false".
  static char* ToString(int value);
  static char* ToString(long value);
  static char* ToString(bool value);
  static char* ToStringFromINT64(std::int64_t value);
  // Whole-text decimal conversions (optional sign, no blanks, in range); anything else, null
  // and "" included, gives 0 (false for the boolean).
  static int FromStringToInt(const char* text);
  static long FromStringToLong(const char* text);
  static std::int64_t FromStringToINT64(const char* text);
  // "true" or "1", in any case, give true.
  static bool FromStringToBool(const char* text);

  // Hex digits, the one place the suite reads and writes them. The value of a digit of either
  // case, -1 for any other character.
  static int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // The byte of the two digits at pair (pair[1] is not read when pair[0] is no digit); -1 when
  // either is no digit.
  static int HexPairValue(const char* pair) {
    int high = HexDigitValue(pair[0]);
    if (high < 0) return -1;
    int low = HexDigitValue(pair[1]);
    return low < 0 ? -1 : high * 16 + low;
  }
  // Writes the two digits of byte at out[0] and out[1], in capitals when upper.
  static void WriteHexPair(char* out, unsigned char byte, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out[0] = digits[byte >> 4];
    out[1] = digits[byte & 0xF];
  }
  static void AppendHexPair(std::string& out, unsigned char byte, bool upper) {
    char pair[2];
    WriteHexPair(pair, byte, upper);
    out.append(pair, 2);
  }

  // Percent-encoding of every byte outside [A-Za-z0-9._-] as %XX (capital hex), and back.
  // A '%' not followed by two hex digits is kept as it stands, and so is "%00" (a NUL cannot be
  // part of a text).
  static char* PropEncode(const char* text);
  static char* PropDecode(const char* text);
  // Lowercase hex of every byte, and back (either case). Text that is not valid hex (odd
  // length, other characters, or decoding to a NUL byte) comes back unchanged.
  static char* HexEncode(const char* text);
  static char* HexDecode(const char* text);
  // The decoding HexDecode makes, into out; false, with out unspecified, when text is not
  // valid hex.
  static bool HexDecodeTo(const char* text, std::string& out);
  // The same decoding of the length bytes at text, written over them: the decoded length, or
  // length with nothing written when they are not valid hex.
  static std::size_t HexDecodeInPlace(char* text, std::size_t length);
  // Upper case of UTF-8 text, beyond ASCII.
  static char* ToUpper(const char* text);
};

}  // namespace Utilities
}  // namespace Velmontari

// Plain C helpers of the suite.
extern "C" {
// Non-zero when str ends with suffix; StrIEndsWith ignores case (UTF-8 aware).
VM_PLATFORM_API int StrEndsWith(const char* str, const char* suffix);
VM_PLATFORM_API int StrIEndsWith(const char* str, const char* suffix);
// Writes the decimal text of value into buffer (at least INT64_STRING_SIZE bytes) and returns
// buffer.
#define INT64_STRING_SIZE 21
VM_PLATFORM_API char* int64_asString(std::int64_t value, char* buffer);
// Hex-decodes text as StrUtils::HexDecode does: a new string, text unchanged when not hex.
VM_PLATFORM_API char* hexstring_decode(const char* text);
}

#endif
