#include "velmontari/platform/filesystem/property_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Velmontari {
namespace FileSystem {
namespace {

// What the marks of text must be, worked out here byte by byte from the text itself.
void ExpectMarks(const PropertyTextMarks& marks, const std::string& text) {
  std::size_t lines = 0;
  bool nul = false;
  bool escape = false;
  bool control = false;
  ASSERT_EQ(marks.Words(), (text.size() + 63) / 64);
  for (std::size_t i = 0; i < marks.Words() * 64; ++i) {
    const bool feedBit = (marks.LineFeeds()[i / 64] >> (i % 64)) & 1;
    const bool equalsBit = (marks.Equals()[i / 64] >> (i % 64)) & 1;
    if (i >= text.size()) {
      ASSERT_FALSE(feedBit || equalsBit) << "past the end, at " << i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    ASSERT_EQ(feedBit, c == '\n') << "at " << i;
    ASSERT_EQ(equalsBit, c == '=') << "at " << i;
    lines += c == '\n';
    nul = nul || c == 0;
    escape = escape || c == '\\';
    control = control || (c != '\n' && (c <= 0x1f || c == 0x7f));
  }
  EXPECT_EQ(marks.Lines(), lines);
  EXPECT_EQ(marks.AnyNul(), nul);
  EXPECT_EQ(marks.AnyEscape(), escape);
  EXPECT_EQ(marks.AnyRawControl(), control);
}

// Both passes, one after the other on the same marks (so that what one text left is never
// taken for the next's), give what the text holds.
void ExpectBothPasses(PropertyTextMarks& marks, const std::string& text) {
  marks.Mark(text.data(), text.size());
  ExpectMarks(marks, text);
  marks.MarkByteByByte(text.data(), text.size());
  ExpectMarks(marks, text);
}

TEST(PropertyTextMarksTest, EveryByteIsMarkedForWhatItIsWhereverItLies) {
  // Each byte value at each place of a text that spans three 64-byte steps and ends within a
  // 16-byte one, and of texts ending right before, at and after it. Bytes above 0x7f are no
  // control characters, 0x1f and 0x7f are, 0x20 and 0x7e are not.
  PropertyTextMarks marks;
  for (const std::size_t length : {1u, 15u, 16u, 17u, 63u, 64u, 65u, 150u}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string text(length, 'x');
        text[at] = static_cast<char>(byte);
        SCOPED_TRACE("length " + std::to_string(length) + ", byte " + std::to_string(byte) +
                     " at " + std::to_string(at));
        ExpectBothPasses(marks, text);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(PropertyTextMarksTest, TextsOfEverySizeAreMarkedAlike) {
  PropertyTextMarks marks;
  const std::string record =
      "checksum=0123456789abcdef0123456789abcdef\ncomment=a\\x3db\nfetch-size=1000\n"
      "item-spec=2f70726f6a2f30\nmtime=1700000000\nversion=8.5\n";
  std::string many;
  while (many.size() < 20000) many += record;
  const std::string texts[] = {
      "",
      "\n",
      "a=1\n",
      record,
      std::string("k=\0v\n", 5),
      "k=\t\r\x01\x1f\x7f\n",
      many,                              // beyond the marks kept without a heap block
      "a=1\nb=2\n",                      // short again after a long one
      many + std::string(1, '\0'),       // a NUL at the very end
      std::string(4096, '='),            // the largest text marked without a heap block
      std::string(4097, '\n'),           // and one byte more
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE("length " + std::to_string(text.size()));
    ExpectBothPasses(marks, text);
  }
}

}  // namespace
}  // namespace FileSystem
}  // namespace Velmontari
