/*
 * Checks the form of the message codes and the value behaviour of the two metadata exceptions:
 * copying, assigning, cloning, and catching by base class. Most of the care goes to
 * NoMetadataException, which owns its path as a separate allocation, so copies must not share it
 * and a failed assignment must not lose it. Two helper classes support this, one opening protected
 * setters and one supplying a cause whose cloning fails on demand.
 */
#include "velmontari/errors/metadata_exceptions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>

#include "velmontari/errors/message_codes.h"
#include "velmontari/platform/utilities/os_memory.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Utilities::VmException;
using Utilities::VmObject;

// Opens the protected parts that the document reader uses.
class OpenNoMetadataException : public NoMetadataException {
 public:
  using NoMetadataException::NoMetadataException;
  using NoMetadataException::SetCause;
  using NoMetadataException::SetPath;
};

TEST(MessageCatalogueTest, EveryCodeIsWellFormedAndUnique) {
  const std::set<std::string> areas = {"INC", "MDA", "MDT", "NCL", "UTL"};
  std::set<std::string> seen;
  std::string previous;
  for (const char* code : MessageCodes::ALL) {
    const std::string text(code);
    SCOPED_TRACE(text);
    // Fourteen characters are 3 for the prefix, 3 for the area, 7 digits and a closing letter, as
    // in QRX MDT 6900908 E. The assertion guards the fixed positions read below.
    ASSERT_EQ(text.size(), 14u);
    EXPECT_EQ(text.substr(0, 3), "QRX");
    EXPECT_TRUE(areas.count(text.substr(3, 3)));
    for (int i = 6; i < 13; ++i) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i])));
    EXPECT_TRUE(text.back() == 'E' || text.back() == 'I');
    EXPECT_TRUE(seen.insert(text).second) << "duplicate";
    // Compares whole codes as text, so the area decides before the number. The empty starting
    // value sorts before the first code.
    EXPECT_LT(previous, text) << "catalogue out of code order";
    previous = text;
  }
  // A code added to or removed from the catalogue needs this number changed as well.
  EXPECT_EQ(seen.size(), 59u);
}

TEST(MetadataExceptionTest, CodeTypeNameCopyAssignAndClone) {
  MetadataException original(MessageCodes::STORE_OPEN_FAILED);
  const VmException& asBase = original;
  const VmObject& asObject = original;
  EXPECT_STREQ(asBase.GetCode(), "QRXMDT6900908E");
  EXPECT_STREQ(asBase.GetTypeName(), "Velmontari::Metadata::MetadataException");
  EXPECT_STREQ(asObject.GetTypeName(), MetadataException::TYPENAME);
  // The number is the seven digits of the code, without area or closing letter.
  EXPECT_EQ(asBase.ToMsgNumber(), 6900908);

  MetadataException copy(original);
  EXPECT_STREQ(copy.GetCode(), "QRXMDT6900908E");

  // Starts with a different code, so that an assignment that did nothing would show.
  MetadataException assigned(MessageCodes::WRITE_METADATA_PATH);
  assigned = original;
  EXPECT_STREQ(assigned.GetCode(), "QRXMDT6900908E");

  std::unique_ptr<VmException> clone(asBase.Clone());
  // Cloning through the base must yield the derived type; a plain VmException copy would give null
  // here.
  ASSERT_NE(dynamic_cast<MetadataException*>(clone.get()), nullptr);
  EXPECT_STREQ(clone->GetCode(), "QRXMDT6900908E");
  EXPECT_STREQ(clone->GetTypeName(), MetadataException::TYPENAME);

  try {
    throw MetadataException(MessageCodes::STORE_WRITE_FAILED);
  } catch (const VmException& caught) {
    EXPECT_STREQ(caught.GetCode(), "QRXMDT6900915E");
    EXPECT_NE(std::string(caught.what()).find("QRXMDT6900915E"), std::string::npos);
  }
}

// Overwriting the caller's buffer after construction shows whether the exception copied the text,
// and the address check confirms it.
TEST(NoMetadataExceptionTest, KeepsItsOwnCopyOfThePath) {
  char path[] = "/w/.vmeta/a.c.vmi";
  NoMetadataException exception(MessageCodes::READ_NO_FILE, path);
  path[1] = 'X';
  EXPECT_STREQ(exception.GetPath(), "/w/.vmeta/a.c.vmi");
  EXPECT_NE(exception.GetPath(), path);
  EXPECT_STREQ(exception.GetCode(), "QRXMDT6900096E");
  const MetadataException& asBase = exception;
  EXPECT_STREQ(asBase.GetTypeName(), "Velmontari::Metadata::NoMetadataException");
}

TEST(NoMetadataExceptionTest, CopiesAssignmentsAndClonesOwnSeparatePaths) {
  // Both entries are cast to one type because a braced list in a range-for needs a single element
  // type. The null entry runs the same steps for an exception without a path.
  for (const char* path : {static_cast<const char*>("/w/a"), static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(path ? path : "(null)");
    auto original = std::make_unique<NoMetadataException>(MessageCodes::ITEM_NO_LOCAL_STAT, path);
    auto copy = std::make_unique<NoMetadataException>(*original);
    // Has a path beforehand, so the assignment must release the old text and, in the second round,
    // replace it with null.
    NoMetadataException assigned(MessageCodes::READ_NO_FILE, "/old/path");
    assigned = *original;
    std::unique_ptr<VmException> clone(original->Clone());
    auto* typedClone = dynamic_cast<NoMetadataException*>(clone.get());
    ASSERT_NE(typedClone, nullptr);

    for (const NoMetadataException* each : {copy.get(), &assigned, typedClone}) {
      EXPECT_STREQ(each->GetCode(), "QRXMDT6900324E");
      if (path == nullptr) {
        EXPECT_EQ(each->GetPath(), nullptr);
      } else {
        EXPECT_STREQ(each->GetPath(), path);
        EXPECT_NE(each->GetPath(), original->GetPath());
      }
    }
    // Either may go first; the other still reports its path.
    original.reset();
    // Holds in both rounds: a path must still be there if one was given, and must still be null if
    // none was.
    EXPECT_EQ(copy->GetPath() == nullptr, path == nullptr);
    if (path != nullptr) {
      EXPECT_STREQ(copy->GetPath(), path);
    }
  }
}

TEST(NoMetadataExceptionTest, CloneCarriesNoCause) {
  OpenNoMetadataException exception(MessageCodes::STORE_READ_FAILED, "//HLQ.DATA");
  exception.SetCause(Utilities::IllegalStateException(MessageCodes::ITEM_NO_PATH));
  // Makes sure a cause was really set, as otherwise the check on the clone would prove nothing.
  ASSERT_TRUE(exception.HasCause());
  std::unique_ptr<VmException> clone(exception.Clone());
  EXPECT_FALSE(clone->HasCause());
  EXPECT_STREQ(clone->GetCode(), "QRXMDT6900912E");
  EXPECT_STREQ(static_cast<NoMetadataException*>(clone.get())->GetPath(), "//HLQ.DATA");
}

// A cause whose cloning can be made to fail, as an allocation would.
class FragileCause : public VmException {
 public:
  // Holds a pointer to the flag, so copies and clones share it and the test can switch failure on
  // after the cause has been stored. The flag must outlive them.
  explicit FragileCause(bool* failClone) : VmException("QRXUTL0000999E"), m_failClone(failClone) {}
  VmException* Clone() const override {
    if (*m_failClone) throw std::bad_alloc();
    return new FragileCause(*this);
  }

 private:
  bool* m_failClone;
};

TEST(NoMetadataExceptionTest, FailedAssignmentLeavesTheTargetAsItWasAndLeaksNothing) {
  bool failClone = false;
  OpenNoMetadataException source(MessageCodes::STORE_READ_FAILED, "//HLQ.NEW");
  // Set while the flag is still false, so that storing the cause succeeds and only the later
  // assignment fails.
  source.SetCause(FragileCause(&failClone));
  NoMetadataException target(MessageCodes::READ_NO_FILE, "/w/.vmeta/old.vmi");
  failClone = true;
  // The source's path is copied before its cause fails to clone; the leak checker of the
  // sanitizer build sees that copy if the failed assignment drops it.
  EXPECT_THROW(target = source, std::bad_alloc);
  // Path and code must both be the old ones: an assignment that changed either before the cause
  // was cloned would leave a mixture of two exceptions.
  EXPECT_STREQ(target.GetPath(), "/w/.vmeta/old.vmi");
  EXPECT_STREQ(target.GetCode(), "QRXMDT6900096E");
  failClone = false;
}

TEST(NoMetadataExceptionTest, SetPathTakesOverAndReleasesThePrevious) {
  OpenNoMetadataException exception(MessageCodes::READ_NO_FILE, "/first");
  // Allocated with StrAlloc because the exception becomes the owner and releases the text itself;
  // a literal must not be passed here.
  char* second = StrAlloc("/second");
  exception.SetPath(second);
  EXPECT_EQ(exception.GetPath(), second);  // taken over, not copied
  char* third = StrAlloc("/third");
  exception.SetPath(third);  // releases /second (the leak checker sees it otherwise)
  EXPECT_STREQ(exception.GetPath(), "/third");
  // Null is accepted, releases the third text and leaves the exception without a path.
  exception.SetPath(nullptr);
  EXPECT_EQ(exception.GetPath(), nullptr);
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
