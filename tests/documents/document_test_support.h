// Helpers shared by the document tests: the library's registrations made for each test, an
// object sent through the XML text form and read back through the dispatcher, and the code of
// the exception a call raises.
#ifndef VELMONTARI_TESTS_DOCUMENTS_DOCUMENT_TEST_SUPPORT_H
#define VELMONTARI_TESTS_DOCUMENTS_DOCUMENT_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <strings.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/codes.h"
#include "velmontari/documents/metadata_dispatching.h"
#include "velmontari/documents/metadata_type_info.h"
#include "velmontari/platform/filesystem/property_bag.h"
#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/platform/utilities/vm_object.h"

namespace Velmontari {
namespace Metadata {
namespace Testing {

// The host's init calls before each test, the exit call after it.
class DispatchedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MetadataDispatching::Init();
    MetadataTypeInfo::Init();
  }
  void TearDown() override { MetadataDispatching::Exit(); }
};

// The XML text of object's document: AddToDocument under the root, then ToXml.
inline std::string XmlOf(const Utilities::VmObject& object) {
  Utilities::VmDocumentWrite document;
  object.AddToDocument(document, Utilities::VmDocument::ROOT);
  return document.ToXmlString();
}

// Parses text and reads its top element through the object dispatcher.
inline std::unique_ptr<Utilities::VmObject> ReadXml(const std::string& text) {
  std::unique_ptr<Utilities::VmDocumentWrite> parsed(
      Utilities::VmDocument::FromXml(text.data(), text.size()));
  return std::unique_ptr<Utilities::VmObject>(Utilities::VmDisp::Get().FromDocument(
      *parsed, parsed->GetChild(Utilities::VmDocument::ROOT, 0)));
}

// object written, turned into XML text, parsed back and read through the dispatcher.
inline std::unique_ptr<Utilities::VmObject> ThroughXml(const Utilities::VmObject& object) {
  return ReadXml(XmlOf(object));
}

// The flags that make the record comparer blind to the case of keys and values.
constexpr int kNoCase = FileSystem::PropertyBag::EQUALS_NOCASE;

inline bool DispatchEquals(const Utilities::VmObject& a, const Utilities::VmObject& b) {
  return Utilities::VmDisp::GetDouble().Equals(a, b, 0, 0) != 0;
}

// Counts the providers that tell the dispatcher they were built, while it lives.
struct CreatedProviders {
  CreatedProviders() {
    Utilities::VmDisp::Get().SetProviderCreatedHook([this](Utilities::UniPathProviderWrite&) {
      ++count;
      return 0;
    });
  }
  ~CreatedProviders() { Utilities::VmDisp::Get().SetProviderCreatedHook(nullptr); }
  int count = 0;
};

// Copies the element node of from, with its attributes, text and children, under parent of
// to, leaving out every element below it for which drop answers true; returns the copy.
inline int CopyTree(const Utilities::VmDocument& from, int node, Utilities::VmDocumentWrite& to,
                    int parent,
                    const std::function<bool(const Utilities::VmDocument&, int)>& drop) {
  const int copy = to.AddElement(parent, from.GetName(node), from.GetValue(node));
  for (int i = 0; i < from.GetAttributeCount(node); ++i) {
    to.SetAttribute(copy, from.GetAttributeName(node, i), from.GetAttributeValue(node, i));
  }
  for (int i = 0; i < from.GetChildCount(node); ++i) {
    const int child = from.GetChild(node, i);
    if (!drop(from, child)) CopyTree(from, child, to, copy, drop);
  }
  return copy;
}

// node's first child named name, or -1.
inline int FindOptional(const Utilities::VmDocument& document, int node, const char* name) {
  std::unique_ptr<Utilities::ConstIterator<int>> children(document.FindChildren(node, name));
  return children->HasNext() ? children->Next() : -1;
}

// The document of object, its top element given back in top.
inline std::unique_ptr<Utilities::VmDocumentWrite> DocumentOf(const Utilities::VmObject& object,
                                                              int& top) {
  std::unique_ptr<Utilities::VmDocumentWrite> document(new Utilities::VmDocumentWrite());
  object.AddToDocument(*document, Utilities::VmDocument::ROOT);
  top = document->GetChild(Utilities::VmDocument::ROOT, 0);
  return document;
}

using Velmontari::Testing::CodeOf;

// object as a T; a failure (and null) when it is something else.
template <class T>
std::unique_ptr<T> As(std::unique_ptr<Utilities::VmObject> object) {
  T* typed = dynamic_cast<T*>(object.get());
  EXPECT_NE(typed, nullptr);
  if (typed != nullptr) object.release();
  return std::unique_ptr<T>(typed);
}

// original written, the text of every record property in its document upper-cased, and read
// back through the dispatcher: an object that differs from original only in the ASCII case of
// its records' values (checked on the two XML texts).
template <class T>
std::unique_ptr<T> WithValuesUpperCased(const Utilities::VmObject& original) {
  int top = 0;
  std::unique_ptr<Utilities::VmDocumentWrite> document = DocumentOf(original, top);
  const std::string before = document->ToXmlString();
  std::unique_ptr<Utilities::ConstIterator<int>> all(document->GetTree().GetIterator(0));
  while (all->HasNext()) {
    const int node = all->Next();
    if (std::string(document->GetName(node)) != Utilities::XmlUtilTags::PROPERTY) continue;
    std::string value = document->GetValue(node) != nullptr ? document->GetValue(node) : "";
    for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    document->SetValue(node, value.c_str());
  }
  const std::string after = document->ToXmlString();
  EXPECT_NE(after, before);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(strncasecmp(after.c_str(), before.c_str(), after.size()), 0);
  return As<T>(
      std::unique_ptr<Utilities::VmObject>(Utilities::VmDisp::Get().FromDocument(*document, top)));
}

// A document broken on purpose: the elements drop selects left out (none when null), then
// change applied to the copy of the top element (nothing when null); reading it must raise
// the exception whose code starts with code.
struct BrokenCase {
  const char* what;
  std::function<bool(const Utilities::VmDocument&, int)> drop;
  std::function<void(Utilities::VmDocumentWrite&, int)> change;
  std::string code;
};

// Each case made from the element top of good, written as XML text and read back through the
// dispatcher.
template <std::size_t N>
void ExpectRefused(const Utilities::VmDocument& good, int top, const BrokenCase (&cases)[N]) {
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    Utilities::VmDocumentWrite broken;
    const int node = CopyTree(
        good, top, broken, Utilities::VmDocument::ROOT,
        c.drop ? c.drop : [](const Utilities::VmDocument&, int) { return false; });
    if (c.change) c.change(broken, node);
    const std::string code = CodeOf([&] { ReadXml(broken.ToXmlString()); });
    EXPECT_EQ(code.substr(0, c.code.size()), c.code) << code;
  }
}

}  // namespace Testing
}  // namespace Metadata
}  // namespace Velmontari

#endif
