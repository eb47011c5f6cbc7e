#include "velmontari/platform/utilities/option_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Velmontari {
namespace Utilities {
namespace {

// Parses a command line (the first word stands for the program) and renders what came out:
// "id=value" for each option, "?reason" for errors, then "| operands".
std::string Parse(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  OptionParser parser(static_cast<int>(argv.size()), argv.data(), 1,
                      {{"xml", false, 'x'}, {"spec", true, 's'}, {"long-only", true, 1000}});
  std::string out;
  for (int id; (id = parser.Next()) != -1;) {
    if (id == '?') {
      out += "?" + parser.Error() + " ";
      continue;
    }
    out += (id == 1000 ? std::string("L") : std::string(1, static_cast<char>(id)));
    if (parser.Value() != nullptr) out += std::string("=") + parser.Value();
    out += ' ';
  }
  out += "|";
  for (const std::string& operand : parser.Operands()) out += " " + operand;
  return out;
}

TEST(OptionParserTest, ReadsShortLongAndOperandsInAnyOrder) {
  struct Case {
    std::vector<std::string> words;
    std::string expected;
  };
  const Case cases[] = {
      {{"show"}, "|"},
      {{"show", "a"}, "| a"},
      {{"show", "--xml", "a"}, "x | a"},
      {{"show", "a", "-x"}, "x | a"},
      {{"track", "-sS", "a", "-s", "T", "--spec=U", "--spec", "V"}, "s=S s=T s=U s=V | a"},
      {{"track", "--long-only", "7", "b", "c"}, "L=7 | b c"},
      {{"track", "--", "-x", "--spec"}, "| -x --spec"},
      {{"track", "-q", "a"}, "?unknown option -q | a"},
      {{"track", "--nope=1"}, "?unknown option --nope=1 |"},
      {{"track", "--spec"}, "?option --spec needs a value |"},
      {{"track", "a", "-s"}, "?option -s needs a value | a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Parse(c.words), c.expected);
  }
}

TEST(OptionParserTest, EachParserStartsAfresh) {
  // getopt_long keeps its state across calls; a parser in the middle of a short-option group
  // must not leak into the next one.
  EXPECT_EQ(Parse({"a", "-xs"}), "x ?option -s needs a value |");
  EXPECT_EQ(Parse({"b", "-x", "z"}), "x | z");
}

}  // namespace
}  // namespace Utilities
}  // namespace Velmontari
