#include "velmontari/platform/messages/msg.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "velmontari/platform/utilities/os_memory.h"

namespace {

using Message = std::pair<std::string, std::string>;

void Collect(const char* code, const char* text, void* context) {
  static_cast<std::vector<Message>*>(context)->emplace_back(code ? code : "<null>", text);
}

// Installs a collecting sink for one test and restores the default afterwards.
class MsgTest : public testing::Test {
 protected:
  void SetUp() override { MsgSetSink(Collect, &m_messages); }
  void TearDown() override { MsgSetSink(nullptr, nullptr); }
  std::vector<Message> m_messages;
};

TEST_F(MsgTest, FillsPlaceholdersByNumber) {
  MsgX(0, "QRXMDT6900909I", "meta: %1.meta_rc.d% %2.meta_err.s%", 0, 12, "store closed");
  MsgX(0, "QRXMDA4501173E", "Error: Failed to access file \"%1.filename.s%\" (%2.errcode.d%).", 0,
       "/w/a.c", 13);
  // Values come in number order whatever the order of the placeholders in the text.
  MsgX(0, "C1", "%2.errcode.d% for %1.filename.s%, again %2.errcode.d%", 0, "x.c", -5);
  MsgX(0, "C2", "no values", 0);
  MsgX(0, "C3", "text %1.t.s%", 0, static_cast<const char*>(nullptr));
  ASSERT_EQ(m_messages.size(), 5u);
  EXPECT_EQ(m_messages[0], Message("QRXMDT6900909I", "meta: 12 store closed"));
  EXPECT_EQ(m_messages[1],
            Message("QRXMDA4501173E", "Error: Failed to access file \"/w/a.c\" (13)."));
  EXPECT_EQ(m_messages[2].second, "-5 for x.c, again -5");
  EXPECT_EQ(m_messages[3].second, "no values");
  EXPECT_EQ(m_messages[4].second, "text (null)");
}

TEST_F(MsgTest, PercentSignsAndMalformedPlaceholders) {
  struct Case {
    const char* format;
    const char* text;
  };
  // Each format is given one int value 7 (read only when a placeholder asks for it).
  const Case cases[] = {
      {"100%% done", "100% done"},
      {"50% of %1.n.d%", "50% of 7"},
      {"trailing %", "trailing %"},
      {"%1.n.x%", "%1.n.x%"},      // unknown kind
      {"%1.n.d", "%1.n.d"},        // unterminated
      {"%n.d%", "%n.d%"},          // no number
      {"%0.n.d%", "%0.n.d%"},      // numbers start at 1
      {"%1.n d.d%", "%1.n d.d%"},  // blank in the label
      {"%%1.n.d%", "%1.n.d%"},     // escaped percent, then plain text
      {"%1.n.d%%", "7%"},
      {"%2.n.d%", "%2.n.d%"},          // value 1 is never described: nothing is read
      {"%99999.n.d%", "%99999.n.d%"},  // beyond the numbers a message can have
      {"%1..d%", "7"},                 // empty label
  };
  for (const Case& c : cases) {
    m_messages.clear();
    MsgX(0, "C", c.format, 0, 7);
    ASSERT_EQ(m_messages.size(), 1u) << c.format;
    EXPECT_EQ(m_messages[0].second, c.text) << c.format;
  }
}

TEST_F(MsgTest, GapInNumbersStopsReadingValues) {
  // Value 2 has no placeholder, so its type is unknown: value 1 is filled, %3 stays text.
  MsgX(0, "C", "%1.a.s% and %3.c.s%", 0, "first");
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0].second, "first and %3.c.s%");
}

TEST_F(MsgTest, StringPushGoesToTheSink) {
  MsgStrPush("QRXVEL0000001I", "store message");
  MsgStrPush(nullptr, nullptr);
  ASSERT_EQ(m_messages.size(), 2u);
  EXPECT_EQ(m_messages[0], Message("QRXVEL0000001I", "store message"));
  EXPECT_EQ(m_messages[1], Message("<null>", ""));
}

TEST_F(MsgTest, SinkSwapWhileOtherThreadsPost) {
  std::vector<Message> other;
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([] {
      for (int i = 0; i < 500; ++i) MsgX(0, "T", "n %1.i.d%", 0, i);
    });
  }
  for (int i = 0; i < 200; ++i) {
    MsgSetSink(Collect, (i % 2) ? &other : &m_messages);
  }
  for (std::thread& poster : posters) poster.join();
  MsgSetSink(Collect, &m_messages);
  EXPECT_EQ(m_messages.size() + other.size(), 2000u);
}

TEST(MsgDefaultSinkTest, WritesCodeAndTextToStandardError) {
  testing::internal::CaptureStderr();
  MsgX(0, "QRXMDT6900914E", "Unexpected response from Metadata interface: %1.rc.d% - %2.info.s%", 0,
       5, "busy");
  MsgStrPush("QRXVEL0000002I", "pushed");
  std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(written,
            "QRXMDT6900914E Unexpected response from Metadata interface: 5 - busy\n"
            "QRXVEL0000002I pushed\n");
}

}  // namespace

TEST(MsgFormatTest, FillsLikeMsgXWithoutDelivering) {
  char* text =
      MsgFormat("Error: Failed to access file \"%1.filename.s%\" (%2.errcode.d%).", "/w/a.c", 13);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Error: Failed to access file \"/w/a.c\" (13).");
  OsFreeMemoryFunc(text, __FILE__, __LINE__);
  text = MsgFormat("100%% of \"%1.path.s%\"", nullptr);
  EXPECT_STREQ(text, "100% of \"(null)\"");
  OsFreeMemoryFunc(text, __FILE__, __LINE__);
  EXPECT_EQ(MsgFormat(nullptr), nullptr);
}
