#include "velmontari/platform/utilities/utf8.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velmontari/platform/utilities/loaded_library.h"
#include "velmontari/platform/utilities/utf8_internal.h"

#ifndef VM_LIBICUUC_SONAME
#define VM_LIBICUUC_SONAME "libicuuc.so"
#endif

namespace Velmontari {
namespace Utilities {
namespace Utf8 {

namespace {
// Continuation bytes have the form 10xxxxxx, 80 to BF.
inline bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
}  // namespace

// Works out the length from the lead byte, then collects six bits from each further byte. E2 82 AC
// starts with value 2, becomes 0x82 after the second byte and 0x20AC after the third, with length
// 3. codePoint may be null when only the length matters.
std::size_t SequenceLength(const char* at, char32_t* codePoint) {
  const auto* p = reinterpret_cast<const unsigned char*>(at);
  unsigned char lead = p[0];
  if (lead < 0x80) {
    if (codePoint) *codePoint = lead;
    return 1;
  }
  std::size_t length;
  char32_t value;
  // Only the second byte ever needs a narrower range than 80 to BF; the lead bytes E0, ED, F0 and
  // F4 tighten it below.
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // Stray continuation bytes (80 to BF), C0 and C1, which could only begin overlong forms, and
    // F5 to FF, which would exceed U+10FFFF, all end up here.
    if (codePoint) *codePoint = kInvalid;
    return 1;
  }
  // Each byte is checked before the next is read: the terminating NUL is never a
  // continuation byte, so the scan stops on it.
  if (p[1] < low || p[1] > high) {
    if (codePoint) *codePoint = kInvalid;
    return 1;
  }
  value = (value << 6) | (p[1] & 0x3F);
  for (std::size_t i = 2; i < length; ++i) {
    // A broken sequence gives up only its lead byte, and decoding resumes at the next one. E2 82
    // 41 therefore counts as three characters: two invalid bytes and 'A'.
    if (!IsContinuation(p[i])) {
      if (codePoint) *codePoint = kInvalid;
      return 1;
    }
    value = (value << 6) | (p[i] & 0x3F);
  }
  if (codePoint) *codePoint = value;
  return length;
}

// The inverse of SequenceLength: 0x20AC gives E2 82 AC. No terminating NUL is written, so the
// caller must use the returned length.
std::size_t Encode(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    // Surrogates have no UTF-8 form. Refusing them here matches the limit SequenceLength sets
    // after lead byte ED, so whatever is written can be decoded again.
    if (c >= 0xD800 && c <= 0xDFFF) return 0;
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  if (c <= 0x10FFFF) {
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
  }
  return 0;
}

namespace {

// ICU's names carry its version (ucasemap_open_72): its headers rename them, and so the name
// is taken after that renaming.
#define VM_ICU_NAME(function) VM_ICU_NAME_TEXT(function)
#define VM_ICU_NAME_TEXT(function) #function

// The few functions of ICU that case mapping takes, resolved once, when a text is first
// mapped: most commands never map one, and ICU is not loaded for them.
struct Icu {
  decltype(&ucasemap_open) open = nullptr;
  decltype(&ucasemap_close) close = nullptr;
  decltype(&ucasemap_utf8ToUpper) toUpper = nullptr;
  decltype(&ucasemap_utf8FoldCase) foldCase = nullptr;
  decltype(&u_foldCase) foldChar = nullptr;

  std::vector<LibrarySymbol> Entries() {
    return {Symbol(VM_ICU_NAME(ucasemap_open), open), Symbol(VM_ICU_NAME(ucasemap_close), close),
            Symbol(VM_ICU_NAME(ucasemap_utf8ToUpper), toUpper),
            Symbol(VM_ICU_NAME(ucasemap_utf8FoldCase), foldCase),
            Symbol(VM_ICU_NAME(u_foldCase), foldChar)};
  }
};

// ICU, or null when it cannot be loaded (case mapping then fails, as an ICU failure does).
const Icu* LoadIcu() { return LoadTable<Icu>(VM_LIBICUUC_SONAME, nullptr); }

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { LoadIcu()->close(map); }
};

// One case map per thread: ucasemap objects are not to be shared between threads.
UCaseMap* ThreadCaseMap() {
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map;
  if (!map) {
    const Icu* icu = LoadIcu();
    if (icu == nullptr) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    map.reset(icu->open("", U_FOLD_CASE_DEFAULT, &status));
    if (U_FAILURE(status)) map.reset();
  }
  return map.get();
}

// The simple case folding of one code point (itself when ICU cannot be had).
std::uint32_t FoldChar(char32_t c) {
  const Icu* icu = LoadIcu();
  if (icu == nullptr) return static_cast<std::uint32_t>(c);
  return static_cast<std::uint32_t>(icu->foldChar(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

using CaseFunction = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t,
                                 UErrorCode*);

// Runs one ICU mapping into out, growing it at most once. The text must not lie inside out,
// because resizing may move or overwrite it. After a false result the content of out is not a
// mapped text.
bool MapCase(const char* text, std::size_t length, CaseFunction function, std::string& out) {
  UCaseMap* map = ThreadCaseMap();
  // The limit keeps the first buffer size, one and a half times the length plus 8, within the
  // int32_t that ICU takes.
  if (map == nullptr || length > static_cast<std::size_t>(INT32_MAX / 4)) return false;
  // Mapping can lengthen a text, so the first guess leaves room: 10 bytes get a buffer of 23. Most
  // texts then need a single pass.
  out.resize(length + length / 2 + 8);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = function(map, &out[0], static_cast<int32_t>(out.size()), text,
                              static_cast<int32_t>(length), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU still reports the full length needed, so the second attempt can be sized
      // exactly, with one byte more for the NUL.
      out.resize(static_cast<std::size_t>(needed) + 1);
      continue;
    }
    if (U_FAILURE(status)) return false;
    out.resize(static_cast<std::size_t>(needed));
    return true;
  }
  return false;
}

int32_t ToUpperFunction(const UCaseMap* map, char* dest, int32_t capacity, const char* src,
                        int32_t length, UErrorCode* status) {
  return LoadIcu()->toUpper(map, dest, capacity, src, length, status);
}

int32_t FoldFunction(const UCaseMap* map, char* dest, int32_t capacity, const char* src,
                     int32_t length, UErrorCode* status) {
  return LoadIcu()->foldCase(map, dest, capacity, src, length, status);
}

inline unsigned char AsciiLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

}  // namespace

bool ToUpper(const char* text, std::string& out) {
  return MapCase(text, std::strlen(text), ToUpperFunction, out);
}

bool FoldCase(const char* text, std::size_t length, std::string& out) {
  return MapCase(text, length, FoldFunction, out);
}

namespace {

// memcmp promises only the sign of its result, while CaselessCompare promises -1, 0 or 1.
inline int Sign(int value) { return (value > 0) - (value < 0); }

int CompareBytes(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
  std::size_t n = aLength < bLength ? aLength : bLength;
  int result = n == 0 ? 0 : std::memcmp(a, b, n);
  if (result != 0) return Sign(result);
  // When the common part is equal the shorter text sorts first: "abc" before "abcd".
  return (aLength > bLength) - (aLength < bLength);
}

// Simple (one code point to one) case folding, compared character by character: the fallback
// for names too long for the stack buffers when no allocation is allowed. A byte that starts
// no valid sequence sorts after every character, by its value.
int CompareSimpleFolded(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
  std::string_view x(a, aLength), y(b, bLength);
  std::size_t i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    char32_t p, q;
    i += SequenceLength(x.data() + i, &p);
    j += SequenceLength(y.data() + j, &q);
    std::uint32_t kp =
        p == kInvalid ? 0x110000u + static_cast<unsigned char>(x[i - 1]) : FoldChar(p);
    std::uint32_t kq =
        q == kInvalid ? 0x110000u + static_cast<unsigned char>(y[j - 1]) : FoldChar(q);
    if (kp != kq) return kp < kq ? -1 : 1;
  }
  return (i < x.size()) - (j < y.size());
}

// Folds text into buffer; the folded length, or -1 when it does not fit or ICU fails.
int32_t FoldInto(const char* text, std::size_t length, char* buffer, int32_t capacity) {
  UCaseMap* map = ThreadCaseMap();
  if (map == nullptr || length > static_cast<std::size_t>(INT32_MAX)) return -1;
  UErrorCode status = U_ZERO_ERROR;
  int32_t folded =
      LoadIcu()->foldCase(map, buffer, capacity, text, static_cast<int32_t>(length), &status);
  if (U_FAILURE(status) || folded > capacity) return -1;  // overflow is a failure too
  return folded;
}

}  // namespace

int CaselessCompare(const char* a, std::size_t aLength, const char* b, std::size_t bLength,
                    bool mayAllocate) {
  // ASCII folds to its lower case, as the full folding does: compare the leading ASCII part
  // directly and fold only from the first character beyond ASCII. Byte order of folded UTF-8
  // is code point order.
  const std::size_t n = aLength < bLength ? aLength : bLength;
  std::size_t i = 0;
  for (; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    // Stops even if only one side is beyond ASCII, because such a character can fold to an ASCII
    // letter: the Kelvin sign U+212A folds to 'k' and must equal it.
    if ((x | y) >= 0x80) break;
    if (x != y) {
      // The order is that of the lower-case letters, as in the folded texts: '_' (0x5F) sorts
      // before 'A', which counts as 'a' (0x61).
      x = AsciiLower(x);
      y = AsciiLower(y);
      if (x != y) return x < y ? -1 : 1;
    }
  }
  // No character folds to nothing, so a text that ran out first sorts first.
  if (i == n) return (aLength > bLength) - (aLength < bLength);
  // The skipped part is pure ASCII, so both remainders begin at a character boundary.
  a += i;
  b += i;
  aLength -= i;
  bLength -= i;

  constexpr int32_t kCapacity = 1024;
  char foldedA[kCapacity], foldedB[kCapacity];
  int32_t lengthA = FoldInto(a, aLength, foldedA, kCapacity);
  // Both texts must be folded the same way for their bytes to be comparable, so once a fails there
  // is no point in folding b.
  int32_t lengthB = lengthA < 0 ? -1 : FoldInto(b, bLength, foldedB, kCapacity);
  if (lengthA >= 0 && lengthB >= 0) {
    return CompareBytes(foldedA, static_cast<std::size_t>(lengthA), foldedB,
                        static_cast<std::size_t>(lengthB));
  }
  // Simple folding can give another answer than full folding: "ß" equals "ss" when fully folded,
  // but stays a single character here.
  if (!mayAllocate) return CompareSimpleFolded(a, aLength, b, bLength);
  std::string heapA, heapB;
  if (!FoldCase(a, aLength, heapA) || !FoldCase(b, bLength, heapB)) {
    // Without a folding the raw bytes decide, so here letters that differ only in case count as
    // different.
    return CompareBytes(a, aLength, b, bLength);
  }
  return CompareBytes(heapA.data(), heapA.size(), heapB.data(), heapB.size());
}

}  // namespace Utf8
}  // namespace Utilities
}  // namespace Velmontari

using Velmontari::Utilities::Utf8::SequenceLength;

std::size_t _utcsclen(const char* text) {
  if (text == nullptr) return 0;
  std::size_t count = 0;
  while (*text) {
    text += SequenceLength(text, nullptr);
    ++count;
  }
  return count;
}

const char* _utcsninc(const char* text, std::size_t count) {
  if (text == nullptr) return nullptr;
  // A count beyond the end leaves the result on the terminating NUL, not null.
  while (count > 0 && *text) {
    text += SequenceLength(text, nullptr);
    --count;
  }
  return text;
}

int _utcsicmp(const char* a, const char* b) {
  // Null sorts before every text, the empty one included, and equals only another null.
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  return Velmontari::Utilities::Utf8::CaselessCompare(a, std::strlen(a), b, std::strlen(b));
}

const char* _utcsrchr(const char* text, int c) {
  // The test for negative values matters: -1 converted to char32_t is kInvalid and would otherwise
  // match the first malformed byte, or the last.
  if (text == nullptr || c < 0) return nullptr;
  // As with strrchr, searching for 0 finds the terminating NUL. The loop below stops before it and
  // could not.
  if (c == 0) return text + std::strlen(text);
  const char* last = nullptr;
  // Scans from the front and keeps the latest match, since decoding forward is what tells where
  // characters begin.
  while (*text) {
    char32_t codePoint;
    std::size_t length = SequenceLength(text, &codePoint);
    if (codePoint == static_cast<char32_t>(c)) last = text;
    text += length;
  }
  return last;
}

int _uutfaccess(const char* path, int mode) {
  if (path == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // The bytes of the path go to the system unchanged, and errno is the one access sets.
  return access(path, mode);
}

extern "C" std::size_t _utfseqlen(const char* at) {
  if (at == nullptr || *at == '\0') return 0;
  char32_t value = 0;
  const std::size_t length = Velmontari::Utilities::Utf8::SequenceLength(at, &value);
  return value == Velmontari::Utilities::Utf8::kInvalid ? 0 : length;
}
