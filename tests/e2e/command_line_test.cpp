// What the command line names and which inputs a run takes: folders, files
// named directly, bare names, wildcards, quotes, blanks and separators.

#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"

namespace tarvenlok::e2e {
namespace {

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
  // A name's "." and last three bytes give way to ".htm"; any other name
  // keeps all of itself. The file that the old rule, "the last four bytes
  // of the path", would have replaced stays as it is.
  struct Case {
    const char* input;
    const char* page;
    const char* untouched;
  };
  const Case cases[] = {
      {"notes.log", "logs/notes.htm", nullptr},
      {"plain.txt", "logs/plain.htm", nullptr},
      {"UPPER.TXT", "logs/UPPER.htm", nullptr},
      {"notes.text", "logs/notes.text.htm", "logs/notes..htm"},
      {"notes.html", "logs/notes.html.htm", "logs/notes..htm"},
      {"abcd", "logs/abcd.htm", "logs/.htm"},
      {"20260302", "logs/20260302.htm", "logs/2026.htm"},
      {"ab", "logs/ab.htm", "log.htm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    if (c.untouched != nullptr) scenario.write(c.untouched, "someone else's");
    scenario.write(std::string("logs/") + c.input, kChat);
    RunResult run = scenario.run(scenario.programPath(std::string("logs/") + c.input));
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(scenario.read(c.page), chatPage(scenario.programPath(std::string("logs/") + c.input)));
    if (c.untouched != nullptr) {
      EXPECT_EQ(scenario.read(c.untouched), "someone else's");
    }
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
  // Natively a shell passes a path with blanks as one argument, quoted or
  // not; on Windows the program gets the line as it was written.
  auto runOne = [&](const std::string& path, bool quoted) {
    if (!onWindows()) return scenario.runArguments({path});
    return scenario.run(quoted ? "\"" + path + "\"" : path);
  };

  RunResult unquoted = runOne(scenario.programPath("my logs/a b.txt"), false);
  RunResult quotedFolder = runOne(scenario.programPath("more logs"), true);
  EXPECT_EQ(scenario.read("my logs/a b.htm"), chatPage(scenario.programPath("my logs/a b.txt")));
  EXPECT_FALSE(scenario.exists("my logs/c.htm"));
  scenario.remove("my logs/a b.htm");
  RunResult quotedFile = runOne(scenario.programPath("my logs/a b.txt"), true);
  RunResult unquotedFolder = runOne(scenario.programPath("my logs"), false);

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

  if (onWindows()) {
    RunResult once = scenario.run("\"" + scenario.programPath("a b") + "\"");
    EXPECT_EQ(once.exitStatus, 0);
    EXPECT_TRUE(scenario.exists("a b/c.htm"));
    return;  // wine cannot pass quotes inside a command line
  }
  // Natively the shell removes quotes: what is left of them in an argument
  // belongs to the path.
  scenario.write("\"q\"/d.txt", kChat);
  RunResult once = scenario.runArguments({"\"" + scenario.programPath("a b") + "\""});
  RunResult named = scenario.runArguments({scenario.programPath("\"q\"")});
  EXPECT_EQ(once.exitStatus, 1);
  EXPECT_FALSE(scenario.exists("a b/c.htm"));
  EXPECT_EQ(named.exitStatus, 0);
  EXPECT_TRUE(scenario.exists("\"q\"/d.htm"));
  RunResult twice = scenario.run("\"\"" + scenario.programPath("logs") + "\"\"");
  EXPECT_EQ(twice.exitStatus, 1);
  EXPECT_FALSE(scenario.exists("logs/a.htm"));
  RunResult inner = scenario.run(scenario.programPath("") + "/\"logs\"");
  EXPECT_EQ(inner.exitStatus, 1);
  EXPECT_FALSE(scenario.exists("logs/a.htm"));
}

TEST_F(CommandLine, APathThatNamesNothingIsAFailure) {
  scenario.write("logs/a.txt", kChat);
  const std::string kMissing = "No such file or directory";
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},  // natively no path at all: the usage (see the options' tests)
      {"\"\"", kMissing},
      {scenario.programPath("missing"), kMissing},
      {scenario.programPath("missing/a.txt"), kMissing},
      {scenario.programPath("logs") + sep() + "*.none", kMissing},
      {scenario.programPath("logs/a.txt") + sep(), "Not a directory"},  // a file is no folder
  };
  for (const auto& [commandLine, reason] : cases) {
    if (!onWindows() && commandLine.empty()) continue;
    RunResult run = scenario.run(commandLine);
    EXPECT_EQ(run.exitStatus, 1) << "[" << commandLine << "]";
    if (!onWindows()) {
      EXPECT_EQ(run.standardError, "tarvenlok: " + commandLine + ": cannot be found: " + reason + "\n")
          << "[" << commandLine << "]";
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

// ---- Several paths ------------------------------------------------------------------

// Natively each argument is a path; on Windows the line names nothing whole
// and is taken apart. Either way each path is run as if it were the only
// one, in the order given, and one that fails does not stop the others.
TEST_F(CommandLine, SeveralFilesAndFoldersAreConvertedInTurnAndOneFailureFailsTheRun) {
  scenario.write("first/a.txt", kChat);
  scenario.write("first/old.txt", kChat);
  scenario.write("first/old.htm", "up to date");
  scenario.setTime("first/old.txt", kBaseTime);
  scenario.setTime("first/old.htm", kBaseTime + kOneSecond);
  scenario.setProgramTime(kBaseTime);
  scenario.write("second/b.txt", kChat);
  scenario.write("named.log", kChat);
  scenario.write("second/c.txt", kChat);

  RunResult run = scenario.run(scenario.programPath("first") + " " + scenario.programPath("named.log") +
                               " " + scenario.programPath("missing") + " " +
                               scenario.programPath("second"));

  EXPECT_EQ(run.exitStatus, 1);
  if (!onWindows()) {
    EXPECT_EQ(run.standardError, "tarvenlok: " + scenario.programPath("missing") +
                                     ": cannot be found: No such file or directory\n");
  }
  EXPECT_EQ(scenario.read("first/a.htm"), chatPage(scenario.programPath("first/a.txt")));
  EXPECT_EQ(scenario.read("first/old.htm"), "up to date");
  EXPECT_EQ(scenario.read("named.htm"), chatPage(scenario.programPath("named.log")));
  EXPECT_EQ(scenario.read("second/b.htm"), chatPage(scenario.programPath("second/b.txt")));
  EXPECT_EQ(scenario.read("second/c.htm"), chatPage(scenario.programPath("second/c.txt")));

  RunResult allWell = scenario.run(scenario.programPath("named.log") + " " + scenario.programPath("second"));
  EXPECT_EQ(allWell.exitStatus, 0);
  EXPECT_EQ(allWell.standardError, "");
}

// What Explorer passes for a drop of several: each path that holds a blank
// in double quotes. Natively these are the arguments a shell would pass.
TEST_F(CommandLine, ADropOfSeveralPathsWithBlanksConvertsThemAll) {
  scenario.write("my logs/a b.txt", kChat);
  scenario.write("more logs/c.txt", kChat);
  scenario.write("plain/d.txt", kChat);
  scenario.write("my logs/e.txt", kChat);  // beside a file that was dropped: left alone

  RunResult run = scenario.runArguments({scenario.programPath("my logs/a b.txt"),
                                         scenario.programPath("more logs"),
                                         scenario.programPath("plain")});

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(scenario.read("my logs/a b.htm"), chatPage(scenario.programPath("my logs/a b.txt")));
  EXPECT_EQ(scenario.read("more logs/c.htm"), chatPage(scenario.programPath("more logs/c.txt")));
  EXPECT_EQ(scenario.read("plain/d.htm"), chatPage(scenario.programPath("plain/d.txt")));
  EXPECT_FALSE(scenario.exists("my logs/e.htm"));
}

// The Windows search matches "*.txt" against short 8.3 names too
// ("DATA~1.TXT" for "data.txt1"): only a stored name that ends in ".txt"
// makes a log.
TEST_F(CommandLine, AFolderRunTakesOnlyNamesThatEndInTxt) {
  scenario.write("logs/data.txt1", kChat);
  scenario.write("logs/log.txtold", kChat);
  scenario.write("logs/a.txt.b", kChat);
  scenario.write("logs/real.TxT", kChat);

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(scenario.list("logs"), (std::vector<std::string>{"a.txt.b", "data.txt1", "log.txtold",
                                                              "real.TxT", "real.htm"}));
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

// The whole line comes first: an unquoted path with blanks that names a
// file is that file, even when its parts name files of their own.
TEST_F(CommandLine, AnUnquotedPathWithBlanksStillNamesOneFileOnWindows) {
  if (!onWindows()) GTEST_SKIP() << "natively the shell splits an unquoted line";
  scenario.write("logs/a b.txt", kChat);
  scenario.write("logs/a", kChat);
  scenario.write("b.txt", kChat);
  RunOptions inRoot;  // where "b.txt", a part of the line, would be found

  RunResult run = scenario.run(scenario.programPath("logs/a b.txt"), inRoot);

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(scenario.read("logs/a b.htm"), chatPage(scenario.programPath("logs/a b.txt")));
  EXPECT_FALSE(scenario.exists("logs/a.htm"));
  EXPECT_FALSE(scenario.exists("b.htm"));
}

}  // namespace
}  // namespace tarvenlok::e2e
