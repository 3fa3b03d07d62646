// Faults from outside the program: a full disk, inputs that vanish or cannot
// be opened, a folder where a page belongs, empty, huge and garbage inputs,
// an oversized configuration, and a folder of many thousands of logs. In
// every case the program must not crash, must say so in its exit status, and
// must lose nothing: an old page stays whole and no temporary file is left.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "harness.h"

extern char** environ;

namespace tarvenlok::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kOldPage = "old page, whole\r\n";
constexpr std::string_view kPageTail = "</body>\r\n</html>";

// A chat log of `lines` talk lines by taro, and the body of its page with
// this configuration.
std::string configuration() { return sjis("taro 太郎 1\r\n"); }

std::string chatLog(int lines, std::string_view word = "line") {
  std::string log;
  for (int i = 0; i < lines; ++i) {
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", 10 + i / 60 % 10, i % 60);
    log += std::string(time) + " <taro> " + std::string(word) + " " + std::to_string(i) + "\r\n";
  }
  return log;
}

std::string chatBody(int lines, std::string_view word = "line") {
  std::string body;
  for (int i = 0; i < lines; ++i) {
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", 10 + i / 60 % 10, i % 60);
    body += std::string(time) + " <span class=\"talk_1\">&lt;" + sjis("太郎") + "&gt; " +
            std::string(word) + " " + std::to_string(i) + "</span><br>\r\n";
  }
  return body;
}

bool anyTemporaryFile(const Scenario& scenario, std::string_view folder) {
  for (const std::string& name : scenario.list(folder)) {
    if (name.ends_with(".tmp") || name.ends_with(".tmp/")) return true;
  }
  return false;
}

bool mentions(const RunResult& run, std::string_view text) {
  return run.standardError.find(text) != std::string::npos;
}

// ---- Runs the harness does not offer: other limits, and watching the
// program while it runs. Native only.

struct Limits {
  std::optional<rlim_t> addressSpace;  // RLIMIT_AS
  std::optional<rlim_t> openFiles;     // RLIMIT_NOFILE: the lowest descriptor it may not use
};

class Child {
 public:
  // Standard error goes to a file that `wait` reads, or to `standardError`
  // when one is given.
  Child(const Scenario& scenario, const std::string& argument, const Limits& limits,
        int standardError = -1)
      : Child(scenario, std::vector<std::string>{argument}, limits, standardError) {}
  Child(const Scenario& scenario, const std::vector<std::string>& arguments, const Limits& limits,
        int standardError = -1) {
    errors_ = scenario.root().parent_path() / ("faults-stderr-" + std::to_string(++runs_));
    std::string program = (scenario.root() / scenario.programName()).string();
    std::vector<char*> argv = {program.data()};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Under a descriptor limit the program picks as many threads as the
    // limit has room for; a count set for the whole leg would override that.
    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      if (!limits.openFiles || std::string_view(*e).substr(0, 15) != "TARVENLOK_JOBS=") {
        environment.push_back(*e);
      }
    }
    environment.push_back(nullptr);
    std::string errors = errors_.string();
    int file = -1;
    if (standardError < 0) {
      file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (file < 0) ADD_FAILURE() << errors;
      standardError = file;
    }
    pid_ = fork();
    if (pid_ != 0) {
      if (file >= 0) close(file);
      return;
    }
    int in = open("/dev/null", O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    int err = dup(standardError);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (chdir(scenario.root().c_str()) != 0) _exit(126);
    signal(SIGXFSZ, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    if (limits.addressSpace) {
      struct rlimit limit = {*limits.addressSpace, *limits.addressSpace};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (limits.openFiles) {
      struct rlimit limit = {*limits.openFiles, *limits.openFiles};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    execve(argv[0], argv.data(), environment.data());
    _exit(127);
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  RunResult wait(std::chrono::seconds timeout = 120s) {
    RunResult result;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        result.timedOut = true;
        ADD_FAILURE() << "the program did not end within " << timeout.count() << " s";
        break;
      }
      std::this_thread::sleep_for(2ms);
    }
    reaped_ = true;
    if (!result.timedOut && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (!result.timedOut && WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    std::ifstream in(errors_, std::ios::binary);
    result.standardError.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
  }

  // Whether the program waits in a write to standard error.
  bool blockedWritingErrors() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/syscall");
    std::string call;
    std::string fd;
    return in >> call >> fd && call == std::to_string(SYS_write) && fd == "0x2";
  }

  // The program's open descriptors, each with what it names.
  std::vector<std::string> openFiles() const {
    std::vector<std::string> held;
    for (const fs::directory_entry& fd :
         fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd")) {
      std::error_code ignored;
      held.push_back(fd.path().filename().string() + " -> " +
                     fs::read_symlink(fd.path(), ignored).string());
    }
    std::sort(held.begin(), held.end());
    return held;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  fs::path errors_;
  static inline int runs_ = 0;
};

// A socket in the file system: found by the search and dated like a file,
// and no file to open.
void makeSocket(const fs::path& path) {
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.string().size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(sock);
}

class Faults : public testing::Test {
 protected:
  void SetUp() override {
    scenario.writeConfiguration(configuration());
    scenario.setProgramTime(kBaseTime);
  }

  // An input with an old page that the next run must make again.
  void writeWithOldPage(const std::string& input, std::string_view log) {
    std::string page = input.substr(0, input.size() - 4) + ".htm";
    scenario.write(page, kOldPage);
    scenario.setTime(page, kBaseTime + kOneSecond);
    scenario.write(input, log);
    scenario.setTime(input, kBaseTime + 2 * kOneSecond);
  }

  std::string page(const std::string& input, std::string_view body) const {
    return expectedPage(scenario.programPath(input), body);
  }

  Scenario scenario;
};

TEST_F(Faults, DiskFullWhileAPageIsWrittenKeepsTheOldPageAndTheNextRunConvertsIt) {
  if (onWindows()) GTEST_SKIP() << "the file size limit is set on a native process";
  // The big page outgrows the limit halfway; the small one fits beside it.
  writeWithOldPage("logs/big.txt", chatLog(300));
  writeWithOldPage("logs/small.txt", chatLog(3));
  RunOptions limited;
  limited.fileSizeLimit = 8192;

  RunResult full = scenario.run(scenario.programPath("logs"), limited);

  EXPECT_EQ(full.exitStatus, 1);
  EXPECT_EQ(full.signal, 0);
  EXPECT_TRUE(mentions(full, "big.htm: cannot be written")) << full.standardError;
  EXPECT_EQ(full.errorLines().size(), 1u) << full.standardError;
  EXPECT_EQ(scenario.read("logs/big.htm"), kOldPage);
  EXPECT_EQ(scenario.read("logs/small.htm"), page("logs/small.txt", chatBody(3)));
  EXPECT_FALSE(anyTemporaryFile(scenario, "logs"));

  RunResult next = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_EQ(next.standardError, "");
  EXPECT_EQ(scenario.read("logs/big.htm"), page("logs/big.txt", chatBody(300)));
  EXPECT_FALSE(anyTemporaryFile(scenario, "logs"));
}

// The same with a page of several pieces, which go out as they are made:
// the disk fills in the first of them or in a later one.
TEST_F(Faults, DiskFullWhileAStreamedPageIsWrittenKeepsTheOldPageWhole) {
  struct FullCase {
    const char* where;
    rlim_t limit;
  };
  const FullCase cases[] = {{"in its first piece", 100 << 10}, {"in a later piece", 1536 << 10}};
  constexpr int kLines = 43000;  // a page of about 2.6 MB
  for (const FullCase& c : cases) {
    SCOPED_TRACE(c.where);
    writeWithOldPage("logs/big.txt", chatLog(kLines));
    RunOptions limited;
    limited.fileSizeLimit = c.limit;

    RunResult full = scenario.run(scenario.programPath("logs"), limited);

    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_EQ(full.signal, 0);
    if (!onWindows()) {
      EXPECT_EQ(full.standardError,
                "tarvenlok: " + scenario.programPath("logs/big.htm") + ": cannot be written: File too large\n");
    }
    EXPECT_EQ(scenario.read("logs/big.htm"), kOldPage);
    EXPECT_FALSE(anyTemporaryFile(scenario, "logs"));

    RunResult next = scenario.run(scenario.programPath("logs"));

    EXPECT_EQ(next.exitStatus, 0);
    EXPECT_TRUE(scenario.read("logs/big.htm") == page("logs/big.txt", chatBody(kLines)));
    EXPECT_FALSE(anyTemporaryFile(scenario, "logs"));
  }
}

// An input that cannot be opened (a socket) in the middle of a folder run
// gets its report; standard error is a pipe kept full, so the program waits
// in that write while the inputs after it, already found by the search,
// vanish or change kind. A FIFO with nothing to write to it must not hold
// the run either.
TEST_F(Faults, InputsThatVanishDuringAFolderRunLoseNoPageAndLeaveNothingOpen) {
  if (onWindows()) GTEST_SKIP() << "the run is held and watched through /proc";
  scenario.write("logs/a.txt", chatLog(3));
  makeSocket(scenario.hostPath("logs/l.txt"));
  ASSERT_EQ(mkfifo(scenario.hostPath("logs/m.txt").c_str(), 0644), 0);
  writeWithOldPage("logs/n.txt", chatLog(3));  // deleted
  writeWithOldPage("logs/o.txt", chatLog(3));  // a folder put in its place
  writeWithOldPage("logs/p.txt", chatLog(3));  // a link to nothing put in its place
  scenario.write("logs/q.txt", chatLog(4));

  int errors[2];
  ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
  ASSERT_GT(fcntl(errors[1], F_SETPIPE_SZ, 4096), 0);
  fcntl(errors[1], F_SETFL, O_NONBLOCK);
  std::string filler(4096, '#');
  std::size_t filled = 0;
  for (ssize_t put; (put = write(errors[1], filler.data(), filler.size())) > 0;) filled += put;
  fcntl(errors[1], F_SETFL, 0);
  // The hold at l.txt's report stands for a point in the middle of the
  // run only when the logs are converted one after another.
  setenv("TARVENLOK_JOBS", "1", 1);
  Child child(scenario, scenario.programPath("logs"), {}, errors[1]);
  unsetenv("TARVENLOK_JOBS");
  close(errors[1]);

  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!child.blockedWritingErrors()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program never reported l.txt";
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(scenario.read("logs/a.htm"), page("logs/a.txt", chatBody(3)));
  // Beyond standard input, output and error, only the folder itself, which
  // every log and page of it is reached through, is held.
  std::vector<std::string> held = child.openFiles();
  EXPECT_EQ(held.size(), 4u) << testing::PrintToString(held);
  EXPECT_TRUE(!held.empty() && held.back().ends_with(" -> " + scenario.hostPath("logs").string()))
      << testing::PrintToString(held);
  scenario.remove("logs/n.txt");
  scenario.remove("logs/o.txt");
  scenario.makeFolder("logs/o.txt");
  scenario.remove("logs/p.txt");
  fs::create_symlink(scenario.hostPath("logs/nowhere.txt"), scenario.hostPath("logs/p.txt"));

  // Everything the program reports, up to its end; a run held anywhere
  // else (at the FIFO, say) fails here.
  std::string reported;
  char buffer[4096];
  deadline = std::chrono::steady_clock::now() + 60s;
  while (true) {
    pollfd ready = {errors[0], POLLIN, 0};
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0 || poll(&ready, 1, left) == 0) {
      ADD_FAILURE() << "the run did not end after l.txt; reported so far: "
                    << reported.substr(filled);
      kill(child.pid(), SIGKILL);
      break;
    }
    ssize_t got = read(errors[0], buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EINTR)) break;
    if (got > 0) reported.append(buffer, static_cast<std::size_t>(got));
  }
  close(errors[0]);
  RunResult run = child.wait();

  // What cannot be read is reported, with why, and gets no page. What
  // vanished after the folder was listed (a link to nothing put in its
  // place included) is passed over. Every old page stays.
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(reported.substr(filled),
            "tarvenlok: " + scenario.programPath("logs/l.txt") +
                ": cannot be read: No such device or address\n" +
                "tarvenlok: " + scenario.programPath("logs/m.txt") +
                ": cannot be read: Not a regular file\n");
  EXPECT_FALSE(scenario.exists("logs/l.htm"));
  EXPECT_FALSE(scenario.exists("logs/m.htm"));
  EXPECT_EQ(scenario.read("logs/n.htm"), kOldPage);
  EXPECT_EQ(scenario.read("logs/o.htm"), kOldPage);
  EXPECT_EQ(scenario.read("logs/p.htm"), kOldPage);
  EXPECT_EQ(scenario.read("logs/q.htm"), page("logs/q.txt", chatBody(4)));
  EXPECT_FALSE(anyTemporaryFile(scenario, "logs"));
}

// A socket passes the folder search and the time test as a file does, and
// then cannot be opened at all (root or not).
TEST_F(Faults, AnInputThatCannotBeOpenedGetsNoPageAndKeepsItsOldOne) {
  if (onWindows()) GTEST_SKIP() << "a socket in the file system is a POSIX thing";
  scenario.write("logs/x.htm", kOldPage);
  scenario.setTime("logs/x.htm", kBaseTime + kOneSecond);
  makeSocket(scenario.hostPath("logs/x.txt"));
  scenario.write("logs/y.txt", chatLog(3));

  for (std::string target : {std::string("logs"), std::string("logs/x.txt")}) {
    SCOPED_TRACE(target);
    RunResult run = scenario.run(scenario.programPath(target));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.standardError, "tarvenlok: " + scenario.programPath("logs/x.txt") +
                                     ": cannot be read: No such device or address\n");
    EXPECT_EQ(scenario.read("logs/x.htm"), kOldPage);
    EXPECT_FALSE(anyTemporaryFile(scenario, "logs"));
  }
  EXPECT_EQ(scenario.read("logs/y.htm"), page("logs/y.txt", chatBody(3)));
}

TEST_F(Faults, AFolderWhereAPageWouldBeWrittenStaysAndTheRunGoesOn) {
  scenario.write("logs/x.htm/keep.dat", "kept");
  scenario.setTime("logs/x.htm", kBaseTime + kOneSecond);
  scenario.write("logs/x.txt", chatLog(3));
  scenario.setTime("logs/x.txt", kBaseTime + 2 * kOneSecond);
  scenario.write("logs/y.txt", chatLog(3));

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.signal, 0);
  if (!onWindows()) {
    EXPECT_EQ(run.standardError, "tarvenlok: " + scenario.programPath("logs/x.htm") +
                                     ": cannot be written: Is a directory\n");
  }
  EXPECT_EQ(scenario.list("logs/x.htm"), std::vector<std::string>{"keep.dat"});
  EXPECT_EQ(scenario.read("logs/x.htm/keep.dat"), "kept");
  EXPECT_EQ(scenario.read("logs/y.htm"), page("logs/y.txt", chatBody(3)));
  EXPECT_FALSE(anyTemporaryFile(scenario, "logs"));
}

// An empty input is of neither kind; an empty configuration holds no
// speaker. Neither is a failure.
TEST_F(Faults, EmptyInputsAndAnEmptyConfigurationAreNoFailure) {
  scenario.writeConfiguration("");
  scenario.write("logs/empty.txt", "");
  scenario.write("logs/empty.htm", kOldPage);
  scenario.setTime("logs/empty.htm", kBaseTime + kOneSecond);
  scenario.write("logs/chat.txt", chatLog(3));

  RunResult folder = scenario.run(scenario.programPath("logs"));
  RunResult named = scenario.run(scenario.programPath("logs/empty.txt"));

  EXPECT_EQ(folder.exitStatus, 0);
  EXPECT_EQ(named.exitStatus, 0);
  if (!onWindows()) {
    EXPECT_EQ(folder.standardError, "");
    EXPECT_EQ(named.standardError, "tarvenlok: " + scenario.programPath("logs/empty.txt") +
                                       ": neither a chat log nor a mail folder\n");
  }
  EXPECT_EQ(scenario.read("logs/empty.htm"), kOldPage);
  std::string body = chatBody(3);
  for (std::size_t at; (at = body.find(sjis("太郎"))) != std::string::npos;) {
    body.replace(at, sjis("太郎").size(), "taro");
  }
  for (std::size_t at; (at = body.find("talk_1")) != std::string::npos;) body.replace(at, 6, "talk_0");
  EXPECT_EQ(scenario.read("logs/chat.htm"), page("logs/chat.txt", body));
}

// A sparse file of 4 GiB and a little more. The 32-bit program cannot hold
// it and must not take its size from the low 32 bits (a few bytes) and
// convert those. The native program holds its inputs whole too, so it is run
// with too little address space for that; with room enough it makes the
// page (checked by hand: over 4 GiB of memory and many seconds, too heavy
// for this suite).
TEST_F(Faults, AnInputTooLargeToHoldGetsNoPageAndLosesNothing) {
  constexpr off_t kSize = (off_t{4} << 30) + 100;
  std::string log = chatLog(3);
  writeWithOldPage("logs/huge.txt", log);
  {
    int fd = open(scenario.hostPath("logs/huge.txt").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    close(fd);
  }
  scenario.setTime("logs/huge.txt", kBaseTime + 2 * kOneSecond);
  // Converted after the huge one, so that a handle left open by the failure
  // shows as a failure here.
  scenario.write("logs/next.txt", chatLog(3));

  RunResult run;
  if (onWindows()) {
    run = scenario.run(scenario.programPath("logs"));
  } else {
    // A sanitizer's runtime cannot start in so little address space: then
    // the small run fails too, and the limit proves nothing.
    Limits limits{rlim_t{1} << 30, 4};
    scenario.write("control/c.txt", log);
    Child control(scenario, scenario.programPath("control"), limits);
    if (control.wait().exitStatus != 0 || !scenario.exists("control/c.htm")) {
      GTEST_SKIP() << "the program cannot run in 1 GiB of address space (a sanitizer build?)";
    }
    Child child(scenario, scenario.programPath("logs"), limits);
    run = child.wait();
  }

  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.signal, 0);
  if (!onWindows()) {
    EXPECT_EQ(run.standardError,
              "tarvenlok: " + scenario.programPath("logs/huge.txt") + ": too large to convert\n");
  }
  EXPECT_EQ(scenario.read("logs/huge.htm"), kOldPage);
  EXPECT_EQ(scenario.read("logs/next.htm"), page("logs/next.txt", chatBody(3)));
  EXPECT_FALSE(anyTemporaryFile(scenario, "logs"));
}

// A chat log of departures whose reason never closes: each reason runs on
// over the next 1023 bytes of the log, so that a line of 24 bytes makes a
// line of about a kilobyte in the page. The page is written as it is made,
// in an address space much smaller than the page.
TEST_F(Faults, ALogWhosePageIsFortyTimesItsSizeIsConvertedInLittleMemory) {
  if (onWindows()) GTEST_SKIP() << "the address space is limited on a native process";
  const std::string line = "00:00 *** n has left (\r\n";
  constexpr int kLines = (4 << 20) / 24;  // a log of 4 MB, a page of 185 MB
  std::string log;
  for (int i = 0; i < kLines; ++i) log += line;
  scenario.write("logs/departures.txt", log);
  Limits limits{rlim_t{64} << 20, std::nullopt};
  scenario.write("control/c.txt", chatLog(3));
  Child control(scenario, scenario.programPath("control"), limits);
  if (control.wait().exitStatus != 0 || !scenario.exists("control/c.htm")) {
    GTEST_SKIP() << "the program cannot run in 64 MB of address space (a sanitizer build?)";
  }

  Child child(scenario, scenario.programPath("logs"), limits);
  RunResult run = child.wait();

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError, "");
  // Compared piece by piece as it is read: the page is not held here either.
  std::ifstream written(scenario.hostPath("logs/departures.htm"), std::ios::binary);
  auto next = [&](std::string_view expected) {
    std::string got(expected.size(), '\0');
    written.read(got.data(), static_cast<std::streamsize>(got.size()));
    got.resize(static_cast<std::size_t>(written.gcount()));
    return got == expected;
  };
  std::string head = page("logs/departures.txt", "");
  head.resize(head.size() - kPageTail.size());
  ASSERT_TRUE(next(head));
  constexpr std::size_t kReasonCap = 1023;
  const std::size_t afterOpen = line.find('(') + 1;
  std::string expected;
  for (int i = 0; i < kLines; ++i) {
    std::size_t reason = i * line.size() + afterOpen;
    std::size_t length = std::min(kReasonCap, log.size() - reason);
    // Far from the end every reason is the same, and so is its line.
    if (expected.empty() || length < kReasonCap) {
      expected = "00:00 n " + sjis("さんが") + " " + log.substr(reason, length) + " " +
                 sjis("退室されました") + "<br>\r\n";
    }
    ASSERT_TRUE(next(expected)) << "line " << i;
  }
  EXPECT_TRUE(next(kPageTail));
  EXPECT_EQ(written.peek(), std::ifstream::traits_type::eof());
}

// "a.TXT" and "a.txt" both have the page "a.htm". The first of them in the
// run's order has it; the other is reported on every run and gets none.
TEST_F(Faults, TwoLogsOfOnePageGiveItToTheFirstAndReportTheOther) {
  if (onWindows()) GTEST_SKIP() << "a Windows folder holds no two names that differ in case only";
  scenario.write("logs/a.TXT", chatLog(3, "upper"));
  scenario.write("logs/a.txt", chatLog(4, "lower"));
  scenario.write("logs/b.txt", chatLog(3));

  for (const char* when : {"first run", "next run"}) {
    SCOPED_TRACE(when);
    RunResult run = scenario.run(scenario.programPath("logs"));

    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.standardError, "tarvenlok: " + scenario.programPath("logs/a.txt") +
                                     ": shares its page with " + scenario.programPath("logs/a.TXT") +
                                     "; not converted\n");
    EXPECT_EQ(scenario.read("logs/a.htm"), page("logs/a.TXT", chatBody(3, "upper")));
    EXPECT_EQ(scenario.read("logs/b.htm"), page("logs/b.txt", chatBody(3)));
  }
}

TEST_F(Faults, TenThousandTriplesKeepTheFirst128AndReportEveryOther) {
  if (onWindows()) GTEST_SKIP() << "9,872 message boxes are answered natively only";
  std::string triples;
  for (int i = 0; i < 10000; ++i) {
    char row[64];
    std::snprintf(row, sizeof row, "n%05d d%05d c%05d\r\n", i, i, i);
    triples += row;
  }
  scenario.writeConfiguration(triples);
  scenario.write("logs/chat.txt", crlf("10:00 <n00127> kept\n10:01 <n00128> dropped\n10:02 <n09999> last\n"));

  ReportedRun run = scenario.runAnsweringReports(scenario.programPath("logs"));

  EXPECT_EQ(run.result.exitStatus, 0);
  ASSERT_EQ(run.reports.size(), 9872u);
  const std::string tooMany = "tarvenlok.datの指定数が大きすぎます．\nサイズを小さくするか，開発者に連絡して下さい";
  std::size_t different = 0;
  for (const std::string& report : run.reports) different += report != tooMany;
  EXPECT_EQ(different, 0u) << "first report: " << run.reports.front();
  EXPECT_TRUE(run.otherErrorLines.empty()) << testing::PrintToString(run.otherErrorLines);
  EXPECT_EQ(scenario.read("logs/chat.htm"),
            page("logs/chat.txt",
                 "10:00 <span class=\"talk_c00127\">&lt;d00127&gt; kept</span><br>\r\n"
                 "10:01 <span class=\"talk_0\">&lt;n00128&gt; dropped</span><br>\r\n"
                 "10:02 <span class=\"talk_0\">&lt;n09999&gt; last</span><br>\r\n"));
}

// Random bytes in every input and in the configuration, some of them made to
// look like a chat log or a mail folder at first sight, under random names.
TEST_F(Faults, BinaryGarbageInEveryFileGivesWholePagesOrNone) {
  std::mt19937 random(20261220);
  auto bytes = [&](std::size_t n) {
    std::string text(n, '\0');
    for (char& c : text) c = static_cast<char>(random() & 0xFF);
    return text;
  };
  scenario.writeConfiguration(bytes(4096));
  std::vector<std::string> names;
  for (int i = 0; i < 48; ++i) {
    std::string text = bytes(random() % 65536);
    // Windows names cannot hold control bytes, "<>:\"/\\|?*", or end in a
    // blank; natively only "/" and NUL are out.
    std::string name = std::to_string(i) + "_";
    for (int k = 0; k < 8; ++k) {
      char c = static_cast<char>(random() & 0xFF);
      bool allowed = onWindows() ? (std::isalnum(static_cast<unsigned char>(c)) != 0)
                                 : (c != '/' && c != '\0');
      if (allowed) name += c;
    }
    name += ".txt";
    if (i % 3 == 0) {
      text = "10:00 x\r\n10:01 y\r\n10:02" + text;
    } else if (i % 3 == 1) {
      text = "From " + text;
    }
    scenario.write("logs/" + name, text);
    names.push_back(name);
  }

  RunResult run = scenario.run(scenario.programPath("logs"));

  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(run.signal, 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string htm = "logs/" + names[i].substr(0, names[i].size() - 4) + ".htm";
    SCOPED_TRACE(htm);
    if (i % 3 == 2 && !scenario.exists(htm)) continue;  // neither kind, most likely
    ASSERT_TRUE(scenario.exists(htm));
    std::string written = scenario.read(htm);
    std::string head = expectedPage(scenario.programPath("logs/" + names[i]), "");
    head.resize(head.size() - kPageTail.size());
    EXPECT_TRUE(written.starts_with(head));
    EXPECT_TRUE(written.ends_with(kPageTail));
  }
  EXPECT_FALSE(anyTemporaryFile(scenario, "logs"));

  RunResult again = scenario.run(scenario.programPath("logs"));
  EXPECT_EQ(again.exitStatus, 0);
}

// An archive's log of many parts holds one part open at a time: under a
// limit that leaves room for a few descriptors a conversion, every part is
// written.
TEST_F(Faults, ALogOfManyPartsIsWrittenUnderATightDescriptorLimit) {
  if (onWindows()) GTEST_SKIP() << "the descriptor limit is set on a native process";
  std::string line = "12:00 <taro> " + std::string(70, 'x') + "\r\n";
  std::string big;
  big.reserve((41u << 20) + line.size());
  while (big.size() < (41u << 20)) big += line;  // six parts of 8 MB
  scenario.write("logs/big.txt", big);
  // Standard input, output and error, the folder, the log, the page and its
  // search data leave room for one part, not five.
  Limits limits{std::nullopt, 10};
  scenario.write("control/c.txt", chatLog(3));
  Child control(scenario, std::vector<std::string>{"--archive", scenario.programPath("control")},
                limits);
  if (control.wait().exitStatus != 0 || !scenario.exists("control/c.htm")) {
    GTEST_SKIP() << "the program cannot start with 10 descriptors (a sanitizer build?)";
  }

  Child child(scenario, std::vector<std::string>{"--archive", scenario.programPath("logs")},
              limits);
  RunResult run = child.wait();

  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");
  std::string first = scenario.read("logs/big.htm");
  EXPECT_NE(first.find("big-2.htm"), std::string::npos);
  for (int part = 2; part <= 6; ++part) {
    std::string name = "logs/big-" + std::to_string(part) + ".htm";
    EXPECT_TRUE(scenario.read(name).ends_with(kPageTail)) << name;
  }
  EXPECT_FALSE(scenario.exists("logs/big-7.htm"));
  EXPECT_FALSE(anyTemporaryFile(scenario, "logs"));
}

// Many thousands of logs in one folder, converted in one run with too few
// descriptors for any to be left open per log, then a rerun that finds all
// of them up to date.
TEST_F(Faults, TwentyThousandLogsConvertInOneRunAndStayUpToDate) {
  if (onWindows()) GTEST_SKIP() << "the descriptor limit is set on a native process";
  constexpr int kLogs = 20000;
  auto name = [](int i) {
    char text[32];
    std::snprintf(text, sizeof text, "logs/%05d", i);
    return std::string(text);
  };
  for (int i = 0; i < kLogs; ++i) scenario.write(name(i) + ".txt", chatLog(3, std::to_string(i)));
  // Standard input, output and error, the folder search, an input and a
  // page: a descriptor kept per log would run out at the second log. A
  // sanitizer's runtime needs more room to start.
  Limits limits{std::nullopt, 16};

  Child first(scenario, scenario.programPath("logs"), limits);
  RunResult run = first.wait(300s);

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError, "");
  int wrong = 0;
  for (int i = 0; i < kLogs; ++i) {
    std::string htm = name(i) + ".htm";
    if (scenario.read(htm) != page(name(i) + ".txt", chatBody(3, std::to_string(i)))) {
      if (++wrong <= 3) ADD_FAILURE() << htm << " is not the page of its log";
    }
  }
  EXPECT_EQ(wrong, 0);
  std::vector<FileTime> written;
  for (int i = 0; i < kLogs; ++i) written.push_back(scenario.timeOf(name(i) + ".htm"));

  Child second(scenario, scenario.programPath("logs"), limits);
  RunResult rerun = second.wait(300s);

  EXPECT_EQ(rerun.exitStatus, 0);
  EXPECT_EQ(rerun.standardError, "");
  int rewritten = 0;
  for (int i = 0; i < kLogs; ++i) rewritten += scenario.timeOf(name(i) + ".htm") != written[i];
  EXPECT_EQ(rewritten, 0);
  EXPECT_EQ(scenario.list("logs").size(), 2u * kLogs);
}

}  // namespace
}  // namespace tarvenlok::e2e
