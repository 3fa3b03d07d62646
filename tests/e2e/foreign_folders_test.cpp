// Folders that someone else controls: a run (say a nightly job of root's
// over everyone's logs) must write only its own pages, in the folders it was
// given, readable by no one who may not read their logs, and must never
// replace a log, or anything that is not a page, with a page.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "harness.h"

namespace tarvenlok::e2e {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kOldPage = "old page";

class ForeignFolders : public testing::Test {
 protected:
  void SetUp() override {
    if (onWindows()) GTEST_SKIP() << "links, modes and descriptors are POSIX matters here";
    scenario.writeConfiguration("");
    scenario.setProgramTime(kBaseTime);
  }

  // A log whose old page is older than it, so that a folder run takes it.
  void writeStale(const std::string& log, const std::string& page) {
    scenario.write(log, kChat);
    scenario.write(page, kOldPage);
    scenario.setTime(page, kBaseTime);
    scenario.setTime(log, kBaseTime + kOneSecond);
  }

  unsigned modeOf(std::string_view relative) const {
    struct stat info {};
    EXPECT_EQ(lstat(scenario.hostPath(relative).c_str(), &info), 0) << relative;
    return info.st_mode & 07777;
  }

  std::string report(std::string_view relative, std::string_view what) const {
    return "tarvenlok: " + scenario.programPath(relative) + ": " + std::string(what);
  }

  Scenario scenario;
};

// The owner of logs/ swaps it for a link to a folder only root may write,
// just after the run has opened the log: the page still goes into the
// folder that was named, never through the link.
TEST_F(ForeignFolders, AFolderSwappedForALinkWhileTheLogIsOpenedSendsNoPageElsewhere) {
  for (bool newPage : {false, true}) {
    SCOPED_TRACE(newPage ? "a new page" : "a remade page");
    scenario.remove("logs");
    scenario.remove("was-logs");
    scenario.remove("victim");
    if (newPage) {
      scenario.write("logs/a.txt", kChat);
    } else {
      writeStale("logs/a.txt", "logs/a.htm");
    }
    scenario.write("victim/a.htm", "root's own file");

    HeldRun held(scenario, scenario.programPath("logs"), {HoldPoint::Call::openLog, 1, true});
    ASSERT_TRUE(held.waitUntilHeld());
    fs::rename(scenario.hostPath("logs"), scenario.hostPath("was-logs"));
    fs::create_directory_symlink(scenario.hostPath("victim"), scenario.hostPath("logs"));
    held.goOn();
    RunResult run = held.wait();

    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(scenario.read("victim/a.htm"), "root's own file");
    EXPECT_EQ(scenario.list("victim"), std::vector<std::string>{"a.htm"});
    EXPECT_EQ(scenario.read("was-logs/a.htm"),
              expectedPage(scenario.programPath("logs/a.txt"), kChatBody));
    scenario.remove("logs");  // the link
  }
}

// A "*.txt" link is followed to its file, wherever that is: its page is
// readable by no one whom the file it leads to keeps out, new or remade.
TEST_F(ForeignFolders, APageLetsNobodyReadWhatItsLogDoesNot) {
  writeStale("logs/group.txt", "logs/group.htm");
  scenario.write("private/secret", kChat);
  scenario.setMode("private/secret", 0600);
  fs::create_symlink(scenario.hostPath("private/secret"), scenario.hostPath("logs/notes.txt"));
  scenario.setMode("logs/group.txt", 0640);
  scenario.setMode("logs/group.htm", 0644);
  writeStale("logs/open.txt", "logs/open.htm");
  scenario.setMode("logs/open.txt", 0644);
  scenario.setMode("logs/open.htm", 0604);

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(scenario.read("logs/notes.htm"),
            expectedPage(scenario.programPath("logs/notes.txt"), kChatBody));
  EXPECT_EQ(modeOf("logs/notes.htm") & 0044, 0u) << std::oct << modeOf("logs/notes.htm");
  EXPECT_EQ(modeOf("logs/group.htm"), 0640u) << std::oct << modeOf("logs/group.htm");
  // The kept mode, which the log's does not tighten.
  EXPECT_EQ(modeOf("logs/open.htm"), 0604u) << std::oct << modeOf("logs/open.htm");
}

// A log that is its own page, through a link either way or as two names of
// one file, is reported and left as it is, whether listed or named.
TEST_F(ForeignFolders, ALogThatIsItsOwnPageIsReportedAndLeftAlone) {
  scenario.write("logs/today.htm", kChat);
  fs::create_symlink("today.htm", scenario.hostPath("logs/today.txt"));
  scenario.write("logs/hard.txt", kChat);
  fs::create_hard_link(scenario.hostPath("logs/hard.txt"), scenario.hostPath("logs/hard.htm"));

  RunResult folder = scenario.run(scenario.programPath("logs"));
  RunResult named = scenario.run(scenario.programPath("logs/today.txt"));

  const std::string_view left = "its page would replace it; not converted";
  EXPECT_EQ(folder.exitStatus, 1);
  EXPECT_EQ(folder.errorLines(),
            (std::vector<std::string>{report("logs/hard.txt", left), report("logs/today.txt", left)}));
  EXPECT_EQ(named.exitStatus, 1);
  EXPECT_EQ(named.errorLines(), std::vector<std::string>{report("logs/today.txt", left)});
  EXPECT_EQ(scenario.read("logs/today.htm"), kChat);
  EXPECT_EQ(scenario.read("logs/hard.htm"), kChat);
  EXPECT_EQ(scenario.list("logs"),
            (std::vector<std::string>{"hard.htm", "hard.txt", "today.htm", "today.txt"}));
}

// The same log named twice, as a folder and a file in it or as one file
// twice, is converted once and is no failure; two logs of one page still are.
TEST_F(ForeignFolders, TheSameLogNamedTwiceIsConvertedOnce) {
  scenario.write("logs/today.txt", kChat);
  const std::string logs = scenario.programPath("logs");
  const std::string today = scenario.programPath("logs/today.txt");
  const std::vector<std::vector<std::string>> commandLines = {
      {"-v", logs, today}, {"-v", today, today}, {"-v", today, logs}};
  for (const auto& arguments : commandLines) {
    SCOPED_TRACE(arguments[2]);
    scenario.remove("logs/today.htm");

    RunResult run = scenario.runArguments(arguments);

    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.errorLines(), std::vector<std::string>{report("logs/today.txt", "converted to " +
                                                                scenario.programPath("logs/today.htm"))});
    EXPECT_EQ(scenario.read("logs/today.htm"), expectedPage(arguments[1] == logs ? today : arguments[1], kChatBody));
  }
}

// A folder, a link or anything but a regular file at a page's name is
// reported on every run, never taken for an up-to-date page, and what a
// link leads to is left as it is.
TEST_F(ForeignFolders, APagePathThatIsNoRegularFileIsReportedEveryRun) {
  for (const char* name : {"a", "b", "c"}) {
    scenario.write(std::string("logs/") + name + ".txt", kChat);
    scenario.setTime(std::string("logs/") + name + ".txt", kBaseTime);
  }
  scenario.makeFolder("logs/a.htm");
  scenario.write("elsewhere/b.htm", "someone else's file");
  fs::create_symlink(scenario.hostPath("elsewhere/b.htm"), scenario.hostPath("logs/b.htm"));
  ASSERT_EQ(mkfifo(scenario.hostPath("logs/c.htm").c_str(), 0644), 0);

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    RunResult folder = scenario.run("-v " + scenario.programPath("logs"));

    EXPECT_EQ(folder.exitStatus, 1);
    EXPECT_EQ(folder.errorLines(),
              (std::vector<std::string>{
                  report("logs/a.htm", "cannot be written: Is a directory"),
                  report("logs/b.htm", "cannot be written: Is a symbolic link, not a page"),
                  report("logs/c.htm", "cannot be written: Not a regular file")}));
  }
  RunResult named = scenario.run(scenario.programPath("logs/b.txt"));
  EXPECT_EQ(named.exitStatus, 1);
  EXPECT_EQ(named.errorLines(),
            std::vector<std::string>{report("logs/b.htm", "cannot be written: Is a symbolic link, not a page")});
  EXPECT_EQ(scenario.read("elsewhere/b.htm"), "someone else's file");
  EXPECT_TRUE(fs::is_symlink(scenario.hostPath("logs/b.htm")));
  EXPECT_EQ(scenario.list("logs"),
            (std::vector<std::string>{"a.htm/", "a.txt", "b.htm", "b.txt", "c.htm", "c.txt"}));
}

// Started with standard error (or all three) closed, the program must not
// let a page take a standard number: another thread's report line would be
// written into it. Held as it has made the first page's file, it holds
// nothing of the folder at 0, 1 or 2.
TEST_F(ForeignFolders, ClosedStandardDescriptorsNeverReceiveAPage) {
  constexpr int kLogs = 24;
  for (const std::vector<int>& closed : {std::vector<int>{2}, std::vector<int>{0, 1, 2}}) {
    SCOPED_TRACE(closed.size());
    scenario.remove("logs");
    for (int i = 0; i < kLogs; ++i) scenario.write("logs/" + std::to_string(i) + ".txt", kChat);
    scenario.write("logs/neither.txt", crlf("neither kind\n"));
    RunOptions options;
    options.closedDescriptors = closed;

    HeldRun held(scenario, "-v " + scenario.programPath("logs"), {HoldPoint::Call::createTemporary, 1, true},
                 options);
    ASSERT_TRUE(held.waitUntilHeld());
    for (int fd = 0; fd <= 2; ++fd) {
      std::error_code ignored;
      fs::path target = fs::read_symlink(
          "/proc/" + std::to_string(held.pid()) + "/fd/" + std::to_string(fd), ignored);
      EXPECT_EQ(target.string().find(scenario.hostPath("logs").string()), std::string::npos) << target;
      if (std::find(closed.begin(), closed.end(), fd) != closed.end()) {
        EXPECT_EQ(target, "/dev/null") << fd;
      }
    }
    held.goOn();
    RunResult run = held.wait();

    EXPECT_EQ(run.exitStatus, 0);
    for (int i = 0; i < kLogs; ++i) {
      const std::string log = "logs/" + std::to_string(i) + ".txt";
      EXPECT_EQ(scenario.read("logs/" + std::to_string(i) + ".htm"),
                expectedPage(scenario.programPath(log), kChatBody));
    }
  }
}

// A log rewritten in place while it is read, its size kept, may be of two
// versions: it gets no page in that run, and keeps its old one. So for a
// log read into memory and for one that is mapped and rendered in ranges.
TEST_F(ForeignFolders, ALogRewrittenInPlaceWhileReadGetsNoPageOfTwoVersions) {
  std::string large;
  while (large.size() < (std::size_t{5} << 20)) large += crlf("12:00 <a> a fairly long line of talk\n");
  for (const std::string& log : {kChat, large}) {
    SCOPED_TRACE(log.size());
    writeStale("logs/a.txt", "logs/a.htm");
    scenario.write("logs/a.txt", log);
    scenario.setTime("logs/a.txt", kBaseTime + kOneSecond);

    // Held as it is about to be read into memory, or, mapped, as the first
    // piece of its page is written, partly rendered.
    HoldPoint point{HoldPoint::Call::writeTemporary, 1, false};
    if (log.size() < (std::size_t{1} << 20)) point = {HoldPoint::Call::readLog, 1, false};
    HeldRun held(scenario, scenario.programPath("logs"), point);
    ASSERT_TRUE(held.waitUntilHeld());
    {
      int fd = open(scenario.hostPath("logs/a.txt").c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      std::string other(log.size(), 'x');
      ASSERT_EQ(pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
      close(fd);
    }
    held.goOn();
    RunResult run = held.wait();

    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errorLines(),
              std::vector<std::string>{report("logs/a.txt", "changed while it was read; not converted")});
    EXPECT_EQ(scenario.read("logs/a.htm"), kOldPage);
    EXPECT_EQ(scenario.list("logs"), (std::vector<std::string>{"a.htm", "a.txt"}));
  }
}

}  // namespace
}  // namespace tarvenlok::e2e
