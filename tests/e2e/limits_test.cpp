// The edges of memory, threads and command lines: a log that cannot be
// converted within them is reported and the run goes on with the next;
// threads refused mean fewer threads, not an abort.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace tarvenlok::e2e {
namespace {

using namespace std::chrono_literals;

// A chat log of at least `size` bytes, in many lines.
std::string largeChat(std::size_t size) {
  const std::string line = crlf("12:00 <a> a line of talk with <b>some</b> markup in it\n");
  std::string log;
  log.reserve(size + line.size());
  while (log.size() < size) log += line;
  return log;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class Limits : public testing::Test {
 protected:
  void SetUp() override {
    if (onWindows()) GTEST_SKIP() << "the limits are set with setrlimit";
    scenario.writeConfiguration("");
  }
  Scenario scenario;
};

// Under a memory limit that rendering a large log on many threads runs
// into, the run never aborts: that log is converted (on fewer threads, or
// by the walk of the whole) or reported as too large, and the logs after it
// get their pages.
TEST_F(Limits, RunningOutOfMemoryEndsOnlyThatLogsConversion) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's own memory outgrows any such limit";
  scenario.write("logs/a.txt", largeChat(std::size_t{48} << 20));
  scenario.write("logs/b.txt", kChat);
  RunOptions options;
  options.memoryLimit = rlim_t{160} << 20;

  RunResult run = scenario.run("-j 64 " + scenario.programPath("logs"), options);

  EXPECT_EQ(run.signal, 0);
  EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << run.exitStatus;
  if (run.exitStatus == 1) {
    EXPECT_EQ(run.errorLines(), std::vector<std::string>{"tarvenlok: " + scenario.programPath("logs/a.txt") +
                                                         ": too large to convert"});
    EXPECT_FALSE(scenario.exists("logs/a.htm"));
  } else {
    EXPECT_EQ(run.standardError, "");
  }
  EXPECT_EQ(scenario.read("logs/b.htm"), expectedPage(scenario.programPath("logs/b.txt"), kChatBody));
  EXPECT_EQ(scenario.list("logs").size(), run.exitStatus == 0 ? 4u : 3u);
}

// Refused every thread beyond its first, the run converts everything on
// that one, large logs in ranges included, into the same pages.
TEST_F(Limits, ARefusedThreadMeansFewerThreads) {
  const std::string large = largeChat(std::size_t{6} << 20);
  scenario.write("logs/a.txt", large);
  for (int i = 0; i < 8; ++i) scenario.write("logs/s" + std::to_string(i) + ".txt", kChat);
  RunResult free = scenario.run("-j 8 " + scenario.programPath("logs"));
  ASSERT_EQ(free.exitStatus, 0) << free.standardError;
  const std::string largePage = scenario.read("logs/a.htm");
  for (const std::string& name : scenario.list("logs")) {
    if (name.ends_with(".htm")) scenario.remove("logs/" + name);
  }
  scenario.setMode("logs", 0777);
  RunOptions options;
  options.unprivileged = true;  // the limit binds only an unprivileged user
  options.processLimit = 1;

  // A leak check at exit needs a thread of its own, which the limit refuses.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanBefore = asan != nullptr ? asan : "";
  if (kSanitized) setenv("ASAN_OPTIONS", (asanBefore + ":detect_leaks=0").c_str(), 1);
  RunResult run;
  // The limit counts every process of that user: another one of its
  // running meanwhile keeps the program from starting at all.
  for (int attempt = 0; attempt < 20; ++attempt) {
    run = scenario.run("-j 8 " + scenario.programPath("logs"), options);
    if (run.exitStatus != 127 && run.exitStatus != 126) break;
    std::this_thread::sleep_for(100ms);
  }
  if (kSanitized) setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);

  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");
  EXPECT_TRUE(scenario.read("logs/a.htm") == largePage);
  for (int i = 0; i < 8; ++i) {
    const std::string log = "logs/s" + std::to_string(i) + ".txt";
    EXPECT_EQ(scenario.read("logs/s" + std::to_string(i) + ".htm"),
              expectedPage(scenario.programPath(log), kChatBody));
  }
}

// Whatever the number of threads, a run holds no more than the log and
// 64 MB: a log of one very long line has its page passed on in pieces, a
// log with bare LF line ends or with NUL bytes is read through a copy, the
// log given back as the copy is made, and the output held for the ranges
// ahead of the join is bounded in bytes.
TEST_F(Limits, ALogTakesNoMoreThanItsSizeAndSixtyFourMegabytes) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's own memory is beyond the bound";
  constexpr std::size_t kSize = std::size_t{64} << 20;
  const std::string line = "12:00 <a> a line of talk with <b>some</b> markup in it";
  const std::pair<const char*, std::string> logs[] = {
      {"one long line", ""}, {"bare LF", line + "\n"}, {"NUL bytes", line + std::string(1, '\0') + "\r\n"}};
  for (const auto& [what, logLine] : logs) {
    std::string log;
    log.reserve(kSize + 4096);
    if (logLine.empty()) {
      log = crlf("12:00 <a> x\n12:01 <a> y\n12:02 <a> ");
      log.append(kSize, 'w');
      log += "\r\n";
    }
    while (log.size() < kSize) log += logLine;
    scenario.write("logs/a.txt", log);
    for (const char* jobs : {"1", "64"}) {
      SCOPED_TRACE(std::string(what) + ", -j " + jobs);
      scenario.remove("logs/a.htm");

      RunResult run = scenario.run(std::string("-j ") + jobs + " " + scenario.programPath("logs"));

      EXPECT_EQ(run.exitStatus, 0) << run.standardError;
      EXPECT_TRUE(scenario.exists("logs/a.htm"));
      EXPECT_LE(run.peakMemory, log.size() + (std::size_t{64} << 20)) << run.peakMemory;
    }
  }
}

// Files named one by one, as a shell's "logs/*.txt" names them, take time
// linear in their number: a listing of their folder for each one would
// make 10,000 of them run into the limit.
TEST_F(Limits, TenThousandFilesNamedOneByOneAreConvertedInLinearTime) {
  constexpr int kFiles = 10000;
  std::vector<std::string> arguments;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "logs/" + std::to_string(100000 + i) + ".txt";
    scenario.write(name, kChat);
    arguments.push_back(scenario.programPath(name));
  }
  RunOptions options;
  options.timeout = 60s;

  RunResult run = scenario.runArguments(arguments, options);

  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(scenario.list("logs").size(), 2u * kFiles);
  EXPECT_EQ(scenario.read("logs/109999.htm"),
            expectedPage(scenario.programPath("logs/109999.txt"), kChatBody));
}

}  // namespace
}  // namespace tarvenlok::e2e
