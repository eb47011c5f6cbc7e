/*
 * Checks the behaviour a collectable has when no class overrides it: equality and order go by
 * object identity, while copies keep the class id.
 */
#include "velmontari/platform/collections/rw_collectable.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(RWCollectableTest, DefaultsTreatEachObjectAsDistinct) {
  RWCollectable a;
  RWCollectable b;
  EXPECT_EQ(a.isA(), RWCollectable::classIsA());
  EXPECT_EQ(a.self(), &a);
  EXPECT_EQ(static_cast<const RWCollectable&>(a).self(), &a);
  EXPECT_TRUE(a.isEqual(&a));
  EXPECT_FALSE(a.isEqual(&b));
  EXPECT_EQ(a.compareTo(&a), 0);
  // Only the relation of the two signs is fixed, not which object comes first.
  EXPECT_EQ(a.compareTo(&b), -b.compareTo(&a));
  EXPECT_NE(a.compareTo(&b), 0);
  EXPECT_EQ(a.hash(), a.hash());
  EXPECT_EQ(a.binaryStoreSize(), 0u);
  std::unique_ptr<RWCollectable> species(a.newSpecies());
  std::unique_ptr<RWCollectable> copy(a.copy());
  EXPECT_EQ(species->isA(), a.isA());
  EXPECT_EQ(copy->isA(), a.isA());
}

}  // namespace
