/*
 * Checks that collectable strings compare, hash and copy by their text and not by object identity.
 */
#include "velmontari/platform/collections/rw_collectable_string.h"

#include <gtest/gtest.h>

#include <memory>

#include "velmontari/platform/collections/rw_collectable.h"

namespace {

TEST(RWCollectableStringTest, ComparesAndHashesByText) {
  RWCollectableString a("spec");
  RWCollectableString same("spec");
  RWCollectableString other("spek");
  RWCollectable plain;
  EXPECT_EQ(a.isA(), RWCollectableString::classIsA());
  EXPECT_TRUE(a.isEqual(&same));
  EXPECT_FALSE(a.isEqual(&other));
  EXPECT_FALSE(a.isEqual(&plain));
  EXPECT_FALSE(a.isEqual(nullptr));
  EXPECT_EQ(a.compareTo(&same), 0);
  // The texts first differ in the last letter, and "c" sorts before "k", so the result is
  // negative.
  EXPECT_LT(a.compareTo(&other), 0);
  EXPECT_EQ(a.hash(), same.hash());
  std::unique_ptr<RWCollectable> copy(a.copy());
  EXPECT_TRUE(copy->isEqual(&a));
}

}  // namespace
