// Report lines on standard error: each says why, in the system's words,
// and stays one line on the terminal whatever bytes a path holds. Paths go
// out as they are stored; only the program's own Japanese is converted.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"

namespace tarvenlok::e2e {
namespace {

namespace fs = std::filesystem;


TEST(ReportLines, ALogThatIsALinkToNothingOrRoundALoopIsAFailure) {
  if (onWindows()) GTEST_SKIP() << "symbolic links are a POSIX thing here";
  Scenario scenario;
  scenario.writeConfiguration("");
  scenario.write("logs/good.txt", kChat);
  scenario.write("elsewhere/linked.log", kChat);
  fs::create_symlink(scenario.hostPath("logs/nowhere.txt"), scenario.hostPath("logs/dangling.txt"));
  fs::create_symlink(scenario.hostPath("logs/loop.txt"), scenario.hostPath("logs/loop.txt"));
  fs::create_symlink(scenario.hostPath("elsewhere/linked.log"), scenario.hostPath("logs/linked.txt"));

  RunResult folder = scenario.run(scenario.programPath("logs"));
  RunResult named = scenario.run(scenario.programPath("logs/loop.txt"));

  const std::string logs = scenario.programPath("logs");
  EXPECT_EQ(folder.exitStatus, 1);
  EXPECT_EQ(folder.errorLines(),
            (std::vector<std::string>{
                "tarvenlok: " + logs + "/dangling.txt: cannot be followed: No such file or directory",
                "tarvenlok: " + logs + "/loop.txt: cannot be followed: Too many levels of symbolic links"}));
  EXPECT_EQ(named.exitStatus, 1);
  EXPECT_EQ(named.standardError, "tarvenlok: " + logs +
                                     "/loop.txt: cannot be found: Too many levels of symbolic links\n");
  EXPECT_EQ(scenario.read("logs/good.htm"), expectedPage(logs + "/good.txt", kChatBody));
  EXPECT_EQ(scenario.read("logs/linked.htm"), expectedPage(logs + "/linked.txt", kChatBody));
  EXPECT_FALSE(scenario.exists("logs/dangling.htm"));
  EXPECT_FALSE(scenario.exists("logs/loop.htm"));
}

// A line feed in a name must not start a line that poses as a report of its
// own, and an escape byte must not reach the terminal.
TEST(ReportLines, ControlBytesInNamesAreShownAsVisibleEscapes) {
  if (onWindows()) GTEST_SKIP() << "Windows names hold no control bytes";
  Scenario scenario;
  scenario.writeConfiguration("");
  const std::string feed = "x\ntarvenlok: all is well.txt";
  const std::string escape = "\x1b[2J\x7f\t.txt";
  scenario.write("logs/" + feed, kChat);
  scenario.write("logs/" + escape, crlf("neither kind\n"));
  const std::string logs = scenario.programPath("logs");

  RunResult verbose = scenario.runArguments({"-v", logs, logs + "/gone\r.txt"});
  RunResult named = scenario.runArguments({logs + "/" + escape});

  EXPECT_EQ(verbose.exitStatus, 1);
  EXPECT_EQ(verbose.errorLines(),
            (std::vector<std::string>{
                "tarvenlok: " + logs + "/\\x1b[2J\\x7f\\t.txt: neither a chat log nor a mail folder",
                "tarvenlok: " + logs + "/x\\ntarvenlok: all is well.txt: converted to " + logs +
                    "/x\\ntarvenlok: all is well.htm",
                "tarvenlok: " + logs + "/gone\\r.txt: cannot be found: No such file or directory"}));
  EXPECT_EQ(named.exitStatus, 0);
  EXPECT_EQ(named.standardError,
            "tarvenlok: " + logs + "/\\x1b[2J\\x7f\\t.txt: neither a chat log nor a mail folder\n");
  // The page's title holds the path itself.
  EXPECT_EQ(scenario.read("logs/x\ntarvenlok: all is well.htm"), expectedPage(logs + "/" + feed, kChatBody));
}

// A C1 control in UTF-8 (U+009B is a terminal's CSI), a byte that is no
// UTF-8, and a backslash that would make one name print as another: each
// is escaped, while whole UTF-8 shows as it is.
TEST(ReportLines, C1ControlsInvalidUtf8AndBackslashesInNamesAreEscaped) {
  if (onWindows()) GTEST_SKIP() << "the Windows program writes no report lines";
  Scenario scenario;
  scenario.writeConfiguration("");
  const std::vector<std::pair<std::string, std::string>> names = {
      {"\xc2\x9b" "2J.txt", "\\xc2\\x9b2J.txt"},
      {"\x83\x8d\x83O.txt", "\\x83\\x8d\\x83O.txt"},
      {"a\\nb.txt", "a\\\\nb.txt"},
      {"ログ.txt", "ログ.txt"},
  };
  std::vector<std::string> expected;
  const std::string logs = scenario.programPath("logs");
  for (const auto& [name, shown] : names) {
    scenario.write("logs/" + name, crlf("neither kind\n"));
  }
  std::vector<std::string> arguments;
  for (const auto& [name, shown] : names) {
    arguments.push_back(logs + "/" + name);
    expected.push_back("tarvenlok: " + logs + "/" + shown + ": neither a chat log nor a mail folder");
  }

  RunResult run = scenario.runArguments(arguments);

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.errorLines(), expected);
}

// The report of a missing configuration names its path, which here is in
// UTF-8 (natively) or the ANSI code page (Windows): it must come out as the
// file system stores it, and only the Japanese words of the report be
// converted from Shift_JIS.
TEST(ReportLines, AJapaneseFolderNameInTheMissingConfigurationReportIsShownRight) {
  Scenario scenario;
  scenario.installProgram("ツール箱");
  scenario.write("ログ/a.txt", kChat);
  RunOptions japanese;
  japanese.japanese = true;

  ReportedRun run =
      scenario.runAnsweringReports(scenario.programPath("ログ"), {}, japanese, "ツール箱");

  EXPECT_EQ(run.result.exitStatus, 1);
  EXPECT_EQ(run.reports, std::vector<std::string>{scenario.programPath("ツール箱/tarvenlok.dat") +
                                                  " が開けませんでした"});
  if (!onWindows()) {
    EXPECT_EQ(run.result.standardError, "Tarvenlok's error report: " +
                                            scenario.programPath("ツール箱/tarvenlok.dat") +
                                            " が開けませんでした\n");
  }
  EXPECT_EQ(scenario.list("ログ"), std::vector<std::string>{"a.txt"});
}

}  // namespace
}  // namespace tarvenlok::e2e
