#pragma once
// The end-to-end harness: every test gets a fresh folder holding its own copy
// of the program under test (the configuration is read from beside the
// executable, and /proc/self/exe resolves links, so a copy, never a link),
// writes its inputs there, runs the program with a command line and looks at
// the exit status, the reports and the pages byte for byte.
//
// The same test sources are built into two test programs: one drives the
// native build, the other drives tarvenlok.exe under wine. Paths handed to
// the program come from `programPath`, which spells them as the program
// sees them ("/tmp/..." or "Z:\tmp\..."), so one definition serves both.
//
// A test that only makes sense on one leg starts with
//   if (onWindows()) GTEST_SKIP() << "why";
//
// Scenario folders are /tmp/tarvenlok-e2e-*; set TARVENLOK_E2E_KEEP to keep
// every one, TARVENLOK_E2E_KEEP_FAILED to keep those of failed tests. Under
// wine the suite shares one prefix (made on first use), one wine server and
// one Xvfb display; the CTest test windows.stop_wine_server ends them.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/pages.h"

namespace tarvenlok::e2e {

using test::kChat;
using test::kChatBody;

enum class Leg { native, windows };

// The leg this test program drives; fixed when it was built.
Leg leg();
inline bool onWindows() { return leg() == Leg::windows; }

// ---- Text ----------------------------------------------------------------

// UTF-8 (as the test sources are written) to Shift_JIS (code page 932).
// Fails the test when the text has no Shift_JIS form.
std::string sjis(std::string_view utf8);
// Shift_JIS back to UTF-8, for readable failure messages and report texts.
std::string utf8(std::string_view shiftJis);
// "\n" to "\r\n": fixtures are written with "\n" in the source.
std::string crlf(std::string_view text);

// A file of tests/fixtures/pages, byte for byte.
std::string fixture(std::string_view name);
// The body of the golden page `name`.htm of tests/fixtures/pages, which the
// unit tests render from `name`.txt under that title.
std::string fixtureBody(std::string_view name);

// The whole page the program writes for an input whose path it was given as
// `titlePath` (Shift_JIS bytes, as the program spells the path), around `body`.
std::string expectedPage(std::string_view titlePath, std::string_view body);

// ---- Temporary files ---------------------------------------------------------

// What stands in the name of a page's temporary file for a page's name too
// long to be part of it.
std::string temporaryNameHash(std::string_view pageName);

// The number of a process that has ended, as the leg's program would write
// it in the name of a temporary file.
std::string endedProcess();

// ---- File times ------------------------------------------------------------

// A last-write time in 100-nanosecond units since 1601, as Windows counts
// them; the POSIX build reads modification times the same way.
using FileTime = std::uint64_t;
// 2020-01-01 00:00:00 UTC: a fixed base for tests that set times.
inline constexpr FileTime kBaseTime = 132223104000000000ULL;
inline constexpr FileTime kOneSecond = 10000000ULL;

// ---- Running the program -----------------------------------------------------

struct RunOptions {
  // Current folder of the program, relative to the scenario's root.
  std::string workingFolder;
  // RLIMIT_FSIZE for the program, in bytes: writes beyond it fail, as on a
  // full disk (under wine with SIGXFSZ ignored, since Windows has none).
  std::optional<rlim_t> fileSizeLimit;
  // Run as an unprivileged user (nobody) when the tests run as root, so
  // that file modes are obeyed. Native leg only.
  bool unprivileged = false;
  // Under a Japanese locale (wine: ANSI code page 932).
  bool japanese = false;
  // Standard descriptors (0, 1, 2) closed when the program starts, as a
  // shell's "2>&-" leaves them. Native leg only.
  std::vector<int> closedDescriptors;
  // RLIMIT_AS, in bytes: allocations beyond it fail. Native leg only.
  std::optional<rlim_t> memoryLimit;
  // RLIMIT_NPROC: the processes and threads its user may have. Obeyed only
  // when unprivileged. Native leg only.
  std::optional<rlim_t> processLimit;
  // Give up (kill the program and fail the test) after this long.
  std::chrono::seconds timeout{60};
};

struct RunResult {
  // The exit status; -1 when the program was ended by a signal or the timeout.
  int exitStatus = -1;
  int signal = 0;
  bool timedOut = false;
  // Everything the program wrote to standard output and standard error
  // (native leg; wine's own diagnostics are switched off).
  std::string standardOutput;
  std::string standardError;
  // The most memory it held at once (resident), in bytes; native leg, and
  // `run` and `runArguments` only.
  std::uint64_t peakMemory = 0;
  // Standard error split into lines, without their line ends.
  std::vector<std::string> errorLines() const;
};

// A run that showed error reports, each answered.
struct ReportedRun {
  RunResult result;
  // The text of each error report, in the order shown, in UTF-8. Under
  // wine a long text may be cut short by the trace it is read from: then it
  // holds only its beginning and ends in kCutShort.
  std::vector<std::string> reports;
  // Standard error without the reports (native leg).
  std::vector<std::string> otherErrorLines;
};

// Ends a report text that wine's trace showed only the beginning of.
inline constexpr std::string_view kCutShort = "\u2026";

// The title of the two error reports.
inline constexpr std::string_view kReportTitle = "Tarvenlok's error report";

// Another Windows program under the suite's wine (Windows leg only), run
// beside the program under test, e.g. to hold a file open. Its arguments
// are passed as they are; its standard output goes to `output`.
class WineProcess {
 public:
  WineProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
              const std::filesystem::path& output);
  // Kills it if it is still running.
  ~WineProcess();
  WineProcess(const WineProcess&) = delete;
  WineProcess& operator=(const WineProcess&) = delete;
  // Its exit status; -1 (and it is killed) when it has not ended by then.
  int wait(std::chrono::seconds timeout);

 private:
  pid_t pid_ = -1;
};

// A run of the program that has been started and not yet waited for, so
// that several may run at once.
class StartedRun {
 public:
  StartedRun(pid_t pid, std::filesystem::path standardError);
  // Kills it if it is still running.
  ~StartedRun();
  StartedRun(const StartedRun&) = delete;
  StartedRun& operator=(const StartedRun&) = delete;

  // Its process (under wine: the one that runs the Windows program).
  pid_t pid() const { return pid_; }
  // Waits for its end; kills it and fails the test after `timeout`.
  RunResult wait(std::chrono::seconds timeout = std::chrono::seconds(60));
  // Ends it at once (SIGKILL), wherever it is.
  void kill();
  // Stops it where it is (SIGSTOP), until it is killed.
  void stop();

 private:
  pid_t pid_;
  std::filesystem::path standardError_;
  bool reaped_ = false;
  int status_ = 0;
};

// Where a held run stops: at a system call that the program makes for the
// temporary file of a page.
struct HoldPoint {
  enum class Call {
    openLog,          // opening a log (a name that ends in ".txt") to read it
    readLog,          // reading such a log
    createTemporary,  // creating it
    writeTemporary,   // writing a piece of the page to it
    movePage,         // moving it over the page
  };
  Call call = Call::writeTemporary;
  int occurrence = 1;    // the first such call, the second, ...
  bool afterIt = false;  // held just after the call returns, else just before it is made
};

class Scenario;

// A run of the program held at a known point of writing a page, then let go
// on or killed there: traced with ptrace from its start, so native leg only.
// Its threads are traced too; a held one stops only itself.
class HeldRun {
 public:
  HeldRun(Scenario& scenario, std::string_view commandLine, const HoldPoint& point,
          const RunOptions& options = {});
  // Kills it if it is still running.
  ~HeldRun();
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  // Waits until it is held at its point: false when it ended before that.
  bool waitUntilHeld(std::chrono::seconds timeout = std::chrono::seconds(60));
  pid_t pid() const;
  // Lets it run on to its end, no longer watched.
  void goOn();
  // Ends it at once (SIGKILL) where it is held.
  void kill();
  RunResult wait(std::chrono::seconds timeout = std::chrono::seconds(60));

 private:
  struct Tracer;
  std::unique_ptr<Tracer> tracer_;
};

class Scenario {
 public:
  // A fresh empty folder with a copy of the program at its root.
  Scenario();
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  // The scenario's folder on this machine.
  const std::filesystem::path& root() const { return root_; }
  // A file or folder of the scenario on this machine; `relative` uses "/".
  std::filesystem::path hostPath(std::string_view relative) const;
  // The same path as the program spells it: the host path natively, a
  // "Z:\..." path under wine. Empty `relative` names the root itself.
  // Names are in the host's spelling (UTF-8 for Japanese names).
  std::string programPath(std::string_view relative = "") const;
  // `programPath` in the bytes the program holds it in: under wine with a
  // Japanese locale that is Shift_JIS. Page titles hold this.
  std::string programBytes(std::string_view relative, bool japanese = false) const;

  // The program's copy: "tarvenlok" or "tarvenlok.exe" at the root, made by
  // the constructor. `installProgram` puts another copy in a folder.
  std::string programName() const;
  void installProgram(std::string_view folder);
  void removeProgram(std::string_view folder = "");

  // "tarvenlok.dat" beside the program's copy in `folder` (root by default).
  void writeConfiguration(std::string_view bytes, std::string_view folder = "");

  void write(std::string_view relative, std::string_view bytes);
  void makeFolder(std::string_view relative);
  std::string read(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  void remove(std::string_view relative);
  void setMode(std::string_view relative, unsigned mode);
  // Names in a folder, sorted; folders end with "/".
  std::vector<std::string> list(std::string_view folder = "") const;

  void setTime(std::string_view relative, FileTime time);
  FileTime timeOf(std::string_view relative) const;
  // Sets the time of the program's copy in `folder`.
  void setProgramTime(FileTime time, std::string_view folder = "");

  // Runs the program's copy in `programFolder` with exactly this command
  // line: the text the program receives after its own name. Natively it is
  // split at blanks into arguments, as a shell splits an unquoted line
  // (quotes stay in them); use `runArguments` for a path with blanks. Under
  // wine it is passed so that wine builds exactly this command line; one
  // that wine cannot build fails the test.
  RunResult run(std::string_view commandLine, const RunOptions& options = {},
                std::string_view programFolder = "");

  // Runs the program with these arguments: natively exactly these; under
  // wine the command line that wine builds of them, each one that holds a
  // blank in double quotes, as Explorer passes a drop of several paths.
  RunResult runArguments(const std::vector<std::string>& arguments,
                         const RunOptions& options = {}, std::string_view programFolder = "");
  // Starts the program as `run` does, without waiting for it.
  std::unique_ptr<StartedRun> start(std::string_view commandLine, const RunOptions& options = {},
                                    std::string_view programFolder = "");

  // Runs the program, which is expected to show error reports, and answers
  // each one. Natively the reports are read from standard error. Under wine
  // each is a modal message box on the suite's X display: the run checks that
  // the program waits while it is shown, calls `whileShown(i)` for the i-th
  // report before pressing OK, and fails the test on a second box at once.
  ReportedRun runAnsweringReports(std::string_view commandLine,
                                  const std::function<void(std::size_t)>& whileShown = {},
                                  const RunOptions& options = {},
                                  std::string_view programFolder = "");

 private:
  friend class HeldRun;
  std::filesystem::path base_;  // holds root_ and the harness's own files
  std::filesystem::path root_;
  int runs_ = 0;
};

}  // namespace tarvenlok::e2e
