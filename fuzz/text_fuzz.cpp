// The text routines on arbitrary bytes: message formats with a fixed set of values (a sink
// checks the finished text), the StrUtils encoders and decoders and decimal conversions, and
// the UTF-8 routines.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "velmontari/platform/messages/msg.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/utf8.h"

using Velmontari::Utilities::OwnedText;
using Velmontari::Utilities::StrUtils;

namespace {

const char kCode[] = "QRXFUZ0000001I";
const int kValueCount = 6;
// Odd numbers take texts, even numbers ints.
const char* const kTexts[] = {"alpha", "", "x%1.a.s%y"};
const int kInts[] = {42, INT_MIN, -7};

struct SinkState {
  std::string format;
  int calls = 0;
};

size_t ValuesLength() {
  size_t total = 0;
  for (const char* t : kTexts) total += std::strlen(t);
  return total + 3 * 12;
}

void CheckingSink(const char* code, const char* text, void* context) {
  SinkState* state = static_cast<SinkState*>(context);
  ++state->calls;
  FUZZ_CHECK(code != nullptr && std::string(code) == kCode);
  FUZZ_CHECK(text != nullptr);
  const std::string got = text;
  // Each placeholder is at least five bytes of format and gives at most one value.
  FUZZ_CHECK(got.size() <= state->format.size() + (state->format.size() / 5 + 1) * ValuesLength());
  // A format without '%' comes out as it is.
  if (state->format.find('%') == std::string::npos) FUZZ_CHECK(got == state->format);
}

// Makes every placeholder's kind match the value passed at its number, and breaks those
// numbered beyond the values passed, so that MsgX reads only what it is given.
std::string MatchKinds(std::string format) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    size_t j = i + 1;
    unsigned long number = 0;
    size_t digits = 0;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
      if (number < 1000000) number = number * 10 + static_cast<unsigned long>(format[j] - '0');
      ++j;
      ++digits;
    }
    if (digits == 0 || j >= format.size() || format[j] != '.') continue;
    ++j;
    while (j < format.size() && format[j] != '.' && format[j] != '%') ++j;
    if (j + 2 >= format.size() || format[j] != '.' || format[j + 2] != '%') continue;
    char& kind = format[j + 1];
    if (kind != 'd' && kind != 's') continue;
    if (number == 0 || number > static_cast<unsigned long>(kValueCount)) {
      kind = 'x';
    } else {
      kind = (number % 2 == 1) ? 's' : 'd';
    }
  }
  return format;
}

void FuzzMessage(const std::string& raw) {
  static SinkState state;
  state.format = MatchKinds(raw);
  state.calls = 0;
  MsgSetSink(CheckingSink, &state);
  FUZZ_CHECK(MsgX(0, kCode, state.format.c_str(), 0, kTexts[0], kInts[0], kTexts[1], kInts[1],
                  kTexts[2], kInts[2]) == 0);
  FUZZ_CHECK(state.calls == 1);
  MsgStrPush(kCode, raw.c_str());
  FUZZ_CHECK(state.calls == 2);
  MsgSetSink(nullptr, nullptr);
}

// The whole-text decimal reading the conversions promise.
bool ReferenceDecimal(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty()) return false;
  size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (i == text.size()) return false;
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return false;
  }
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

void FuzzStrUtils(const std::string& text) {
  const char* t = text.c_str();
  OwnedText encoded(StrUtils::PropEncode(t));
  OwnedText decoded(StrUtils::PropDecode(encoded.get()));
  FUZZ_CHECK(std::string(decoded.get()) == text);
  OwnedText freeDecoded(StrUtils::PropDecode(t));
  FUZZ_CHECK(freeDecoded != nullptr && std::strlen(freeDecoded.get()) <= text.size());

  OwnedText hex(StrUtils::HexEncode(t));
  FUZZ_CHECK(std::strlen(hex.get()) == 2 * text.size());
  OwnedText unhex(StrUtils::HexDecode(hex.get()));
  FUZZ_CHECK(std::string(unhex.get()) == text);
  OwnedText freeHex(StrUtils::HexDecode(t));
  std::string decodedHex = freeHex.get();
  if (decodedHex != text) {
    // Decoded: the text was hex, and encodes back to it in lower case.
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    OwnedText reencoded(StrUtils::HexEncode(decodedHex.c_str()));
    FUZZ_CHECK(lower == reencoded.get());
  }
  OwnedText cHex(hexstring_decode(t));
  FUZZ_CHECK(decodedHex == cHex.get());

  long long value = 0;
  bool ok = ReferenceDecimal(text, INT_MIN, INT_MAX, value);
  FUZZ_CHECK(StrUtils::FromStringToInt(t) == (ok ? value : 0));
  ok = ReferenceDecimal(text, LONG_MIN, LONG_MAX, value);
  FUZZ_CHECK(StrUtils::FromStringToLong(t) == (ok ? value : 0));
  ok = ReferenceDecimal(text, INT64_MIN, INT64_MAX, value);
  std::int64_t v64 = StrUtils::FromStringToINT64(t);
  FUZZ_CHECK(v64 == (ok ? value : 0));
  OwnedText back(StrUtils::ToStringFromINT64(v64));
  FUZZ_CHECK(StrUtils::FromStringToINT64(back.get()) == v64);
  char buffer[INT64_STRING_SIZE];
  FUZZ_CHECK(std::string(int64_asString(v64, buffer)) == back.get());
  (void)StrUtils::FromStringToBool(t);

  OwnedText upper(StrUtils::ToUpper(t));
  FUZZ_CHECK(upper != nullptr);
}

void FuzzUtf8(const std::string& a, const std::string& b) {
  const size_t count = _utcsclen(a.c_str());
  FUZZ_CHECK(count <= a.size());
  FUZZ_CHECK(_utcsninc(a.c_str(), count) == a.c_str() + a.size());
  FUZZ_CHECK(_utcsninc(a.c_str(), count + 3) == a.c_str() + a.size());
  if (count > 0) {
    const char* last = _utcsninc(a.c_str(), count - 1);
    FUZZ_CHECK(last >= a.c_str() && last < a.c_str() + a.size());
  }
  FUZZ_CHECK(_utcsicmp(a.c_str(), a.c_str()) == 0);
  int ab = _utcsicmp(a.c_str(), b.c_str());
  int ba = _utcsicmp(b.c_str(), a.c_str());
  FUZZ_CHECK((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0));
  int c = b.empty() ? 0 : static_cast<unsigned char>(b[0]);
  if (b.size() >= 3)
    c = (c << 16) | (static_cast<unsigned char>(b[1]) << 8) | static_cast<unsigned char>(b[2]);
  const char* found = _utcsrchr(a.c_str(), c % 0x110000);
  FUZZ_CHECK(found == nullptr || (found >= a.c_str() && found <= a.c_str() + a.size()));
  (void)StrEndsWith(a.c_str(), b.c_str());
  (void)StrIEndsWith(a.c_str(), b.c_str());
  OwnedText upperA(StrUtils::ToUpper(a.c_str()));
  OwnedText upperOfUpper(StrUtils::ToUpper(upperA.get()));
  FUZZ_CHECK(upperOfUpper != nullptr);
}

}  // namespace

// Input: one byte choosing the routine, then the text (two texts split at the first NUL for
// the pairwise routines).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string first = rest.c_str();
  std::string second = first.size() < rest.size() ? rest.substr(first.size() + 1) : first;
  second = second.c_str();
  switch (data[0] % 3) {
    case 0:
      FuzzMessage(first);
      break;
    case 1:
      FuzzStrUtils(first);
      break;
    default:
      FuzzUtf8(first, second);
      break;
  }
  return 0;
}
