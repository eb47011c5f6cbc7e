/*
 * Checks MetadataBlob as a value: what a new one holds, how text is stored, how copies compare,
 * and how change type, is-modified and result code move together. Of turns a blob into a plain
 * Fields record, so that one comparison covers numbers and texts alike; Filled supplies a blob
 * whose values a lost copy would show. The state setters are driven from a table, each row
 * starting from the same odd state. The parse in the copy test is there only to make the used flag
 * visible, since no getter used here shows it.
 */
#include "velmontari/blob/metablob.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scoped_settings.h"
#include "velmontari/platform/collections/rw_factory.h"
#include "velmontari/platform/collections/rw_string_id.h"

using Velmontari::Metadata::MetadataBlob;
using Velmontari::Testing::MessageCollector;

namespace {

// Gives a std::string so that the checks compare characters; comparing what data() returns would
// compare addresses.
std::string Text(const Velmontari::Utilities::CXString* text) { return text->data(); }

// Every field of a blob, for comparing two blobs whole.
struct Fields {
  // The order of these fields is the order of the values in Of and in the braces of the
  // initial-value test. Swapping two of the same type would still compile.
  int resultCode, uid, fileVersion, isModified, extracted, changeType;
  std::int64_t fetchSize, diskSize;
  int headerSubst, isDir;
  long modTime;
  std::vector<std::string> texts;
  bool operator==(const Fields& o) const {
    // A field added above has to be added here and in Of as well, or a difference in it goes
    // unnoticed.
    return resultCode == o.resultCode && uid == o.uid && fileVersion == o.fileVersion &&
           isModified == o.isModified && extracted == o.extracted && changeType == o.changeType &&
           fetchSize == o.fetchSize && diskSize == o.diskSize && headerSubst == o.headerSubst &&
           isDir == o.isDir && modTime == o.modTime && texts == o.texts;
  }
};

// The texts go in as spec, moved-from, checksum, status, relative path, revision list, encoding.
// The checks on texts rely on these positions.
Fields Of(const MetadataBlob& b) {
  return Fields{
      b.GetResultCode(),
      b.GetUid(),
      b.GetFileVersion(),
      b.IsModified(),
      b.IsExtracted(),
      b.GetChangeType(),
      b.GetFetchSize(),
      b.GetDiskSize(),
      b.IsHeaderSubstitutionOn(),
      b.IsDir(),
      b.GetModTime(),
      {Text(b.GetSpec()), Text(b.GetMovedFrom()), Text(b.GetChecksum()), Text(b.GetStatus()),
       Text(b.GetRelPath()), Text(b.GetRevisionList()), Text(b.GetFileEncoding())}};
}

// A blob with every field away from its initial value.
MetadataBlob Filled() {
  MetadataBlob b;
  b.SetResultCode(0);
  b.SetUid(42);
  b.SetFileVersion(3);
  b.SetIsExtracted(1);
  // Also sets is-modified to 1, which is why that setter is not called here.
  b.SetChangeType(2);
  // 5368709120 does not fit in 32 bits; cut down to them it would come back as 1073741824.
  b.SetFetchSize(std::int64_t{5} << 30);
  b.SetDiskSize(77);
  b.SetIsHeaderSubstitutionOn(1);
  b.SetIsDir(0);
  b.SetModTime(1700000000);
  b.SetSpec("/proj/a.c");
  b.SetMovedFrom("old/a.c");
  b.SetChecksum("0123456789abcdef0123456789abcdef");
  b.SetStatus("ok");
  b.SetRelPath("src/a.c");
  b.SetRevisionList("1.1 1.2");
  b.SetFileEncoding("UTF-8");
  return b;
}

TEST(MetadataBlobTest, NewBlobHoldsInitialValues) {
  MetadataBlob b;
  // Change type 8 beside is-modified -1 is a state of its own: SetChangeType(8) would give
  // is-modified 2 and result code 2.
  EXPECT_EQ(Of(b), (Fields{-1, -1, -1, -1, -1, 8, -1, -1, 0, 0, 0, {"", "", "", "", "", "", ""}}));
}

TEST(MetadataBlobTest, TextSettersCopyAndIgnoreNull) {
  MetadataBlob b;
  std::string spec = "a/b.c";
  b.SetSpec(spec.c_str());
  // Changing the caller's buffer after the call shows that the blob holds its own characters.
  spec[0] = 'x';
  EXPECT_EQ(Text(b.GetSpec()), "a/b.c");
  // Null leaves the earlier text in place, while the empty string below replaces it.
  b.SetSpec(nullptr);
  EXPECT_EQ(Text(b.GetSpec()), "a/b.c");
  b.SetSpec("");
  EXPECT_EQ(Text(b.GetSpec()), "");
  for (auto set : {&MetadataBlob::SetMovedFrom, &MetadataBlob::SetChecksum,
                   &MetadataBlob::SetStatus, &MetadataBlob::SetRelPath,
                   &MetadataBlob::SetRevisionList, &MetadataBlob::SetFileEncoding}) {
    (b.*set)("kept");
    (b.*set)(nullptr);
  }
  // The first text is empty because the last SetSpec above cleared it; the loop leaves spec out.
  EXPECT_EQ(Of(b).texts,
            (std::vector<std::string>{"", "kept", "kept", "kept", "kept", "kept", "kept"}));
}

TEST(MetadataBlobTest, CopiesCarryEveryFieldAndTheUsedFlag) {
  const MetadataBlob source = Filled();
  MetadataBlob copied(source);
  // copy() hands over a new object that the caller must delete.
  std::unique_ptr<RWCollectable> cloned(source.copy());
  MetadataBlob assigned;
  assigned = source;
  // Ends the test on a wrong class, before the casts below rely on it.
  ASSERT_EQ(cloned->isA(), MetadataBlob::myAtom);
  for (const MetadataBlob* b : std::vector<const MetadataBlob*>{
           &copied, static_cast<const MetadataBlob*>(cloned.get()), &assigned}) {
    EXPECT_EQ(Of(*b), Of(source));
  }
  // Self-assignment changes nothing.
  MetadataBlob& self = assigned;
  assigned = self;
  EXPECT_EQ(Of(assigned), Of(source));

  // The used flag travels too: a used blob starts its next parse cleared, a fresh one keeps
  // what its setters gave it.
  MessageCollector quiet;
  // An array and not a pointer to a literal, because FromString writes into the text it parses.
  char first[] = "6 UID=42 14 FILE_VERSION=3 13 ITEM_SPEC=a.c ";
  MetadataBlob used;
  ASSERT_EQ(used.FromString(0, first, 0x400, 0), 1);
  MetadataBlob usedCopy(used);
  std::unique_ptr<RWCollectable> usedClone(used.copy());
  MetadataBlob fresh;
  for (MetadataBlob* b : {&usedCopy, static_cast<MetadataBlob*>(usedClone.get()), &fresh}) {
    b->SetChecksum("set before");
    // Declared inside the loop so that each blob parses an untouched text. The parse fails for
    // want of a file version, and option 2 keeps that quiet; only the clearing before it matters
    // here.
    char second[] = "5 UID=7 ";
    b->FromString(0, second, 0, 2);
  }
  EXPECT_EQ(Text(usedCopy.GetChecksum()), "");
  EXPECT_EQ(Text(static_cast<MetadataBlob*>(usedClone.get())->GetChecksum()), "");
  EXPECT_EQ(Text(fresh.GetChecksum()), "set before");
}

TEST(MetadataBlobTest, EqualityAndOrderFollowTheItemSpecHash) {
  MetadataBlob a = Filled();
  // Shares nothing but the spec with the filled blob, and still counts as equal.
  MetadataBlob b;
  b.SetSpec(a.GetSpec()->data());
  EXPECT_TRUE(a.isEqual(&b));
  EXPECT_EQ(a.compareTo(&b), 0);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a.isEqual(nullptr));

  const std::vector<std::string> specs = {"", "a", "b", "/proj/a.c", "\xc3\xa9t\xc3\xa9", "zz"};
  for (const std::string& x : specs) {
    for (const std::string& y : specs) {
      MetadataBlob p, q;
      p.SetSpec(x.c_str());
      q.SetSpec(y.c_str());
      // The order is that of the hash values, not of the alphabet, so the expected sign is worked
      // out from the hashes.
      const int expected = p.hash() == q.hash() ? 0 : (p.hash() > q.hash() ? 1 : -1);
      EXPECT_EQ(p.compareTo(&q), expected) << x << " vs " << y;
      EXPECT_EQ(p.isEqual(&q), expected == 0);
    }
  }
  // Another collectable with the same hash is equal too: only hashes are compared.
  Velmontari::Utilities::CXString text("/proj/a.c");
  EXPECT_EQ(a.isEqual(&text), text.hash() == a.hash());
}

TEST(MetadataBlobTest, ClassIdAndFactory) {
  MetadataBlob b;
  EXPECT_EQ(MetadataBlob::myAtom, 2);
  EXPECT_EQ(b.isA(), 2);
  EXPECT_EQ(MetadataBlob::classIsA(), 2);
  EXPECT_EQ(b.self(), &b);
  // newSpecies gives an empty blob of the same class, not a copy: the filled values must not come
  // through.
  std::unique_ptr<RWCollectable> species(Filled().newSpecies());
  ASSERT_EQ(species->isA(), 2);
  EXPECT_EQ(Of(*static_cast<MetadataBlob*>(species.get())), Of(MetadataBlob()));
  for (RWCollectable* made :
       {rwCreateFromFactory(RWClassID{2}), rwCreateFromFactory(RWStringID("MetadataBlob"))}) {
    // Takes ownership before the checks, so that a failed ASSERT still frees the object.
    std::unique_ptr<RWCollectable> owned(made);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(dynamic_cast<MetadataBlob*>(made), nullptr);
    EXPECT_EQ(Of(*static_cast<MetadataBlob*>(made)), Of(MetadataBlob()));
  }
}

// The three state setters keep change type, is-modified and result code consistent.
struct StateCase {
  const char* setter;  // "change", "modified" or "result"
  int value;
  // Expected after the call, starting from change type 0, is-modified 7 and result code 5.
  int changeType, isModified, resultCode;
};

class StateSetterTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateSetterTest, KeepsTheThreeFieldsConsistent) {
  const StateCase& c = GetParam();
  MetadataBlob b;
  // A starting point that no setter produces, so that "unchanged" shows.
  b.SetChangeType(0);
  // The result code has to be set last, because both other setters put it to 0 for these values.
  b.SetIsModified(7);
  b.SetResultCode(5);
  ASSERT_EQ(b.GetChangeType(), 0);
  ASSERT_EQ(b.IsModified(), 7);
  const std::string setter = c.setter;
  if (setter == "change") b.SetChangeType(c.value);
  if (setter == "modified") b.SetIsModified(c.value);
  if (setter == "result") b.SetResultCode(c.value);
  EXPECT_EQ(b.GetChangeType(), c.changeType);
  EXPECT_EQ(b.IsModified(), c.isModified);
  EXPECT_EQ(b.GetResultCode(), c.resultCode);
}

// Bits of the change type are tested in the order 4, 1, 2: 6 is 4 + 2 and gives -1, 3 is 1 + 2 and
// gives 0. 0x10 and 0 hold no state bit, so is-modified keeps its 7. In the other direction
// is-modified 0, 1, 2 and -1 give change types 1, 2, 8 and 4, and 5 leaves the change type alone.
// Result code 2 forces 8 and 2; 0 and 7 change only themselves.
INSTANTIATE_TEST_SUITE_P(
    Setters, StateSetterTest,
    ::testing::Values(StateCase{"change", 1, 1, 0, 0}, StateCase{"change", 2, 2, 1, 0},
                      StateCase{"change", 4, 4, -1, 0}, StateCase{"change", 8, 8, 2, 2},
                      StateCase{"change", 6, 6, -1, 0},  // bit 4 is tested first
                      StateCase{"change", 3, 3, 0, 0}, StateCase{"change", 0x12, 0x12, 1, 0},
                      StateCase{"change", 0x10, 0x10, 7, 0}, StateCase{"change", 0, 0, 7, 0},
                      StateCase{"modified", 0, 1, 0, 0}, StateCase{"modified", 1, 2, 1, 0},
                      StateCase{"modified", 2, 8, 2, 2}, StateCase{"modified", -1, 4, -1, 0},
                      StateCase{"modified", 5, 0, 5, 0}, StateCase{"result", 2, 8, 2, 2},
                      StateCase{"result", 0, 0, 7, 0}, StateCase{"result", 7, 0, 7, 7}));

TEST(MetadataBlobTest, ResultCodeTwoTurnsAReadBlobIntoOneWithoutMetadata) {
  MetadataBlob b = Filled();
  b.SetChangeType(1);
  // Overrides the unchanged state set just before, yet leaves the texts as they were.
  b.SetResultCode(2);
  EXPECT_EQ(b.GetChangeType(), 8);
  EXPECT_EQ(b.IsModified(), 2);
  EXPECT_EQ(Text(b.GetSpec()), "/proj/a.c");
}

}  // namespace
