// The XML reader: malformed text raises coded errors with the position; XML from elsewhere is read.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_names.h"
#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Utilities {
namespace {

// Feeds XML text to VmDocument::FromXml and checks both refusals and accepted input. Each row of
// kMalformed becomes one run of MalformedTest, which expects a VmException carrying the row's
// code, a "line " position and the row's where fragment in what(). A separate test parses a
// well-formed text with a foreign encoding, a comment and a processing instruction, then walks the
// tree down from node 0. The label serves both as the test's name and in the failure message.
struct MalformedCase {
  const char* label;
  std::string text;
  const char* code;
  const char* where;  // expected in what(), such as the line
};

// Costs seven bytes a level: a depth of 2 gives <e><e></e></e>, and 100000 gives 700,000 bytes. A
// depth of 0 gives an empty text.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<e>";
  for (int i = 0; i < depth; ++i) text += "</e>";
  return text;
}

// Rows that are not well-formed XML name a line in where; rows about vm: markers or decoded names
// give a word the message must contain. The two depth rows expect a code of their own,
// QRXUTL0000206E.
const MalformedCase kMalformed[] = {
    {"empty", "", "QRXUTL0000201E", "line 1"},
    {"unclosed", "<a><b></b>", "QRXUTL0000201E", "line 1"},
    {"mismatched", "<a>\n  <b></c>\n</a>", "QRXUTL0000201E", "line 2, column"},
    {"duplicate attribute", "<a x=\"1\" x=\"2\"/>", "QRXUTL0000201E", "line 1"},
    {"undefined entity", "<a>&bogus;</a>", "QRXUTL0000201E", "line 1"},
    {"doctype with entities",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY x \"yyyy\">]><a>&x;</a>", "QRXUTL0000201E",
     "line 2"},
    {"entities expanding without bound",
     "<!DOCTYPE a [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
     "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
     "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
     "<a>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</a>",
     "QRXUTL0000201E", "line 1"},
    {"external entity", "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>",
     "QRXUTL0000201E", "line 1"},
    {"external document type", "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>",
     "QRXUTL0000201E", "line 1"},
    {"control character", "<a>\x01</a>", "QRXUTL0000201E", "line 1"},
    {"invalid UTF-8", "<a>\xff</a>", "QRXUTL0000201E", "line 1"},
    {"truncated", "<?xml version=\"1.0\"?><vm:doc><a b=\"1", "QRXUTL0000201E", "line 1"},
    {"junk after root", "<a/><b/>", "QRXUTL0000201E", "line 1"},
    {"bad hex text", "<a vm:text=\"hex\">zz</a>", "QRXUTL0000201E", "hex"},
    {"hex text with NUL", "<a vm:text=\"hex\">4100</a>", "QRXUTL0000201E", "hex"},
    {"empty marker with text", "<a vm:text=\"empty\">x</a>", "QRXUTL0000201E", "empty"},
    {"unknown marker", "<a vm:frob=\"1\"/>", "QRXUTL0000201E", "vm:frob"},
    {"bad hex attribute list", "<a x=\"41\" vm:hex=\"3\"/>", "QRXUTL0000201E", "hex"},
    {"reserved element", "<vm:doc><vm:other/></vm:doc>", "QRXUTL0000201E", "vm:other"},
    {"name decoding to NUL", "<a_00/>", "QRXUTL0000201E", "a_00"},
    {"attribute names that decode alike", "<a x.y=\"1\" x::y=\"2\"/>", "QRXUTL0000201E", "twice"},
    {"too deep", Nested(VmDocument::MAX_DEPTH + 1), "QRXUTL0000206E", "column"},
    {"far too deep", Nested(100000), "QRXUTL0000206E", "column"},
};

class MalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTest, RaisesACodedErrorWithThePosition) {
  const MalformedCase& c = GetParam();
  try {
    // The caller owns the returned document, so a parse that unexpectedly succeeds is freed before
    // the failure is recorded.
    delete VmDocument::FromXml(c.text.data(), c.text.size());
    // Without this line a text that parses would skip the catch block and the test would pass.
    ADD_FAILURE() << "no error for " << c.label;
  } catch (const VmException& e) {
    EXPECT_STREQ(e.GetCode(), c.code);
    // Checked apart from where, because a fragment such as "hex" says nothing about the position.
    EXPECT_NE(std::strstr(e.what(), "line "), nullptr) << e.what();
    EXPECT_NE(std::strstr(e.what(), c.where), nullptr) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedTest, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) {
                           // GoogleTest allows no spaces or hyphens in these names, and they must
                           // be unique within the suite, so new labels must still differ after
                           // conversion.
                           return Testing::TestNameOf(info.param.label);
                         });

TEST(XmlReaderTest, ReadsXmlFromElsewhere) {
  const char* text =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<!-- a comment --><root a=\"1\"><?pi data?><child>caf\xe9</child><x:y "
      "xmlns:x=\"u\"/></root>";
  std::unique_ptr<VmDocumentWrite> document(VmDocument::FromXml(text));
  // Node 0 stands for the document itself; the comment before the root adds no child to it.
  ASSERT_EQ(document->GetChildCount(0), 1);
  int root = document->GetChild(0, 0);
  EXPECT_STREQ(document->GetName(root), "root");
  EXPECT_STREQ(document->GetAttribute(root, "a"), "1");
  // In ISO-8859-1 the single byte E9 is the accented e, which the tree holds as the UTF-8 pair C3
  // A9.
  EXPECT_STREQ(document->GetValue(document->FindChild(root, "child")), "caf\xc3\xa9");
  // Prefixes are not resolved: the element is found as x:y, and its namespace declaration reads as
  // an ordinary attribute.
  EXPECT_EQ(document->GetAttribute(document->FindChild(root, "x:y"), "xmlns:x"), std::string("u"));
}

}  // namespace
}  // namespace Utilities
}  // namespace Velmontari
