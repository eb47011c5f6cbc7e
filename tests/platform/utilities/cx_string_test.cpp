/*
 * Checks that a string built or assigned from null reads as empty text, and that copies, new
 * species, equality and hashing work through the RWCollectable base.
 */
#include "velmontari/platform/utilities/cx_string.h"

#include <gtest/gtest.h>

#include <memory>

#include "velmontari/platform/collections/rw_collectable.h"
#include "velmontari/platform/collections/rw_collectable_string.h"

using Velmontari::Utilities::CXString;

namespace {

TEST(CXStringTest, NullIsEmptyAndCopiesKeepTheText) {
  CXString fromNull(nullptr);
  EXPECT_EQ(fromNull.length(), 0u);
  EXPECT_STREQ(fromNull.data(), "");

  CXString text("item");
  text = "other";
  EXPECT_STREQ(text.data(), "other");
  text = static_cast<const char*>(nullptr);
  EXPECT_STREQ(text.data(), "");
  text = "again";
  text.append("-x", 2);
  EXPECT_STREQ(text.data(), "again-x");

  std::unique_ptr<RWCollectable> copy(text.copy());
  auto* copied = dynamic_cast<CXString*>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_STREQ(copied->data(), "again-x");
  EXPECT_TRUE(copied->isEqual(&text));
  // newSpecies gives the same dynamic type but none of the text, unlike copy above.
  std::unique_ptr<RWCollectable> species(text.newSpecies());
  ASSERT_NE(dynamic_cast<CXString*>(species.get()), nullptr);
  EXPECT_EQ(dynamic_cast<CXString*>(species.get())->length(), 0u);
  // A CXString and a collectable string of the same text are equal.
  RWCollectableString plain("again-x");
  EXPECT_TRUE(plain.isEqual(&text));
  // Objects that compare equal must hash alike, or hashed collections would miss them.
  EXPECT_EQ(plain.hash(), text.hash());
}

}  // namespace
