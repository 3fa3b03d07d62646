// The two error reports: a configuration file that cannot be opened, and
// every triple beyond the 128th. On Windows each is a modal message box that
// holds the program until OK is pressed.

#include <gtest/gtest.h>

#include "harness.h"

namespace tarvenlok::e2e {
namespace {

const std::string kCannotOpen = " が開けませんでした";
const std::string kTooMany =
    "tarvenlok.datの指定数が大きすぎます．\nサイズを小さくするか，開発者に連絡して下さい";

// The reports' texts are Shift_JIS: a Japanese Windows shows them as written.
RunOptions japanese() {
  RunOptions options;
  options.japanese = true;
  return options;
}

std::string configurationPath(const Scenario& scenario, std::string_view folder = "") {
  std::string relative(folder);
  if (!relative.empty()) relative += '/';
  return scenario.programPath(relative + "tarvenlok.dat");
}

TEST(Reports, AMissingConfigurationIsReportedAndNothingIsConverted) {
  Scenario scenario;
  scenario.write("logs/a.txt", kChat);

  ReportedRun run = scenario.runAnsweringReports(scenario.programPath("logs"), [&](std::size_t) {
    EXPECT_EQ(scenario.list("logs"), std::vector<std::string>{"a.txt"});
  }, japanese());

  EXPECT_EQ(run.result.exitStatus, 1);
  EXPECT_EQ(run.reports, std::vector<std::string>{configurationPath(scenario) + kCannotOpen});
  EXPECT_EQ(run.otherErrorLines, std::vector<std::string>{});
  EXPECT_EQ(scenario.list("logs"), std::vector<std::string>{"a.txt"});
}

TEST(Reports, AMissingConfigurationIsReportedBeforeTheCommandLineIsLookedAt) {
  Scenario scenario;

  ReportedRun run = scenario.runAnsweringReports("", {}, japanese());

  EXPECT_EQ(run.result.exitStatus, 1);
  EXPECT_EQ(run.reports, std::vector<std::string>{configurationPath(scenario) + kCannotOpen});
  EXPECT_EQ(run.otherErrorLines, std::vector<std::string>{});
}

TEST(Reports, TheConfigurationIsReadFromBesideTheExecutableWhateverTheCurrentFolder) {
  Scenario scenario;
  // A blank in the program's own path: Windows then quotes its name on the
  // command line, which the program must step over whole.
  scenario.installProgram("my tools");
  scenario.writeConfiguration("a Tools 7\n", "my tools");
  scenario.writeConfiguration("a Root 9\n");
  scenario.write("logs/a.txt", kChat);
  RunOptions fromRoot;  // the current folder, the root, holds another tarvenlok.dat

  RunResult run = scenario.run(scenario.programPath("logs"), fromRoot, "my tools");

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(scenario.read("logs/a.htm"),
            expectedPage(scenario.programPath("logs/a.txt"),
                         "12:00 <span class=\"talk_7\">&lt;Tools&gt; x</span><br>\r\n"
                         "12:01 <span class=\"talk_0\">&lt;b&gt; y</span><br>\r\n"
                         "12:02 <span class=\"talk_7\">&lt;Tools&gt; z</span><br>\r\n"));
}

// A configuration of `triples` rows n1q N1 c1, n2q N2 c2, ... (no prefix
// begins another) and a chat log in which n1, n127, n128, n129 and n130 speak.
struct Rows {
  int triples;
  std::size_t reports;
};

// Names the case in test listings.
void PrintTo(const Rows& rows, std::ostream* out) { *out << rows.triples << " triples"; }

class TooManyRows : public testing::TestWithParam<Rows> {};

TEST_P(TooManyRows, EveryTripleBeyondThe128thIsReportedAndDropped) {
  const Rows rows = GetParam();
  Scenario scenario;
  std::string configuration;
  for (int i = 1; i <= rows.triples; ++i) {
    std::string n = std::to_string(i);
    configuration += "n" + n + "q N" + n + " c" + n + (i % 3 == 0 ? "\r\n" : "\t ");
  }
  scenario.writeConfiguration(configuration);
  std::string chat;
  std::string body;
  for (int i : {1, 127, 128, 129, 130}) {
    std::string n = std::to_string(i);
    chat += "12:00 <n" + n + "q_x> hi\r\n";
    bool kept = i <= 128 && i <= rows.triples;
    body += "12:00 <span class=\"talk_" + (kept ? "c" + n : std::string("0")) + "\">&lt;" +
            (kept ? "N" + n : "n" + n + "q") + "_x&gt; hi</span><br>\r\n";
  }
  scenario.write("logs/a.txt", chat);

  ReportedRun run = scenario.runAnsweringReports(scenario.programPath("logs"), [&](std::size_t) {
    // The table is read whole before any input is looked at.
    EXPECT_FALSE(scenario.exists("logs/a.htm"));
  }, japanese());

  EXPECT_EQ(run.result.exitStatus, 0) << "reading and the run go on";
  EXPECT_EQ(run.reports, std::vector<std::string>(rows.reports, kTooMany));
  EXPECT_EQ(run.otherErrorLines, std::vector<std::string>{});
  EXPECT_EQ(scenario.read("logs/a.htm"), expectedPage(scenario.programPath("logs/a.txt"), body));
}

INSTANTIATE_TEST_SUITE_P(Triples, TooManyRows,
                         testing::Values(Rows{128, 0}, Rows{129, 1}, Rows{130, 2}),
                         [](const testing::TestParamInfo<Rows>& rows) {
                           return std::to_string(rows.param.triples);
                         });

}  // namespace
}  // namespace tarvenlok::e2e
