/*
 * Checks the exception classes as values: code and message number, owned chains of causes, the
 * text of what(), equality, and the way through documents and XML back to the same class. Reading
 * back goes through the shared dispatcher, which picks the reader by element name, so the fixture
 * registers the types before each test. The last tests cover objects next to the exceptions,
 * namely the iterator that raises one when exhausted and the null and flag objects.
 */
#include "velmontari/platform/utilities/vm_exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "velmontari/platform/platform_init.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_document.h"

namespace Velmontari {
namespace Utilities {
namespace {

class VmExceptionTest : public ::testing::Test {
 protected:
  // Runs before each test, so registering the same types repeatedly must do no harm.
  void SetUp() override { RegisterUtilitiesTypes(); }
};

TEST_F(VmExceptionTest, CodeAndMessageNumber) {
  struct Case {
    const char* code;
    bool hasCode;
    int number;
  };
  // The number is the seven digits between six letters and a final letter: "QRXUTL0000101E" gives
  // 101. A code with a letter among the digits, or one character too short or too long, gives 0.
  // An empty code still counts as a code; only null does not.
  const Case cases[] = {
      {"QRXUTL0000101E", true, 101},
      {"QRXMDT6900096E", true, 6900096},
      {"QRXINC6900097I", true, 6900097},
      {nullptr, false, 0},
      {"", true, 0},
      {"QRXUTL00001X1E", true, 0},
      {"QRXUTL0000101", true, 0},
      {"QRXUTL00001010E", true, 0},
  };
  for (const Case& c : cases) {
    VmException e(c.code);
    EXPECT_EQ(e.HasCode(), c.hasCode) << (c.code ? c.code : "null");
    EXPECT_EQ(e.ToMsgNumber(), c.number) << (c.code ? c.code : "null");
    if (c.hasCode) {
      EXPECT_STREQ(e.GetCode(), c.code);
    } else {
      EXPECT_EQ(e.GetCode(), nullptr);
    }
    // There is a message even when the code is null, so callers can print it without a check.
    EXPECT_NE(e.what(), nullptr);
  }
}

TEST_F(VmExceptionTest, CauseIsAnOwnedCloneOfItsOwnClass) {
  // Held on the heap so that it can be destroyed while the exceptions built from it live on.
  std::unique_ptr<UnavailableException> root(new UnavailableException("QRXUTL0000202E"));
  IllegalStateException middle("QRXUTL0000101E", *root);
  root.reset();  // the chain must not depend on the original cause
  // Copies the whole chain: top holds a clone of middle, which holds its own clone of the root
  // cause.
  VmException top("QRXMDT6900096E", middle);

  ASSERT_TRUE(top.HasCause());
  const VmException* cause = top.GetCause();
  // Dereferencing gives the dynamic type, so this fails if the cause was sliced to its base class
  // when it was copied.
  EXPECT_EQ(typeid(*cause), typeid(IllegalStateException));
  EXPECT_STREQ(cause->GetCode(), "QRXUTL0000101E");
  ASSERT_TRUE(cause->HasCause());
  EXPECT_EQ(typeid(*cause->GetCause()), typeid(UnavailableException));
  EXPECT_FALSE(cause->GetCause()->HasCause());

  std::unique_ptr<VmException> clone(middle.Clone());
  EXPECT_EQ(typeid(*clone), typeid(IllegalStateException));
  EXPECT_NE(clone->GetCause(), middle.GetCause());  // a deep copy
  // Equality goes by content, so a clone equals its source although their causes are different
  // objects.
  EXPECT_EQ(VmException::Equals(*clone, middle, 0, 0), 1);

  VmException assigned("QRXUTL0000999E");
  assigned = top;
  EXPECT_STREQ(assigned.GetCode(), "QRXMDT6900096E");
  // Assignment clones the cause too. Sharing the pointer would leave two owners for one object.
  EXPECT_NE(assigned.GetCause(), top.GetCause());
  EXPECT_EQ(VmException::Equals(assigned, top, 0, 0), 1);
  assigned = assigned;  // self-assignment keeps the chain
  EXPECT_TRUE(assigned.HasCause());
}

TEST_F(VmExceptionTest, WhatNamesCodeTypeDetailAndCauses) {
  UnavailableException cause("QRXUTL0000202E", std::string("no child named x"));
  // The detail text belongs to the cause alone, so finding it in the message shows that what()
  // descends into the chain.
  InvalidArgumentException e("QRXUTL0000203E", cause);
  std::string what = e.what();
  for (const char* part :
       {"QRXUTL0000203E", "Velmontari::Utilities::InvalidArgumentException", "QRXUTL0000202E",
        "Velmontari::Utilities::UnavailableException", "no child named x"}) {
    EXPECT_NE(what.find(part), std::string::npos) << part << " missing in " << what;
  }
  // Caught as the standard base, the message is the same.
  try {
    // Throwing copies e, so the equal message also shows that the copy keeps code and cause.
    throw e;
  } catch (const std::exception& caught) {
    EXPECT_EQ(what, caught.what());
  }
}

TEST_F(VmExceptionTest, EveryClassRoundTripsThroughDocumentsAndText) {
  using Factory = std::function<VmException*()>;
  // The factories cover the shapes that must survive: code only, a detail with markup characters,
  // one cause, two nested causes, and no code at all.
  const struct {
    const char* typeName;
    Factory make;
  } cases[] = {
      {"Velmontari::Utilities::VmException", [] { return new VmException("QRXUTL0000100E"); }},
      {"Velmontari::Utilities::InvalidArgumentException",
       [] { return new InvalidArgumentException("QRXUTL0000203E", std::string("detail <&>")); }},
      {"Velmontari::Utilities::IllegalStateException",
       [] {
         // The cause is a temporary that dies at the end of this statement, so the new exception
         // must have cloned it.
         return new IllegalStateException("QRXUTL0000101E", UnavailableException("QRXUTL0000202E"));
       }},
      {"Velmontari::Utilities::UninitializedException",
       [] { return new UninitializedException(nullptr); }},
      {"Velmontari::Utilities::UnsupportedException",
       [] {
         // A chain of three, which makes the reader of a cause handle a cause of its own.
         return new UnsupportedException(
             "QRXUTL0000503E",
             InvalidArgumentException("QRXUTL0000203E", VmException("QRXFSL0000001E")));
       }},
      {"Velmontari::Utilities::UnavailableException",
       [] { return new UnavailableException("QRXUTL0000202E"); }},
  };
  for (const auto& c : cases) {
    std::unique_ptr<VmException> original(c.make());
    EXPECT_STREQ(original->GetTypeName(), c.typeName);

    // Through a document...
    std::unique_ptr<VmDocumentWrite> document(original->AsDocument());
    int element = document->GetChild(VmDocument::ROOT, 0);
    EXPECT_STREQ(document->GetName(element), c.typeName);
    std::unique_ptr<VmObject> read(VmDisp::Get().FromDocument(*document, element));
    // The reader must create the exact class; a plain VmException with the same code would not do.
    ASSERT_EQ(typeid(*read), typeid(*original)) << c.typeName;
    EXPECT_EQ(VmDisp::GetDouble().Equals(*read, *original, 0, 0), 1) << c.typeName;

    // ... and through its XML text.
    OwnedText text(original->AsString());
    // The detail "detail <&>" comes back intact only if writing escapes the markup characters and
    // parsing restores them.
    std::unique_ptr<VmDocumentWrite> parsed(VmDocument::FromXml(text.get()));
    std::unique_ptr<VmObject> reread(
        VmDisp::Get().FromDocument(*parsed, parsed->GetChild(VmDocument::ROOT, 0)));
    // The dispatcher returns the general object type, and comparing and calling what() need the
    // exception.
    const VmException* e = dynamic_cast<const VmException*>(reread.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(VmException::Equals(*e, *original, 0, 0), 1) << c.typeName;
    EXPECT_STREQ(e->what(), original->what());
  }
}

TEST_F(VmExceptionTest, EqualityLooksAtTypeCodeDetailAndCause) {
  VmException base("QRXUTL0000100E", UnavailableException("QRXUTL0000202E"));
  // The first five differ from base in one respect: own class, own code, code of the cause, class
  // of the cause, no cause. The last one has a detail in place of the cause.
  std::vector<std::unique_ptr<VmException>> variants;
  variants.emplace_back(
      new InvalidArgumentException("QRXUTL0000100E", UnavailableException("QRXUTL0000202E")));
  variants.emplace_back(new VmException("QRXUTL0000101E", UnavailableException("QRXUTL0000202E")));
  variants.emplace_back(new VmException("QRXUTL0000100E", UnavailableException("QRXUTL0000203E")));
  variants.emplace_back(new VmException("QRXUTL0000100E", IllegalStateException("QRXUTL0000202E")));
  variants.emplace_back(new VmException("QRXUTL0000100E"));
  variants.emplace_back(new VmException("QRXUTL0000100E", std::string("with detail")));
  EXPECT_EQ(VmException::Equals(base, VmException(base), 0, 0), 1);
  for (std::size_t i = 0; i < variants.size(); ++i) {
    EXPECT_EQ(VmException::Equals(base, *variants[i], 0, 0), 0) << "variant " << i;
  }
  // An object that is no exception compares as unequal instead of raising.
  EXPECT_EQ(VmException::Equals(base, VmBool(true), 0, 0), 0);
}

TEST_F(VmExceptionTest, CauseThatIsNoExceptionIsRefused) {
  VmDocumentWrite document;
  // Built by hand, because the constructors accept only exceptions as causes and could not produce
  // this document.
  int element = document.AddElement(0, VmException::TYPENAME, nullptr);
  document.AddElement(element, XmlUtilTags::CODE, "QRXUTL0000100E");
  int cause = document.AddElement(element, XmlUtilTags::CAUSE, nullptr);
  // The flag type has a reader of its own, so the refusal must come from checking the class of the
  // cause and not from a failed lookup.
  VmBool(true).AddToDocument(document, cause);
  try {
    delete VmDisp::Get().FromDocument(document, element);
    ADD_FAILURE() << "a flag was taken as a cause";
  } catch (const InvalidArgumentException& e) {
    EXPECT_STREQ(e.GetCode(), "QRXUTL0000301E");
  }
}

TEST_F(VmExceptionTest, ExhaustedIteratorRaisesIllegalState) {
  // A single element is enough to see both the last valid Next and the first one past the end.
  VectorIterator<int> it(std::vector<int>{7});
  ASSERT_TRUE(it.HasNext());
  EXPECT_TRUE(it.HasNext());  // HasNext does not advance
  EXPECT_EQ(it.Next(), 7);
  EXPECT_FALSE(it.HasNext());
  try {
    it.Next();
    ADD_FAILURE() << "Next past the end returned";
  } catch (const IllegalStateException& e) {
    EXPECT_STREQ(e.GetCode(), "QRXUTL0000101E");
  }
}

TEST_F(VmExceptionTest, NullAndFlagObjects) {
  EXPECT_TRUE(VmNULL::Is(VmNULL::Get()));
  EXPECT_FALSE(VmNULL::Is(VmBool(false)));
  std::unique_ptr<VmDocumentWrite> document(VmNULL::Get().AsDocument());
  // Node 1 is the first element added below the root, which is node 0.
  std::unique_ptr<VmObject> null(VmDisp::Get().FromDocument(*document, 1));
  EXPECT_TRUE(VmNULL::Is(*null));
  EXPECT_NE(null.get(), &VmNULL::Get());  // a new object the caller may delete
  EXPECT_EQ(VmDisp::GetDouble().Equals(*null, VmNULL::Get(), 0, 0), 1);

  for (bool value : {true, false}) {
    OwnedText text(VmBool(value).AsString());
    std::unique_ptr<VmDocumentWrite> parsed(VmDocument::FromXml(text.get()));
    EXPECT_STREQ(parsed->GetName(1), "Velmontari::Utilities::VmBool");
    std::unique_ptr<VmObject> read(VmDisp::Get().FromDocument(*parsed, 1));
    // The cast to a reference throws if the reader produced some other type, so a wrong class
    // fails the test too.
    EXPECT_EQ(dynamic_cast<VmBool&>(*read).GetValue(), value);
    EXPECT_EQ(VmDisp::GetDouble().Equals(*read, VmBool(value), 0, 0), 1);
    // The opposite flag must differ, which rules out a comparer that looks only at the type.
    EXPECT_EQ(VmDisp::GetDouble().Equals(*read, VmBool(!value), 0, 0), 0);
  }
  // The text must match exactly: another word, an empty text and a different case are all refused
  // rather than read as false.
  for (const char* bad : {"yes", "", "TRUE"}) {
    VmDocumentWrite d;
    int e = d.AddElement(0, VmBool::TYPENAME, bad);
    EXPECT_THROW(delete VmBool::FromDocument(d, e), InvalidArgumentException) << bad;
  }
}

}  // namespace
}  // namespace Utilities
}  // namespace Velmontari
