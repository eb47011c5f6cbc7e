/*
 * Checks that the invalid-pointer exception can be caught as std::exception and carries its fixed
 * text.
 */
#include "velmontari/platform/collections/rw_thr_invalid_pointer.h"

#include <gtest/gtest.h>

#include <exception>

namespace {

TEST(RWTHRInvalidPointerTest, CarriesItsText) {
  try {
    throw RWTHRInvalidPointer();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid pointer");
  }
}

}  // namespace
