// The XML text form as the writer makes it: every tree written reads back as the same tree.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/codes.h"
#include "tests/support/test_names.h"
#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Utilities {
namespace {

using Builder = std::function<void(VmDocumentWrite&)>;
struct RoundTripCase {
  const char* label;
  Builder build;
};

// Every builder starts from a fresh document and hangs its elements under node 0, using the index
// AddElement returns as the parent of deeper ones.
std::unique_ptr<VmDocumentWrite> Build(const Builder& build) {
  std::unique_ptr<VmDocumentWrite> document(new VmDocumentWrite());
  build(*document);
  return document;
}

// The text is freed on return while the tree lives on, so the tree must not point into it. No
// length is passed, so the text has to be NUL-terminated.
std::unique_ptr<VmDocumentWrite> ReadBack(const VmDocument& document) {
  OwnedText text(document.ToXml());
  return std::unique_ptr<VmDocumentWrite>(VmDocument::FromXml(text.get()));
}

std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<e>";
  for (int i = 0; i < depth; ++i) text += "</e>";
  return text;
}

const RoundTripCase kRoundTrips[] = {
    {"plain", [](VmDocumentWrite& d) { d.AddElement(0, "item", "hello"); }},
    {"markup characters",
     [](VmDocumentWrite& d) {
       // Text may not hold a bare ]]> in XML, and the literal &amp; must come back as five
       // characters, not as one ampersand.
       int e = d.AddElement(0, "item", "a<b>&c\"d'e ]]> &amp;");
       d.SetAttribute(e, "q", "<\"quoted\" & 'single'>");
     }},
    {"line breaks and tabs",
     [](VmDocumentWrite& d) {
       // An XML parser turns a raw CR or CR LF in text into LF, so the carriage returns survive
       // only if written escaped.
       int e = d.AddElement(0, "item", "one\r\ntwo\rthree\n\tfour");
       // Raw tabs and line breaks in an attribute would be read as spaces, so these need escaping
       // too.
       d.SetAttribute(e, "v", "a\tb\nc\r\nd  e");
     }},
    {"white space only text", [](VmDocumentWrite& d) { d.AddElement(0, "item", "  \n "); }},
    {"control characters",
     [](VmDocumentWrite& d) {
       // XML 1.0 forbids these characters even as character references, so the value must travel
       // in another form.
       int e = d.AddElement(0, "item", "bell\x07 esc\x1b end\x1f");
       d.SetAttribute(e, "plain", "fine");
       // One ordinary value and two that XML cannot carry share an element, so the special form
       // has to be told apart for each attribute.
       d.SetAttribute(e, "ctl", "\x01\x02");
       d.SetAttribute(e, "last", "\x0b");
     }},
    {"multi-byte UTF-8",
     [](VmDocumentWrite& d) {
       // The name is split before its last e because a hex escape takes every hex digit after it:
       // \x9fe would be one escape, too large for a char.
       int e = d.AddElement(0,
                            "Gr\xc3\xbc\xc3\x9f"
                            "e",
                            "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80");
       d.SetAttribute(e, "\xc3\xa9t\xc3\xa9", "caf\xc3\xa9");
     }},
    {"invalid UTF-8 and non-characters",
     [](VmDocumentWrite& d) {
       // FF and FE never occur in UTF-8, and E2 82 is a three-byte sequence without its last byte.
       int e = d.AddElement(0, "item", "\xff\xfe bad \xe2\x82");
       // C0 AF is the overlong form of the slash, 2F, which strict UTF-8 refuses.
       d.SetAttribute(e, "overlong", "\xc0\xaf");
       // These bytes would decode to the surrogate D800, which is no character on its own.
       d.SetAttribute(e, "surrogate", "\xed\xa0\x80");
       // This is U+FFFF: well-formed UTF-8, yet outside the characters XML 1.0 allows.
       d.SetAttribute(e, "nonchar", "\xef\xbf\xbf");
       d.AddElement(e, "truncated", "\xf0\x9f\x98");
     }},
    {"type names with ::",
     [](VmDocumentWrite& d) {
       int e = d.AddElement(0, "Velmontari::Metadata::ItemMetadata", nullptr);
       d.AddElement(e, "Velmontari::Utilities::UniPath", "/w/a.c");
     }},
    {"names that could collide",
     [](VmDocumentWrite& d) {
       int e = d.AddElement(0, "a.b", nullptr);
       // Names that an encoding could confuse: 2E is the hex code of the dot, so a_2Eb must not
       // come back as a.b, nor a::b as a.b. Others start with a digit, hyphen or dot, contain a
       // space, or use the reserved xmlns and vm: names.
       const char* names[] = {"a::b",    "a_2Eb",      "_x",  "9lives", "-dash",    "::lead",
                              "trail::", "a:::b",      "a:b", "xmlns",  "XMLthing", "vm:text",
                              "vm:doc",  "with space", "_",   "."};
       for (const char* name : names) {
         d.AddElement(e, name, name);
         // All the names also sit on one element as attributes, where two written alike would be a
         // duplicate attribute and fail to parse.
         d.SetAttribute(e, name, name);
       }
     }},
    {"null and empty text",
     [](VmDocumentWrite& d) {
       int e = d.AddElement(0, "holder", nullptr);
       d.AddElement(e, "none", nullptr);
       d.AddElement(e, "empty", "");
       // Empty text and no text must stay distinct even when the element has a child.
       int parent = d.AddElement(e, "emptyWithChild", "");
       d.AddElement(parent, "child", nullptr);
       d.SetAttribute(e, "emptyValue", "");
       // XML has no empty attribute name, so this one needs an encoded form.
       d.SetAttribute(e, "", "empty name");
     }},
    {"attribute order",
     [](VmDocumentWrite& d) {
       int e = d.AddElement(0, "item", nullptr);
       // The names are in neither rising nor falling order, so sorting them would change the
       // sequence.
       for (const char* name : {"z", "a", "m", "b", "y"}) d.SetAttribute(e, name, name);
     }},
    {"text beside children",
     [](VmDocumentWrite& d) {
       int e = d.AddElement(0, "item", "before");
       d.AddElement(e, "child", "inner");
       d.AddElement(e, "child", nullptr);
       // The escape ends at h, which is no hex digit, so the value is the control character
       // followed by "hex".
       d.AddElement(e, "other", "\x01hex");
     }},
    {"several top elements",
     [](VmDocumentWrite& d) {
       // XML permits a single root element, so whatever encloses these three when written must be
       // gone from the tree read back.
       d.AddElement(0, "first", "1");
       d.AddElement(0, "second", nullptr);
       d.AddElement(0, "first", "3");
     }},
    {"empty document", [](VmDocumentWrite&) {}},
};

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, WrittenTextReadsBackAsTheSameTree) {
  std::unique_ptr<VmDocumentWrite> original = Build(GetParam().build);
  std::unique_ptr<VmDocumentWrite> copy = ReadBack(*original);
  // On a mismatch both texts are printed, since SameTree only answers yes or no.
  EXPECT_TRUE(original->SameTree(*copy)) << original->ToXmlString() << "\n" << copy->ToXmlString();
  // Writing again gives the same text: nothing drifts over several round trips.
  EXPECT_EQ(original->ToXmlString(), copy->ToXmlString());
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           return Testing::TestNameOf(info.param.label);
                         });

// Checks the copy through its getters with literal values, so it does not depend on SameTree to
// notice a difference.
TEST(XmlWriterTest, ReadBackKeepsTheValuesExactly) {
  VmDocumentWrite document;
  int e = document.AddElement(0, "Velmontari::Metadata::ItemMetadata", "x\x01y");
  document.SetAttribute(e, "b", "2");
  document.SetAttribute(e, "a", "");
  int none = document.AddElement(e, "none", nullptr);
  int empty = document.AddElement(e, "empty", "");
  std::unique_ptr<VmDocumentWrite> copy = ReadBack(document);

  ASSERT_EQ(copy->GetChildCount(0), 1);
  int top = copy->GetChild(0, 0);
  EXPECT_STREQ(copy->GetName(top), "Velmontari::Metadata::ItemMetadata");
  EXPECT_STREQ(copy->GetValue(top), "x\x01y");
  ASSERT_EQ(copy->GetAttributeCount(top), 2);
  // Attributes are indexed in the order they were set, b before a.
  EXPECT_STREQ(copy->GetAttributeName(top, 0), "b");
  EXPECT_STREQ(copy->GetAttributeName(top, 1), "a");
  EXPECT_STREQ(copy->GetAttribute(top, "a"), "");
  // An element added with nullptr reads back as null, while the one added with "" reads back as an
  // empty string.
  EXPECT_EQ(copy->GetValue(copy->FindChild(top, "none")), nullptr);
  EXPECT_STREQ(copy->GetValue(copy->FindChild(top, "empty")), "");
  EXPECT_NE(none, empty);
}

TEST(XmlWriterTest, DepthLimitIsExactAndGuardsWritingToo) {
  std::string deepest = Nested(VmDocument::MAX_DEPTH);
  std::unique_ptr<VmDocumentWrite> read(VmDocument::FromXml(deepest.c_str()));
  // The extra one is node 0, the document, above the MAX_DEPTH elements.
  EXPECT_EQ(read->GetTree().GetCount(), VmDocument::MAX_DEPTH + 1);
  EXPECT_TRUE(read->SameTree(*ReadBack(*read)));

  int node = 0;
  // The loop runs MAX_DEPTH + 1 times, each element becoming the parent of the next, in a new
  // chain under node 0. AddElement accepts the level beyond the limit; it is ToXml that refuses
  // it.
  for (int i = 0; i <= VmDocument::MAX_DEPTH; ++i) node = read->AddElement(node, "e", nullptr);
  // Writing too deep has its own code, QRXUTL0000207E, where reading too deep gives
  // QRXUTL0000206E.
  EXPECT_EQ(Testing::CodeOf<VmException>([&] { OwnedText text(read->ToXml()); }), "QRXUTL0000207E");
}

}  // namespace
}  // namespace Utilities
}  // namespace Velmontari
