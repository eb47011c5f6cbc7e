// What the property file reader needs to know of a text before it keeps any of it, found in one
// pass (not part of the library's interface): how many lines it has, whether it holds a NUL, an
// escape or a raw control byte, and where its line feeds and '=' are, as bit masks. With the
// masks, the lines of a text without escapes are cut where they lie without a search per line.
//
// On processors with 16-byte vector steps the pass takes 16 bytes at a time; elsewhere it takes
// them one by one. Both give the same marks for every text (MarkByteByByte is kept for that
// comparison, and as the portable pass).
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_PROPERTY_TEXT_H
#define VELMONTARI_PLATFORM_FILESYSTEM_PROPERTY_TEXT_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace FileSystem {

class VM_PLATFORM_API PropertyTextMarks {
 public:
  PropertyTextMarks() = default;
  PropertyTextMarks(const PropertyTextMarks&) = delete;
  PropertyTextMarks& operator=(const PropertyTextMarks&) = delete;

  // Marks text, length bytes (it may hold NULs), forgetting any text marked before.
  void Mark(const char* text, std::size_t length);
  // The same marks, found one byte at a time.
  void MarkByteByByte(const char* text, std::size_t length);

  std::size_t Lines() const { return m_lines; }  // its line feeds
  bool AnyNul() const { return m_anyNul; }
  bool AnyEscape() const { return m_anyEscape; }  // a backslash
  // A byte no well-formed property file holds raw: a control character other than the line
  // feed (a NUL among them), or DEL.
  bool AnyRawControl() const { return m_anyRawControl; }

  // Bit i % 64 of word i / 64 is set when byte i of the text is a line feed (an '='); bits past
  // the text's end are clear. Words() words each, valid until the next Mark.
  const std::uint64_t* LineFeeds() const { return m_words; }
  const std::uint64_t* Equals() const { return m_words + m_wordCount; }
  std::size_t Words() const { return m_wordCount; }

 private:
  // Room for the masks of a text of length bytes, cleared.
  void Prepare(std::size_t length);

  // Texts up to 4 KiB, a record's size many times over, are marked without a heap block.
  static constexpr std::size_t kInlineWords = 64;

  std::uint64_t m_inline[2 * kInlineWords];
  std::unique_ptr<std::uint64_t[]> m_heap;
  std::size_t m_heapWords = 0;
  std::uint64_t* m_words = m_inline;
  std::size_t m_wordCount = 0;
  std::size_t m_lines = 0;
  bool m_anyNul = false;
  bool m_anyEscape = false;
  bool m_anyRawControl = false;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
