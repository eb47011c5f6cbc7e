#include "velmontari/platform/filesystem/property_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Velmontari {
namespace FileSystem {
namespace {

using Map = std::map<std::string, std::string>;

// Checks that values hold exactly what map holds, in its order, each text ending in a NUL.
void ExpectSame(const PropertyValues& values, const Map& map, int step) {
  SCOPED_TRACE("step " + std::to_string(step));
  ASSERT_EQ(values.size(), map.size());
  auto expected = map.begin();
  for (const PropertyValues::Entry& entry : values) {
    EXPECT_EQ(entry.first, expected->first);
    EXPECT_EQ(entry.second, expected->second);
    EXPECT_EQ(entry.first.data()[entry.first.size()], '\0');
    EXPECT_EQ(entry.second.data()[entry.second.size()], '\0');
    ++expected;
  }
  for (const auto& [key, value] : map) {
    const std::optional<PropertyValues::Entry> found = values.Find(key);
    ASSERT_TRUE(found) << key;
    EXPECT_STREQ(found->second.data(), value.c_str());
  }
  EXPECT_FALSE(values.Find("absent"));
}

TEST(PropertyValuesTest, ChangesLeaveWhatAnOrderedMapHolds) {
  // A fixed walk of sets, erases, appends sorted at once and clears over a few keys and values
  // of every length, long enough to grow the storage many times and to drop what was replaced.
  // Keys that share their first bytes, and bytes above 0x7f, which order after all of ASCII.
  const std::vector<std::string> keys = {
      "a",    "b",  "checksum", "item-spec", "moved-from", "version",           "z",          "A",
      "\x7f", "ab", "abc",      "item-uid",  "\x80",       "\xc3\xa9t\xc3\xa9", "item-status"};
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  PropertyValues values;
  Map map;
  for (int step = 0; step < 3000; ++step) {
    const std::string& key = keys[next(keys.size())];
    const std::string value(next(48), static_cast<char>('a' + next(26)));
    switch (next(10)) {
      case 0:
      case 1:
        values.Erase(key);
        map.erase(key);
        break;
      case 2: {
        // New values filled out of order, then sorted, the later of two entries winning.
        PropertyValues appended;
        Map expected;
        const std::uint32_t count = next(20);
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::string& k = keys[next(keys.size())];
          const std::string v(next(30), 'x');
          appended.Append(k, v);
          expected[k] = v;
        }
        appended.SortKeepingLast();
        values = appended;
        map = expected;
        ExpectSame(appended, expected, step);
        break;
      }
      case 3:
        if (next(8) == 0) {
          values.clear();
          map.clear();
        }
        break;
      default:
        values.Set(key, value);
        map[key] = value;
    }
    ExpectSame(values, map, step);
  }
}

TEST(PropertyValuesTest, SetTakesTextsThatLieInTheValuesThemselves) {
  PropertyValues values;
  values.Set("first", "the value every other key is given in turn");
  // Each Set copies a text of the values into them, also when that makes them grow.
  for (int i = 0; i < 200; ++i) {
    const std::optional<PropertyValues::Entry> source = values.Find("first");
    ASSERT_TRUE(source);
    values.Set("key" + std::to_string(i), source->second);
  }
  // A key given its own value, and its own key's text as its value.
  for (int i = 0; i < 50; ++i) {
    std::optional<PropertyValues::Entry> own = values.Find("first");
    values.Set(own->first, own->second);
    own = values.Find("key7");
    values.Set(own->first, own->first);
  }
  // A longer value for a key named by the values' own text, the value also taken from them,
  // with the room there and without it.
  for (int i = 0; i < 50; ++i) {
    values.Set("grown", "x");
    const std::optional<PropertyValues::Entry> grown = values.Find("grown");
    values.Set(grown->first, values.Find("first")->second);
    const std::optional<PropertyValues::Entry> now = values.Find("grown");
    ASSERT_TRUE(now);
    EXPECT_EQ(now->first, "grown");
    EXPECT_EQ(now->first.data()[5], '\0');
    EXPECT_EQ(now->second, "the value every other key is given in turn");
  }
  // A shorter value taken from the value it replaces, from either end of it.
  values.Set("key3", values.Find("key3")->second.substr(4));
  values.Set("key4", values.Find("key4")->second.substr(0, 9));
  EXPECT_EQ(values.Find("key3")->second, "value every other key is given in turn");
  EXPECT_EQ(values.Find("key4")->second, "the value");
  EXPECT_EQ(values.Find("key4")->second.data()[9], '\0');
  ASSERT_EQ(values.size(), 202u);
  EXPECT_EQ(values.Find("key199")->second, "the value every other key is given in turn");
  EXPECT_EQ(values.Find("first")->second, "the value every other key is given in turn");
  EXPECT_EQ(values.Find("key7")->second, "key7");
}

TEST(PropertyValuesTest, CopiesAndMovesAreIndependent) {
  PropertyValues source;
  source.Set("k", "value");
  source.Set("j", "");
  PropertyValues copy(source);
  PropertyValues assigned;
  assigned.Set("old", "gone");
  assigned = source;
  assigned = static_cast<const PropertyValues&>(assigned);  // assigning itself keeps it
  copy.Set("k", "copy");
  assigned.Erase("j");
  EXPECT_EQ(source.Find("k")->second, "value");
  EXPECT_EQ(source.size(), 2u);
  EXPECT_EQ(copy.Find("k")->second, "copy");
  EXPECT_EQ(assigned.size(), 1u);
  EXPECT_FALSE(assigned.Find("old"));

  PropertyValues moved(std::move(copy));
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from one is empty
  EXPECT_EQ(moved.Find("k")->second, "copy");
  const PropertyValues empty;
  PropertyValues fromEmpty(empty);
  EXPECT_TRUE(fromEmpty.empty());
  EXPECT_EQ(fromEmpty.begin(), fromEmpty.end());
}

TEST(PropertyValuesTest, SortAndCheckUniqueRefusesAKeyHeldTwice) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> lines;
    bool unique;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {{}, true, {}},
      {{{"a", "1"}, {"b", "2"}}, true, {"a", "b"}},
      {{{"version", "8.5"}, {"checksum", "c"}, {"mtime", "1"}},
       true,
       {"checksum", "mtime", "version"}},
      {{{"b", "1"}, {"a", "2"}, {"b", "3"}}, false, {}},
      {{{"a", "1"}, {"a", "1"}}, false, {}},
  };
  for (const Case& c : cases) {
    PropertyValues values;
    std::size_t text = 0;
    for (const auto& line : c.lines) text += line.first.size() + line.second.size() + 2;
    values.Reserve(c.lines.size(), text);
    for (const auto& line : c.lines) values.Append(line.first, line.second);
    EXPECT_EQ(values.SortAndCheckUnique(), c.unique);
    if (!c.unique) continue;
    std::vector<std::string> order;
    for (const auto& entry : values) order.emplace_back(entry.first);
    EXPECT_EQ(order, c.order);
  }
}

TEST(PropertyValuesTest, AKeyAskedForWithANulInItIsNoKeyHeld) {
  // A stored key ends at its NUL, which its value follows: a key asked for that goes on past
  // that NUL names none of them, whatever the value, and an erase of it changes nothing.
  using namespace std::string_literals;
  const std::string asked[] = {"ab\0c"s, "ab\0"s, "ab\0c\0"s, "a\0"s, "\0"s,
                               "zz\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s};
  for (const std::string& key : asked) {
    SCOPED_TRACE(std::to_string(key.size()) + " bytes");
    PropertyValues values;
    values.Set("ab", "c");
    values.Set("zz", "");
    EXPECT_FALSE(values.Find(key));
    values.Erase(key);
    ExpectSame(values, {{"ab", "c"}, {"zz", ""}}, 0);
    EXPECT_FALSE(values.ShortenInPlace(key, [](char*, std::size_t) { return std::size_t{0}; }));
    ExpectSame(values, {{"ab", "c"}, {"zz", ""}}, 1);
  }
}

}  // namespace
}  // namespace FileSystem
}  // namespace Velmontari
