/*
 * Checks the text form of a MetadataBlob in both directions. A string is a run of entries, each a
 * character count, a space, name=value and a closing space. One table sets up blobs and compares
 * the exact string written; another parses strings and checks the return value, the message
 * reported and the fields left behind. The tests after the tables cover what one row cannot show:
 * a round trip, parsing twice into one blob, the parsing constructor, the bytes left in the
 * caller's buffer, and very long values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/scoped_settings.h"
#include "velmontari/blob/metablob.h"
#include "velmontari/platform/utilities/os_memory.h"

using Velmontari::Metadata::MetadataBlob;
using Velmontari::Testing::MessageCollector;
using Velmontari::Utilities::OwnedText;

namespace {

// The metadata string of a blob; "(null)" when there is none.
std::string StringOf(const MetadataBlob& blob) {
  // The caller owns the text that ToString returns; OwnedText releases it once it has been copied.
  OwnedText text(blob.ToString());
  return text == nullptr ? "(null)" : std::string(text.get());
}

// Parses bytes from a heap buffer of exactly their size plus the NUL, so that any read or
// write outside the text shows under the sanitizers.
int Parse(MetadataBlob& blob, const std::string& bytes, int flags = 0, int options = 0,
          int resultCode = 0) {
  // The copy also keeps the caller's string intact, since parsing overwrites separators. The
  // buffer is gone when this returns, so the fields checked afterwards must be the blob's own
  // copies. FromString takes the result code first; here it comes last so that it can default to
  // 0.
  std::vector<char> buffer(bytes.begin(), bytes.end());
  buffer.push_back('\0');
  return blob.FromString(resultCode, buffer.data(), flags, options);
}

struct WriterCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // and underscores.
  const char* name;
  std::function<void(MetadataBlob&)> setUp;
  const char* expected;
};

class WriterTest : public ::testing::TestWithParam<WriterCase> {};

TEST_P(WriterTest, WritesTheExactString) {
  MetadataBlob blob;
  GetParam().setUp(blob);
  EXPECT_EQ(StringOf(blob), GetParam().expected);
}

// The least an item is given here: result code 0, uid, file version and spec. With no change type
// set after it, the string has no IS_MODIFIED entry.
void Item(MetadataBlob& b) {
  b.SetResultCode(0);
  b.SetUid(42);
  b.SetFileVersion(3);
  b.SetSpec("a/b.c");
}

// The order of entries is fixed, and the closing space is not counted: ITEM_SPEC= has 10
// characters and a/b.c has 5, so the count is 15. Empty status and checksum are still written, as
// are the initial -1 and 0 of fetch size and mod time, while empty moved-from, relative path and
// revision list leave no entry.
INSTANTIATE_TEST_SUITE_P(
    Strings, WriterTest,
    ::testing::Values(
        WriterCase{"item", Item,
                   "15 ITEM_SPEC=a/b.c 12 ITEM_STATUS= 18 IS_EXTRACTED=false "
                   "20 IS_HEADERSUBST=false 6 UID=42 14 FILE_VERSION=3 13 FETCH_SIZE=-1 "
                   "10 MOD_TIME=0 9 CHECKSUM= "},
        WriterCase{"fresh", [](MetadataBlob&) {}, "(null)"},
        WriterCase{"item_without_metadata",
                   [](MetadataBlob& b) {
                     Item(b);
                     // Replaces the 0 from Item. An item without metadata has no string at all,
                     // whereas a directory in the same state has one.
                     b.SetResultCode(2);
                   },
                   "(null)"},
        WriterCase{"item_full",
                   [](MetadataBlob& b) {
                     Item(b);
                     // Two characters of five bytes; counts are in characters.
                     b.SetSpec("\xc3\xa9\xe2\x82\xac");
                     b.SetStatus("a b");
                     b.SetIsExtracted(1);
                     b.SetIsHeaderSubstitutionOn(1);
                     // FETCH_SIZE= has 11 characters and 5368709120 has 10, hence 21. The value
                     // needs 64 bits.
                     b.SetFetchSize(std::int64_t{5} << 30);
                     b.SetModTime(1700000000);
                     b.SetChecksum("0123456789abcdef0123456789abcdef");
                     // The writer goes by the bits of the change type: SetChangeType(3) leaves
                     // is-modified at 0, yet true is written.
                     b.SetChangeType(3);  // modified wins over unchanged
                     b.SetMovedFrom("old.c");
                     b.SetRelPath("src/b.c");
                     b.SetRevisionList("1.1");
                     // The string has no entry for the encoding, so this value is lost when a blob
                     // is written and read back.
                     b.SetFileEncoding("never written");
                   },
                   "12 ITEM_SPEC=\xc3\xa9\xe2\x82\xac 15 ITEM_STATUS=a b 17 IS_EXTRACTED=true "
                   "19 IS_HEADERSUBST=true 6 UID=42 14 FILE_VERSION=3 21 FETCH_SIZE=5368709120 "
                   "19 MOD_TIME=1700000000 41 CHECKSUM=0123456789abcdef0123456789abcdef "
                   "16 IS_MODIFIED=true 16 MOVED_FROM=old.c 16 REL_PATH=src/b.c "
                   "17 REVISION_LIST=1.1 "},
        WriterCase{"item_unchanged_flags_not_one",
                   [](MetadataBlob& b) {
                     Item(b);
                     // Only the value 1 is written as true; this 2 and the -1 below come out as
                     // false.
                     b.SetIsExtracted(2);
                     b.SetIsHeaderSubstitutionOn(-1);
                     // 0x10 + 1: bit 1 gives IS_MODIFIED=false, and with no moved-from text the
                     // 0x10 alone adds no entry.
                     b.SetChangeType(0x11);
                     // The lowest int, formed by subtraction because 2147483648 is not an int
                     // literal. The minus sign counts too: 4 + 11 = 15.
                     b.SetUid(-2147483647 - 1);
                   },
                   "15 ITEM_SPEC=a/b.c 12 ITEM_STATUS= 18 IS_EXTRACTED=false "
                   "20 IS_HEADERSUBST=false 15 UID=-2147483648 14 FILE_VERSION=3 "
                   "13 FETCH_SIZE=-1 10 MOD_TIME=0 9 CHECKSUM= 17 IS_MODIFIED=false "},
        WriterCase{"directory_without_metadata",
                   [](MetadataBlob& b) {
                     b.SetIsDir(1);
                     // Result code 2 also makes the change type 8, which is written as nometa.
                     b.SetResultCode(2);
                   },
                   "11 IS_DIR=true 18 IS_MODIFIED=nometa "},
        WriterCase{"directory_unchanged_moved",
                   [](MetadataBlob& b) {
                     b.SetIsDir(1);
                     // Also sets the result code to 0; a directory with a result code other than 0
                     // or 2 gives no string, as the last case shows.
                     b.SetChangeType(1);
                     b.SetMovedFrom("old dir");
                     // A directory string leaves the spec out even when there is one.
                     b.SetSpec("not written");
                   },
                   "11 IS_DIR=true 17 IS_MODIFIED=false 18 MOVED_FROM=old dir "},
        WriterCase{"directory_undetermined",
                   [](MetadataBlob& b) {
                     b.SetIsDir(1);
                     b.SetResultCode(0);
                     // Bit 4 stands for a state not determined, so there is no IS_MODIFIED entry
                     // to write.
                     b.SetChangeType(4);
                   },
                   "11 IS_DIR=true "},
        WriterCase{"directory_failed",
                   [](MetadataBlob& b) {
                     b.SetIsDir(1);
                     b.SetResultCode(7);
                   },
                   "(null)"}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return info.param.name; });

TEST(MetadataStringTest, ItemAndDirectoryWritersIgnoreTheDirFlag) {
  MetadataBlob b;
  Item(b);
  // The temporary OwnedText lasts until the whole comparison is done, so the pointer stays valid.
  // The std::string on the other side makes it a comparison of text.
  EXPECT_EQ(OwnedText(b.DirectoryMetadataToString()).get(), std::string("11 IS_DIR=true "));
  b.SetIsDir(1);
  // The first 16 characters are enough to tell the item form: 3 for the count and its space, 10
  // for ITEM_SPEC= and 3 for a/b.
  EXPECT_EQ(std::string(OwnedText(b.ItemMetadataToString()).get()).substr(0, 16),
            "15 ITEM_SPEC=a/b");
}

// What a parse returns and reports, and what it leaves set.
struct ReaderCase {
  const char* name;
  // A std::string and not a char pointer, because one case has a NUL in its middle; the parse
  // takes that NUL as the end of the text.
  std::string text;
  // Flag 0x400 takes texts as they stand, without decoding hex digits. Option 2 keeps the parse
  // from reporting a message; the return value stays the same.
  int flags, options, resultCode;
  int returned;
  const char* message;  // "" for none
  // May be null, in which case only the return value and the message are checked.
  std::function<void(const MetadataBlob&)> check;
};

// The split goes by the counts. In "6 UID=42 14 FILE_VERSION=3" the second entry ends exactly at
// the end of the text and is taken, even without a closing space; with 15 in place of 14 it is
// dropped, and the parse fails for want of a file version. A count that is too small cuts the
// value: 11 for ITEM_SPEC= leaves one character, so only the two-byte letter is kept and the x
// after it is not.
class ReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTest, ParsesOrEndsCleanly) {
  const ReaderCase& c = GetParam();
  // Has to exist before the parse, so that it receives what the parse reports.
  MessageCollector messages;
  MetadataBlob blob;
  EXPECT_EQ(Parse(blob, c.text, c.flags, c.options, c.resultCode), c.returned);
  if (*c.message == '\0') {
    // The part after << is evaluated only when the check fails, so element 0 exists whenever it is
    // read.
    EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].code;
  } else {
    // ASSERT and not EXPECT, because the next line reads element 0.
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].code, c.message);
  }
  if (c.check) c.check(blob);
}

std::string S(const Velmontari::Utilities::CXString* text) { return text->data(); }

// One entry with its count, for names and values of one-byte characters.
std::string E(const std::string& name, const std::string& value) {
  // The size is in bytes, which equals the character count only for one-byte characters. E("UID",
  // "1") gives "5 UID=1 ".
  return std::to_string(name.size() + 1 + value.size()) + " " + name + "=" + value + " ";
}

// The smallest string accepted for an item: uid, file version and spec. Cases append entries to it
// to test one thing at a time.
const std::string kItem = "6 UID=42 14 FILE_VERSION=3 13 ITEM_SPEC=a.c ";

// For an item the required fields are checked in a fixed order, and the first one missing decides
// the message: uid gives 4695E, file version 4694E, spec 4693E, an empty spec counting as missing.
// A string whose first entry is malformed therefore reports the uid. Bytes that are not valid
// UTF-8 count one each, so 12 for ITEM_STATUS= and three such bytes make 15.
INSTANTIATE_TEST_SUITE_P(
    Strings, ReaderTest,
    ::testing::Values(
        ReaderCase{"empty", "", 0, 0, 0, 0, "QRXMDA0004692E",
                   [](const MetadataBlob& b) { EXPECT_EQ(b.GetResultCode(), 0); }},
        ReaderCase{"empty_quiet", "", 0, 2, 0, 0, "", nullptr},
        ReaderCase{"empty_without_metadata", "", 0, 0, 2, 1, "",
                   [](const MetadataBlob& b) { EXPECT_EQ(b.GetResultCode(), 2); }},
        ReaderCase{"other_result_not_parsed", kItem, 0, 0, 7, 1, "",
                   [](const MetadataBlob& b) {
                     // A result code other than 0 or 2 is stored and the call succeeds without
                     // reading the text, so the uid in it is not picked up.
                     EXPECT_EQ(b.GetResultCode(), 7);
                     EXPECT_EQ(b.GetUid(), -1);
                   }},
        ReaderCase{"uid_only", "6 UID=42 ", 0, 0, 0, 0, "QRXMDA0004694E",
                   [](const MetadataBlob& b) { EXPECT_EQ(b.GetUid(), 42); }},
        ReaderCase{"uid_only_quiet", "6 UID=42 ", 0, 2, 0, 0, "", nullptr},
        ReaderCase{"no_uid", "14 FILE_VERSION=3 13 ITEM_SPEC=a.c ", 0, 0, 0, 0,
                   "QRXMDA0004695E",
                   [](const MetadataBlob& b) {
                     // The required fields are checked after the entries are applied, so a failed
                     // parse leaves the values it did find.
                     EXPECT_EQ(b.GetFileVersion(), 3);
                     EXPECT_EQ(S(b.GetSpec()), "a.c");
                   }},
        ReaderCase{"no_spec", "6 UID=42 14 FILE_VERSION=3 ", 0, 0, 0, 0, "QRXMDA0004693E",
                   nullptr},
        ReaderCase{"empty_spec", "6 UID=42 14 FILE_VERSION=3 10 ITEM_SPEC= ", 0, 0, 0, 0,
                   "QRXMDA0004693E", nullptr},
        ReaderCase{"directory_needs_nothing", "11 IS_DIR=true ", 0, 0, 0, 1, "",
                   [](const MetadataBlob& b) {
                     // IS_DIR=true lifts the need for uid, file version and spec.
                     EXPECT_EQ(b.IsDir(), 1);
                     EXPECT_EQ(b.GetChangeType(), 4);  // is-modified still -1
                     EXPECT_EQ(b.IsModified(), -1);
                     EXPECT_EQ(b.GetResultCode(), 0);
                   }},
        ReaderCase{"item", kItem, 0x400, 0, 0, 1, "",
                   [](const MetadataBlob& b) {
                     EXPECT_EQ(b.GetUid(), 42);
                     EXPECT_EQ(b.GetFileVersion(), 3);
                     EXPECT_EQ(S(b.GetSpec()), "a.c");
                   }},
        // Malformed entries end the split; the entries before them are applied.
        ReaderCase{"count_past_end", "6 UID=42 99 FILE_VERSION=3 ", 0, 0, 0, 0,
                   "QRXMDA0004694E", [](const MetadataBlob& b) { EXPECT_EQ(b.GetUid(), 42); }},
        ReaderCase{"count_one_past_end", "6 UID=42 15 FILE_VERSION=3", 0, 0, 0, 0,
                   "QRXMDA0004694E", nullptr},
        ReaderCase{"count_ends_at_end", "6 UID=42 14 FILE_VERSION=3", 0, 0, 0, 0,
                   "QRXMDA0004693E",
                   [](const MetadataBlob& b) { EXPECT_EQ(b.GetFileVersion(), 3); }},
        ReaderCase{"no_space_after_count", "6 UID=42 14", 0, 0, 0, 0, "QRXMDA0004694E",
                   nullptr},
        ReaderCase{"no_equals", "6 UID=42 14 FILE_VERSION:3 13 ITEM_SPEC=a.c ", 0, 0, 0, 0,
                   "QRXMDA0004694E",
                   [](const MetadataBlob& b) { EXPECT_EQ(S(b.GetSpec()), ""); }},
        ReaderCase{"negative_count", "-6 UID=42 ", 0, 0, 0, 0, "QRXMDA0004695E", nullptr},
        ReaderCase{"zero_count", "0 UID=42 ", 0, 0, 0, 0, "QRXMDA0004695E", nullptr},
        ReaderCase{"huge_count", "99999999999999999999999 UID=42 ", 0, 0, 0, 0,
                   "QRXMDA0004695E", nullptr},
        ReaderCase{"text_not_a_number", "UID=42 ", 0, 0, 0, 0, "QRXMDA0004695E", nullptr},
        ReaderCase{"nul_inside", std::string("6 UID=42 \0 14 FILE_VERSION=3 ", 28), 0, 0, 0,
                   0, "QRXMDA0004694E", nullptr},
        ReaderCase{"count_in_middle_of_character",
                   "6 UID=42 14 FILE_VERSION=3 11 ITEM_SPEC=\xc3\xa9x ", 0x400, 0, 0, 1, "",
                   [](const MetadataBlob& b) { EXPECT_EQ(S(b.GetSpec()), "\xc3\xa9"); }},
        ReaderCase{"invalid_utf8_counts_bytes",
                   kItem + "15 ITEM_STATUS=\xff\xfe\xc3 ", 0x400, 0, 0, 1, "",
                   [](const MetadataBlob& b) { EXPECT_EQ(S(b.GetStatus()), "\xff\xfe\xc3"); }},
        ReaderCase{"unknown_and_store_only_names",
                   kItem + E("FOO", "bar") + E("X", "y") + E("uid", "1") +
                       E("DIFFTYPE", "oops"),  // DIFFTYPE 0 is applied: change type 0
                   0x400, 0, 0, 1, "",
                   [](const MetadataBlob& b) {
                     // Names are matched with their case: the uid entry in small letters does not
                     // replace 42, and unknown names are passed over.
                     EXPECT_EQ(b.GetUid(), 42);
                     EXPECT_EQ(b.GetChangeType(), 0);
                   }},
        ReaderCase{"value_with_spaces", "6 UID=42 14 FILE_VERSION=3 15 ITEM_SPEC=a b c ",
                   0x400, 0, 0, 1, "",
                   [](const MetadataBlob& b) { EXPECT_EQ(S(b.GetSpec()), "a b c"); }},
        ReaderCase{"hex_decoded", "6 UID=42 14 FILE_VERSION=3 14 ITEM_SPEC=6869 16 ITEM_STATUS=4f4b ",
                   0, 0, 0, 1, "",
                   [](const MetadataBlob& b) {
                     // With flag 0x400 absent, a text made of hex digit pairs is decoded: 68 and
                     // 69 are h and i, 4f and 4b are O and K. A text that is not hex, such as a.c,
                     // is kept.
                     EXPECT_EQ(S(b.GetSpec()), "hi");
                     EXPECT_EQ(S(b.GetStatus()), "OK");
                   }},
        ReaderCase{"hex_not_decoded_as_given",
                   "6 UID=42 14 FILE_VERSION=3 14 ITEM_SPEC=6869 16 ITEM_STATUS=4f4b ", 0x400, 0,
                   0, 1, "",
                   [](const MetadataBlob& b) {
                     // The same string with 0x400 keeps its digits.
                     EXPECT_EQ(S(b.GetSpec()), "6869");
                     EXPECT_EQ(S(b.GetStatus()), "4f4b");
                   }},
        ReaderCase{"not_hex_kept", kItem, 0, 0, 0, 1, "",
                   [](const MetadataBlob& b) { EXPECT_EQ(S(b.GetSpec()), "a.c"); }},
        ReaderCase{"is_modified_in_capitals", kItem + "16 IS_MODIFIED=TRUE ", 0, 0, 0, 1, "",
                   [](const MetadataBlob& b) {
                     // The word is matched without regard to case, and is-modified 1 then gives
                     // change type 2.
                     EXPECT_EQ(b.IsModified(), 1);
                     EXPECT_EQ(b.GetChangeType(), 2);
                   }},
        ReaderCase{"is_modified_false_and_nometa",
                   kItem + "17 IS_MODIFIED=false 18 IS_MODIFIED=NoMeta ", 0, 0, 0, 1, "",
                   [](const MetadataBlob& b) {
                     // The later of two entries with one name wins. NoMeta also turns the result
                     // code into 2, although the call passed 0.
                     EXPECT_EQ(b.IsModified(), 2);
                     EXPECT_EQ(b.GetChangeType(), 8);
                     EXPECT_EQ(b.GetResultCode(), 2);
                   }},
        ReaderCase{"is_modified_other_word_ignored",
                   kItem + "17 IS_MODIFIED=false 17 IS_MODIFIED=maybe ", 0, 0, 0, 1, "",
                   [](const MetadataBlob& b) {
                     // An unknown word changes nothing, so the false before it stands.
                     EXPECT_EQ(b.IsModified(), 0);
                     EXPECT_EQ(b.GetChangeType(), 1);
                   }},
        ReaderCase{"difftype_modified_and_moved", kItem + "11 DIFFTYPE=18 ", 0, 0, 0, 1, "",
                   [](const MetadataBlob& b) {
                     // 18 is 0x10 + 2; the number is kept whole and bit 2 gives is-modified 1. In
                     // the next case 1025 is 0x401, and masking leaves 1.
                     EXPECT_EQ(b.GetChangeType(), 18);
                     EXPECT_EQ(b.IsModified(), 1);
                   }},
        ReaderCase{"difftype_masked", kItem + "13 DIFFTYPE=1025 ", 0, 0, 0, 1, "",
                   [](const MetadataBlob& b) { EXPECT_EQ(b.GetChangeType(), 1); }},
        ReaderCase{"difftype_kept_over_is_modified",
                   kItem + "10 DIFFTYPE=1 16 IS_MODIFIED=true ", 0, 0, 0, 1, "",
                   [](const MetadataBlob& b) {
                     // Once DIFFTYPE has given the change type, IS_MODIFIED sets only its own
                     // field, even when it comes later in the string.
                     EXPECT_EQ(b.GetChangeType(), 1);
                     EXPECT_EQ(b.IsModified(), 1);
                   }},
        ReaderCase{"moved_adds_bit", kItem + "17 IS_MODIFIED=false 12 MOVED_FROM=x ", 0, 0,
                   0, 1, "",
                   [](const MetadataBlob& b) {
                     // 1 from IS_MODIFIED=false plus 0x10 for the moved-from text.
                     EXPECT_EQ(b.GetChangeType(), 0x11);
                     EXPECT_EQ(S(b.GetMovedFrom()), "x");
                   }},
        ReaderCase{"flags_and_numbers",
                   kItem + E("IS_EXTRACTED", "True") + E("IS_HEADERSUBST", "1") +
                       E("IS_DIR", "yes") + E("FETCH_SIZE", "5368709120") +
                       E("MOD_TIME", "1700000000"),
                   0, 0, 0, 1, "",
                   [](const MetadataBlob& b) {
                     // True is accepted; the 1 and the yes given to the next two flags are not,
                     // and both stay 0.
                     EXPECT_EQ(b.IsExtracted(), 1);
                     EXPECT_EQ(b.IsHeaderSubstitutionOn(), 0);
                     EXPECT_EQ(b.IsDir(), 0);
                     EXPECT_EQ(b.GetFetchSize(), std::int64_t{5} << 30);
                     EXPECT_EQ(b.GetModTime(), 1700000000L);
                   }},
        // Numbers beyond a field's range are held at its limits.
        ReaderCase{"numbers_out_of_range",
                   E("UID", "99999999999999") + E("FILE_VERSION", "-99999999999") +
                       E("FETCH_SIZE", "-999999999999999999999999999") + E("ITEM_SPEC", "a.c"),
                   0, 0, 0, 1, "",
                   [](const MetadataBlob& b) {
                     // The limit is that of the field: uid and file version stop at the ends of
                     // int, fetch size at those of 64 bits.
                     EXPECT_EQ(b.GetUid(), 2147483647);
                     EXPECT_EQ(b.GetFileVersion(), -2147483647 - 1);
                     EXPECT_EQ(b.GetFetchSize(), INT64_MIN);
                   }},
        ReaderCase{"empty_texts_keep_nothing",
                   kItem + "9 CHECKSUM= 11 MOVED_FROM= 9 REL_PATH= 14 REVISION_LIST= ", 0, 0, 0,
                   1, "",
                   [](const MetadataBlob& b) {
                     EXPECT_EQ(S(b.GetChecksum()), "");
                     // An empty MOVED_FROM does not add 0x10; the 4 comes from is-modified still
                     // being -1.
                     EXPECT_EQ(b.GetChangeType(), 4);
                   }}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

TEST(MetadataStringTest, NullTextIsNoString) {
  MessageCollector messages;
  MetadataBlob blob;
  EXPECT_EQ(blob.FromString(0, nullptr, 0, 0), 0);
  // With result code 2 no text is needed, so this call succeeds and adds no message to the one
  // from the call above.
  EXPECT_EQ(blob.FromString(2, nullptr, 0, 0), 1);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].code, "QRXMDA0004692E");
  EXPECT_EQ(messages.messages[0].text, "Error: Metadata string must be specified.");
}

TEST(MetadataStringTest, MessagesCarryTheirTexts) {
  MessageCollector messages;
  MetadataBlob blob;
  Parse(blob, "14 FILE_VERSION=3 ");
  // The file version from the string before must not linger: if it did, the message would be about
  // the spec. So a failed parse, too, makes the next one start cleared.
  Parse(blob, "5 UID=1 ");
  Parse(blob, "5 UID=1 14 FILE_VERSION=3 ");
  std::vector<std::string> texts;
  for (const auto& m : messages.messages) texts.push_back(m.code + " " + m.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "QRXMDA0004695E Error: Invalid metadata string - no item-uid.",
                       "QRXMDA0004694E Error: Invalid metadata string - no file-version.",
                       "QRXMDA0004693E Error: Invalid metadata string - no item-spec."}));
}

TEST(MetadataStringTest, RoundTripWithTextsAsGiven) {
  MetadataBlob blob;
  Item(blob);
  // A space and an equals sign inside the value: the count marks the end of an entry, and the name
  // stops at the first equals sign.
  blob.SetSpec("/proj/\xc3\xa9t\xc3\xa9 a=b.c");
  blob.SetStatus("checked \xe2\x82\xac");
  blob.SetIsExtracted(1);
  blob.SetIsHeaderSubstitutionOn(1);
  blob.SetFetchSize(std::int64_t{5} << 30);
  blob.SetModTime(2000000000);
  blob.SetChecksum("0123456789abcdef0123456789abcdef");
  blob.SetChangeType(2);
  blob.SetMovedFrom("old place/x.c");
  blob.SetRelPath("src/x.c");
  blob.SetRevisionList("1.1 1.2");
  OwnedText text(blob.ToString());
  ASSERT_NE(text, nullptr);

  MetadataBlob back;
  // The writer puts texts in as they are, so they are read with 0x400; without it a spec such as
  // 6869 would come back as hi. The parse also overwrites this text, which is why the last check
  // writes the string anew.
  ASSERT_EQ(back.FromString(0, text.get(), 0x400, 0), 1);
  EXPECT_EQ(S(back.GetSpec()), S(blob.GetSpec()));
  EXPECT_EQ(S(back.GetStatus()), S(blob.GetStatus()));
  EXPECT_EQ(back.GetUid(), 42);
  EXPECT_EQ(back.GetFileVersion(), 3);
  EXPECT_EQ(back.IsExtracted(), 1);
  EXPECT_EQ(back.IsHeaderSubstitutionOn(), 1);
  EXPECT_EQ(back.GetFetchSize(), std::int64_t{5} << 30);
  EXPECT_EQ(back.GetModTime(), 2000000000L);
  EXPECT_EQ(S(back.GetChecksum()), S(blob.GetChecksum()));
  EXPECT_EQ(S(back.GetMovedFrom()), "old place/x.c");
  EXPECT_EQ(S(back.GetRelPath()), "src/x.c");
  EXPECT_EQ(S(back.GetRevisionList()), "1.1 1.2");
  // Not the 2 that was written: the MOVED_FROM entry adds 0x10 on reading.
  EXPECT_EQ(back.GetChangeType(), 0x12);
  EXPECT_EQ(back.IsModified(), 1);
  // Written again, the same string.
  back.SetChangeType(2);
  EXPECT_EQ(StringOf(back), StringOf(blob));
}

TEST(MetadataStringTest, ParsingAgainStartsFromAClearedBlob) {
  MetadataBlob blob;
  ASSERT_EQ(Parse(blob, kItem + "12 MOVED_FROM=x 13 CHECKSUM=abcd ", 0x400), 1);
  // Leaves out moved-from and checksum, so that anything left from the first parse would show.
  ASSERT_EQ(Parse(blob, "5 UID=7 14 FILE_VERSION=1 13 ITEM_SPEC=b.c ", 0x400), 1);
  EXPECT_EQ(S(blob.GetMovedFrom()), "");
  EXPECT_EQ(S(blob.GetChecksum()), "");
  EXPECT_EQ(blob.GetUid(), 7);
  // 4 and not 0x14: the bit from the earlier moved-from text is gone as well.
  EXPECT_EQ(blob.GetChangeType(), 4);
}

TEST(MetadataStringTest, ConstructorClearsAfterAFailedParse) {
  MessageCollector messages;
  char failing[] = "6 UID=42 ";
  MetadataBlob failed(0, failing, 0, 0);
  // FromString would leave the 42 it had read. The constructor goes back to the initial values,
  // with the result code at -1 and not the 0 passed in, but the message is still reported.
  EXPECT_EQ(failed.GetUid(), -1);
  EXPECT_EQ(failed.GetResultCode(), -1);
  ASSERT_EQ(messages.messages.size(), 1u);
  // A copy, because parsing writes into the text and the constant is shared with the table.
  std::string good = kItem;
  MetadataBlob parsed(0, &good[0], 0, 0);
  EXPECT_EQ(parsed.GetUid(), 42);
  EXPECT_EQ(S(parsed.GetSpec()), "a.c");
}

TEST(MetadataStringTest, TextIsSplitInPlace) {
  std::string text = "6 UID=42 14 FILE_VERSION=3 13 ITEM_SPEC=a.c ";
  const std::size_t size = text.size();
  MetadataBlob blob;
  ASSERT_EQ(blob.FromString(0, &text[0], 0x400, 0), 1);
  EXPECT_EQ(text.size(), size);
  // The equals sign and the closing space of each entry become NUL, while the count and the space
  // after it stay. The size is passed because the text holds NULs. The literal is broken after
  // each \x00, since a digit directly behind it, as in 42, would be read as part of the escape.
  EXPECT_EQ(text, std::string("6 UID\x00"
                              "42\x00"
                              "14 FILE_VERSION\x00"
                              "3\x00"
                              "13 ITEM_SPEC\x00"
                              "a.c\x00",
                              size));
}

// A metadata string of many megabytes: a spec of eight million two-byte characters, counted
// in characters, writes and reads back whole; a count one character short or long of it ends
// the split at that entry.
TEST(MetadataStringTest, HugeStrings) {
  std::string spec;
  // 8388608 characters in 16777216 bytes, so a count in bytes would be twice as large.
  for (int i = 0; i < 8 << 20; ++i) spec += "\xc3\xa9";
  MetadataBlob b;
  b.SetResultCode(0);
  b.SetUid(1);
  b.SetFileVersion(2);
  b.SetSpec(spec.c_str());
  Velmontari::Utilities::OwnedText text(b.ToString());
  ASSERT_NE(text, nullptr);
  const std::string written = text.get();
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // without scanning the whole text. The 10 is for ITEM_SPEC=.
  EXPECT_EQ(written.rfind(std::to_string((8 << 20) + 10) + " ITEM_SPEC=", 0), 0u);
  std::vector<char> buffer(written.begin(), written.end());
  buffer.push_back('\0');
  MetadataBlob r;
  EXPECT_EQ(r.FromString(0, buffer.data(), 0x400, 0), 1);
  EXPECT_EQ(S(r.GetSpec()), spec);
  EXPECT_EQ(r.GetFileVersion(), 2);
  for (int delta : {-1, 1}) {
    // Puts a new number in front of everything from the first space on, so only the first count is
    // wrong.
    std::string wrong = std::to_string((8 << 20) + 10 + delta) + written.substr(written.find(' '));
    wrong.push_back('\0');
    MetadataBlob w;
    EXPECT_EQ(w.FromString(0, wrong.data(), 0x400, 2), 0) << delta;
    // The spec is the first entry written, so a split that ends there does not reach the uid.
    EXPECT_EQ(w.GetUid(), -1) << delta;
  }
}

}  // namespace
