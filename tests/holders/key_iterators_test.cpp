/*
 * Checks that the key and text iterators work on a snapshot taken at construction, so the
 * container may be emptied or destroyed while they are in use. Callers alternate HasNext and Next,
 * and Next raises once nothing is left or if there was no container.
 */
#include "velmontari/holders/key_iterators.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/codes.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Utilities::IllegalStateException;

TEST(KeyIteratorsTest, IntegerKeysInOrderFromASnapshot) {
  std::map<int, std::string> map = {{7, "g"}, {-3, "a"}, {12, "l"}};
  IntKeyIterator iterator(&map);
  map.clear();  // the iterator does not depend on the container any more
  std::vector<int> keys;
  while (iterator.HasNext()) keys.push_back(iterator.Next());
  // The map sorts its keys, so they come as -3, 7, 12 whatever the order of entry.
  EXPECT_EQ(keys, (std::vector<int>{-3, 7, 12}));
  EXPECT_THROW(iterator.Next(), IllegalStateException);
}

TEST(KeyIteratorsTest, TextsInOrderFromASnapshot) {
  auto list =
      std::make_unique<std::vector<std::string>>(std::vector<std::string>{"b.c", "a.c", ""});
  TextListIterator iterator(list.get());
  list.reset();
  std::vector<std::string> texts;
  while (iterator.HasNext()) texts.push_back(iterator.Next());
  // The list order is kept, and the empty text at the end is still delivered.
  EXPECT_EQ(texts, (std::vector<std::string>{"b.c", "a.c", ""}));
  EXPECT_THROW(iterator.Next(), IllegalStateException);
}

TEST(KeyIteratorsTest, IteratorsWithoutAContainerRaiseTheirCodes) {
  IntKeyIterator keys(static_cast<const std::map<int, int>*>(nullptr));
  TextListIterator texts(nullptr);
  EXPECT_FALSE(keys.HasNext());
  EXPECT_FALSE(texts.HasNext());
  // The two iterators raise the same exception type, so the code tells which was used without a
  // container.
  EXPECT_EQ(Testing::CodeOf<IllegalStateException>([&] { keys.Next(); }), "QRXUTL6900246E");
  EXPECT_EQ(Testing::CodeOf<IllegalStateException>([&] { texts.Next(); }), "QRXUTL6900249E");
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
