// Paths longer than the 260 bytes of a classic Windows path buffer are kept
// whole: the program's own path, the configuration's, inputs' and pages',
// and the report that holds the configuration's path.

#include <gtest/gtest.h>

#include "harness.h"

namespace tarvenlok::e2e {
namespace {

// A folder, of names of at most 200 bytes, that makes
// `programPath(folder + tail)` exactly `length` bytes long.
std::string folderFor(const Scenario& scenario, const std::string& tail, std::size_t length,
                      char fill) {
  std::string folder;
  while (true) {
    std::size_t used = scenario.programPath(folder + "x" + tail).size() - 1;
    std::size_t left = length - used;
    if (left <= 200) return folder + std::string(left, fill);
    folder += std::string(150, fill) + "/";
  }
}

TEST(LongPaths, AreKeptWholeForTheProgramItsConfigurationInputsAndPages) {
  Scenario scenario;
  // The Windows program uses the ANSI file functions, which take paths of
  // up to 259 bytes: it goes right up to that. Natively paths run longer.
  const std::size_t longest = onWindows() ? 259 : 400;
  const std::string tools = folderFor(scenario, "/tarvenlok.dat", longest, 't');
  const std::string logs = folderFor(scenario, "/a.txt", longest, 'l');
  scenario.installProgram(tools);
  scenario.removeProgram();
  scenario.writeConfiguration("a Long 3\n", tools);
  scenario.write(logs + "/a.txt", kChat);
  ASSERT_EQ(scenario.programPath(tools + "/tarvenlok.dat").size(), longest);
  ASSERT_EQ(scenario.programPath(logs + "/a.txt").size(), longest);

  // A name as long as a folder holds (255 bytes): its page's is as long.
  const std::string longName = std::string(251, 'n') + ".txt";
  if (!onWindows()) scenario.write(logs + "/" + longName, kChat);

  RunResult folder = scenario.run(scenario.programPath(logs), {}, tools);

  EXPECT_EQ(folder.exitStatus, 0);
  EXPECT_EQ(scenario.read(logs + "/a.htm"),
            expectedPage(scenario.programPath(logs + "/a.txt"),
                         "12:00 <span class=\"talk_3\">&lt;Long&gt; x</span><br>\r\n"
                         "12:01 <span class=\"talk_0\">&lt;b&gt; y</span><br>\r\n"
                         "12:02 <span class=\"talk_3\">&lt;Long&gt; z</span><br>\r\n"));
  if (!onWindows()) {
    EXPECT_EQ(scenario.read(logs + "/" + std::string(251, 'n') + ".htm"),
              scenario.read(logs + "/a.htm").replace(
                  scenario.read(logs + "/a.htm").find("a.txt"), 5, longName));
  }
  EXPECT_EQ(scenario.list(logs).size(), onWindows() ? 2u : 4u) << "no temporary file is left";

  // The report of a missing configuration runs past 259 bytes, whole.
  scenario.remove(tools + "/tarvenlok.dat");
  RunOptions japanese;
  japanese.japanese = true;
  ReportedRun missing =
      scenario.runAnsweringReports(scenario.programPath(logs), {}, japanese, tools);
  EXPECT_EQ(missing.result.exitStatus, 1);
  const std::string report = scenario.programPath(tools + "/tarvenlok.dat") + " が開けませんでした";
  ASSERT_EQ(missing.reports.size(), 1u);
  std::string shown = missing.reports[0];
  if (onWindows() && shown.ends_with(kCutShort)) {
    // Enough of it to show that nothing cut it at 259 bytes.
    shown.resize(shown.size() - kCutShort.size());
    ASSERT_GT(sjis(shown).size(), 259u);
    EXPECT_EQ(shown, report.substr(0, shown.size()));
  } else {
    EXPECT_EQ(shown, report);
  }
}

// A page whose name leaves no room for itself in its temporary file's name
// (natively a name of 255 bytes) or whose path leaves no room for a
// temporary file's within MAX_PATH (Windows). What killed runs left beside
// such a page, in either form of the name, is cleared by the next run.
TEST(LongPaths, WhatKilledRunsLeftBesideAPageOfTheLongestNameIsCleared) {
  Scenario scenario;
  scenario.writeConfiguration("");
  const std::string name = onWindows() ? "a" : std::string(251, 'n');
  const std::string logs = onWindows() ? folderFor(scenario, "/a.txt", 259, 'l') : "logs";
  const std::string page = name + ".htm";
  const std::string ended = endedProcess();
  const std::string left[] = {
      "." + page + ".tarvenlok-" + ended + "-1.tmp",
      ".tarvenlok-" + temporaryNameHash(page) + "-" + ended + "-2.tmp",
  };
  scenario.write(logs + "/" + name + ".txt", kChat);
  for (const std::string& file : left) {
    if (file.size() <= 255) scenario.write(logs + "/" + file, "half a page");
  }

  RunResult run = scenario.run(scenario.programPath(logs));

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(scenario.read(logs + "/" + page),
            expectedPage(scenario.programPath(logs + "/" + name + ".txt"),
                         kChatBody));
  EXPECT_EQ(scenario.list(logs), (std::vector<std::string>{page, name + ".txt"}));
}

}  // namespace
}  // namespace tarvenlok::e2e
