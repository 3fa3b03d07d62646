// What the command line names and which inputs a run takes: folders, files
// named directly, bare names, wildcards, quotes, blanks and separators.

#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"

namespace tarvenlok::e2e {
namespace {

const std::string kChat = crlf("12:00 <a> x\n12:01 <b> y\n12:02 <a> z\n");
const std::string kChatBody =
    "12:00 <span class=\"talk_0\">&lt;a&gt; x</span><br>\r\n"
    "12:01 <span class=\"talk_0\">&lt;b&gt; y</span><br>\r\n"
    "12:02 <span class=\"talk_0\">&lt;a&gt; z</span><br>\r\n";

class CommandLine : public testing::Test {
 protected:
  void SetUp() override { scenario.writeConfiguration(""); }

  // The page of a chat input that the program was handed as `titlePath`.
  std::string chatPage(const std::string& titlePath) { return expectedPage(titlePath, kChatBody); }

  std::string sep() const { return onWindows() ? "\\" : "/"; }

  Scenario scenario;
};

TEST_F(CommandLine, AFolderRunTakesOnlyTheTxtFilesAtItsOwnLevel) {
  scenario.write("logs/a.txt", kChat);
  scenario.write("logs/UPPER.TXT", kChat);
  scenario.write("logs/Mixed.Txt", kChat);
  scenario.write("logs/notes.log", kChat);
  scenario.write("logs/txt", kChat);
  scenario.write("logs/a.txt.bak", kChat);
  scenario.write("logs/sub.txt/inner.txt", kChat);  // a folder named like an input
  scenario.write("logs/deeper/inner.txt", kChat);

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError, "");
  // The page names replace the last four bytes, whatever their case; pages
  // written during the run never come back as inputs.
  const std::vector<std::string> expected = {"Mixed.Txt", "Mixed.htm", "UPPER.TXT", "UPPER.htm",
                                             "a.htm",     "a.txt",     "a.txt.bak", "deeper/",
                                             "notes.log", "sub.txt/",  "txt"};
  EXPECT_EQ(scenario.list("logs"), expected);
  EXPECT_EQ(scenario.list("logs/sub.txt"), std::vector<std::string>{"inner.txt"});
  EXPECT_EQ(scenario.list("logs/deeper"), std::vector<std::string>{"inner.txt"});
  EXPECT_EQ(scenario.read("logs/a.htm"), chatPage(scenario.programPath("logs/a.txt")));
  EXPECT_EQ(scenario.read("logs/UPPER.htm"), chatPage(scenario.programPath("logs/UPPER.TXT")));
}

TEST_F(CommandLine, AFolderWithNothingToDoEndsWell) {
  scenario.makeFolder("empty");
  scenario.write("other/notes.log", kChat);

  EXPECT_EQ(scenario.run(scenario.programPath("empty")).exitStatus, 0);
  EXPECT_EQ(scenario.run(scenario.programPath("other")).exitStatus, 0);
  EXPECT_EQ(scenario.list("empty"), std::vector<std::string>{});
  EXPECT_EQ(scenario.list("other"), std::vector<std::string>{"notes.log"});
}

TEST_F(CommandLine, AFolderWithATrailingSeparatorIsTheSameFolder) {
  scenario.write("logs/a.txt", kChat);

  RunResult run = scenario.run(scenario.programPath("logs") + sep());

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(scenario.read("logs/a.htm"), chatPage(scenario.programPath("logs/a.txt")));
}

TEST_F(CommandLine, AFileNamedDirectlyIsConvertedWhateverItsExtension) {
  struct Case {
    const char* input;
    const char* page;
  };
  const Case cases[] = {
      {"notes.log", "notes.htm"},
      {"notes.text", "notes..htm"},
      {"plain.txt", "plain.htm"},
      {"abcd", ".htm"},
  };
  for (const Case& c : cases) {
    scenario.write(std::string("logs/") + c.input, kChat);
    RunResult run = scenario.run(scenario.programPath(std::string("logs/") + c.input));
    EXPECT_EQ(run.exitStatus, 0) << c.input;
    EXPECT_EQ(run.standardError, "") << c.input;
    EXPECT_EQ(scenario.read(std::string("logs/") + c.page),
              chatPage(scenario.programPath(std::string("logs/") + c.input)))
        << c.input;
  }
}

TEST_F(CommandLine, ABareFileNameIsTakenFromTheCurrentFolder) {
  scenario.write("logs/a.txt", kChat);
  scenario.write("a.txt", "not a log");
  RunOptions inLogs;
  inLogs.workingFolder = "logs";

  RunResult run = scenario.run("a.txt", inLogs);

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(scenario.read("logs/a.htm"), chatPage("a.txt"));
  EXPECT_FALSE(scenario.exists("a.htm"));
}

TEST_F(CommandLine, ARelativeFolderIsTakenFromTheCurrentFolder) {
  scenario.write("logs/day/a.txt", kChat);
  RunOptions inLogs;
  inLogs.workingFolder = "logs";

  RunResult run = scenario.run("day", inLogs);

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(scenario.read("logs/day/a.htm"), chatPage("day" + sep() + "a.txt"));
}

TEST_F(CommandLine, WildcardsWhoseFirstMatchIsAFileConvertOnlyThatFile) {
  scenario.write("logs/b1.txt", kChat);
  scenario.write("logs/b2.txt", kChat);
  scenario.write("logs/c.txt", kChat);
  // Up to date, and still converted: a match is named directly.
  scenario.write("logs/abc.txt", kChat);
  scenario.write("logs/abc.htm", "old page");
  scenario.setTime("logs/abc.txt", kBaseTime);
  scenario.setTime("logs/abc.htm", kBaseTime + kOneSecond);
  scenario.setProgramTime(kBaseTime);

  RunResult star = scenario.run(scenario.programPath("logs") + sep() + "b*");
  RunResult question = scenario.run(scenario.programPath("logs") + sep() + "a?c.txt");

  EXPECT_EQ(star.exitStatus, 0);
  EXPECT_EQ(question.exitStatus, 0);
  bool first = scenario.exists("logs/b1.htm");
  bool second = scenario.exists("logs/b2.htm");
  EXPECT_NE(first, second) << "exactly one of the matches is converted";
  std::string converted = first ? "b1" : "b2";
  if (first || second) {
    EXPECT_EQ(scenario.read("logs/" + converted + ".htm"),
              chatPage(scenario.programPath("logs/" + converted + ".txt")));
  }
  EXPECT_FALSE(scenario.exists("logs/c.htm"));
  EXPECT_EQ(scenario.read("logs/abc.htm"), chatPage(scenario.programPath("logs/abc.txt")));
}

TEST_F(CommandLine, AWildcardMatchJoinsTheFolderAsTypedToTheStoredName) {
  scenario.write("logs/Talk.txt", kChat);

  RunResult run = scenario.run(scenario.programPath("logs") + sep() + "tALK.T?T");

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(scenario.read("logs/Talk.htm"), chatPage(scenario.programPath("logs/Talk.txt")));
}

TEST_F(CommandLine, APathWithBlanksNamesOnePathQuotedOrNot) {
  scenario.write("my logs/a b.txt", kChat);
  scenario.write("my logs/c.txt", kChat);
  scenario.write("more logs/d.txt", kChat);

  RunResult unquoted = scenario.run(scenario.programPath("my logs/a b.txt"));
  RunResult quotedFolder = scenario.run("\"" + scenario.programPath("more logs") + "\"");
  EXPECT_EQ(scenario.read("my logs/a b.htm"), chatPage(scenario.programPath("my logs/a b.txt")));
  EXPECT_FALSE(scenario.exists("my logs/c.htm"));
  scenario.remove("my logs/a b.htm");
  RunResult quotedFile = scenario.run("\"" + scenario.programPath("my logs/a b.txt") + "\"");
  RunResult unquotedFolder = scenario.run(scenario.programPath("my logs"));

  EXPECT_EQ(unquoted.exitStatus, 0);
  EXPECT_EQ(quotedFolder.exitStatus, 0);
  EXPECT_EQ(quotedFile.exitStatus, 0);
  EXPECT_EQ(unquotedFolder.exitStatus, 0);
  EXPECT_EQ(scenario.read("more logs/d.htm"), chatPage(scenario.programPath("more logs/d.txt")));
  EXPECT_EQ(scenario.read("my logs/a b.htm"), chatPage(scenario.programPath("my logs/a b.txt")));
  EXPECT_EQ(scenario.read("my logs/c.htm"), chatPage(scenario.programPath("my logs/c.txt")));
}

TEST_F(CommandLine, OnlyOnePairOfQuotesIsRemoved) {
  scenario.write("logs/a.txt", kChat);
  scenario.write("a b/c.txt", kChat);

  RunResult once = scenario.run("\"" + scenario.programPath("a b") + "\"");
  EXPECT_EQ(once.exitStatus, 0);
  EXPECT_TRUE(scenario.exists("a b/c.htm"));
  if (onWindows()) return;  // wine cannot pass quotes inside a command line
  RunResult twice = scenario.run("\"\"" + scenario.programPath("logs") + "\"\"");
  EXPECT_EQ(twice.exitStatus, 1);
  EXPECT_FALSE(scenario.exists("logs/a.htm"));
  RunResult inner = scenario.run(scenario.programPath("") + "/\"logs\"");
  EXPECT_EQ(inner.exitStatus, 1);
  EXPECT_FALSE(scenario.exists("logs/a.htm"));
}

TEST_F(CommandLine, APathThatNamesNothingIsAFailure) {
  scenario.write("logs/a.txt", kChat);
  const std::string cases[] = {
      "",
      "\"\"",
      scenario.programPath("missing"),
      scenario.programPath("missing/a.txt"),
      scenario.programPath("logs") + sep() + "*.none",
      scenario.programPath("logs/a.txt") + sep(),  // a file is no folder
  };
  for (const std::string& commandLine : cases) {
    RunResult run = scenario.run(commandLine);
    EXPECT_EQ(run.exitStatus, 1) << "[" << commandLine << "]";
    if (!onWindows()) {
      EXPECT_EQ(run.errorLines().size(), 1u) << "[" << commandLine << "]\n" << run.standardError;
    }
  }
  EXPECT_EQ(scenario.list("logs"), std::vector<std::string>{"a.txt"});
}

TEST_F(CommandLine, AFileOfNeitherKindNamedDirectlyIsNoFailure) {
  scenario.write("logs/plain.txt", crlf("just text\n"));

  RunResult run = scenario.run(scenario.programPath("logs/plain.txt"));

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_FALSE(scenario.exists("logs/plain.htm"));
  if (!onWindows()) {
    ASSERT_EQ(run.errorLines().size(), 1u) << run.standardError;
    EXPECT_NE(run.errorLines()[0].find(scenario.programPath("logs/plain.txt")), std::string::npos)
        << run.errorLines()[0];
  }
}

TEST_F(CommandLine, AFileWhosePageWouldBeItselfIsLeftAlone) {
  scenario.write("logs/page.htm", kChat);
  scenario.write("logs/PAGE2.HTM", kChat);

  RunResult same = scenario.run(scenario.programPath("logs/page.htm"));
  RunResult otherCase = scenario.run(scenario.programPath("logs/PAGE2.HTM"));

  EXPECT_EQ(same.exitStatus, 1);
  EXPECT_EQ(scenario.read("logs/page.htm"), kChat);
  if (onWindows()) {
    // Windows names ignore case: "PAGE2.htm" is "PAGE2.HTM" itself.
    EXPECT_EQ(otherCase.exitStatus, 1);
    EXPECT_EQ(scenario.list("logs"), (std::vector<std::string>{"PAGE2.HTM", "page.htm"}));
    EXPECT_EQ(scenario.read("logs/PAGE2.HTM"), kChat);
  } else {
    EXPECT_EQ(same.errorLines().size(), 1u) << same.standardError;
    EXPECT_EQ(otherCase.exitStatus, 0);
    EXPECT_EQ(scenario.read("logs/PAGE2.htm"), chatPage(scenario.programPath("logs/PAGE2.HTM")));
  }
}

// ---- As Windows passes command lines --------------------------------------------------

TEST_F(CommandLine, ForwardSlashesWorkOnWindows) {
  if (!onWindows()) GTEST_SKIP() << "\"/\" is the only separator natively";
  scenario.write("logs/a.txt", kChat);
  scenario.write("logs/day/b.txt", kChat);
  std::string slashed = scenario.programPath("logs");
  std::replace(slashed.begin(), slashed.end(), '\\', '/');

  RunResult folder = scenario.run(slashed);
  RunResult trailing = scenario.run(slashed + "/day/");
  RunResult file = scenario.run(slashed + "/day/b.txt");

  EXPECT_EQ(folder.exitStatus, 0);
  EXPECT_EQ(trailing.exitStatus, 0);
  EXPECT_EQ(file.exitStatus, 0);
  EXPECT_EQ(scenario.read("logs/a.htm"), chatPage(slashed + "\\a.txt"));
  EXPECT_EQ(scenario.read("logs/day/b.htm"), chatPage(slashed + "/day/b.txt"));
}

TEST_F(CommandLine, WindowsFindsANameInAnyCaseAndUsesTheStoredOne) {
  if (!onWindows()) GTEST_SKIP() << "names are case-sensitive natively";
  scenario.write("Logs/Talk.txt", kChat);
  scenario.write("Logs/Day/b.txt", kChat);

  RunResult file = scenario.run(scenario.programPath("LOGS/TALK.TXT"));
  RunResult folder = scenario.run(scenario.programPath("logs/day"));

  EXPECT_EQ(file.exitStatus, 0);
  EXPECT_EQ(folder.exitStatus, 0);
  EXPECT_EQ(scenario.read("Logs/Talk.htm"), chatPage(scenario.programPath("LOGS/Talk.txt")));
  EXPECT_EQ(scenario.read("Logs/Day/b.htm"), chatPage(scenario.programPath("logs/day/b.txt")));
}

TEST_F(CommandLine, ATrailingBackslashAfterBlanksOnWindows) {
  if (!onWindows()) GTEST_SKIP() << "\"\\\" is no separator natively";
  scenario.write("logs/a.txt", kChat);
  scenario.write("my logs/b.txt", kChat);

  RunResult trailing = scenario.run(scenario.programPath("logs") + "\\");
  RunResult blanks = scenario.run(scenario.programPath("my logs") + "\\");

  EXPECT_EQ(trailing.exitStatus, 0);
  EXPECT_EQ(blanks.exitStatus, 0);
  EXPECT_EQ(scenario.read("logs/a.htm"), chatPage(scenario.programPath("logs/a.txt")));
  EXPECT_EQ(scenario.read("my logs/b.htm"), chatPage(scenario.programPath("my logs/b.txt")));
}

}  // namespace
}  // namespace tarvenlok::e2e
