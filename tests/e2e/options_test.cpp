// The options of the POSIX command line: help, version, the end of the
// options, faults in them, no path at all, and the verbose account of every
// log. The Windows program has no options: there they are paths like any
// other text of its command line.

#include <gtest/gtest.h>

#include <regex>

#include "harness.h"

namespace tarvenlok::e2e {
namespace {

// Each test gets its own scenario holding one chat log and no configuration, because GoogleTest
// builds a new fixture object for every test. A test that expects pages writes an empty
// configuration first. The tests then run the program one or more times and compare the exit
// status, the output streams and what is left in the folder.
class Options : public testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp and keeps the test body from running.
    if (onWindows()) GTEST_SKIP() << "the Windows program takes every word for a path";
    scenario.write("logs/a.txt", kChat);
  }

  // The expected usage text is taken from the program itself, so the other checks need no copy of
  // it. EXPECT is used because an ASSERT cannot stand in a function that returns a value.
  std::string usage() {
    RunResult help = scenario.runArguments({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    return help.standardOutput;
  }

  Scenario scenario;
};

TEST_F(Options, HelpAndVersionGoToStandardOutputAndNeedNoConfiguration) {
  // No tarvenlok.dat: asking what the program is converts nothing.
  const std::vector<std::vector<std::string>> helps = {
      {"-h"}, {"--help"}, {"--help", scenario.programPath("logs")}, {scenario.programPath("logs"), "-vh"}};
  std::string text = usage();
  EXPECT_TRUE(text.starts_with("Usage: tarvenlok ")) << text;
  for (const char* option : {"--verbose", "--help", "--version", "-j"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
  // The cases include a path before the option and the letters run together as "-vh": help must
  // win in each and give the same bytes.
  for (const auto& arguments : helps) {
    RunResult run = scenario.runArguments(arguments);
    EXPECT_EQ(run.exitStatus, 0) << arguments[0];
    EXPECT_EQ(run.standardOutput, text) << arguments[0];
    EXPECT_EQ(run.standardError, "") << arguments[0];
  }

  RunResult version = scenario.runArguments({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  // regex_match must match the whole output, so anything beyond the one version line fails.
  EXPECT_TRUE(std::regex_match(version.standardOutput, std::regex("tarvenlok [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.standardOutput;
  EXPECT_EQ(version.standardError, "");
  // Two of the help runs were given the folder, yet no page may appear in it.
  EXPECT_EQ(scenario.list("logs"), std::vector<std::string>{"a.txt"});
}

TEST_F(Options, AFaultyCommandLineShowsTheUsageOnStandardErrorAndConvertsNothing) {
  // With a configuration in place, its absence cannot be what makes these runs fail.
  scenario.writeConfiguration("");
  const std::string text = usage();
  const std::string logs = scenario.programPath("logs");
  // Three cases also name the folder, before or after the fault, to show that a valid path does
  // not get converted alongside a bad option.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-x", logs}, "unknown option -x"},
      {{logs, "--verbos"}, "unknown option --verbos"},
      {{"-j"}, "-j needs a number of threads"},
      {{"-j", "many", logs}, "-j takes a number of threads from 0 to 1024, not \"many\""},
      {{}, "no path given"},
      {{"-v"}, "no path given"},
  };
  for (const auto& [arguments, problem] : cases) {
    RunResult run = scenario.runArguments(arguments);
    EXPECT_EQ(run.exitStatus, 2) << problem;
    EXPECT_EQ(run.standardOutput, "") << problem;
    // The whole stream is compared: one line naming the problem, then the text that "--help"
    // prints to standard output.
    EXPECT_EQ(run.standardError, "tarvenlok: " + problem + "\n" + text);
  }
  EXPECT_EQ(scenario.list("logs"), std::vector<std::string>{"a.txt"});
}

TEST_F(Options, DoubleDashEndsTheOptions) {
  scenario.writeConfiguration("");
  scenario.write("logs/-x.txt", kChat);
  scenario.write("logs/--help", kChat);
  RunOptions inLogs;
  // Running inside the folder lets the names be given bare. A full path would start with "/" and
  // never look like an option.
  inLogs.workingFolder = "logs";

  RunResult option = scenario.runArguments({"-x.txt"}, inLogs);
  EXPECT_EQ(option.exitStatus, 2);
  EXPECT_FALSE(scenario.exists("logs/-x.htm"));

  // The first "--" is consumed and the second is looked up as a file. That one failure sets the
  // exit status to 1, while both real files still get pages.
  RunResult paths = scenario.runArguments({"-v", "--", "-x.txt", "--help", "--"}, inLogs);
  EXPECT_EQ(paths.exitStatus, 1) << "\"--\" after \"--\" is a path, and names nothing";
  EXPECT_EQ(paths.standardOutput, "");
  EXPECT_EQ(paths.errorLines(), (std::vector<std::string>{
                                    "tarvenlok: -x.txt: converted to -x.htm",
                                    "tarvenlok: --help: converted to --help.htm",
                                    "tarvenlok: --: cannot be found: No such file or directory"}));
  EXPECT_EQ(scenario.read("logs/-x.htm"), expectedPage("-x.txt", kChatBody));
  // A name without an extension has ".htm" added: "--help" becomes "--help.htm", where "-x.txt"
  // became "-x.htm".
  EXPECT_EQ(scenario.read("logs/--help.htm"), expectedPage("--help", kChatBody));
}

// Every log that a run looks at gets one line: converted (and to which
// page), up to date, of neither kind, or why it could not be had.
TEST_F(Options, VerboseGivesALineForEveryLogLookedAt) {
  scenario.writeConfiguration("");
  scenario.write("logs/b.txt", kChat);
  scenario.write("logs/b.htm", "up to date");
  scenario.setTime("logs/b.txt", kBaseTime);
  scenario.setTime("logs/b.htm", kBaseTime + kOneSecond);
  // The page at base plus one second is now newer than both its log and the program. The
  // configuration, written just now, is newer than the page and must not make it stale.
  scenario.setProgramTime(kBaseTime);
  scenario.write("logs/c.txt", crlf("just text\n"));
  scenario.write("logs/d.txt", kChat);
  scenario.setMode("logs/d.txt", 0);
  scenario.write("logs/sub.txt/e.txt", kChat);  // a folder: not a log
  scenario.write("logs/notes.log", kChat);      // not a "*.txt" name
  scenario.write("named.log", kChat);
  // The unprivileged user must be able to create pages in both folders: a.htm in logs and
  // named.htm at the root.
  scenario.setMode("logs", 0777);
  scenario.setMode("", 0777);
  RunOptions asUser;
  asUser.unprivileged = true;  // so that d.txt cannot be read
  const std::string logs = scenario.programPath("logs");
  const std::string prefix = "tarvenlok: " + logs + "/";

  // The file named outright is converted despite its ".log" ending, while notes.log, met only
  // through its folder, gets no line.
  RunResult first =
      scenario.runArguments({"-v", logs, scenario.programPath("named.log")}, asUser);
  // This must follow the first run, whose new a.htm is what makes a.txt up to date here.
  RunResult second = scenario.runArguments({logs, "--verbose"}, asUser);
  RunResult quiet = scenario.runArguments({logs}, asUser);

  EXPECT_EQ(first.exitStatus, 1);
  EXPECT_EQ(first.errorLines(),
            (std::vector<std::string>{
                prefix + "a.txt: converted to " + logs + "/a.htm",
                prefix + "b.txt: up to date",
                prefix + "c.txt: neither a chat log nor a mail folder",
                prefix + "d.txt: cannot be read: Permission denied",
                "tarvenlok: " + scenario.programPath("named.log") + ": converted to " +
                    scenario.programPath("named.htm")}));
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_EQ(second.errorLines(),
            (std::vector<std::string>{prefix + "a.txt: up to date", prefix + "b.txt: up to date",
                                      prefix + "c.txt: neither a chat log nor a mail folder",
                                      prefix + "d.txt: cannot be read: Permission denied"}));
  // Without the option only the failure is told; c.txt, which is no log, stays silent and is no
  // error.
  EXPECT_EQ(quiet.exitStatus, 1);
  EXPECT_EQ(quiet.errorLines(),
            (std::vector<std::string>{prefix + "d.txt: cannot be read: Permission denied"}));
  EXPECT_EQ(scenario.read("logs/a.htm"), expectedPage(logs + "/a.txt", kChatBody));
  // The page's text is no real page, so any rewrite would show here.
  EXPECT_EQ(scenario.read("logs/b.htm"), "up to date");
  EXPECT_FALSE(scenario.exists("logs/notes.htm"));
  EXPECT_FALSE(scenario.exists("logs/sub.txt/e.htm"));
}

// What a POSIX user types, given to the Windows program: each word is one
// more part of a line that names nothing whole.
TEST(OptionsOnWindows, AreNoOptionsAndShowNothing) {
  if (!onWindows()) GTEST_SKIP() << "natively they are options";
  Scenario scenario;
  scenario.writeConfiguration("");
  scenario.write("logs/a.txt", kChat);

  ReportedRun help = scenario.runAnsweringReports("--help");
  // The "-v" part fails and sets the exit status, but the folder after it is still converted, as
  // the last check shows.
  ReportedRun verbose = scenario.runAnsweringReports("-v " + scenario.programPath("logs"));

  EXPECT_EQ(help.result.exitStatus, 1);
  EXPECT_EQ(help.reports, std::vector<std::string>{});
  EXPECT_EQ(verbose.result.exitStatus, 1) << "\"-v\" names nothing";
  EXPECT_EQ(verbose.reports, std::vector<std::string>{});
  EXPECT_EQ(scenario.read("logs/a.htm"), expectedPage(scenario.programPath("logs/a.txt"), kChatBody));
}

}  // namespace
}  // namespace tarvenlok::e2e
