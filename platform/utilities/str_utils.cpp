/*
 * Converts texts to and from numbers, truth values, percent escapes and hex pairs, and compares
 * them exactly or by the host platform's case rule. The number readers share one range-checked
 * parser and the suffix tests one helper. The conversions that return char* hand out a new string
 * from StrAlloc or StrAllocN, which the caller frees, except int64_asString, which returns the
 * caller's own buffer.
 */
#include "velmontari/platform/utilities/str_utils.h"

#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/utf8.h"
#include "velmontari/platform/utilities/utf8_internal.h"

namespace Velmontari {
namespace Utilities {

namespace {

// The ASCII ranges are spelled out so that the locale has no say; bytes from 0x80 up fall outside
// them and get escaped.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

char* Copy(const std::string& text) { return StrAllocN(text.data(), text.size()); }

// Parses the whole text as an optionally signed decimal within [low, high].
bool ParseDecimal(const char* text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  if (text == nullptr || *text == '\0') return false;
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  if (*text == '\0') return false;
  // The magnitude, at most that of the most negative value. Eighteen digits never pass it, so
  // they are taken without a check (records' sizes and times have ten or fewer); each digit
  // after them is checked first.
  constexpr std::uint64_t kMostMagnitude = std::uint64_t(1) << 63;
  std::uint64_t magnitude = 0;
  // The digits are counted: a pointer eighteen bytes on would lie past the end of a shorter text.
  std::size_t digits = 0;
  for (; *text != '\0'; ++text, ++digits) {
    // A character below '0' wraps round to a huge unsigned number, so the one test against 9
    // rejects characters on both sides of the digits.
    const unsigned digit = static_cast<unsigned char>(*text) - unsigned('0');
    if (digit > 9) return false;
    // Rearranged so that the test itself cannot overflow. After 922337203685477580 a digit 8
    // passes, since (2^63 - 8) / 10 is that same number, while a 9 gives a limit one lower and is
    // refused.
    if (digits >= 18 && magnitude > (kMostMagnitude - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  std::int64_t result;
  if (negative) {
    // A magnitude of 2^63 does not fit a positive int64, so it cannot be cast and then negated
    // like the others.
    result = magnitude == kMostMagnitude ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  } else {
    if (magnitude == kMostMagnitude) return false;
    result = static_cast<std::int64_t>(magnitude);
  }
  if (result < low || result > high) return false;
  // Written on success alone, so a failed parse leaves the caller's value as it was.
  value = result;
  return true;
}

bool EndsWith(const char* text, const char* suffix, bool caseless) {
  if (text == nullptr || suffix == nullptr) return false;
  std::size_t textLength = std::strlen(text);
  std::size_t suffixLength = std::strlen(suffix);
  if (!caseless) {
    return suffixLength <= textLength &&
           std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
  }
  // Caseless: compare the last as many characters as the suffix has (case folding can change
  // the byte length, so count characters, not bytes).
  std::size_t suffixChars = _utcsclen(suffix);
  std::size_t textChars = _utcsclen(text);
  if (suffixChars > textChars) return false;
  // Skips the characters in front of the suffix's share: "Report.TXT" has 10 and ".txt" has 4, so
  // 6 are passed over and ".TXT" is compared.
  const char* tail = _utcsninc(text, textChars - suffixChars);
  return Utf8::CaselessCompare(tail, std::strlen(tail), suffix, suffixLength) == 0;
}

}  // namespace

bool StrUtils::IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

// Two nulls are equal, but null and "" are not.
int StrUtils::Equals(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return std::strcmp(a, b) == 0;
}

int StrUtils::EqualsOnPlatform(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (!UniPlatform::IsCaseInsensitive(UniPlatform::GetHost())) return std::strcmp(a, b) == 0;
  return _utcsicmp(a, b) == 0;
}

bool StrUtils::StartsWith(const char* text, const char* prefix) {
  if (text == nullptr || prefix == nullptr) return false;
  // The comparison stops at the end of a shorter text, which then differs; an empty prefix matches
  // every non-null text.
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool StrUtils::EndsWithOnPlatform(const char* text, const char* suffix) {
  return EndsWith(text, suffix, UniPlatform::IsCaseInsensitive(UniPlatform::GetHost()));
}

char* StrUtils::ToString(int value) { return ToStringFromINT64(value); }

char* StrUtils::ToString(long value) { return ToStringFromINT64(value); }

char* StrUtils::ToString(bool value) { return StrAlloc(value ? "true" : "false"); }

char* StrUtils::ToStringFromINT64(std::int64_t value) {
  char buffer[INT64_STRING_SIZE];
  return StrAlloc(int64_asString(value, buffer));
}

int StrUtils::FromStringToInt(const char* text) {
  std::int64_t value = 0;
  // Malformed and out-of-range texts give 0, the same answer as "0"; surrounding blanks count as
  // malformed.
  return ParseDecimal(text, INT_MIN, INT_MAX, value) ? static_cast<int>(value) : 0;
}

long StrUtils::FromStringToLong(const char* text) {
  std::int64_t value = 0;
  return ParseDecimal(text, LONG_MIN, LONG_MAX, value) ? static_cast<long>(value) : 0;
}

std::int64_t StrUtils::FromStringToINT64(const char* text) {
  std::int64_t value = 0;
  return ParseDecimal(text, INT64_MIN, INT64_MAX, value) ? value : 0;
}

bool StrUtils::FromStringToBool(const char* text) {
  if (text == nullptr) return false;
  if (std::strcmp(text, "1") == 0) return true;
  static const char kTrue[] = "true";
  // A text shorter than four characters differs at its terminating NUL and returns there, so
  // text[4] is read only after four matches.
  for (int i = 0; i < 4; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != kTrue[i]) return false;
  }
  return text[4] == '\0';
}

char* StrUtils::PropEncode(const char* text) {
  if (text == nullptr) return nullptr;
  std::string out;
  out.reserve(std::strlen(text));
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (IsUnreserved(*p)) {
      out += static_cast<char>(*p);
    } else {
      // '%' is itself not unreserved and becomes "%25", which lets PropDecode tell an escape from
      // a literal percent sign.
      out += '%';
      AppendHexPair(out, *p, true);
    }
  }
  return Copy(out);
}

char* StrUtils::PropDecode(const char* text) {
  if (text == nullptr) return nullptr;
  std::string out;
  out.reserve(std::strlen(text));
  for (const char* p = text; *p; ++p) {
    if (*p == '%') {
      int byte = HexPairValue(p + 1);
      // %00 would cut the text short: it is kept as it stands, like any other non-escape.
      if (byte > 0) {
        out += static_cast<char>(byte);
        // Passes the two digits; the loop's own step passes the '%', so "a%20b" goes on at 'b'.
        p += 2;
        continue;
      }
    }
    out += *p;
  }
  return Copy(out);
}

char* StrUtils::HexEncode(const char* text) {
  if (text == nullptr) return nullptr;
  std::string out;
  out.reserve(std::strlen(text) * 2);
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    AppendHexPair(out, *p, false);
  }
  return Copy(out);
}

char* StrUtils::HexDecode(const char* text) { return hexstring_decode(text); }

// Needs a non-null text. An odd length leaves out untouched, but a bad pair further on leaves the
// bytes decoded before it in out, so out counts only when true is returned.
bool StrUtils::HexDecodeTo(const char* text, std::string& out) {
  const std::size_t length = std::strlen(text);
  if (length % 2 != 0) return false;
  out.clear();
  out.reserve(length / 2);
  for (std::size_t i = 0; i < length; i += 2) {
    const int byte = HexPairValue(text + i);
    // A pair "00" fails as well, so a decoded text holds no NUL that would cut it short when it is
    // copied as a C string.
    if (byte <= 0) return false;
    out += static_cast<char>(byte);
  }
  return true;
}

// Returns the new length, or the old one when nothing was decoded. No NUL is added: "4142" with
// length 4 becomes "AB42" and returns 2, so the caller must go by the returned length.
std::size_t StrUtils::HexDecodeInPlace(char* text, std::size_t length) {
  if (length % 2 != 0) return length;
  // All of it is checked before anything is written: an invalid text stays as it was.
  for (std::size_t i = 0; i < length; i += 2) {
    if (HexPairValue(text + i) <= 0) return length;
  }
  // Each byte goes where no pair is left to read.
  for (std::size_t i = 0; i < length; i += 2) {
    text[i / 2] = static_cast<char>(HexPairValue(text + i));
  }
  return length / 2;
}

char* StrUtils::ToUpper(const char* text) {
  if (text == nullptr) return nullptr;
  std::string out;
  // When the conversion fails the caller still gets a new string, an unchanged copy, and frees it
  // the same way.
  if (!Utf8::ToUpper(text, out)) return StrAlloc(text);
  return Copy(out);
}

}  // namespace Utilities
}  // namespace Velmontari

int StrEndsWith(const char* str, const char* suffix) {
  return Velmontari::Utilities::EndsWith(str, suffix, false);
}

int StrIEndsWith(const char* str, const char* suffix) {
  return Velmontari::Utilities::EndsWith(str, suffix, true);
}

// The buffer must have room for INT64_STRING_SIZE characters, the bound given to snprintf.
char* int64_asString(std::int64_t value, char* buffer) {
  std::snprintf(buffer, INT64_STRING_SIZE, "%" PRId64, value);
  return buffer;
}

char* hexstring_decode(const char* text) {
  if (text == nullptr) return nullptr;
  std::string out;
  // A text that is not valid hex comes back as a plain copy, so the result alone does not tell
  // whether decoding took place; HexDecodeTo does.
  if (!Velmontari::Utilities::StrUtils::HexDecodeTo(text, out)) return StrAlloc(text);
  return StrAllocN(out.data(), out.size());
}
