/*
 * Checks the scoped owners for objects and texts: they release on scope exit, also when an
 * exception passes, and on Reset, while Release hands the value to the caller. A counting
 * destructor shows this for objects. The shared base part is tested through a subclass that leaves
 * out the release.
 */
#include "velmontari/holders/scoped_owner.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/codes.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Utilities::IllegalStateException;

// Each destruction adds one to the caller's counter, so releasing twice is as visible as not
// releasing.
struct Counted {
  explicit Counted(int* deletions) : m_deletions(deletions) {}
  ~Counted() { ++*m_deletions; }
  int* m_deletions;
};

// A holder whose typed part forgets to release: closing its base part must complain.
class ForgetfulOwner : public ScopedOwnerBase {
 public:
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
    // Thrown inside the scope, so the owner is destroyed during unwinding and the count goes from
    // 1 to 2.
    throw std::runtime_error("passing");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(deletions, 2);

  ScopedObject<Counted> owner(new Counted(&deletions));
  owner.Reset(new Counted(&deletions));
  EXPECT_EQ(deletions, 3);  // the first value went at Reset
  // The caller owns the value from here and must delete it; the owner, now empty, adds nothing to
  // the count at the end.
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
  EXPECT_EQ(Testing::CodeOf<IllegalStateException>([&] { owner.Close(); }), "QRXINC6900097E");
  // Frees the text with the counterpart of StrAlloc and empties the holder, without which the next
  // Close would raise again.
  OsFreeMemoryFunc(owner.Take(), __FILE__, __LINE__);
  EXPECT_NO_THROW(owner.Close());
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
