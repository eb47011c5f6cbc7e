/*
 * Checks the small holders of the library: owners that release a value at scope end, a table keyed
 * by address, and iterators over a snapshot of keys or texts. Releases are made visible by a
 * counter that a destructor raises, or are left to the leak checker where plain texts are held.
 * Misuse is checked through the code of the exception it raises.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "errors/key_iterators.h"
#include "errors/keyed_table.h"
#include "errors/message_codes.h"
#include "errors/scoped_owner.h"
#include "platform/utilities/os_memory.h"
#include "platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Utilities::IllegalStateException;
using Utilities::InvalidArgumentException;

// Adds one to the caller's counter on destruction, so a missing release and a double release both
// show as a wrong number. The counter must outlive the object.
struct Counted {
  explicit Counted(int* deletions) : m_deletions(deletions) {}
  ~Counted() { ++*m_deletions; }
  int* m_deletions;
};

// A holder whose typed part forgets to release: closing its base part must complain.
class ForgetfulOwner : public ScopedOwnerBase {
 public:
  // The base part stores the value untyped and cannot release it by itself; this class opens its
  // protected calls to the test.
  explicit ForgetfulOwner(void* value) : ScopedOwnerBase(value) {}
  void Close() { CloseBase(); }
  void* Take() { return TakeRawValue(); }
};

TEST(ScopedOwnerTest, ReleasesObjectsOnScopeExitAndWhenAnExceptionPasses) {
  int deletions = 0;
  { ScopedObject<Counted> owner(new Counted(&deletions)); }
  EXPECT_EQ(deletions, 1);
  try {
    ScopedObject<Counted> owner(new Counted(&deletions));
    throw std::runtime_error("passing");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(deletions, 2);

  // The count stands at 2 here. Reset deletes the first value and makes it 3, Release gives up the
  // second without deleting it, and the explicit delete makes it 4.
  ScopedObject<Counted> owner(new Counted(&deletions));
  owner.Reset(new Counted(&deletions));
  EXPECT_EQ(deletions, 3);  // the first value went at Reset
  Counted* released = owner.Release();
  EXPECT_FALSE(owner.HasValue());
  delete released;
  EXPECT_EQ(deletions, 4);
}

TEST(ScopedOwnerTest, TextsAreReleasedWithTheSuiteAllocator) {
  // The leak checker of the sanitizer build fails this test if a text stays behind.
  { ScopedText text(StrAlloc("owned")); }
  try {
    ScopedText text(StrAlloc("owned while throwing"));
    EXPECT_STREQ(text.Get(), "owned while throwing");
    throw std::runtime_error("passing");
  } catch (const std::runtime_error&) {
  }
  ScopedText text(StrAlloc("first"));
  text.Reset(StrAlloc("second"));
  EXPECT_STREQ(text.Get(), "second");
  ScopedText empty;
  EXPECT_FALSE(empty.HasValue());
}

TEST(ScopedOwnerTest, ClosingABasePartThatStillHoldsAValueRaises) {
  char* text = StrAlloc("held");
  ForgetfulOwner owner(text);
  try {
    owner.Close();
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_STREQ(e.GetCode(), "QRXINC6900097E");
  }
  // The failed Close left the value in place, so it can still be taken out and freed. Taking it
  // empties the holder, and the second Close then passes.
  OsFreeMemoryFunc(owner.Take(), __FILE__, __LINE__);
  EXPECT_NO_THROW(owner.Close());
}

TEST(KeyedTableTest, FindsEnteredKeysAndRejectsOthers) {
  // Keys are the addresses of these variables, not their values, so a and b would stay distinct
  // even if both held 1.
  int a = 1, b = 2;
  std::string x = "x", y = "y";
  KeyedTable<int, std::string> table;
  table.Put(&a, &x);
  table.Put(&b, &y);
  EXPECT_EQ(table.Get(&a), &x);
  EXPECT_EQ(table.Get(&b), &y);
  // Entering a present key again replaces its value and adds no entry; after the erasures below
  // the size is therefore 1, for b alone.
  table.Put(&a, &y);
  EXPECT_EQ(table.Get(&a), &y);
  table.Erase(&a);
  table.Erase(&a);  // absent: nothing happens
  EXPECT_FALSE(table.Has(&a));
  EXPECT_EQ(table.Size(), 1u);
  try {
    // Get raises for an absent key instead of returning null, so callers that are unsure ask Has
    // first.
    table.Get(&a);
    FAIL() << "no exception";
  } catch (const InvalidArgumentException& e) {
    EXPECT_STREQ(e.GetCode(), "QRXINC6900112E");
  }
}

TEST(KeyIteratorsTest, IntegerKeysInOrderFromASnapshot) {
  std::map<int, std::string> map = {{7, "g"}, {-3, "a"}, {12, "l"}};
  IntKeyIterator iterator(&map);
  map.clear();  // the iterator does not depend on the container any more
  std::vector<int> keys;
  while (iterator.HasNext()) keys.push_back(iterator.Next());
  EXPECT_EQ(keys, (std::vector<int>{-3, 7, 12}));
  // Next past the end raises, so HasNext has to be asked before each step.
  EXPECT_THROW(iterator.Next(), IllegalStateException);
}

TEST(KeyIteratorsTest, TextsInOrderFromASnapshot) {
  // Held by pointer so that reset destroys the whole vector; an iterator that still referred to it
  // would read freed memory.
  auto list =
      std::make_unique<std::vector<std::string>>(std::vector<std::string>{"b.c", "a.c", ""});
  TextListIterator iterator(list.get());
  list.reset();
  std::vector<std::string> texts;
  while (iterator.HasNext()) texts.push_back(iterator.Next());
  // Texts keep the order of the list and are not sorted, and an empty text counts as an element,
  // not as the end.
  EXPECT_EQ(texts, (std::vector<std::string>{"b.c", "a.c", ""}));
  EXPECT_THROW(iterator.Next(), IllegalStateException);
}

TEST(KeyIteratorsTest, IteratorsWithoutAContainerRaiseTheirCodes) {
  // The cast names a map type, which a bare nullptr does not carry.
  IntKeyIterator keys(static_cast<const std::map<int, int>*>(nullptr));
  TextListIterator texts(nullptr);
  EXPECT_FALSE(keys.HasNext());
  EXPECT_FALSE(texts.HasNext());
  // A null container reads as empty to HasNext, but Next raises, with a code of its own for each
  // kind of iterator.
  try {
    keys.Next();
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_STREQ(e.GetCode(), "QRXUTL6900246E");
  }
  try {
    texts.Next();
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_STREQ(e.GetCode(), "QRXUTL6900249E");
  }
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
