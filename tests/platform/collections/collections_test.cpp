/*
 * Exercises the lock, reference count, invalid-pointer exception, factory, collectables and
 * strings in one test program. Part of the lock's check runs during static initialisation: the
 * order in which the namespace-scope objects are defined here is the test's input, and a test body
 * later reads the flags their constructors left. The factory test works through free functions on
 * shared registrations, so it takes out the keys it put in. The remaining tests build their
 * objects locally and do not depend on one another's order.
 */
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "velmontari/platform/collections/rw_collectable.h"
#include "velmontari/platform/collections/rw_collectable_string.h"
#include "velmontari/platform/collections/rw_cstring.h"
#include "velmontari/platform/collections/rw_factory.h"
#include "velmontari/platform/collections/rw_mutex_lock.h"
#include "velmontari/platform/collections/rw_string_id.h"
#include "velmontari/platform/collections/rw_t_counting_body.h"
#include "velmontari/platform/collections/rw_thr_invalid_pointer.h"
#include "velmontari/platform/utilities/cx_string.h"

using Velmontari::Utilities::CXString;

namespace {

// A namespace-scope object built before the lock defined below it takes the lock in its
// constructor and keeps it; one built after the lock's definition finds it still held. So the
// lock works before its own construction, and its construction does not reset it.
extern RWMutexLock g_lateLock;
struct EarlyUser {
  EarlyUser() {
    g_lateLock.acquire();
    acquired = true;
  }
  // The initialiser runs before the constructor body, so the body's true survives; false would
  // mean the body never ran.
  bool acquired = false;
};
// Within one source file, dynamic initialisation follows definition order. This object must stay
// above the lock's definition and g_lateChecker below it, or the test no longer covers use before
// construction.
EarlyUser g_earlyUser;
RWMutexLock g_lateLock(RW_STATIC_CTOR);
struct LateChecker {
  LateChecker() {
    // The early user took the lock on this same thread, so a failed attempt here also needs a lock
    // that its own holder cannot take twice.
    stillHeld = !g_lateLock.tryAcquire();
    g_lateLock.release();  // the early user's hold, or the one tryAcquire just took
    // A single release must be enough to free the lock; the attempt succeeds only if no hold is
    // left, and it is then undone so that the lock ends up free.
    freeAfterRelease = g_lateLock.tryAcquire();
    if (freeAfterRelease) g_lateLock.release();
  }
  bool stillHeld = false;
  bool freeAfterRelease = false;
};
LateChecker g_lateChecker;

TEST(RWMutexLockTest, StaticLockWorksBeforeItsConstructorAndKeepsItsState) {
  EXPECT_TRUE(g_earlyUser.acquired);
  EXPECT_TRUE(g_lateChecker.stillHeld) << "the lock taken before its construction is held";
  EXPECT_TRUE(g_lateChecker.freeAfterRelease);
}

TEST(RWMutexLockTest, GuardsSharedStateAcrossThreads) {
  RWMutexLock lock;
  // A plain long, not an atomic: only the lock keeps the increments from being lost.
  long counter = 0;
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The loop variable t is captured by value because it changes while the threads run; the lock
    // and the counter are shared by reference.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Even threads lock through the scoped guard and odd ones by explicit calls, so both ways
        // must exclude each other on the same lock.
        if (t % 2 == 0) {
          RWMutexLock::LockGuard guard(lock);
          ++counter;
        } else {
          lock.acquire();
          ++counter;
          lock.release();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 8 threads times 20000 rounds gives 160000; a smaller number means that two increments
  // overlapped.
  EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
}

TEST(RWTCountingBodyTest, CountsReferencesFromSeveralThreads) {
  // The argument is the starting count, so one add and one remove go 1, 2, 1.
  RWTCountingBody<RWMutexLock> body(1);
  EXPECT_EQ(body.references(), 1u);
  body.addReference();
  EXPECT_EQ(body.removeReference(), 1u);

  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&body] {
      // Each thread adds its 10000 before it removes them, so the count stays at 1 or more however
      // the threads interleave, and the net change is zero.
      for (int i = 0; i < 10000; ++i) body.addReference();
      for (int i = 0; i < 10000; ++i) body.removeReference();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(body.references(), 1u);
  EXPECT_EQ(body.removeReference(), 0u) << "the last handle sees 0";
  EXPECT_EQ(body.removeReference(), 0u) << "no wrap below 0";
}

TEST(RWTHRInvalidPointerTest, CarriesItsText) {
  try {
    throw RWTHRInvalidPointer();
  } catch (const std::exception& e) {
    // Catching by the standard base class shows that the type derives from std::exception and that
    // its text is reached through the virtual what().
    EXPECT_STREQ(e.what(), "Invalid pointer");
  }
}

class Widget : public RWCollectable {
 public:
  static constexpr RWClassID kId = 77;
  RWClassID isA() const override { return kId; }
  RWCollectable* newSpecies() const override { return new Widget(); }
  static RWCollectable* Create() { return new Widget(); }
};

// Unlike Widget, this class leaves newSpecies() to the base class; the factory needs only the
// static creator function.
class Gadget : public RWCollectable {
 public:
  RWClassID isA() const override { return 78; }
  static RWCollectable* Create() { return new Gadget(); }
};

TEST(RWFactoryTest, CreatesByClassIdAndByStringIdUntilRemoved) {
  // One call registers the creator under two keys, a class id and a string id, which are looked up
  // and removed separately below.
  rwAddToFactory(&Widget::Create, Widget::kId, RWStringID("Widget"));
  rwAddToFactory(&Gadget::Create, 78, RWStringID("Gadget"));

  // The factory hands back a raw pointer that the caller owns, hence the unique_ptr around each
  // successful creation.
  std::unique_ptr<RWCollectable> byId(rwCreateFromFactory(Widget::kId));
  std::unique_ptr<RWCollectable> byName(rwCreateFromFactory(RWStringID("Widget")));
  ASSERT_NE(byId, nullptr);
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byId->isA(), Widget::kId);
  EXPECT_EQ(byName->isA(), Widget::kId);
  EXPECT_NE(byId.get(), byName.get()) << "each creation is a new object";
  std::unique_ptr<RWCollectable> gadget(rwCreateFromFactory(RWStringID("Gadget")));
  ASSERT_NE(gadget, nullptr);
  EXPECT_EQ(gadget->isA(), 78);

  EXPECT_EQ(rwCreateFromFactory(static_cast<RWClassID>(9999)), nullptr);
  EXPECT_EQ(rwCreateFromFactory(RWStringID("widget")), nullptr) << "string ids are exact";

  // Each removal takes away its own key, as a library does at unload.
  rwRemoveFromFactory(Widget::kId);
  EXPECT_EQ(rwCreateFromFactory(Widget::kId), nullptr);
  std::unique_ptr<RWCollectable> stillByName(rwCreateFromFactory(RWStringID("Widget")));
  EXPECT_NE(stillByName, nullptr);
  rwRemoveFromFactory(RWStringID("Widget"));
  EXPECT_EQ(rwCreateFromFactory(RWStringID("Widget")), nullptr);
  std::unique_ptr<RWCollectable> otherStays(rwCreateFromFactory(78));
  EXPECT_NE(otherStays, nullptr);
  rwRemoveFromFactory(78);
  // With this, all four keys added above are gone again, so later code in the process does not
  // find these test classes.
  rwRemoveFromFactory(RWStringID("Gadget"));
  EXPECT_EQ(rwCreateFromFactory(78), nullptr);
}

TEST(RWCollectableTest, DefaultsTreatEachObjectAsDistinct) {
  RWCollectable a;
  RWCollectable b;
  EXPECT_EQ(a.isA(), RWCollectable::classIsA());
  EXPECT_EQ(a.self(), &a);
  EXPECT_EQ(static_cast<const RWCollectable&>(a).self(), &a);
  EXPECT_TRUE(a.isEqual(&a));
  EXPECT_FALSE(a.isEqual(&b));
  EXPECT_EQ(a.compareTo(&a), 0);
  // The order between distinct objects may go either way, but swapping the operands must flip the
  // sign: if one call gives 1, the other gives -1.
  EXPECT_EQ(a.compareTo(&b), -b.compareTo(&a));
  EXPECT_NE(a.compareTo(&b), 0);
  EXPECT_EQ(a.hash(), a.hash());
  EXPECT_EQ(a.binaryStoreSize(), 0u);
  std::unique_ptr<RWCollectable> species(a.newSpecies());
  std::unique_ptr<RWCollectable> copy(a.copy());
  EXPECT_EQ(species->isA(), a.isA());
  EXPECT_EQ(copy->isA(), a.isA());
}

TEST(RWCStringTest, ResizeAppendAndHash) {
  struct Case {
    const char* start;
    std::size_t size;
    std::string expected;
  };
  // Shrinking cuts the text and growing pads it with blanks: "ab" resized to 4 becomes "ab" and
  // two spaces.
  const std::vector<Case> resizes = {
      {"abcdef", 0, ""}, {"abcdef", 3, "abc"}, {"ab", 4, "ab  "}, {"", 0, ""}};
  for (const Case& c : resizes) {
    RWCString text(c.start);
    text.resize(c.size);
    EXPECT_EQ(std::string(text.data(), text.length()), c.expected) << c.start << " " << c.size;
    // The byte just past the length must be a terminator after cutting as well as after padding.
    EXPECT_EQ(text.data()[text.length()], '\0');
  }

  RWCString bytes;
  // Lengths are taken as given, so the zero byte inside the first piece is kept: 5 bytes, then 2
  // of "xyz", none for the null pointer despite its length of 4, then 1, which makes 8.
  bytes.append("ab\0cd", 5).append("xyz", 2).append(nullptr, 4).append("!");
  EXPECT_EQ(std::string(bytes.data(), bytes.length()), std::string("ab\0cdxy!", 8));
  EXPECT_EQ(RWCString(nullptr).length(), 0u);

  EXPECT_EQ(RWCString("//PROJ/a.c").hash(), RWCString("//PROJ/a.c").hash());
  EXPECT_NE(RWCString("//PROJ/a.c").hash(), RWCString("//PROJ/b.c").hash());
  EXPECT_LT(RWCString("a").compareTo(RWCString("b")), 0);
  EXPECT_GT(RWCString("b").compareTo("a"), 0);
  EXPECT_EQ(RWCString("a"), "a");
  EXPECT_TRUE(RWCString("a") < RWCString("ab"));
}

TEST(RWCollectableStringTest, ComparesAndHashesByText) {
  RWCollectableString a("spec");
  RWCollectableString same("spec");
  RWCollectableString other("spek");
  RWCollectable plain;
  EXPECT_EQ(a.isA(), RWCollectableString::classIsA());
  EXPECT_TRUE(a.isEqual(&same));
  EXPECT_FALSE(a.isEqual(&other));
  EXPECT_FALSE(a.isEqual(&plain));
  // A null argument and an object of another class both compare as unequal instead of failing.
  EXPECT_FALSE(a.isEqual(nullptr));
  EXPECT_EQ(a.compareTo(&same), 0);
  EXPECT_LT(a.compareTo(&other), 0);
  EXPECT_EQ(a.hash(), same.hash());
  std::unique_ptr<RWCollectable> copy(a.copy());
  EXPECT_TRUE(copy->isEqual(&a));
}

TEST(CXStringTest, NullIsEmptyAndCopiesKeepTheText) {
  CXString fromNull(nullptr);
  EXPECT_EQ(fromNull.length(), 0u);
  EXPECT_STREQ(fromNull.data(), "");

  CXString text("item");
  text = "other";
  EXPECT_STREQ(text.data(), "other");
  // The cast picks the assignment from a character pointer; assigning null empties the text just
  // as constructing from null does.
  text = static_cast<const char*>(nullptr);
  EXPECT_STREQ(text.data(), "");
  text = "again";
  text.append("-x", 2);
  EXPECT_STREQ(text.data(), "again-x");

  std::unique_ptr<RWCollectable> copy(text.copy());
  // copy() returns the base type, so the cast checks that the copy is still a CXString and was not
  // reduced to its string base.
  auto* copied = dynamic_cast<CXString*>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_STREQ(copied->data(), "again-x");
  EXPECT_TRUE(copied->isEqual(&text));
  std::unique_ptr<RWCollectable> species(text.newSpecies());
  ASSERT_NE(dynamic_cast<CXString*>(species.get()), nullptr);
  // newSpecies() gives an object of the same class but without the text, whereas copy() keeps it.
  EXPECT_EQ(dynamic_cast<CXString*>(species.get())->length(), 0u);
  // A CXString and a collectable string of the same text are equal.
  RWCollectableString plain("again-x");
  EXPECT_TRUE(plain.isEqual(&text));
  // Objects that compare equal must also hash equal, or a hashed lookup could miss one of them.
  EXPECT_EQ(plain.hash(), text.hash());
}

}  // namespace
