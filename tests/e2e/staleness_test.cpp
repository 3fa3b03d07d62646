// Which pages a folder run makes again, decided from real file times set
// from outside the program: only the input's and the executable's times count.

#include <gtest/gtest.h>

#include "harness.h"

namespace tarvenlok::e2e {
namespace {

// No conversion of kChat yields these bytes, so finding them in a page after a run shows that the
// page was not rewritten.
constexpr std::string_view kOldPage = "old page";

// The executable's time; every case sets its input and page around it.
constexpr FileTime kProgramTime = kBaseTime;

// The name is the stem of both files, "equal_times" giving logs/equal_times.txt and
// logs/equal_times.htm, so it must be unique within a test.
struct TimeCase {
  const char* name;
  FileTime input;
  std::optional<FileTime> page;  // no page at all when empty
  // The expected outcome of the run, which also depends on how the program is called, not on the
  // two times alone.
  bool rewritten;
};

// Each test lays out its files with writeCase, runs the program, then passes the same cases to
// expectCase, which judges by page content instead of by time.
class Staleness : public testing::Test {
 protected:
  // The configuration may be empty but must exist: without it a run converts nothing and exits
  // with 1. A test may set another program time afterwards.
  void SetUp() override {
    scenario.writeConfiguration("");
    scenario.setProgramTime(kProgramTime);
  }

  void writeCase(const TimeCase& c) {
    std::string input = std::string("logs/") + c.name + ".txt";
    scenario.write(input, kChat);
    // The time is set after the write, since writing gives a file the current time.
    scenario.setTime(input, c.input);
    if (c.page) {
      std::string page = std::string("logs/") + c.name + ".htm";
      scenario.write(page, kOldPage);
      scenario.setTime(page, *c.page);
    }
  }

  void expectCase(const TimeCase& c) {
    std::string page = std::string("logs/") + c.name + ".htm";
    if (c.rewritten) {
      EXPECT_EQ(scenario.read(page),
                expectedPage(scenario.programPath(std::string("logs/") + c.name + ".txt"), kChatBody))
          << c.name << " should have been made again";
    } else {
      EXPECT_EQ(scenario.read(page), kOldPage) << c.name << " should have been left alone";
    }
  }

  Scenario scenario;
};

TEST_F(Staleness, InputAndExecutableTimesDecideWhichPagesAreMadeAgain) {
  constexpr FileTime t = kProgramTime + 100 * kOneSecond;
  // Times whose high 32-bit halves differ one way and low halves the other.
  constexpr FileTime high = ((kProgramTime >> 32) + 10) << 32;
  // A page is stale when it is older than its input or than the executable, and a tie keeps it.
  // The last case has a page 4 seconds newer than its input but 5 seconds older than the
  // executable, so it is made again.
  const TimeCase cases[] = {
      {"no_page", t, std::nullopt, true},
      {"equal_times", t, t, false},
      {"page_one_unit_older", t, t - 1, true},
      {"page_one_unit_newer", t, t + 1, false},
      {"page_much_newer", t, t + 1000 * kOneSecond, false},
      {"page_much_older", t, t - 1000 * kOneSecond, true},
      {"page_high_half_greater", high - 1, high, false},
      {"input_high_half_greater", high, high - 1, true},
      {"page_equal_to_executable", kProgramTime - kOneSecond, kProgramTime, false},
      {"page_one_unit_older_than_executable", kProgramTime - kOneSecond, kProgramTime - 1, true},
      {"page_older_than_executable", kProgramTime - 9 * kOneSecond, kProgramTime - 5 * kOneSecond,
       true},
  };
  for (const TimeCase& c : cases) writeCase(c);

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError, "");
  for (const TimeCase& c : cases) expectCase(c);
}

TEST_F(Staleness, ANewerExecutableMakesEveryOlderPageAgain) {
  constexpr FileTime t = kProgramTime + 100 * kOneSecond;
  // All three pages are newer than their inputs, so only the program time set below, t + 10
  // seconds, can make one stale. The middle page equals it and stays.
  const TimeCase cases[] = {
      {"older", t - kOneSecond, t, true},
      {"as_old_as_the_program", t - kOneSecond, t + 10 * kOneSecond, false},
      {"newer", t - kOneSecond, t + 20 * kOneSecond, false},
  };
  for (const TimeCase& c : cases) writeCase(c);
  // The program is replaced by a newer one.
  scenario.setProgramTime(t + 10 * kOneSecond);

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  for (const TimeCase& c : cases) expectCase(c);
}

TEST_F(Staleness, EditingOnlyTheConfigurationRewritesNothing) {
  constexpr FileTime t = kProgramTime + 100 * kOneSecond;
  const TimeCase upToDate = {"up_to_date", t, t, false};
  writeCase(upToDate);
  scenario.writeConfiguration("a A 1\n");
  // The configuration is now 1000 seconds newer than the page, which would be remade if this time
  // counted.
  scenario.setTime("tarvenlok.dat", t + 1000 * kOneSecond);

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  expectCase(upToDate);
}

TEST_F(Staleness, TheNextRunLeavesThePagesItMadeAlone) {
  scenario.write("logs/a.txt", kChat);
  scenario.write("logs/b.txt", kChat);
  scenario.setTime("logs/a.txt", kProgramTime);
  scenario.setTime("logs/b.txt", kProgramTime);
  ASSERT_EQ(scenario.run(scenario.programPath("logs")).exitStatus, 0);
  ASSERT_TRUE(scenario.exists("logs/a.htm"));
  // Taken before the page is overwritten below, which would change its time.
  FileTime written = scenario.timeOf("logs/a.htm");
  // An earlier time would make the new page older than the executable, and so stale again at once.
  EXPECT_GE(written, kProgramTime);
  // Mark the pages without changing their times.
  scenario.write("logs/a.htm", kOldPage);
  scenario.setTime("logs/a.htm", written);
  scenario.write("logs/b.htm", kOldPage);
  // Both inputs have the executable's time, so this page ties with its input and with the
  // executable.
  scenario.setTime("logs/b.htm", scenario.timeOf("logs/a.txt"));

  RunResult again = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(again.exitStatus, 0);
  EXPECT_EQ(scenario.read("logs/a.htm"), kOldPage);
  EXPECT_EQ(scenario.read("logs/b.htm"), kOldPage);
}

TEST_F(Staleness, APageIsLookedUpByItsOwnNameEvenWhenItHoldsWildcards) {
  if (onWindows()) GTEST_SKIP() << "a Windows name holds no wildcard";
  constexpr FileTime t = kProgramTime + 100 * kOneSecond;
  // Their pages "a*b.htm" and "c?.htm" are missing; "axb.htm" and "cd.htm"
  // would match them as patterns, and are newer.
  const TimeCase cases[] = {
      {"a*b", t, std::nullopt, true},
      {"axb", t, t + kOneSecond, false},
      {"c?", t, std::nullopt, true},
      {"cd", t, t + kOneSecond, false},
  };
  for (const TimeCase& c : cases) writeCase(c);

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0);
  for (const TimeCase& c : cases) expectCase(c);
}

TEST_F(Staleness, AFileNamedDirectlyIsConvertedEvenWhenItsPageIsUpToDate) {
  constexpr FileTime t = kProgramTime + 100 * kOneSecond;
  // In a folder run this page would be kept, being newer than both its input and the executable.
  const TimeCase named = {"named", t, t + 1000 * kOneSecond, true};
  const TimeCase other = {"other", t, t - 1, false};  // stale, but not named
  writeCase(named);
  writeCase(other);

  RunResult run = scenario.run(scenario.programPath("logs/named.txt"));

  EXPECT_EQ(run.exitStatus, 0);
  expectCase(named);
  expectCase(other);
}

}  // namespace
}  // namespace tarvenlok::e2e
