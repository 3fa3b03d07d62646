// Whole pages through the program: the chat and mail examples, the title,
// NUL bytes, bare LF line ends, and inputs of neither kind.

#include <gtest/gtest.h>

#include "harness.h"

namespace tarvenlok::e2e {
namespace {

class Pages : public testing::Test {
 protected:
  void SetUp() override { scenario.writeConfiguration(fixture("tarvenlok.dat")); }
  Scenario scenario;
};

TEST_F(Pages, FolderRunRendersTheChatAndMailExamplesByteForByte) {
  scenario.write("logs/chat.txt", fixture("chat.txt"));
  scenario.write("logs/mail.txt", fixture("mail.txt"));

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(scenario.read("logs/chat.htm"),
            expectedPage(scenario.programPath("logs/chat.txt"), fixture("chat_body.htm")));
  EXPECT_EQ(scenario.read("logs/mail.htm"),
            expectedPage(scenario.programPath("logs/mail.txt"), fixture("mail_body.htm")));
}

TEST_F(Pages, BareLineFeedLogsGiveThePagesOfTheirCrLfCopies) {
  auto bare = [](std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
  };
  scenario.write("logs/chat.txt", bare(fixture("chat.txt")));
  scenario.write("logs/mail.txt", bare(fixture("mail.txt")));

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(scenario.read("logs/chat.htm"),
            expectedPage(scenario.programPath("logs/chat.txt"), fixture("chat_body.htm")));
  EXPECT_EQ(scenario.read("logs/mail.htm"),
            expectedPage(scenario.programPath("logs/mail.txt"), fixture("mail_body.htm")));
}

TEST_F(Pages, TitleHasItsMarkupCharactersEscapedAndEverythingElseKept) {
  // A Windows path can hold neither "<", ">" nor "\"": only "&" and "'" go
  // through the Windows program; natively all of them can.
  std::string name = onWindows() ? "a&b'c.txt" : "a<b>&\"c'.txt";
  scenario.write("logs/" + name, fixture("chat.txt"));

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  std::string page = name.substr(0, name.size() - 4) + ".htm";
  EXPECT_EQ(scenario.read("logs/" + page),
            expectedPage(scenario.programPath("logs/" + name), fixture("chat_body.htm")));
}

TEST_F(Pages, NulBytesAreLeftOutAndTheRestIsConverted) {
  std::string chat = fixture("chat.txt");
  std::string withNuls = std::string("\0", 1) + chat.substr(0, 20) + std::string("\0\0", 2) +
                         chat.substr(20) + std::string("\0", 1);
  scenario.write("logs/zeros.txt", withNuls);
  std::string mail = fixture("mail.txt");
  scenario.write("logs/zerosmail.txt", mail.substr(0, 50) + std::string("\0", 1) + mail.substr(50));

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(scenario.read("logs/zeros.htm"),
            expectedPage(scenario.programPath("logs/zeros.txt"), fixture("chat_body.htm")));
  EXPECT_EQ(scenario.read("logs/zerosmail.htm"),
            expectedPage(scenario.programPath("logs/zerosmail.txt"), fixture("mail_body.htm")));
}

TEST_F(Pages, InputsOfNeitherKindGetNoPageAndLeaveAnOldPageAlone) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"two_time_lines", crlf("12:00 <a> x\n12:01 <b> y\n")},
      {"one_digit_hour", crlf("1:00 <a> x\n12:01 <b> y\n12:02 <a> z\n")},
      {"lower_from", crlf("from taro\nFrom: x\n")},
      {"from_without_blank", crlf("From\n")},
      {"from_after_empty_line", crlf("\nFrom taro\n")},
      {"byte_order_mark", "\xEF\xBB\xBF" + crlf("12:00 <a> x\n12:01 <b> y\n12:02 <a> z\n")},
  };
  for (const Case& c : cases) {
    scenario.write(std::string("logs/") + c.name + ".txt", c.text);
  }
  scenario.write("logs/from_after_empty_line.htm", "old page");

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0) << "an input of neither kind is no failure";
  EXPECT_EQ(run.standardError, "");
  for (const Case& c : cases) {
    if (std::string(c.name) == "from_after_empty_line") continue;
    EXPECT_FALSE(scenario.exists(std::string("logs/") + c.name + ".htm")) << c.name;
  }
  EXPECT_EQ(scenario.read("logs/from_after_empty_line.htm"), "old page");
}

TEST_F(Pages, ShortestChatLogsAndMailFoldersAreRecognised) {
  scenario.write("logs/three.txt", crlf("12:00 <a> x\n12:01 <b> y\n12:02 <a> z\n"));
  scenario.write("logs/three_open.txt", "12:00 <a> x\r\n12:01 <b> y\r\n12:02 <a> z");
  scenario.write("logs/from.txt", "From ");

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  const std::string talk =
      "12:00 <span class=\"talk_0\">&lt;a&gt; x</span><br>\r\n"
      "12:01 <span class=\"talk_0\">&lt;b&gt; y</span><br>\r\n"
      "12:02 <span class=\"talk_0\">&lt;a&gt; z</span><br>\r\n";
  EXPECT_EQ(scenario.read("logs/three.htm"), expectedPage(scenario.programPath("logs/three.txt"), talk));
  EXPECT_EQ(scenario.read("logs/three_open.htm"),
            expectedPage(scenario.programPath("logs/three_open.txt"), talk));
  ASSERT_TRUE(scenario.exists("logs/from.htm"));
  std::string page = scenario.read("logs/from.htm");
  std::string head = expectedPage(scenario.programPath("logs/from.txt"), "");
  head.resize(head.size() - std::string("</body>\r\n</html>").size());
  EXPECT_EQ(page.substr(0, head.size()), head);
  EXPECT_EQ(page.substr(page.size() - 7), "</html>");
}

// 430 bytes, and 73 for the line that declares the character set.
TEST(PageFrame, HeadWithoutThePathHas503Bytes) {
  std::string page = expectedPage("", "");
  EXPECT_EQ(page.size() - std::string("</body>\r\n</html>").size(), 503u);
}

}  // namespace
}  // namespace tarvenlok::e2e
