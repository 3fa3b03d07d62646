// Whole pages through the program: the chat and mail examples, the title,
// NUL bytes, bare LF line ends, and inputs of neither kind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "harness.h"

namespace tarvenlok::e2e {
namespace {

class Pages : public testing::Test {
 protected:
  void SetUp() override { scenario.writeConfiguration(fixture("chat_worked_example.dat")); }
  Scenario scenario;
};

TEST_F(Pages, FolderRunRendersTheChatAndMailExamplesByteForByte) {
  scenario.write("logs/chat.txt", fixture("chat_worked_example.txt"));
  scenario.write("logs/mail.txt", fixture("mail_worked_example.txt"));

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(scenario.read("logs/chat.htm"),
            expectedPage(scenario.programPath("logs/chat.txt"), fixtureBody("chat_worked_example")));
  EXPECT_EQ(scenario.read("logs/mail.htm"),
            expectedPage(scenario.programPath("logs/mail.txt"), fixtureBody("mail_worked_example")));
}

// A configuration saved as UTF-8 (as a Linux editor writes it) gives the
// same display names as the Shift_JIS one.
TEST_F(Pages, AConfigurationInUtf8GivesTheSamePages) {
  scenario.writeConfiguration(utf8(fixture("chat_worked_example.dat")));
  scenario.write("logs/chat.txt", fixture("chat_worked_example.txt"));

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(scenario.read("logs/chat.htm"),
            expectedPage(scenario.programPath("logs/chat.txt"), fixtureBody("chat_worked_example")));
}

// A log whose page is about ten times its size (departures whose reason
// closes only twenty lines on, each showing those lines) is rendered in
// ranges on several threads within a bounded amount of held output: the
// page is the one thread's, byte for byte.
TEST_F(Pages, AnAmplifyingLogGivesOnSeveralThreadsThePageOfOne) {
  std::string block;
  for (int i = 0; i < 20; ++i) block += "00:00 *** a has left (\r\n";
  block += "00:00 *** a has left (x)\r\n";
  std::string log;
  while (log.size() < (std::size_t{6} << 20)) log += block;
  scenario.write("logs/amplifying.txt", log);
  const std::string path = scenario.programPath("logs/amplifying.txt");

  // The Windows program takes no options: the threads are set for both
  // programs the same way, and the suite's own setting is put back.
  const char* suiteJobs = std::getenv("TARVENLOK_JOBS");
  const std::string before = suiteJobs != nullptr ? suiteJobs : "";
  setenv("TARVENLOK_JOBS", "1", 1);
  RunResult one = scenario.run(path);
  std::string onePage = scenario.read("logs/amplifying.htm");
  scenario.remove("logs/amplifying.htm");
  setenv("TARVENLOK_JOBS", "6", 1);
  RunResult several = scenario.run(path);
  if (suiteJobs != nullptr) {
    setenv("TARVENLOK_JOBS", before.c_str(), 1);
  } else {
    unsetenv("TARVENLOK_JOBS");
  }

  EXPECT_EQ(one.exitStatus, 0);
  EXPECT_EQ(several.exitStatus, 0);
  EXPECT_GT(onePage.size(), 9 * log.size());
  EXPECT_TRUE(scenario.read("logs/amplifying.htm") == onePage);
}

// A large page's blocks are taken a piece at a time before each piece is
// written: the page is whole and holds none past its end.
TEST_F(Pages, ALargePageHoldsNoBlocksPastItsEnd) {
  if (onWindows()) GTEST_SKIP() << "the blocks are counted by stat";
  std::string log;
  const std::string example = fixture("chat_worked_example.txt");
  while (log.size() < (std::size_t{5} << 20)) log += example;
  scenario.write("logs/large.txt", log);

  RunResult run = scenario.run(scenario.programPath("logs/large.txt"));

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError, "");
  const std::string page = scenario.read("logs/large.htm");
  const std::string tail = "</body>\r\n</html>";
  EXPECT_GT(page.size(), log.size());
  EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
  struct stat info {};
  ASSERT_EQ(stat(scenario.hostPath("logs/large.htm").c_str(), &info), 0);
  EXPECT_EQ(static_cast<std::size_t>(info.st_size), page.size());
  // A file system rounds to its blocks; a piece's worth more is a leak.
  EXPECT_LE(static_cast<std::uint64_t>(info.st_blocks) * 512, page.size() + (std::size_t{64} << 10));
}

TEST_F(Pages, BareLineFeedLogsGiveThePagesOfTheirCrLfCopies) {
  auto bare = [](std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
  };
  scenario.write("logs/chat.txt", bare(fixture("chat_worked_example.txt")));
  scenario.write("logs/mail.txt", bare(fixture("mail_worked_example.txt")));

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(scenario.read("logs/chat.htm"),
            expectedPage(scenario.programPath("logs/chat.txt"), fixtureBody("chat_worked_example")));
  EXPECT_EQ(scenario.read("logs/mail.htm"),
            expectedPage(scenario.programPath("logs/mail.txt"), fixtureBody("mail_worked_example")));
}

TEST_F(Pages, TitleHasItsMarkupCharactersEscapedAndEverythingElseKept) {
  // A Windows path can hold neither "<", ">" nor "\"": only "&" and "'" go
  // through the Windows program; natively all of them can.
  std::string name = onWindows() ? "a&b'c.txt" : "a<b>&\"c'.txt";
  scenario.write("logs/" + name, fixture("chat_worked_example.txt"));

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  std::string page = name.substr(0, name.size() - 4) + ".htm";
  EXPECT_EQ(scenario.read("logs/" + page),
            expectedPage(scenario.programPath("logs/" + name), fixtureBody("chat_worked_example")));
}

TEST_F(Pages, NulBytesAreLeftOutAndTheRestIsConverted) {
  std::string chat = fixture("chat_worked_example.txt");
  std::string withNuls = std::string("\0", 1) + chat.substr(0, 20) + std::string("\0\0", 2) +
                         chat.substr(20) + std::string("\0", 1);
  scenario.write("logs/zeros.txt", withNuls);
  std::string mail = fixture("mail_worked_example.txt");
  scenario.write("logs/zerosmail.txt", mail.substr(0, 50) + std::string("\0", 1) + mail.substr(50));

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(scenario.read("logs/zeros.htm"),
            expectedPage(scenario.programPath("logs/zeros.txt"), fixtureBody("chat_worked_example")));
  EXPECT_EQ(scenario.read("logs/zerosmail.htm"),
            expectedPage(scenario.programPath("logs/zerosmail.txt"), fixtureBody("mail_worked_example")));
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

// A byte order mark says the log is UTF-8: it is dropped, and the log is
// the chat log its lines make.
TEST_F(Pages, AChatLogAfterAByteOrderMarkGetsItsPage) {
  std::string lines = crlf("12:00 <a> x\n12:01 <b> y\n12:02 <a> z\n");
  scenario.write("logs/plain.txt", lines);
  scenario.write("logs/byte_order_mark.txt", "\xEF\xBB\xBF" + lines);

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  std::string plain = scenario.read("logs/plain.htm");
  std::string marked = scenario.read("logs/byte_order_mark.htm");
  ASSERT_FALSE(marked.empty());
  EXPECT_EQ(marked.substr(marked.find("<body")), plain.substr(plain.find("<body")));
}

TEST_F(Pages, ShortestChatLogsAndMailFoldersAreRecognised) {
  scenario.write("logs/three.txt", kChat);
  scenario.write("logs/three_open.txt", kChat.substr(0, kChat.size() - 2));
  scenario.write("logs/from.txt", "From ");

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(scenario.read("logs/three.htm"),
            expectedPage(scenario.programPath("logs/three.txt"), kChatBody));
  EXPECT_EQ(scenario.read("logs/three_open.htm"),
            expectedPage(scenario.programPath("logs/three_open.txt"), kChatBody));
  ASSERT_TRUE(scenario.exists("logs/from.htm"));
  std::string page = scenario.read("logs/from.htm");
  std::string head = test::pageHead(scenario.programPath("logs/from.txt"));
  EXPECT_EQ(page.substr(0, head.size()), head);
  EXPECT_EQ(page.substr(page.size() - 7), "</html>");
}

// The page's head is 503 bytes and its title (430, and 73 for the line that
// declares the character set), as the program writes it.
TEST_F(Pages, HeadIs503BytesAndTheTitle) {
  scenario.write("logs/a.txt", kChat);

  RunResult run = scenario.run(scenario.programPath("logs"));

  ASSERT_EQ(run.exitStatus, 0);
  std::string page = scenario.read("logs/a.htm");
  ASSERT_TRUE(page.ends_with(kChatBody + std::string(test::kPageTail)));
  EXPECT_EQ(page.size() - kChatBody.size() - test::kPageTail.size(),
            503 + scenario.programPath("logs/a.txt").size());
}

}  // namespace
}  // namespace tarvenlok::e2e
