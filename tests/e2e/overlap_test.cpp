// Runs that overlap on one folder, runs killed part-way, and logs that are
// still written while they are converted. Whatever happens, every page is
// whole and the page of one version of its log, byte for byte; a run
// reports a failure only when there was one; nothing but the program's own
// temporary files is removed; and what a killed run leaves is cleared by
// the next run of that page.

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace tarvenlok::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kOldPage = "old page, whole\r\n";

// Enough lines for a log that is mapped (1 MB and more) and a page of
// three pieces.
constexpr int kBigLog = 43000;

std::string time(int i) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", 10 + i / 60 % 10, i % 60);
  return text;
}

// A chat log of talk lines by taro, and the body of its page with the
// configuration of the fixture.
std::string chatLog(int lines) {
  std::string log;
  for (int i = 0; i < lines; ++i) log += time(i) + " <taro> line " + std::to_string(i) + "\r\n";
  return log;
}

std::string chatBody(int lines) {
  std::string body;
  for (int i = 0; i < lines; ++i) {
    body += time(i) + " <span class=\"talk_1\">&lt;" + sjis("太郎") + "&gt; line " +
            std::to_string(i) + "</span><br>\r\n";
  }
  return body;
}

bool isTemporary(const std::string& name) {
  return name.find(".tarvenlok-") != std::string::npos && name.ends_with(".tmp");
}

std::vector<std::string> temporaryFiles(const Scenario& scenario, std::string_view folder) {
  std::vector<std::string> found;
  for (const std::string& name : scenario.list(folder)) {
    if (isTemporary(name)) found.push_back(name);
  }
  return found;
}

// Those of the temporary files that the process `pid` made.
std::vector<std::string> temporaryFilesOf(const Scenario& scenario, std::string_view folder,
                                          pid_t pid) {
  std::vector<std::string> found;
  std::string mark = "-" + std::to_string(pid) + "-";
  for (const std::string& name : temporaryFiles(scenario, folder)) {
    if (name.find(mark) != std::string::npos) found.push_back(name);
  }
  return found;
}

class Overlap : public testing::Test {
 protected:
  void SetUp() override {
    scenario.writeConfiguration(sjis("taro 太郎 1\r\n"));
    scenario.setProgramTime(kBaseTime);
  }

  std::string page(const std::string& input, int lines) const {
    return expectedPage(scenario.programPath(input), chatBody(lines));
  }

  // Compared without printing pages of megabytes when they differ.
  void expectPage(const std::string& htm, const std::string& expected) {
    std::string written = scenario.read(htm);
    EXPECT_TRUE(written == expected) << htm << ": " << written.size() << " bytes, "
                                     << expected.size() << " expected; ends with ["
                                     << written.substr(written.size() - std::min<std::size_t>(
                                                                            written.size(), 40))
                                     << "]";
  }

  Scenario scenario;
};

// ---- Runs at once ------------------------------------------------------------------

// Several runs start together on one folder and its large log, some of them
// on the folder and some on the log itself (which is converted in any
// case); every round begins with a page that they all take as out of date.
TEST_F(Overlap, TwoThreeAndFourRunsAtOnceWriteWholePagesAndReportNothing) {
  scenario.write("logs/big.txt", chatLog(kBigLog));
  scenario.write("logs/small.txt", chatLog(3));
  const std::string big = page("logs/big.txt", kBigLog);
  const std::string small = page("logs/small.txt", 3);
  const int rounds = 4;

  for (int runs = 2; runs <= 4; ++runs) {
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(std::to_string(runs) + " runs, round " + std::to_string(round));
      scenario.write("logs/big.htm", kOldPage);
      scenario.setTime("logs/big.htm", kBaseTime);
      std::vector<std::unique_ptr<StartedRun>> started;
      for (int i = 0; i < runs; ++i) {
        started.push_back(scenario.start(scenario.programPath(i % 2 == 0 ? "logs" : "logs/big.txt")));
      }
      for (auto& run : started) {
        RunResult result = run->wait();
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.standardError, "");
      }
      expectPage("logs/big.htm", big);
      expectPage("logs/small.htm", small);
      EXPECT_EQ(temporaryFiles(scenario, "logs"), std::vector<std::string>{});
    }
  }
}

struct KillCase {
  const char* where;
  HoldPoint point;
};

// Whether the file system of `folder` exchanges two files in one step, as
// the program's move of a page over its old one does where it can; where it
// cannot, the move is a rename.
bool exchangesFiles(const Scenario& scenario, std::string_view folder) {
  std::string a = scenario.hostPath(std::string(folder) + "/exchange-a");
  std::string b = scenario.hostPath(std::string(folder) + "/exchange-b");
  std::ofstream(a).put('a');
  std::ofstream(b).put('b');
  constexpr unsigned kExchange = 2;  // RENAME_EXCHANGE
  bool exchanged = syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), kExchange) == 0;
  fs::remove(a);
  fs::remove(b);
  return exchanged;
}

// One run is held at a point of writing the page while `others`, started
// together, run to their ends: they leave the log to it, saying so when
// verbose, and touch neither its page nor its temporary file. Then it is
// killed there, or let go on: let go, its page is whole; killed, the next
// run converts the log where it must and clears what it left.
class HeldOverlap : public Overlap {
 protected:
  void SetUp() override {
    Overlap::SetUp();
    if (onWindows()) GTEST_SKIP() << "a run is held with ptrace; see the next test under wine";
    scenario.write("logs/big.txt", chatLog(kBigLog));
  }

  void killOrLetGo(const KillCase& c, bool killed, int others) {
    const std::string big = page("logs/big.txt", kBigLog);
    SCOPED_TRACE(std::string(killed ? "killed at " : "held at ") + c.where + ", with " +
                 std::to_string(others) + " more at once");
    scenario.write("logs/big.htm", kOldPage);
    scenario.setTime("logs/big.htm", kBaseTime);
    HeldRun held(scenario, scenario.programPath("logs/big.txt"), c.point);
    ASSERT_TRUE(held.waitUntilHeld());
    std::vector<std::string> own = temporaryFilesOf(scenario, "logs", held.pid());
    EXPECT_EQ(own.size(), 1u) << testing::PrintToString(scenario.list("logs"));

    const std::string standing = scenario.read("logs/big.htm");
    std::vector<std::unique_ptr<StartedRun>> started;
    for (int other = 0; other < others; ++other) {
      started.push_back(scenario.start(
          "-v " + scenario.programPath(other % 2 == 0 ? "logs/big.txt" : "logs")));
    }
    // A run of the folder finds a page that is whole already up to date;
    // a log named directly is converted in any case, so it is left.
    for (std::size_t other = 0; other < started.size(); ++other) {
      RunResult result = started[other]->wait();
      bool upToDate = other % 2 == 1 && standing == big;
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(result.standardError,
                "tarvenlok: " + scenario.programPath("logs/big.txt") +
                    (upToDate ? ": up to date\n" : ": being converted by another run\n"));
    }
    EXPECT_TRUE(scenario.read("logs/big.htm") == standing) << "the held run's page, left to it";
    EXPECT_EQ(temporaryFilesOf(scenario, "logs", held.pid()), own) << "a live run's own file";

    if (killed) {
      held.kill();
      EXPECT_EQ(held.wait().signal, SIGKILL);
    } else {
      held.goOn();
      RunResult result = held.wait();
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(result.standardError, "");
      expectPage("logs/big.htm", big);
    }
    // Killed, the page is the old one or whole, as it stood.
    EXPECT_TRUE(scenario.read("logs/big.htm") == (killed ? standing : big));
    EXPECT_EQ(temporaryFiles(scenario, "logs"), killed ? own : std::vector<std::string>{});

    RunResult next = scenario.run(scenario.programPath("logs"));
    EXPECT_EQ(next.exitStatus, 0);
    EXPECT_EQ(next.standardError, "");
    expectPage("logs/big.htm", big);
    EXPECT_EQ(temporaryFiles(scenario, "logs"), std::vector<std::string>{});
  }
};

// At each point killed once and let go on once, with one, two or three
// others at once, so that each number meets each end somewhere.
TEST_F(HeldOverlap, ARunKilledAnywhereInWritingItsPageLosesNothingAndTheNextRunClearsWhatItLeft) {
  using Call = HoldPoint::Call;
  const KillCase cases[] = {
      {"its temporary file just made", {Call::createTemporary, 1, true}},
      {"the first piece of its page written", {Call::writeTemporary, 1, true}},
      {"half its page written", {Call::writeTemporary, 2, true}},
      {"its page whole, not yet moved", {Call::movePage, 1, false}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    for (bool killed : {true, false}) {
      killOrLetGo(cases[i], killed, 1 + static_cast<int>((i + (killed ? 0 : 1)) % 3));
    }
  }
}

// Where the page is exchanged with the old one, the old page stands under
// the temporary name until it is removed: a run killed there leaves it, as
// it leaves its temporary file anywhere else. Where the file system has no
// exchange, the page is renamed over the old one and there is no such point.
TEST_F(HeldOverlap, ARunKilledBetweenExchangingItsPageAndRemovingTheOldOneLosesNothing) {
  if (!exchangesFiles(scenario, "logs")) {
    GTEST_SKIP() << "this file system cannot exchange two files; the page is renamed instead";
  }
  const KillCase exchanged = {"its page exchanged, the old one not yet removed",
                              {HoldPoint::Call::movePage, 1, true}};
  killOrLetGo(exchanged, true, 2);
  killOrLetGo(exchanged, false, 3);
}

// Two runs of the folder, one thread each, both held as they begin a page:
// the second leaves the first one's log to it and is held at the next.
// Let go, they share the rest: each log is converted by one of them only,
// the other leaving it or finding it up to date, and every page is whole.
TEST_F(HeldOverlap, TwoRunsHeldAndLetGoConvertEachLogOnceAndEveryPageIsWhole) {
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  std::vector<std::string> pages;
  for (std::size_t i = 0; i < names.size(); ++i) {
    int lines = i % 2 == 0 ? kBigLog / 4 : 5;
    scenario.write("logs/" + names[i] + ".txt", chatLog(lines));
    pages.push_back(page("logs/" + names[i] + ".txt", lines));
  }
  const HoldPoint point{HoldPoint::Call::createTemporary, 1, true};
  const std::string command = "-v -j 1 " + scenario.programPath("logs");
  HeldRun first(scenario, command, point);
  ASSERT_TRUE(first.waitUntilHeld());
  HeldRun second(scenario, command, point);
  ASSERT_TRUE(second.waitUntilHeld());
  first.goOn();
  second.goOn();
  RunResult results[] = {first.wait(), second.wait()};

  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string log = "tarvenlok: " + scenario.programPath("logs/" + names[i] + ".txt");
    int converted = 0;
    for (const RunResult& result : results) {
      std::vector<std::string> lines = result.errorLines();
      int mine = 0;
      for (const std::string& line : lines) {
        if (!line.starts_with(log + ": ")) continue;
        std::string said = line.substr(log.size() + 2);
        ++mine;
        if (said.starts_with("converted to ")) {
          ++converted;
        } else {
          EXPECT_TRUE(said == "being converted by another run" || said == "up to date") << line;
        }
      }
      EXPECT_EQ(mine, 1) << testing::PrintToString(lines);
    }
    EXPECT_EQ(converted, 1);
    expectPage("logs/" + names[i] + ".htm", pages[i]);
  }
  for (const RunResult& result : results) EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(temporaryFiles(scenario, "logs"), std::vector<std::string>{});
}

// A claim is held by an open log, not by a process: two names of one log in
// a folder, converted by threads of one run at once, must not leave one of
// them as if another run had it. Both pages are made.
TEST_F(Overlap, TwoNamesOfOneLogInAFolderGetTheirPagesInOneRun) {
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) {
    std::string name = "logs/" + std::to_string(i);
    scenario.write(name + ".txt", chatLog(200));
    fs::create_hard_link(scenario.hostPath(name + ".txt"), scenario.hostPath(name + "-also.txt"));
    names.push_back(name);
    names.push_back(name + "-also");
  }
  RunResult run = scenario.run(scenario.programPath("logs"));
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError, "");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(scenario.exists(name + ".htm"));
    expectPage(name + ".htm", page(name + ".txt", 200));
  }
}

// Under wine a run cannot be held at a call: it is stopped as soon as its
// temporary file shows, while others run to their ends and leave the log
// to it, and then killed. Where it stopped is not known exactly, but
// nothing may be lost wherever it did, and the next run makes the page.
TEST_F(Overlap, ARunKilledWhileOthersRunLosesNothingAndTheNextRunClearsWhatItLeft) {
  if (!onWindows()) GTEST_SKIP() << "natively the run is held at known points (the test above)";
  scenario.write("logs/big.txt", chatLog(kBigLog));
  const std::string big = page("logs/big.txt", kBigLog);
  for (int others = 1; others <= 3; ++others) {
    SCOPED_TRACE(std::to_string(others) + " more at once");
    scenario.write("logs/big.htm", kOldPage);
    scenario.setTime("logs/big.htm", kBaseTime);
    std::unique_ptr<StartedRun> victim = scenario.start(scenario.programPath("logs/big.txt"));
    auto deadline = std::chrono::steady_clock::now() + 60s;
    std::vector<std::string> own;
    while ((own = temporaryFiles(scenario, "logs")).empty() &&
           scenario.read("logs/big.htm") == kOldPage && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    victim->stop();
    own = temporaryFiles(scenario, "logs");
    const std::string standing = scenario.read("logs/big.htm");

    std::vector<std::unique_ptr<StartedRun>> started;
    for (int i = 0; i < others; ++i) {
      started.push_back(scenario.start(scenario.programPath(i % 2 == 0 ? "logs/big.txt" : "logs")));
    }
    for (auto& run : started) EXPECT_EQ(run->wait().exitStatus, 0);
    EXPECT_TRUE(scenario.read("logs/big.htm") == standing) << "the stopped run's page, left to it";
    EXPECT_EQ(temporaryFiles(scenario, "logs"), own) << "a live run's own file";
    victim->kill();
    victim->wait();

    RunResult next = scenario.run(scenario.programPath("logs"));
    EXPECT_EQ(next.exitStatus, 0);
    expectPage("logs/big.htm", big);
    EXPECT_EQ(temporaryFiles(scenario, "logs"), std::vector<std::string>{});
  }
}

// ---- Logs that are still written -------------------------------------------------

struct LiveCase {
  const char* name;
  int lines;  // a small log is read whole at once; a large one is mapped
};

// A line is added to the log while its page is being made (natively held
// just before the page's first piece is written; under wine as soon as the
// temporary file shows). That run makes the page of the log as it was;
// the next run of the folder finds the page out of date and adds the line.
TEST_F(Overlap, ALineAddedToALogWhileItIsConvertedIsInThePageAfterTheNextRun) {
  const LiveCase cases[] = {{"small", 3}, {"big", kBigLog}};
  for (const LiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = std::string("logs/") + c.name + ".txt";
    const std::string htm = std::string("logs/") + c.name + ".htm";
    scenario.write(input, chatLog(c.lines));
    // Last written long before the run, as a day's log is.
    scenario.setTime(input, kBaseTime + kOneSecond);
    auto addLine = [&] {
      std::ofstream(scenario.hostPath(input), std::ios::binary | std::ios::app)
          << time(c.lines) << " <taro> line " << c.lines << "\r\n";
    };

    RunResult run;
    if (onWindows()) {
      std::unique_ptr<StartedRun> started = scenario.start(scenario.programPath("logs"));
      auto deadline = std::chrono::steady_clock::now() + 60s;
      while (temporaryFiles(scenario, "logs").empty() && !scenario.exists(htm) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
      }
      addLine();
      run = started->wait();
    } else {
      HeldRun held(scenario, scenario.programPath("logs"), {HoldPoint::Call::writeTemporary, 1, false});
      ASSERT_TRUE(held.waitUntilHeld());
      addLine();
      held.goOn();
      run = held.wait();
    }

    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "");
    expectPage(htm, page(input, c.lines));

    RunResult next = scenario.run(scenario.programPath("logs"));
    EXPECT_EQ(next.exitStatus, 0);
    expectPage(htm, page(input, c.lines + 1));
    EXPECT_EQ(temporaryFiles(scenario, "logs"), std::vector<std::string>{});
  }
}

struct CutCase {
  const char* name;
  int linesLeft;
};

// A large log, which is mapped, is cut short while its page is made: the
// run is held just before the page's first piece is written, with most of
// the log still to read, and the log is cut then. The run must not crash,
// nor give a page that mixes the log before and after: the old page stays.
// The next run makes the page of what is left (a log of no lines gets none,
// and the old page stays).
TEST_F(Overlap, ALogCutShortWhileItIsReadKeepsItsOldPageAndTheNextRunTakesWhatIsLeft) {
  if (onWindows()) GTEST_SKIP() << "the program opens a log so that nobody may write it meanwhile";
  const CutCase cases[] = {{"to half its lines", kBigLog / 2}, {"to nothing", 0}};
  ASSERT_GE(chatLog(kBigLog).size(), std::size_t{1} << 20) << "a log that is mapped";
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    scenario.write("logs/big.txt", chatLog(kBigLog));
    scenario.write("logs/big.htm", kOldPage);
    scenario.setTime("logs/big.htm", kBaseTime);
    HeldRun held(scenario, scenario.programPath("logs"), {HoldPoint::Call::writeTemporary, 1, false});
    ASSERT_TRUE(held.waitUntilHeld());
    fs::resize_file(scenario.hostPath("logs/big.txt"), chatLog(c.linesLeft).size());
    held.goOn();
    RunResult run = held.wait();

    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.standardError, "tarvenlok: " + scenario.programPath("logs/big.txt") +
                                     ": cut short while it was read; not converted\n");
    EXPECT_EQ(scenario.read("logs/big.htm"), kOldPage);
    EXPECT_EQ(temporaryFiles(scenario, "logs"), std::vector<std::string>{});

    RunResult next = scenario.run(scenario.programPath("logs"));
    EXPECT_EQ(next.exitStatus, 0);
    EXPECT_EQ(next.standardError, "");
    if (c.linesLeft == 0) {
      EXPECT_EQ(scenario.read("logs/big.htm"), kOldPage);
    } else {
      expectPage("logs/big.htm", page("logs/big.txt", c.linesLeft));
    }
  }
}

// ---- What is left behind -------------------------------------------------------

// Files of the user's own under every name that a temporary file of "x.htm"
// could take, and under names close to them, beside what runs that ended
// left of "x.htm". A run of "x.htm" removes only the last, whether it runs
// on the folder or on the log.
TEST_F(Overlap, NamesATemporaryFileCouldTakeAreLeftAloneUnlessARunThatEndedLeftThem) {
  const std::string ended = endedProcess();
  std::string live = std::to_string(getpid());
#ifdef TARVENLOK_E2E_HOLD_OPEN
  std::unique_ptr<WineProcess> holder;
  if (onWindows()) {
    scenario.write("held.txt", "");
    holder = std::make_unique<WineProcess>(
        TARVENLOK_E2E_HOLD_OPEN,
        std::vector<std::string>{scenario.programPath("held.txt"), scenario.programPath("release"),
                                 scenario.programPath("pid")},
        scenario.hostPath("held"));
    for (int i = 0; i < 3000 && !(scenario.exists("held") && scenario.read("held") == "held\r\n"); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(scenario.exists("pid")) << "the helper did not start";
    live = scenario.read("pid").substr(0, scenario.read("pid").find_first_of("\r\n"));
  }
#else
  if (onWindows()) GTEST_SKIP() << "no Windows helper to be a live process";
#endif
  struct NameCase {
    std::string name;
    bool removed;
  };
  const NameCase names[] = {
      {"x.htm.tmp", false},
      {".x.htm.tmp", false},
      {"x.htm.tarvenlok-" + ended + "-1.tmp", false},     // no leading "."
      {".x.htm.tarvenlok-" + live + "-1.tmp", false},     // of a process that lives
      {".x.htm.tarvenlok-0" + ended + "-1.tmp", false},   // a number the program does not write
      {".x.htm.tarvenlok-" + ended + "-1.TMP", false},
      {".x.htm.tarvenlok-" + ended + "-x.tmp", false},
      {".x.htm.tarvenlok-" + ended + ".tmp", false},
      {".y.htm.tarvenlok-" + ended + "-1.tmp", false},    // of a page this run does not write
      {".tarvenlok-" + temporaryNameHash("y.htm") + "-" + ended + "-1.tmp", false},
      {".x.htm.tarvenlok-" + ended + "-2.tmp", true},     // left by a run that ended
      {".tarvenlok-" + temporaryNameHash("x.htm") + "-" + ended + "-3.tmp", true},
  };
  // A folder under such a name, and natively a link to a file of the user's.
  const std::string folder = ".x.htm.tarvenlok-" + ended + "-4.tmp";
  const std::string link = ".x.htm.tarvenlok-" + ended + "-5.tmp";

  for (const char* target : {"logs", "logs/x.txt"}) {
    SCOPED_TRACE(target);
    scenario.remove("logs");
    scenario.write("logs/x.txt", chatLog(3));
    scenario.write("logs/x.htm", kOldPage);
    scenario.setTime("logs/x.htm", kBaseTime);
    for (const NameCase& c : names) scenario.write("logs/" + c.name, "the user's " + c.name);
    scenario.write("logs/" + folder + "/inside", "the user's");
    if (!onWindows()) {
      scenario.write("logs/user.dat", "the user's");
      fs::create_symlink("user.dat", scenario.hostPath("logs/" + link));
    }

    RunResult run = scenario.run(scenario.programPath(target));

    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "");
    expectPage("logs/x.htm", page("logs/x.txt", 3));
    for (const NameCase& c : names) {
      if (c.removed) {
        EXPECT_FALSE(scenario.exists("logs/" + c.name)) << c.name;
      } else {
        EXPECT_EQ(scenario.read("logs/" + c.name), "the user's " + c.name);
      }
    }
    EXPECT_EQ(scenario.read("logs/" + folder + "/inside"), "the user's");
    if (!onWindows()) {
      EXPECT_TRUE(fs::is_symlink(scenario.hostPath("logs/" + link)));
      EXPECT_EQ(scenario.read("logs/user.dat"), "the user's");
    }
  }
#ifdef TARVENLOK_E2E_HOLD_OPEN
  if (holder) {
    scenario.write("release", "");
    EXPECT_EQ(holder->wait(30s), 0);
  }
#endif
}

// A page that does not exist yet is written to a file without a name, given
// the page's name only once whole: a run killed on the way leaves nothing.
TEST_F(Overlap, ARunKilledWritingANewPageLeavesNothing) {
  if (onWindows()) GTEST_SKIP() << "a run is held with ptrace";
  scenario.write("logs/big.txt", chatLog(kBigLog));
  for (HoldPoint point : {HoldPoint{HoldPoint::Call::writeTemporary, 2, true},
                          HoldPoint{HoldPoint::Call::movePage, 1, false}}) {
    HeldRun held(scenario, scenario.programPath("logs"), point);
    ASSERT_TRUE(held.waitUntilHeld());
    held.kill();
    EXPECT_EQ(held.wait().signal, SIGKILL);
    EXPECT_EQ(scenario.list("logs"), std::vector<std::string>{"big.txt"});
  }

  RunResult next = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(next.exitStatus, 0);
  expectPage("logs/big.htm", page("logs/big.txt", kBigLog));
}

// A page's name of 255 bytes leaves no room in a folder for the page's
// name in its temporary file's, so a hash of it stands there. A run killed
// while writing such a page in place of an old one leaves its file (a new
// page is written unnamed and leaves nothing); the next run makes the page
// and removes the file.
TEST_F(Overlap, WhatARunKilledOnAPageOfTheLongestNameLeftIsClearedByTheNextRun) {
  if (onWindows()) GTEST_SKIP() << "a run is held with ptrace; see the long paths under wine";
  const std::string name = std::string(251, 'n');
  scenario.write("logs/" + name + ".txt", chatLog(3));
  scenario.write("logs/" + name + ".htm", kOldPage);
  scenario.setTime("logs/" + name + ".htm", kBaseTime);
  {
    HeldRun held(scenario, scenario.programPath("logs"), {HoldPoint::Call::writeTemporary, 1, true});
    ASSERT_TRUE(held.waitUntilHeld());
    held.kill();
    EXPECT_EQ(held.wait().signal, SIGKILL);
  }
  std::vector<std::string> left = temporaryFiles(scenario, "logs");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".tarvenlok-" + temporaryNameHash(name + ".htm") + "-")) << left[0];
  EXPECT_EQ(scenario.read("logs/" + name + ".htm"), kOldPage);

  RunResult next = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_EQ(next.standardError, "");
  expectPage("logs/" + name + ".htm", page("logs/" + name + ".txt", 3));
  EXPECT_EQ(temporaryFiles(scenario, "logs"), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarvenlok::e2e
