// The batch's decisions that need no file system: which names are logs, when
// a page is stale, how many threads run, the bytes conversions hold at
// once, where a page goes and how it is dated.

#include "driver/batch_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarvenlok {
namespace {

TEST(BatchRules, IsLogName) {
  struct Case {
    std::string name;
    bool log;
  };
  const Case cases[] = {
      {"0302.txt", true},
      {"0302.TXT", true},
      {"0302.TxT", true},
      {".txt", true},
      {"a.b.txt", true},
      {"txt", false},
      {"atxt", false},
      {"a_txt", false},
      {"", false},
      {"notes.log", false},
      {"notes.text", false},
      // Windows matches these to "*.txt" through their short names.
      {"data.txt1", false},
      {"data.txt ", false},
      {"data.txt.htm", false},
      {"DATA~1.TXT", true},
      // Bytes beyond ASCII are no letter, whatever their low bits.
      {"a.\xd4xt", false},
      {"a.\xf4xt", false},
      {"a.t\xd8t", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isLogName(c.name), c.log) << c.name;
}

TEST(BatchRules, IsStale) {
  struct Case {
    std::uint64_t log;
    std::uint64_t program;
    std::optional<std::uint64_t> page;
    bool stale;
  };
  const Case cases[] = {
      {100, 50, std::nullopt, true},  // no page
      {0, 0, std::nullopt, true},
      {100, 50, 100, false},  // as old as its log
      {100, 100, 100, false},
      {100, 50, 200, false},
      {101, 50, 100, true},  // older than its log
      {50, 101, 100, true},  // older than the program
      {101, 101, 100, true},
      {100, 50, 0, true},
      {0, 0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isStale(c.log, c.program, c.page), c.stale)
        << c.log << " " << c.program << " " << (c.page ? std::to_string(*c.page) : "none");
  }
}

TEST(BatchRules, ThreadsToUse) {
  struct Case {
    unsigned jobs;
    const char* variable;
    int processors;
    int threads;
  };
  const Case cases[] = {
      // -j wins over the variable and the processors.
      {1, "8", 4, 1},
      {3, nullptr, 4, 3},
      {5000, nullptr, 4, 1024},
      {1024, nullptr, 4, 1024},
      // Then the variable, when it holds a count.
      {0, "2", 4, 2},
      {0, "1", 64, 1},
      {0, "99999", 4, 1024},
      {0, "0", 4, 4},
      {0, "-3", 4, 4},
      {0, "", 4, 4},
      {0, "two", 4, 4},
      {0, "2x", 4, 4},
      {0, "2 ", 4, 4},
      // Then every processor, at least one.
      {0, nullptr, 4, 4},
      {0, nullptr, 1, 1},
      {0, nullptr, 0, 1},
      {0, nullptr, -1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(threadsToUse(c.jobs, c.variable, c.processors), c.threads)
        << c.jobs << " " << (c.variable ? c.variable : "unset") << " " << c.processors;
  }
}

TEST(BatchRules, RenderThreadsFor) {
  struct Case {
    std::uint64_t size;
    int threads;
    int render;
  };
  const Case cases[] = {
      {0, 8, 1},
      {kLargeLog - 1, 8, 1},
      {kLargeLog, 8, 8},
      {kLargeLog + 1, 8, 8},
      {std::uint64_t{1} << 40, 8, 8},
      {kLargeLog, 1, 1},
      {kLargeLog - 1, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(renderThreadsFor(c.size, c.threads), c.render) << c.size << " " << c.threads;
  }
}

// Logs of one size keep their listed order; a larger one moves ahead by
// what the other threads take while it is walked (and one thread's share);
// a log with nothing to do starts where it is listed.
TEST(BatchRules, ArchiveOrder) {
  struct Case {
    std::vector<std::uint64_t> work;
    int threads;
    std::vector<std::size_t> order;
  };
  std::vector<std::uint64_t> ones(20, 1);
  std::vector<std::uint64_t> oneLarge = ones;
  oneLarge.insert(oneLarge.end(), {6, 1, 1, 1, 1});
  std::vector<std::size_t> inOrder(25);
  for (std::size_t i = 0; i < inOrder.size(); ++i) inOrder[i] = i;
  std::vector<std::size_t> largeAhead = {0, 1, 2, 3, 4, 5, 20};
  for (std::size_t i = 6; i < 25; ++i) {
    if (i != 20) largeAhead.push_back(i);
  }
  const Case cases[] = {
      {{}, 4, {}},
      {{1, 1, 1, 1}, 4, {0, 1, 2, 3}},
      {ones, 15, std::vector<std::size_t>(inOrder.begin(), inOrder.begin() + 20)},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1}, 4, {0, 1, 2, 3, 4, 5, 6, 10, 7, 8, 9, 11}},
      {oneLarge, 3, largeAhead},
      {oneLarge, 1, inOrder},  // nothing beside it to wait for
      {{5, 0, 0, 5}, 2, {0, 3, 1, 2}},
      {{1, 1, 1, 1, 1, 1, 0, 0, 1, 5, 0}, 2, {0, 1, 2, 9, 3, 4, 5, 8, 6, 7, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(archiveOrder(c.work, c.threads), c.order) << c.work.size() << " " << c.threads;
  }
}

// Conversions hold no more bytes together than the budget, save one alone
// of any size; a conversion that waits goes on once another gives back.
TEST(BatchRules, HeldBytesKeepWithinTheBudget) {
  HeldBytes budget(48);
  EXPECT_TRUE(budget.tryTake(30));
  EXPECT_FALSE(budget.tryTake(19));
  EXPECT_TRUE(budget.tryTake(18));
  EXPECT_FALSE(budget.tryTake(1));
  budget.give(48);
  EXPECT_TRUE(budget.tryTake(100));  // alone
  EXPECT_FALSE(budget.tryTake(1));
  std::thread waiting([&] {
    budget.take(40);
    budget.give(40);
  });
  budget.give(100);
  waiting.join();
  EXPECT_TRUE(budget.tryTake(48));
}

TEST(BatchRules, PageOf) {
  struct Case {
    std::string log;
    std::size_t nameStart;
    std::string page;
  };
  const Case cases[] = {
      {"logs/0302.txt", 5, "logs/0302.htm"},
      {"0302.TXT", 0, "0302.htm"},
      {"C:\\logs\\talk.txt", 8, "C:\\logs\\talk.htm"},
      {"logs/ab", 5, "logs/ab.htm"},
      // The folder is the log's, whatever it holds.
      {"a.txt/b", 6, "a.txt/b.htm"},
      {"D:\\x.b\x83\\", 3, "D:\\x.htm"},
  };
  for (const Case& c : cases) {
    platform::SplitPath page = pageOf({c.log, c.nameStart});
    EXPECT_EQ(page.path, c.page) << c.log;
    EXPECT_EQ(page.nameStart, c.nameStart) << c.log;
    EXPECT_EQ(page.folder(), std::string_view(c.log).substr(0, c.nameStart)) << c.log;
  }
}

TEST(BatchRules, PageDatingFor) {
  constexpr std::uint64_t tick = kCoarsestTick;
  constexpr std::uint64_t unknown = UINT64_MAX;
  const std::uint64_t log = 1000 * tick;
  struct Case {
    const char* what;
    std::uint64_t log;
    std::uint64_t program;
    std::uint64_t written;
    bool unchanged;
    std::uint64_t upToDate;
    int tryCount;
    std::uint64_t tries[2];
    std::uint64_t staleTime;
  };
  const Case cases[] = {
      {"log newer than the program, clock well past", log, log - 5, log + 10 * tick, true, log, 2,
       {log, log + tick}, log - tick},
      {"program newer than the log", log, log + 3, log + 10 * tick, true, log + 3, 2,
       {log + 3, log + 3 + tick}, log - tick},
      {"program time unknown", log, unknown, log + 10 * tick, true, log, 2, {log, log + tick},
       log - tick},
      {"clock within a tick: only the time itself", log, 0, log + tick, true, log, 1, {log, 0},
       log - tick},
      {"clock at a tick exactly past", log, 0, log + tick + 1, true, log, 2, {log, log + tick},
       log - tick},
      {"clock not past the time", log, 0, log, true, log, 0, {0, 0}, log - tick},
      {"clock behind the time", log, 0, log - 1, true, log, 0, {0, 0}, log - tick},
      {"log changed since opened", log, 0, log + 10 * tick, false, log, 0, {0, 0}, log - tick},
      // A log dated within the first tick cannot be dated a tick before.
      {"log at the tick", tick, 0, 10 * tick, true, tick, 2, {tick, 2 * tick}, 1},
      {"log at zero", 0, 0, 10 * tick, true, 0, 2, {0, tick}, 1},
      {"log a tick and one", tick + 1, 0, 10 * tick, true, tick + 1, 2, {tick + 1, 2 * tick + 1},
       1},
  };
  for (const Case& c : cases) {
    PageDating dating = pageDatingFor(c.log, c.program, c.written, c.unchanged);
    EXPECT_EQ(dating.upToDate, c.upToDate) << c.what;
    ASSERT_EQ(dating.tryCount, c.tryCount) << c.what;
    for (int i = 0; i < c.tryCount; ++i) EXPECT_EQ(dating.tries[i], c.tries[i]) << c.what << " " << i;
    EXPECT_EQ(dating.staleTime, c.staleTime) << c.what;
    // Every time tried dates the page as up to date, and the stale time
    // dates it before its log.
    for (int i = 0; i < c.tryCount; ++i) {
      EXPECT_FALSE(isStale(c.log, c.program == unknown ? 0 : c.program, dating.tries[i])) << c.what;
    }
    if (c.log > 0) {
      EXPECT_TRUE(isStale(c.log, 0, dating.staleTime)) << c.what;
    }
  }
}

TEST(BatchRules, PageDatingKeeps) {
  // What the file system kept counts when it is not below the time meant and
  // is before the clock as it dated the last piece written.
  PageDating dating = pageDatingFor(100 * kCoarsestTick, 0, 110 * kCoarsestTick, true);
  struct Case {
    std::uint64_t kept;
    bool keeps;
  };
  const Case cases[] = {
      {100 * kCoarsestTick, true},
      {100 * kCoarsestTick + 1, true},
      {110 * kCoarsestTick - 1, true},
      {110 * kCoarsestTick, false},
      {100 * kCoarsestTick - 1, false},
      {0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dating.keeps(c.kept, 110 * kCoarsestTick), c.keeps) << c.kept;
  }
}

}  // namespace
}  // namespace tarvenlok
