// The commonest reasons why an input cannot be read or a page not written:
// file modes. The run reports each, keeps the old page and goes on.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "harness.h"

namespace tarvenlok::e2e {
namespace {

constexpr std::string_view kOldPage = "old page";

class Permissions : public testing::Test {
 protected:
  void SetUp() override {
    // As root, modes would not stop the program: it runs as nobody then.
    if (onWindows()) GTEST_SKIP() << "the prefix belongs to the user who runs the suite";
    scenario.writeConfiguration("");
    options.unprivileged = true;
  }

  // An input whose old page is older than it, so that a folder run takes it.
  void writeStale(const std::string& name) {
    scenario.write("logs/" + name + ".txt", kChat);
    scenario.write("logs/" + name + ".htm", kOldPage);
    scenario.setTime("logs/" + name + ".htm", kBaseTime);
    scenario.setTime("logs/" + name + ".txt", kBaseTime + kOneSecond);
    scenario.setProgramTime(kBaseTime);
  }

  Scenario scenario;
  RunOptions options;
};

TEST_F(Permissions, AnUnreadableInputGetsNoPageAndKeepsItsOldOne) {
  writeStale("locked");
  scenario.write("logs/open.txt", kChat);
  scenario.setMode("logs/locked.txt", 0);
  scenario.setMode("logs", 0777);

  RunResult folder = scenario.run(scenario.programPath("logs"), options);
  RunResult named = scenario.run(scenario.programPath("logs/locked.txt"), options);

  EXPECT_EQ(folder.exitStatus, 1);
  EXPECT_EQ(named.exitStatus, 1);
  const std::string report =
      "tarvenlok: " + scenario.programPath("logs/locked.txt") + ": cannot be read: Permission denied\n";
  EXPECT_EQ(folder.standardError, report);
  EXPECT_EQ(named.standardError, report);
  EXPECT_EQ(scenario.read("logs/locked.htm"), kOldPage);
  EXPECT_EQ(scenario.read("logs/open.htm"),
            expectedPage(scenario.programPath("logs/open.txt"), kChatBody));
}

TEST_F(Permissions, APageInAFolderThatCannotBeWrittenStaysAsItWas) {
  writeStale("a");
  writeStale("b");
  scenario.setMode("logs", 0755);  // the run's user may read, not write

  RunResult run = scenario.run(scenario.programPath("logs"), options);

  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardError,
            "tarvenlok: " + scenario.programPath("logs/a.htm") + ": cannot be written: Permission denied\n" +
                "tarvenlok: " + scenario.programPath("logs/b.htm") + ": cannot be written: Permission denied\n");
  EXPECT_EQ(scenario.list("logs"), (std::vector<std::string>{"a.htm", "a.txt", "b.htm", "b.txt"}));
  EXPECT_EQ(scenario.read("logs/a.htm"), kOldPage);
}

TEST_F(Permissions, AFolderThatCannotBeListedIsAFailureAndTheNextPathIsStillRun) {
  scenario.write("locked/a.txt", kChat);
  scenario.write("open/b.txt", kChat);
  scenario.setMode("locked", 0311);  // its entries may be reached, not listed
  scenario.setMode("open", 0777);

  RunResult run = scenario.runArguments(
      {scenario.programPath("locked"), scenario.programPath("open")}, options);

  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardError,
            "tarvenlok: " + scenario.programPath("locked") + ": cannot be listed: Permission denied\n");
  EXPECT_EQ(scenario.read("open/b.htm"), expectedPage(scenario.programPath("open/b.txt"), kChatBody));
  scenario.setMode("locked", 0755);
  EXPECT_EQ(scenario.list("locked"), std::vector<std::string>{"a.txt"});
}

unsigned modeOf(const Scenario& scenario, const std::string& relative) {
  struct stat info;
  EXPECT_EQ(stat(scenario.hostPath(relative).c_str(), &info), 0) << relative;
  return info.st_mode & 07777;
}

// However private or open the old page was, the page made in its place has
// its mode, whatever the umask of the run; a new page gets the usual one.
TEST_F(Permissions, ARemadePageKeepsTheModeOfThePageItReplaces) {
  const unsigned modes[] = {0600, 0640, 0604, 0444, 0666};
  for (unsigned mode : modes) {
    std::string name = "mode" + std::to_string(mode);
    writeStale(name);
    scenario.setMode("logs/" + name + ".htm", mode);
  }
  scenario.write("logs/new.txt", kChat);
  scenario.setMode("logs", 0777);
  mode_t umaskOfRun = umask(0);
  umask(umaskOfRun);

  RunResult run = scenario.run(scenario.programPath("logs"), options);

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError, "");
  for (unsigned mode : modes) {
    std::string name = "logs/mode" + std::to_string(mode);
    EXPECT_EQ(scenario.read(name + ".htm"), expectedPage(scenario.programPath(name + ".txt"), kChatBody));
    EXPECT_EQ(modeOf(scenario, name + ".htm"), mode) << name;
  }
  EXPECT_EQ(modeOf(scenario, "logs/new.htm"), 0666u & ~umaskOfRun);
}

// Run by root, the remade page keeps its owner and group too.
TEST_F(Permissions, ARemadePageKeepsItsOwnerWhenTheRunMayKeepIt) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to someone else";
  writeStale("theirs");
  ASSERT_EQ(chown(scenario.hostPath("logs/theirs.htm").c_str(), 65534, 65534), 0);
  scenario.setMode("logs/theirs.htm", 0640);

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  struct stat info;
  ASSERT_EQ(stat(scenario.hostPath("logs/theirs.htm").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(scenario.read("logs/theirs.htm"),
            expectedPage(scenario.programPath("logs/theirs.txt"), kChatBody));
}

TEST_F(Permissions, AConfigurationThatCannotBeReadIsReportedAsMissing) {
  scenario.write("logs/a.txt", kChat);
  scenario.setMode("tarvenlok.dat", 0);

  ReportedRun run = scenario.runAnsweringReports(scenario.programPath("logs"), {}, options);

  EXPECT_EQ(run.result.exitStatus, 1);
  EXPECT_EQ(run.reports, std::vector<std::string>{scenario.programPath("tarvenlok.dat") +
                                                  " が開けませんでした"});
  EXPECT_FALSE(scenario.exists("logs/a.htm"));
}

}  // namespace
}  // namespace tarvenlok::e2e
