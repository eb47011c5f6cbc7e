/*
 * Checks the metadata attribute table and the counted handles that share it. Lookups by name and
 * by code have to agree for a fixed set of rows, and a miss gives -1 or a null pointer. The
 * handles share one process-wide table, so the expected reference counts include holders outside
 * these tests. The last test swaps that table for a new one which the library's own copy doesn't
 * refer to, so the test that expects at least three references has to run before it.
 */
#include "velmontari/blob/attribute_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "velmontari/platform/collections/rw_thr_invalid_pointer.h"

using Velmontari::Metadata::MetadataAttributeTable;
using Velmontari::Metadata::MetadataAttributeTableHandle;

namespace {

TEST(AttributeTableTest, NamesAndCodesBothWays) {
  const std::vector<std::pair<std::string, int>> rows = {
      {"CHECKSUM", 21002},    {"FETCH_SIZE", 14001},    {"FILE_VERSION", 7002},
      {"IS_EXTRACTED", 7005}, {"IS_HEADERSUBST", 7006}, {"IS_MODIFIED", 7007},
      {"ITEM_STATUS", 21003}, {"ITEM_SPEC", 21001},     {"MOD_TIME", 7004},
      {"MOVED_FROM", 21004},  {"REVISION_LIST", 21006}, {"UID", 7001},
      {"DIFFTYPE", 7009},     {"IS_DIR", 7008},         {"REL_PATH", 21005}};
  MetadataAttributeTableHandle table = MetadataAttributeTableHandle::Global();
  for (const auto& row : rows) {
    EXPECT_EQ(table->CodeOf(row.first.c_str()), row.second) << row.first;
    std::size_t length = 0;
    const char* name = table->NameOf(row.second, &length);
    // Stops the test on a null name, because the next check builds a string comparison from it.
    ASSERT_NE(name, nullptr) << row.second;
    EXPECT_EQ(name, row.first);
    EXPECT_EQ(length, row.first.size());
  }
  // Matching is exact: a change of case, a trailing space, a shortened name and a lengthened one
  // all miss.
  for (const char* unknown : {"uid", "UID ", "", "Uid", "ITEM", "REL_PATHS"}) {
    EXPECT_EQ(table->CodeOf(unknown), -1) << unknown;
  }
  EXPECT_EQ(table->CodeOf(nullptr), -1);
  // These codes sit in or beside the gaps of the table, such as 7003 between 7002 and 7004, or
  // 21007 just past 21006. -1, the result of a failed CodeOf, finds no name either.
  for (int code : {0, -1, 7003, 7010, 14000, 21000, 21007}) {
    EXPECT_EQ(table->NameOf(code), nullptr) << code;
  }
}

TEST(AttributeTableTest, OneTableSharedThroughCountedHandles) {
  MetadataAttributeTableHandle first = MetadataAttributeTableHandle::Global();
  // The global handle, the library's own copy and this one.
  const unsigned base = MetadataAttributeTableHandle::GlobalReferences();
  EXPECT_GE(base, 3u);
  {
    MetadataAttributeTableHandle copy(first);
    // An empty handle holds no reference, so only the copy and the later assignment add to the
    // count, giving base + 2.
    MetadataAttributeTableHandle assigned;
    assigned = copy;
    // Self-assignment must leave the count and the table as they were.
    assigned = assigned;
    EXPECT_EQ(&*copy, &*first);
    EXPECT_EQ(&*assigned, &*first);
    EXPECT_EQ(MetadataAttributeTableHandle::GlobalReferences(), base + 2);
  }
  EXPECT_EQ(MetadataAttributeTableHandle::GlobalReferences(), base);

  // Threads that ask at once all get the same table.
  std::vector<const MetadataAttributeTable*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes only its own element of a vector that is already at full size, so no lock
    // is needed. Its handle is gone once the thread is joined, which brings the count back to
    // base.
    threads.emplace_back([&seen, i] {
      MetadataAttributeTableHandle h = MetadataAttributeTableHandle::Global();
      seen[i] = &*h;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(std::set<const MetadataAttributeTable*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(seen[0], &*first);
  EXPECT_EQ(MetadataAttributeTableHandle::GlobalReferences(), base);
}

TEST(AttributeTableTest, NullHandleRaisesInvalidPointer) {
  MetadataAttributeTableHandle none;
  EXPECT_FALSE(none.IsValid());
  // EXPECT_THROW wouldn't show the message, so the exception is caught by hand.
  try {
    (void)none->CodeOf("UID");
    FAIL() << "no exception";
  } catch (const RWTHRInvalidPointer& e) {
    EXPECT_STREQ(e.what(), "Invalid pointer");
  }
  MetadataAttributeTableHandle released = MetadataAttributeTableHandle::Global();
  // Release empties this handle only; the table itself is still held elsewhere.
  released.Release();
  EXPECT_THROW((void)*released, RWTHRInvalidPointer);
}

TEST(AttributeTableTest, ReleasedGlobalHandleLeavesHeldTablesAlive) {
  MetadataAttributeTableHandle before = MetadataAttributeTableHandle::Global();
  const unsigned references = MetadataAttributeTableHandle::GlobalReferences();
  MetadataAttributeTableHandle::ReleaseGlobal();
  EXPECT_EQ(MetadataAttributeTableHandle::GlobalReferences(), 0u);
  // The old table lives on in its handles (this one and the library's own).
  EXPECT_EQ(before->CodeOf("UID"), 7001);
  MetadataAttributeTableHandle after = MetadataAttributeTableHandle::Global();
  // The addresses can be compared because `before` keeps the old table alive, so its memory can't
  // be reused for the new one.
  EXPECT_NE(&*after, &*before);
  EXPECT_EQ(after->CodeOf("REL_PATH"), 21005);
  // The two are the new global handle and `after`; `before` still counts toward the old table.
  EXPECT_EQ(MetadataAttributeTableHandle::GlobalReferences(), 2u);
  (void)references;
}

}  // namespace
