// UTF-8 helpers shared inside the platform library (not exported): sequence decoding and the
// ICU-backed case mapping that StrUtils and the C routines of utf8.h build on.
#ifndef VELMONTARI_PLATFORM_UTILITIES_UTF8_INTERNAL_H
#define VELMONTARI_PLATFORM_UTILITIES_UTF8_INTERNAL_H

#include <cstddef>
#include <string>

namespace Velmontari {
namespace Utilities {
namespace Utf8 {

// The code point given for a byte that does not start a valid sequence.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Length in bytes (1 to 4) of the character at `at` (which must not be the terminating NUL);
// 1 for a byte that does not start a well-formed sequence. Never reads past a NUL.
std::size_t SequenceLength(const char* at, char32_t* codePoint);
// Writes the UTF-8 form of c into out (4 bytes of room); 0 for a value that is no character.
std::size_t Encode(char32_t c, char* out);

// Full Unicode upper case / case folding through ICU; false when ICU fails.
bool ToUpper(const char* text, std::string& out);
bool FoldCase(const char* text, std::size_t length, std::string& out);
// Caseless three-way comparison (-1, 0, 1) of two UTF-8 texts by their full case foldings.
// Texts whose folding fits 1 KiB are folded on the stack; longer ones are folded on the heap,
// or, when mayAllocate is false, compared by simple (per code point) folding.
int CaselessCompare(const char* a, std::size_t aLength, const char* b, std::size_t bLength,
                    bool mayAllocate = true);

}  // namespace Utf8
}  // namespace Utilities
}  // namespace Velmontari

#endif
