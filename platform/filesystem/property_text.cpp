#include "velmontari/platform/filesystem/property_text.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Velmontari {
namespace FileSystem {

namespace {

constexpr std::size_t kGroup = 64;  // bytes per mask word

std::size_t WordsFor(std::size_t length) { return (length + kGroup - 1) / kGroup; }

}  // namespace

void PropertyTextMarks::Prepare(std::size_t length) {
  m_wordCount = WordsFor(length);
  if (m_wordCount <= kInlineWords) {
    m_words = m_inline;
  } else {
    if (m_heapWords < m_wordCount) {
      m_heap.reset(new std::uint64_t[2 * m_wordCount]);
      m_heapWords = m_wordCount;
    }
    m_words = m_heap.get();
  }
  std::memset(m_words, 0, 2 * m_wordCount * sizeof(std::uint64_t));
  m_lines = 0;
  m_anyNul = m_anyEscape = m_anyRawControl = false;
}

void PropertyTextMarks::MarkByteByByte(const char* text, std::size_t length) {
  Prepare(length);
  std::uint64_t* lineFeeds = m_words;
  std::uint64_t* equals = m_words + m_wordCount;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::uint64_t bit = std::uint64_t{1} << (i % kGroup);
    if (c == '\n') {
      lineFeeds[i / kGroup] |= bit;
      ++m_lines;
      continue;
    }
    if (c == '=') equals[i / kGroup] |= bit;
    if (c == '\\') m_anyEscape = true;
    if (c == 0) m_anyNul = true;
    if (c < 0x20 || c == 0x7f) m_anyRawControl = true;
  }
}

#if defined(__SSE2__)

void PropertyTextMarks::Mark(const char* text, std::size_t length) {
  Prepare(length);
  std::uint64_t* lineFeeds = m_words;
  std::uint64_t* equals = m_words + m_wordCount;
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i equalsSign = _mm_set1_epi8('=');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1f);
  const __m128i del = _mm_set1_epi8(0x7f);
  const __m128i zero = _mm_setzero_si128();
  __m128i escapes = zero;
  __m128i controls = zero;
  // The line feeds of each byte lane, summed into lines before a lane can pass 255.
  __m128i feedCounts = zero;
  std::size_t countedGroups = 0;
  std::size_t lines = 0;
  auto addCounts = [&] {
    const __m128i sums = _mm_sad_epu8(feedCounts, zero);
    lines += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    feedCounts = zero;
    countedGroups = 0;
  };
  // The last group, when short, is taken from a copy padded with a byte that marks nothing.
  alignas(16) char last[kGroup];
  for (std::size_t word = 0; word < m_wordCount; ++word) {
    const std::size_t at = word * kGroup;
    const char* group = text + at;
    if (length - at < kGroup) {
      std::memset(last, 'a', kGroup);
      std::memcpy(last, group, length - at);
      group = last;
    }
    std::uint64_t feedBits = 0;
    std::uint64_t equalsBits = 0;
    for (std::size_t step = 0; step < kGroup / 16; ++step) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group + 16 * step));
      const __m128i feeds = _mm_cmpeq_epi8(bytes, lineFeed);
      feedCounts = _mm_sub_epi8(feedCounts, feeds);  // a match is -1
      // Unsigned bytes up to 0x1f are those the unsigned minimum with 0x1f leaves as they are;
      // a NUL is one of them.
      const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
      escapes = _mm_or_si128(escapes, _mm_cmpeq_epi8(bytes, backslash));
      controls = _mm_or_si128(
          controls, _mm_or_si128(_mm_andnot_si128(feeds, low), _mm_cmpeq_epi8(bytes, del)));
      const unsigned shift = static_cast<unsigned>(16 * step);
      feedBits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(feeds)))
                  << shift;
      equalsBits |= static_cast<std::uint64_t>(static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, equalsSign))))
                    << shift;
    }
    lineFeeds[word] = feedBits;
    equals[word] = equalsBits;
    if (++countedGroups == 63) addCounts();  // 4 steps a group: at most 252 a lane
  }
  addCounts();
  m_lines = lines;
  m_anyEscape = _mm_movemask_epi8(escapes) != 0;
  m_anyRawControl = _mm_movemask_epi8(controls) != 0;
  // Only a text with a raw control byte can hold a NUL, and such a text is refused anyway.
  m_anyNul = m_anyRawControl && std::memchr(text, 0, length) != nullptr;
}

#else

void PropertyTextMarks::Mark(const char* text, std::size_t length) { MarkByteByByte(text, length); }

#endif

}  // namespace FileSystem
}  // namespace Velmontari
