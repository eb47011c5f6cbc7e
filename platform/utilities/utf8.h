// UTF-8 text routines. Counting and stepping treat a multi-byte character as one; a byte that
// does not start a valid sequence counts as one character of its own, so no input can make them
// read past the terminating NUL.
#ifndef VELMONTARI_PLATFORM_UTILITIES_UTF8_H
#define VELMONTARI_PLATFORM_UTILITIES_UTF8_H

#include <cstddef>

#include "velmontari/platform/platform_export.h"

extern "C" {
// Number of characters of text (0 for null).
VM_PLATFORM_API std::size_t _utcsclen(const char* text);
// text advanced by count characters, stopping at the terminating NUL.
VM_PLATFORM_API const char* _utcsninc(const char* text, std::size_t count);
// Caseless comparison (full Unicode case folding): negative, 0 or positive.
VM_PLATFORM_API int _utcsicmp(const char* a, const char* b);
// The last occurrence of character c (a Unicode code point) in text, or null.
VM_PLATFORM_API const char* _utcsrchr(const char* text, int c);
// access(2) for a UTF-8 path: 0, or -1 with errno set.
VM_PLATFORM_API int _uutfaccess(const char* path, int mode);
// Length in bytes (1 to 4) of the well-formed UTF-8 sequence at `at`; 0 when none starts
// there (a stray byte, an overlong form, a surrogate, a value past U+10FFFF) and at the NUL.
VM_PLATFORM_API std::size_t _utfseqlen(const char* at);
}

#endif
