/*
 * Checks a table that maps the address of a key object to the address of a value, including
 * replacement, erasure and the exception for an absent key.
 */
#include "velmontari/holders/keyed_table.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/codes.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Utilities::InvalidArgumentException;

TEST(KeyedTableTest, FindsEnteredKeysAndRejectsOthers) {
  int a = 1, b = 2;
  std::string x = "x", y = "y";
  KeyedTable<int, std::string> table;
  table.Put(&a, &x);
  table.Put(&b, &y);
  EXPECT_EQ(table.Get(&a), &x);
  EXPECT_EQ(table.Get(&b), &y);
  table.Put(&a, &y);
  EXPECT_EQ(table.Get(&a), &y);
  table.Erase(&a);
  table.Erase(&a);  // absent: nothing happens
  EXPECT_FALSE(table.Has(&a));
  // Replacing the value of a added no entry, so b alone remains.
  EXPECT_EQ(table.Size(), 1u);
  EXPECT_EQ(Testing::CodeOf<InvalidArgumentException>([&] { table.Get(&a); }), "QRXINC6900112E");
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
