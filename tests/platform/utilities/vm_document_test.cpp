#include "velmontari/platform/utilities/vm_document.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Utilities {
namespace {

using Builder = std::function<void(VmDocumentWrite&)>;

struct RoundTripCase {
  const char* label;
  Builder build;
};

std::unique_ptr<VmDocumentWrite> Build(const Builder& build) {
  std::unique_ptr<VmDocumentWrite> document(new VmDocumentWrite());
  build(*document);
  return document;
}

std::unique_ptr<VmDocumentWrite> ReadBack(const VmDocument& document) {
  OwnedText text(document.ToXml());
  return std::unique_ptr<VmDocumentWrite>(VmDocument::FromXml(text.get()));
}

const RoundTripCase kRoundTrips[] = {
    {"plain", [](VmDocumentWrite& d) { d.AddElement(0, "item", "hello"); }},
    {"markup characters",
     [](VmDocumentWrite& d) {
       int e = d.AddElement(0, "item", "a<b>&c\"d'e ]]> &amp;");
       d.SetAttribute(e, "q", "<\"quoted\" & 'single'>");
     }},
    {"line breaks and tabs",
     [](VmDocumentWrite& d) {
       int e = d.AddElement(0, "item", "one\r\ntwo\rthree\n\tfour");
       d.SetAttribute(e, "v", "a\tb\nc\r\nd  e");
     }},
    {"white space only text", [](VmDocumentWrite& d) { d.AddElement(0, "item", "  \n "); }},
    {"control characters",
     [](VmDocumentWrite& d) {
       int e = d.AddElement(0, "item", "bell\x07 esc\x1b end\x1f");
       d.SetAttribute(e, "plain", "fine");
       d.SetAttribute(e, "ctl", "\x01\x02");
       d.SetAttribute(e, "last", "\x0b");
     }},
    {"multi-byte UTF-8",
     [](VmDocumentWrite& d) {
       int e = d.AddElement(0,
                            "Gr\xc3\xbc\xc3\x9f"
                            "e",
                            "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80");
       d.SetAttribute(e, "\xc3\xa9t\xc3\xa9", "caf\xc3\xa9");
     }},
    {"invalid UTF-8 and non-characters",
     [](VmDocumentWrite& d) {
       int e = d.AddElement(0, "item", "\xff\xfe bad \xe2\x82");
       d.SetAttribute(e, "overlong", "\xc0\xaf");
       d.SetAttribute(e, "surrogate", "\xed\xa0\x80");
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
       const char* names[] = {"a::b",    "a_2Eb",      "_x",  "9lives", "-dash",    "::lead",
                              "trail::", "a:::b",      "a:b", "xmlns",  "XMLthing", "vm:text",
                              "vm:doc",  "with space", "_",   "."};
       for (const char* name : names) {
         d.AddElement(e, name, name);
         d.SetAttribute(e, name, name);
       }
     }},
    {"null and empty text",
     [](VmDocumentWrite& d) {
       int e = d.AddElement(0, "holder", nullptr);
       d.AddElement(e, "none", nullptr);
       d.AddElement(e, "empty", "");
       int parent = d.AddElement(e, "emptyWithChild", "");
       d.AddElement(parent, "child", nullptr);
       d.SetAttribute(e, "emptyValue", "");
       d.SetAttribute(e, "", "empty name");
     }},
    {"attribute order",
     [](VmDocumentWrite& d) {
       int e = d.AddElement(0, "item", nullptr);
       for (const char* name : {"z", "a", "m", "b", "y"}) d.SetAttribute(e, name, name);
     }},
    {"text beside children",
     [](VmDocumentWrite& d) {
       int e = d.AddElement(0, "item", "before");
       d.AddElement(e, "child", "inner");
       d.AddElement(e, "child", nullptr);
       d.AddElement(e, "other", "\x01hex");
     }},
    {"several top elements",
     [](VmDocumentWrite& d) {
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
  EXPECT_TRUE(original->SameTree(*copy)) << original->ToXmlString() << "\n" << copy->ToXmlString();
  // Writing again gives the same text: nothing drifts over several round trips.
  EXPECT_EQ(original->ToXmlString(), copy->ToXmlString());
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           std::string name;
                           for (const char* p = info.param.label; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(VmDocumentTest, ReadBackKeepsTheValuesExactly) {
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
  EXPECT_STREQ(copy->GetAttributeName(top, 0), "b");
  EXPECT_STREQ(copy->GetAttributeName(top, 1), "a");
  EXPECT_STREQ(copy->GetAttribute(top, "a"), "");
  EXPECT_EQ(copy->GetValue(copy->FindChild(top, "none")), nullptr);
  EXPECT_STREQ(copy->GetValue(copy->FindChild(top, "empty")), "");
  EXPECT_NE(none, empty);
}

TEST(VmDocumentTest, SameTreeSeesEveryKindOfDifference) {
  Builder base = [](VmDocumentWrite& d) {
    int e = d.AddElement(0, "item", "text");
    d.SetAttribute(e, "a", "1");
    d.SetAttribute(e, "b", "2");
    d.AddElement(e, "child", nullptr);
  };
  const std::vector<Builder> variants = {
      [](VmDocumentWrite& d) {  // other name
        int e = d.AddElement(0, "Item", "text");
        d.SetAttribute(e, "a", "1");
        d.SetAttribute(e, "b", "2");
        d.AddElement(e, "child", nullptr);
      },
      [](VmDocumentWrite& d) {  // empty text instead of none below
        int e = d.AddElement(0, "item", "text");
        d.SetAttribute(e, "a", "1");
        d.SetAttribute(e, "b", "2");
        d.AddElement(e, "child", "");
      },
      [](VmDocumentWrite& d) {  // attribute order
        int e = d.AddElement(0, "item", "text");
        d.SetAttribute(e, "b", "2");
        d.SetAttribute(e, "a", "1");
        d.AddElement(e, "child", nullptr);
      },
      [](VmDocumentWrite& d) {  // missing child
        int e = d.AddElement(0, "item", "text");
        d.SetAttribute(e, "a", "1");
        d.SetAttribute(e, "b", "2");
      },
      [](VmDocumentWrite& d) {  // other text
        int e = d.AddElement(0, "item", "text ");
        d.SetAttribute(e, "a", "1");
        d.SetAttribute(e, "b", "2");
        d.AddElement(e, "child", nullptr);
      },
  };
  std::unique_ptr<VmDocumentWrite> reference = Build(base);
  EXPECT_TRUE(reference->SameTree(*Build(base)));
  for (std::size_t i = 0; i < variants.size(); ++i) {
    EXPECT_FALSE(reference->SameTree(*Build(variants[i]))) << "variant " << i;
  }
}

struct MalformedCase {
  const char* label;
  std::string text;
  const char* code;
  const char* where;  // expected in what(), such as the line
};

std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<e>";
  for (int i = 0; i < depth; ++i) text += "</e>";
  return text;
}

const MalformedCase kMalformed[] = {
    {"empty", "", "QRXUTL0000201E", "line 1"},
    {"unclosed", "<a><b></b>", "QRXUTL0000201E", "line 1"},
    {"mismatched", "<a>\n  <b></c>\n</a>", "QRXUTL0000201E", "line 2, column"},
    {"duplicate attribute", "<a x=\"1\" x=\"2\"/>", "QRXUTL0000201E", "line 1"},
    {"undefined entity", "<a>&bogus;</a>", "QRXUTL0000201E", "line 1"},
    {"doctype with entities",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY x \"yyyy\">]><a>&x;</a>", "QRXUTL0000201E",
     "line 2"},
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
    delete VmDocument::FromXml(c.text.data(), c.text.size());
    ADD_FAILURE() << "no error for " << c.label;
  } catch (const VmException& e) {
    EXPECT_STREQ(e.GetCode(), c.code);
    EXPECT_NE(std::strstr(e.what(), "line "), nullptr) << e.what();
    EXPECT_NE(std::strstr(e.what(), c.where), nullptr) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedTest, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) {
                           std::string name;
                           for (const char* p = info.param.label; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(VmDocumentTest, DepthLimitIsExactAndGuardsWritingToo) {
  std::string deepest = Nested(VmDocument::MAX_DEPTH);
  std::unique_ptr<VmDocumentWrite> read(VmDocument::FromXml(deepest.c_str()));
  EXPECT_EQ(read->GetTree().GetCount(), VmDocument::MAX_DEPTH + 1);
  EXPECT_TRUE(read->SameTree(*ReadBack(*read)));

  int node = 0;
  for (int i = 0; i <= VmDocument::MAX_DEPTH; ++i) node = read->AddElement(node, "e", nullptr);
  try {
    OwnedText text(read->ToXml());
    ADD_FAILURE() << "a tree deeper than the limit was written";
  } catch (const VmException& e) {
    EXPECT_STREQ(e.GetCode(), "QRXUTL0000207E");
  }
}

TEST(VmDocumentTest, ReadsXmlFromElsewhere) {
  const char* text =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<!-- a comment --><root a=\"1\"><?pi data?><child>caf\xe9</child><x:y "
      "xmlns:x=\"u\"/></root>";
  std::unique_ptr<VmDocumentWrite> document(VmDocument::FromXml(text));
  ASSERT_EQ(document->GetChildCount(0), 1);
  int root = document->GetChild(0, 0);
  EXPECT_STREQ(document->GetName(root), "root");
  EXPECT_STREQ(document->GetAttribute(root, "a"), "1");
  EXPECT_STREQ(document->GetValue(document->FindChild(root, "child")), "caf\xc3\xa9");
  EXPECT_EQ(document->GetAttribute(document->FindChild(root, "x:y"), "xmlns:x"), std::string("u"));
}

TEST(VmDocumentTest, FindChildAndFindChildren) {
  VmDocumentWrite d;
  int e = d.AddElement(0, "top", nullptr);
  int a1 = d.AddElement(e, "a", "1");
  int b = d.AddElement(e, "b", nullptr);
  int a2 = d.AddElement(e, "a", "2");
  EXPECT_EQ(d.FindChild(e, "a"), a1);
  EXPECT_EQ(d.FindChild(e, "b"), b);
  try {
    d.FindChild(e, "c");
    ADD_FAILURE() << "FindChild found an absent child";
  } catch (const UnavailableException& ex) {
    EXPECT_STREQ(ex.GetCode(), "QRXUTL0000202E");
  }
  auto collect = [&](const char* name) {
    std::unique_ptr<ConstIterator<int>> it(d.FindChildren(e, name));
    std::vector<int> out;
    while (it->HasNext()) out.push_back(it->Next());
    EXPECT_THROW(it->Next(), IllegalStateException);
    return out;
  };
  EXPECT_EQ(collect("a"), (std::vector<int>{a1, a2}));
  EXPECT_EQ(collect(nullptr), (std::vector<int>{a1, b, a2}));
  EXPECT_TRUE(collect("zzz").empty());
}

TEST(VmDocumentTest, ChangesAndRefusals) {
  VmDocumentWrite d;
  int e = d.AddElement(0, "top", "t");
  d.SetAttribute(e, "a", "1");
  d.SetAttribute(e, "b", "2");
  d.SetAttribute(e, "a", "3");  // replaced in place
  EXPECT_STREQ(d.GetAttributeName(e, 0), "a");
  EXPECT_STREQ(d.GetAttribute(e, "a"), "3");
  d.SetAttribute(e, "a", nullptr);  // removed
  EXPECT_EQ(d.GetAttribute(e, "a"), nullptr);
  EXPECT_EQ(d.GetAttributeCount(e), 1);
  d.SetValue(e, nullptr);
  EXPECT_EQ(d.GetValue(e), nullptr);

  struct Refusal {
    std::function<void()> call;
    const char* code;
  };
  const Refusal refusals[] = {
      {[&] { d.AddElement(99, "x", nullptr); }, "QRXUTL0000203E"},
      {[&] { d.AddElement(-1, "x", nullptr); }, "QRXUTL0000203E"},
      {[&] { d.AddElement(e, "", nullptr); }, "QRXUTL0000203E"},
      {[&] { d.AddElement(e, nullptr, nullptr); }, "QRXUTL0000203E"},
      {[&] { d.SetAttribute(e, nullptr, "v"); }, "QRXUTL0000205E"},
      {[&] { d.SetAttribute(42, "n", "v"); }, "QRXUTL0000204E"},
      {[&] { d.GetValue(42); }, "QRXUTL0000204E"},
      {[&] { d.FindChildren(-3, nullptr); }, "QRXUTL0000204E"},
      {[&] { d.GetChild(e, 0); }, "QRXUTL0000402E"},
      {[&] { delete VmDocument::FromXml(nullptr); }, "QRXUTL0000201E"},
  };
  for (std::size_t i = 0; i < sizeof(refusals) / sizeof(refusals[0]); ++i) {
    try {
      refusals[i].call();
      ADD_FAILURE() << "refusal " << i << " did not raise";
    } catch (const VmException& ex) {
      EXPECT_STREQ(ex.GetCode(), refusals[i].code) << "refusal " << i;
    }
  }
  EXPECT_EQ(d.GetTree().GetCount(), 2);  // nothing was added by the refused calls
}

TEST(VmDocumentTest, TreeViewFollowsTheNodes) {
  VmDocumentWrite d;
  int a = d.AddElement(0, "a", nullptr);
  int b = d.AddElement(0, "b", nullptr);
  int a1 = d.AddElement(a, "a1", nullptr);
  int a2 = d.AddElement(a, "a2", nullptr);
  int a11 = d.AddElement(a1, "a11", nullptr);
  const TreeNavigator& tree = d.GetTree();
  std::unique_ptr<ConstIterator<int>> all(tree.GetIterator(0));
  std::vector<int> order;
  while (all->HasNext()) order.push_back(all->Next());
  EXPECT_EQ(order, (std::vector<int>{0, a, a1, a11, a2, b}));
  EXPECT_EQ(tree.GetParent(a11), a1);
  EXPECT_EQ(tree.GetParent(0), -1);
  EXPECT_EQ(tree.GetChildCount(a), 2);
  EXPECT_THROW(tree.GetChildCount(77), UnavailableException);

  // A copy is independent of the original, and its tree view is its own.
  VmDocumentWrite copy(d);
  copy.AddElement(b, "b1", nullptr);
  EXPECT_EQ(d.GetTree().GetCount(), 6);
  EXPECT_EQ(copy.GetTree().GetCount(), 7);
  EXPECT_EQ(copy.GetTree().GetChildCount(b), 1);
}

}  // namespace
}  // namespace Utilities
}  // namespace Velmontari
