// The harness behind harness.h: scenario folders, the program's runs (native
// or under wine), and the message boxes of the Windows program on the
// suite's X display.

#include "harness.h"

#include <fcntl.h>
#include <grp.h>
#include <iconv.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

// Builds a folder of its own for each scenario, runs the program there as a child process and
// hands back its exit status, output and files for a test to compare. Command lines become
// argument lists, prepare() turns those and the options into a Spawn, and spawn() forks and
// executes it, while waitUntil() and finish() collect the end. A held run adds a tracer thread
// that stops the program at a chosen system call and waits for the test's order. Under wine, test
// processes share one prefix, server and X display, so ensureWine() must come before other wine
// work, and file locks keep the processes apart.
extern char** environ;

namespace tarvenlok::e2e {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

#if TARVENLOK_E2E_WINDOWS
constexpr Leg kLeg = Leg::windows;
#else
constexpr Leg kLeg = Leg::native;
#endif

// The program as built. Scenarios copy it into their own folders and run the copy, so a test may
// change the copy's time or remove it without touching this one.
const fs::path kProgram = TARVENLOK_E2E_PROGRAM;

std::string convert(std::string_view text, const char* to, const char* from) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no converter from " << from << " to " << to;
    return std::string(text);
  }
  // Four bytes of room for each byte of input let a single iconv call do: a one-byte half-width
  // katakana of CP932, for instance, grows to three bytes in UTF-8. An empty text still gets a
  // buffer, cut to nothing below.
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  if (iconv(converter, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
    ADD_FAILURE() << "cannot convert from " << from << " to " << to << ": " << text;
  }
  iconv_close(converter);
  // iconv has moved outPtr past the last byte it wrote, so the distance from the start is the
  // length. After a failed conversion this keeps what was converted before the bad character.
  out.resize(static_cast<std::size_t>(outPtr - out.data()));
  return out;
}

// ---- Child processes ----------------------------------------------------------

struct Spawn {
  std::vector<std::string> argv;
  std::map<std::string, std::string> environment;  // added to or replacing ours
  std::set<std::string> unset;
  fs::path workingFolder;
  fs::path standardOutput = "/dev/null";
  fs::path standardError = "/dev/null";
  // A limit left empty is not set, and the child then keeps the one it inherits from the test
  // program.
  std::optional<rlim_t> fileSizeLimit;
  std::optional<rlim_t> memoryLimit;
  std::optional<rlim_t> processLimit;
  std::vector<int> closedDescriptors;
  // Takes effect when the suite runs as root; spawn() leaves any other user as it is.
  bool unprivileged = false;
  bool newSession = false;
  bool ignoreFileSizeSignal = false;
  bool traced = false;  // by the thread that spawns it, from its first instruction
};

// Returns the child's process number, or -1 when fork fails. Everything that allocates is built
// before the fork: another thread, such as a held run's tracer, may own the allocator's lock at
// that moment, and the child would wait for it forever. The child exits with 126 when its set-up
// fails and 127 when the program cannot be started.
pid_t spawn(const Spawn& what) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry = *e;
    std::string name(entry.substr(0, entry.find('=')));
    // A name that is about to be set is left out here, so that the child does not get two entries
    // for it.
    if (what.environment.count(name) == 0 && what.unset.count(name) == 0) {
      environment.emplace_back(entry);
    }
  }
  for (const auto& [name, value] : what.environment) environment.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into the strings of `environment`, which must not change from here until
  // the child has executed.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = what.argv;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: only async-signal-safe calls from here on.
  if (what.newSession) setsid();
  int in = open("/dev/null", O_RDONLY);
  // Opened before the change of folder and of user: a relative path counts from the test's own
  // folder, and an unprivileged child could not create files in a folder that belongs to root.
  int out = open(what.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(what.standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // Descriptors the test program has open, other runs' among them, would otherwise pass into the
  // program, since they survive fork and, unless marked, exec.
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  if (!what.workingFolder.empty() && chdir(what.workingFolder.c_str()) != 0) _exit(126);
  // The native program must ignore SIGXFSZ itself. Windows has no such
  // signal: a full disk only fails the write, which is what wine then sees.
  signal(SIGXFSZ, what.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
  // An ignored signal stays ignored across exec, so the program would inherit whatever the test
  // program had chosen.
  signal(SIGPIPE, SIG_DFL);
  if (what.fileSizeLimit) {
    // The soft and the hard limit are the same, so an unprivileged program cannot raise its limit
    // again.
    struct rlimit limit = {*what.fileSizeLimit, *what.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  if (what.memoryLimit) {
    struct rlimit limit = {*what.memoryLimit, *what.memoryLimit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  }
  // The kernel counts threads as well as processes here, over all that the user runs, and does not
  // hold root to the limit.
  if (what.processLimit) {
    struct rlimit limit = {*what.processLimit, *what.processLimit};
    if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(126);
  }
  if (what.unprivileged && geteuid() == 0) {
    // The order matters: once setuid has given up root, the calls that change the groups would be
    // refused.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
  }
  // Comes after every open above, since a file opened later would take the lowest free number,
  // which is just what a test with closed descriptors wants to leave empty.
  for (int fd : what.closedDescriptors) close(fd);
  // The thread that forked becomes the tracer, and the exec below then stops the child with a
  // SIGTRAP before its first instruction. Tracer::run() counts on that as its first stop.
  if (what.traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
  // A name without a slash, such as "wine" or "xdotool", is looked up along PATH; the program
  // itself comes with its full path.
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

// Waits for `pid` until `deadline`; false when it is still running then.
// Its resource usage goes to `usage` when given.
bool waitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status,
               struct rusage* usage = nullptr) {
  while (true) {
    // Asked before the deadline is looked at, so a deadline of "now" makes one check that does not
    // block. runAnsweringReports() uses it that way.
    pid_t done = wait4(pid, &status, WNOHANG, usage);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) {
      // No such child, for example because it has been reaped already: this counts as ended, with
      // a status that reads as exit 0.
      status = 0;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
}

// A wait status tells of an exit or of a signal; the field of the other kind keeps the value it
// had in `result`.
void finish(int status, RunResult& result) {
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
}

void killAndReap(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  // Blocks until the process is gone, so that it leaves no zombie and its output files get no more
  // from it when the caller reads them.
  waitpid(pid, &status, 0);
}

// In blocks: pages of megabytes are read often, and byte by byte that is slow.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // A missing file gives an empty string just as an empty one does, since peek() meets the end at
  // once. Inserting an empty buffer would set the failure bit of `bytes`.
  if (in.peek() != std::ifstream::traits_type::eof()) bytes << in.rdbuf();
  return bytes.str();
}

// Runs a helper to its end and returns its standard output; `status` gets
// its exit status.
std::string runHelper(const Spawn& base, int& exitStatus, std::chrono::seconds timeout = 120s) {
  // The output goes to a file rather than a pipe: a helper may leave a server running that keeps
  // its standard output open, and reading a pipe to its end would then wait for that server too.
  char name[] = "/tmp/tarvenlok-e2e-out-XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  Spawn what = base;
  what.standardOutput = name;
  pid_t pid = spawn(what);
  int status = 0;
  if (!waitUntil(pid, std::chrono::steady_clock::now() + timeout, status)) {
    killAndReap(pid);
    ADD_FAILURE() << "helper " << what.argv[0] << " did not end";
    exitStatus = -1;
  } else {
    // -1 stands for an end by a signal, as it does for a timeout; a helper that could not be
    // started shows as 127.
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string out = slurp(name);
  unlink(name);
  return out;
}

// ---- Wine ----------------------------------------------------------------------

#ifdef TARVENLOK_E2E_WINEPREFIX
const fs::path kWinePrefix = TARVENLOK_E2E_WINEPREFIX;
#else
// Shared by test processes that run at the same time. The files beside it with ".lock", ".display"
// and ".boxes" added to its name are what they coordinate through.
const fs::path kWinePrefix = "/tmp/tarvenlok-e2e-wineprefix";
#endif

// Every wine run gets the one X display of the suite: the prefix's desktop
// is made by the first program that needs it, and one made without a
// display would swallow every later message box.
std::string wineDisplay;

void addWineEnvironment(Spawn& what, bool japanese) {
  what.environment["WINEPREFIX"] = kWinePrefix.string();
  what.environment["WINEDEBUG"] = "-all";
  // No Mono or Gecko: nothing here needs them, and their installers ask.
  what.environment["WINEDLLOVERRIDES"] = "mscoree,mshtml=";
  // wine derives the ANSI code page from the locale: with ja_JP the program works in code page
  // 932, which is why programBytes() converts paths to Shift_JIS for a Japanese run.
  what.environment["LC_ALL"] = japanese ? "ja_JP.UTF-8" : "C.UTF-8";
  what.environment["LANG"] = japanese ? "ja_JP.UTF-8" : "C.UTF-8";
  // Until ensureWine() has found or started the display, the child keeps the DISPLAY of the test
  // program, if there is one.
  if (!wineDisplay.empty()) what.environment["DISPLAY"] = wineDisplay;
  what.unset.insert("WAYLAND_DISPLAY");
}

// Starts Xvfb for good (it outlives this test program; the suite's last
// test ends it) and returns its display, ":N".
std::string startDisplay(pid_t& pid) {
  int fds[2];
  if (pipe(fds) != 0) return std::string();
  pid = fork();
  if (pid == 0) {
    // A session of its own keeps the display out of reach of signals that a terminal sends to the
    // test program's group.
    setsid();
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    close(fds[0]);
    for (int fd = 3; fd < 1024; ++fd) {
      // The write end of the pipe has to stay open across exec: Xvfb picks a free display itself
      // and writes its number there, followed by a newline.
      if (fd != fds[1]) close(fd);
    }
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
           "1024x768x24", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Without this the loop below would not see the end of the pipe when Xvfb fails to start,
  // because this process would still hold a write end.
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  // "99" and a newline become ":99"; an end of the pipe without any number gives an empty string,
  // which the caller reports.
  return number.empty() ? std::string() : ":" + number;
}

// The display of the suite, from the file that its starter left: "pid :N".
std::string liveDisplay(const fs::path& file) {
  std::ifstream in(file);
  long pid = 0;
  std::string display;
  // Signal 0 sends nothing and tells whether the process exists. A file that is missing or
  // malformed, or whose process has gone, gives an empty string, and ensureWine() then starts a
  // new display.
  if (!(in >> pid >> display) || pid <= 0 || kill(static_cast<pid_t>(pid), 0) != 0) {
    return std::string();
  }
  return display;
}

// Makes the prefix once (several test processes may start together) and
// keeps one wine server and one X display running for it, so that each run
// is quick.
void ensureWine() {
  // Spares later runs of this process the work; other processes are held off by the file lock
  // below.
  static bool ready = false;
  if (ready) return;
  fs::create_directories(kWinePrefix.parent_path());
  std::string lockPath = kWinePrefix.string() + ".lock";
  int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // Returns from the function on failure, which gtest allows in a function without a result.
  // `ready` stays false, so the next run tries again.
  ASSERT_GE(lock, 0) << lockPath;
  // The first process in makes the display and the prefix while the others wait here. They then
  // find the marker and the display file and skip both steps.
  flock(lock, LOCK_EX);
  fs::path marker = kWinePrefix / "tarvenlok-e2e-ready";
  fs::path displayFile = kWinePrefix.string() + ".display";
  wineDisplay = liveDisplay(displayFile);
  int status = 0;
  if (wineDisplay.empty()) {
    // A new display needs a new desktop: end the old server and its programs.
    Spawn end;
    addWineEnvironment(end, false);
    end.argv = {"wineserver", "-k"};
    runHelper(end, status);
    pid_t pid = -1;
    wineDisplay = startDisplay(pid);
    EXPECT_FALSE(wineDisplay.empty()) << "Xvfb did not start (is it installed?)";
    // Read back by liveDisplay() in the test processes that come later; the number tells them
    // whether the display is still running.
    std::ofstream(displayFile) << pid << " " << wineDisplay << "\n";
  }
  Spawn server;
  addWineEnvironment(server, false);
  server.newSession = true;
  // -p keeps the server running after its last program has ended, so that the next run need not
  // start one.
  server.argv = {"wineserver", "-p"};
  if (!fs::exists(marker)) {
    // wineboot starts a server and the prefix's services of its own; wait
    // for them all to end before the one long-lived server starts.
    fs::create_directories(kWinePrefix);
    Spawn boot = server;
    boot.argv = {"wineboot", "-i"};
    runHelper(boot, status, 300s);
    EXPECT_EQ(status, 0) << "wineboot -i";
    // Windows left to themselves, as on Windows: with no window manager
    // wine would wait for one before a box may close.
    Spawn reg = server;
    reg.argv = {"wine", "reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/d",
                "N", "/f"};
    runHelper(reg, status);
    EXPECT_EQ(status, 0) << "wine reg add";
    Spawn wait = server;
    wait.argv = {"wineserver", "-w"};
    runHelper(wait, status, 300s);
    // Written last: a set-up cut off midway leaves no marker, and the next process goes through it
    // again.
    std::ofstream(marker) << "ready\n";
  }
  // Does nothing when the server already runs.
  runHelper(server, status);
  flock(lock, LOCK_UN);
  close(lock);
  ready = true;
}

// The arguments that make wine build exactly `commandLine`: wine joins its
// arguments with blanks and quotes each one that holds a blank.
std::optional<std::vector<std::string>> wineArguments(std::string_view commandLine) {
  // Gives nothing where wine would build another command line. `-v x` becomes two arguments and
  // `"a b"` the one argument `a b`, which wine quotes again. `"ab"` has no answer, as wine would
  // pass it on without its quotes.
  std::vector<std::string> args;
  if (commandLine.empty()) return args;
  if (commandLine.size() >= 2 && commandLine.front() == '"' && commandLine.back() == '"') {
    std::string_view inner = commandLine.substr(1, commandLine.size() - 2);
    // An empty argument is quoted by wine as well. A backslash at the end would be doubled before
    // the closing quote, and a quote inside would be escaped, so neither comes out as it went in.
    if (inner.empty() || (inner.find('"') == std::string_view::npos &&
                          inner.find_first_of(" \t") != std::string_view::npos &&
                          inner.back() != '\\')) {
      args.emplace_back(inner);
      return args;
    }
    return std::nullopt;
  }
  // Blanks at either end, or two in a row, would split into empty arguments, and wine passes an
  // empty argument as a pair of quotes.
  if (commandLine.find_first_of("\"\t") != std::string_view::npos ||
      commandLine.find("  ") != std::string_view::npos || commandLine.front() == ' ' ||
      commandLine.back() == ' ') {
    return std::nullopt;
  }
  std::size_t start = 0;
  while (true) {
    std::size_t blank = commandLine.find(' ', start);
    // At the last argument `blank` is npos and the length far too large, which substr cuts to what
    // is left. For `-v x` the first round takes two characters from 0 and the second takes the
    // rest from 3.
    args.emplace_back(commandLine.substr(start, blank - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return args;
}

// Whether wine passes these arguments on as they are: it quotes one that
// holds a blank, and escapes quotes and the backslashes before them.
bool wineCanPass(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument.find('"') != std::string::npos) return false;
    // `C:\my logs\` would arrive with its last backslash doubled; `C:\logs\` holds no blank, is
    // not quoted and so passes.
    if (argument.find_first_of(" \t") != std::string::npos && argument.ends_with('\\')) return false;
  }
  return true;
}

// Natively the command line is split at single blanks, as a shell splits
// an unquoted line.
std::vector<std::string> nativeArguments(std::string_view commandLine) {
  // Quotes have no meaning here, and a second blank in a row, or one at either end, gives an empty
  // argument.
  std::vector<std::string> args;
  if (commandLine.empty()) return args;
  std::size_t start = 0;
  while (true) {
    std::size_t blank = commandLine.find(' ', start);
    args.emplace_back(commandLine.substr(start, blank - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return args;
}

// Returns what xdotool prints, without empty lines. Its exit status is dropped: a search that
// finds no window fails and prints nothing, and here that is an ordinary answer.
std::vector<std::string> xdotool(std::vector<std::string> args) {
  Spawn what;
  what.argv = {"xdotool"};
  what.argv.insert(what.argv.end(), args.begin(), args.end());
  what.environment["DISPLAY"] = wineDisplay;
  int status = 0;
  std::istringstream out(runHelper(what, status, 30s));
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The report boxes that process `pid` shows.
std::vector<std::string> reportWindows(pid_t pid) {
  // With --all a window must match both the process and the name, where xdotool would otherwise
  // take either. The name is a regular expression, and the anchors shut out longer titles.
  return xdotool({"search", "--all", "--pid", std::to_string(pid), "--name",
                  "^" + std::string(kReportTitle) + "$"});
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes codes up to 0xFFFF, the most that four hex digits can give, so three bytes are enough.
// 0x3042, for example, becomes E3 81 82.
void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// wine's trace writes a wide string as L"..." with C escapes and "\xxxx"
// (four hex digits) for every character beyond ASCII.
std::string decodeWideTrace(std::string_view quoted) {
  std::string out;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    char c = quoted[i];
    // A backslash that ends the text has nothing to escape and is kept as a character.
    if (c != '\\' || i + 1 >= quoted.size()) {
      out += c;
      continue;
    }
    char n = quoted[++i];
    switch (n) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      default: {
        unsigned code = 0;
        std::size_t digits = 0;
        // `i` stands on the first digit here. The letters of the cases above are no hex digits, so
        // a code cannot be mistaken for one of them.
        while (digits < 4 && i + digits < quoted.size() && hexDigit(quoted[i + digits]) >= 0) {
          code = code * 16 + static_cast<unsigned>(hexDigit(quoted[i + digits]));
          ++digits;
        }
        if (digits == 4) {
          appendUtf8(out, code);
          // Three, because the loop itself steps over the fourth: in `\3042b` the next character
          // looked at is `b`.
          i += 3;
        } else {
          // An escape that is neither known nor four digits long stays in the text as it was
          // written.
          out += '\\';
          out += n;
        }
      }
    }
  }
  return out;
}

// Finds one text for each box, in the order of the trace. Line breaks in a text are written as
// escapes, so each text stays on one line of the trace.
std::vector<std::string> boxTexts(const std::string& trace) {
  std::vector<std::string> texts;
  constexpr std::string_view kMarker = "MSGBOX_OnInit L\"";
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::size_t at = line.find(kMarker);
    if (at == std::string::npos) continue;
    std::string_view text = std::string_view(line).substr(at + kMarker.size());
    // The trace shows the first 300 or so characters of a longer text only.
    bool cutShort = text.ends_with("\"...");
    if (cutShort) {
      // Takes off the closing quote and the three dots; kCutShort, added below, lets a test tell
      // such a text from a whole one.
      text.remove_suffix(4);
    } else if (text.ends_with('"')) {
      text.remove_suffix(1);
    }
    texts.push_back(decodeWideTrace(text) + std::string(cutShort ? kCutShort : ""));
  }
  return texts;
}

// Reports on standard error: the title, ": " and the text, which may run
// over several lines; the program's other lines begin "tarvenlok: ".
void splitReports(const std::vector<std::string>& lines, ReportedRun& run) {
  // A line with the title starts a report, and lines after it belong to it until one begins with
  // "tarvenlok: ". So title and "a", then "b", then "tarvenlok: c" make one report of two lines
  // and one other line.
  const std::string prefix = std::string(kReportTitle) + ": ";
  bool inReport = false;
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) {
      run.reports.push_back(line.substr(prefix.size()));
      inReport = true;
    } else if (line.rfind("tarvenlok: ", 0) == 0 || !inReport) {
      run.otherErrorLines.push_back(line);
      inReport = false;
    } else {
      // There is a last report to add to, since `inReport` becomes true just after one was pushed.
      run.reports.back() += "\n" + line;
    }
  }
}

}  // namespace

Leg leg() { return kLeg; }

// ---- Text ------------------------------------------------------------------------

std::string sjis(std::string_view text) { return convert(text, "CP932", "UTF-8"); }
std::string utf8(std::string_view shiftJis) { return convert(shiftJis, "UTF-8", "CP932"); }

// Expects bare newlines: one that already follows a carriage return would get a second. The space
// reserved beyond the text merely saves regrowth and does not limit the result.
std::string crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string fixture(std::string_view name) {
  fs::path path = fs::path(TARVENLOK_E2E_FIXTURES) / std::string(name);
  if (!fs::exists(path)) ADD_FAILURE() << "no fixture " << path;
  return slurp(path);
}

// The title is the fixture's name with ".txt", that of the log, while the page is read from the
// ".htm" file. A page that does not match fails the test and gives an empty body.
std::string fixtureBody(std::string_view name) {
  std::string title = std::string(name) + ".txt";
  std::optional<std::string> body = test::bodyOf(fixture(std::string(name) + ".htm"), title);
  if (!body) ADD_FAILURE() << "the fixture " << name << ".htm is no page titled " << title;
  return body.value_or("");
}

// Escapes three characters and lets the rest through, "&" included. Working byte by byte also
// suits Shift_JIS, whose second bytes begin at 0x40, above all three.
std::string expectedPage(std::string_view titlePath, std::string_view body) {
  std::string title;
  for (char c : titlePath) {
    switch (c) {
      case '<': title += "&lt;"; break;
      case '>': title += "&gt;"; break;
      case '"': title += "&quot;"; break;
      default: title += c;
    }
  }
  return test::framedPage(title, body);
}

// ---- Temporary files -----------------------------------------------------------

// 64-bit FNV-1a, in hexadecimal.
std::string temporaryNameHash(std::string_view pageName) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : pageName) {
    // Without the cast a byte above 0x7F could be widened as a negative number and flip the upper
    // bits of the hash as well.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  // Sixteen digits and the final zero. Leading zeros are kept, so the hash has the same length for
  // every name; an empty name gives cbf29ce484222325.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

std::string endedProcess() {
  if (onWindows()) return "4000000000";  // no Windows process has such a number
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  // Until it is reaped, the ended child would still hold its number as a zombie and be found by a
  // check for a living process.
  waitpid(pid, &status, 0);
  return std::to_string(pid);
}

std::vector<std::string> RunResult::errorLines() const {
  std::vector<std::string> lines;
  std::istringstream in(standardError);
  // The newline is dropped but a carriage return would stay. A last line without a newline counts,
  // and empty output gives no lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---- Other Windows programs -----------------------------------------------------

WineProcess::WineProcess(const fs::path& program, const std::vector<std::string>& arguments,
                         const fs::path& output) {
  if (!onWindows()) {
    ADD_FAILURE() << "wine runs on the Windows leg only";
    return;
  }
  // Has to come before addWineEnvironment(), which reads the display that this sets.
  ensureWine();
  Spawn what;
  addWineEnvironment(what, false);
  what.argv = {"wine", program.string()};
  what.argv.insert(what.argv.end(), arguments.begin(), arguments.end());
  what.standardOutput = output;
  pid_ = spawn(what);
}

WineProcess::~WineProcess() {
  // A process that was not waited for, or is still running, does not outlive the object.
  if (pid_ > 0) killAndReap(pid_);
}

int WineProcess::wait(std::chrono::seconds timeout) {
  if (pid_ <= 0) return -1;
  int status = 0;
  if (!waitUntil(pid_, std::chrono::steady_clock::now() + timeout, status)) {
    killAndReap(pid_);
    pid_ = -1;
    return -1;
  }
  // Forgotten once reaped: the system may give the number to another process, which the destructor
  // would then kill.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- Scenario ------------------------------------------------------------------

Scenario::Scenario() {
  char name[] = "/tmp/tarvenlok-e2e-XXXXXX";
  if (mkdtemp(name) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return;
  }
  base_ = name;
  // The program's world is one level below the temporary folder, so the stdout and stderr files
  // that prepare() puts in the latter do not show up in the scenario's own folders.
  root_ = base_ / "s";
  fs::create_directory(root_);
  // An unprivileged run must be able to reach the scenario.
  chmod(base_.c_str(), 0755);
  chmod(root_.c_str(), 0755);
  installProgram("");
}

Scenario::~Scenario() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  // There is no current test when a scenario ends outside of one, hence the null check. One
  // variable keeps each scenario and the other those of failed tests.
  bool keep = std::getenv("TARVENLOK_E2E_KEEP") != nullptr ||
              (test != nullptr && test->result()->Failed() &&
               std::getenv("TARVENLOK_E2E_KEEP_FAILED") != nullptr);
  if (keep) {
    std::fprintf(stderr, "scenario kept in %s\n", root_.c_str());
    return;
  }
  std::error_code ignored;
  // Folders made unwritable by a test must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(base_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Done while the iterator stands on the folder, as its next step opens it to go inside.
    if (it->is_directory(ignored)) chmod(it->path().c_str(), 0755);
  }
  fs::remove_all(base_, ignored);
}

fs::path Scenario::hostPath(std::string_view relative) const {
  if (relative.empty()) return root_;
  // The path must not begin with a slash, because joining an absolute path would replace the root
  // instead of adding to it.
  return root_ / fs::path(std::string(relative));
}

std::string Scenario::programPath(std::string_view relative) const {
  std::string path = hostPath(relative).string();
  if (!relative.empty() && relative.back() == '/' && path.back() != '/') path += '/';
  if (!onWindows()) return path;
  // Z: is wine's drive for the root of the host's file system: /tmp/x/s/logs/a.txt becomes
  // Z:\tmp\x\s\logs\a.txt.
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

std::string Scenario::programBytes(std::string_view relative, bool japanese) const {
  std::string path = programPath(relative);
  return onWindows() && japanese ? sjis(path) : path;
}

std::string Scenario::programName() const { return kProgram.filename().string(); }

void Scenario::installProgram(std::string_view folder) {
  fs::path target = hostPath(folder);
  fs::create_directories(target);
  // The copy bears the time of copying, so setProgramTime() has to come after this. An existing
  // copy is overwritten.
  fs::copy_file(kProgram, target / kProgram.filename(), fs::copy_options::overwrite_existing);
  chmod((target / kProgram.filename()).c_str(), 0755);
}

void Scenario::removeProgram(std::string_view folder) {
  fs::remove(hostPath(folder) / kProgram.filename());
}

void Scenario::writeConfiguration(std::string_view bytes, std::string_view folder) {
  std::string path = std::string(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  write(path + "tarvenlok.dat", bytes);
}

void Scenario::write(std::string_view relative, std::string_view bytes) {
  fs::path path = hostPath(relative);
  fs::create_directories(path.parent_path());
  // Rewrites an existing file in place rather than making a new one, so a link or a second name of
  // it shows the new bytes as well.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after the close, since buffered bytes may be written, and fail, as late as that.
  EXPECT_TRUE(out.good()) << "cannot write " << path;
}

void Scenario::makeFolder(std::string_view relative) { fs::create_directories(hostPath(relative)); }

std::string Scenario::read(std::string_view relative) const {
  fs::path path = hostPath(relative);
  if (!fs::exists(path)) {
    ADD_FAILURE() << "no file " << path;
    return std::string();
  }
  return slurp(path);
}

bool Scenario::exists(std::string_view relative) const {
  std::error_code ignored;
  // Looks at the name itself and not through a link, so a link that leads nowhere still exists
  // here, while read() would report it as missing.
  return fs::symlink_status(hostPath(relative), ignored).type() != fs::file_type::not_found &&
         fs::symlink_status(hostPath(relative), ignored).type() != fs::file_type::none;
}

// A missing path is no error, and of a link the link goes, not what it leads to.
void Scenario::remove(std::string_view relative) { fs::remove_all(hostPath(relative)); }

void Scenario::setMode(std::string_view relative, unsigned mode) {
  EXPECT_EQ(chmod(hostPath(relative).c_str(), mode), 0) << hostPath(relative);
}

std::vector<std::string> Scenario::list(std::string_view folder) const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(hostPath(folder))) {
    std::string name = entry.path().filename().string();
    // Also true of a link to a folder, which is therefore listed with a slash.
    if (entry.is_directory()) name += '/';
    names.push_back(name);
  }
  // A folder is read in no set order, and tests compare whole lists. Hidden names are listed too,
  // so a left-over temporary file shows.
  std::sort(names.begin(), names.end());
  return names;
}

void Scenario::setTime(std::string_view relative, FileTime time) {
  // A FileTime counts steps of 100 nanoseconds from 1601, as Windows does; this is the distance to
  // 1970, where Unix time begins. Times before 1970 cannot be set this way.
  constexpr FileTime kEpochDifference = 11644473600ULL * kOneSecond;
  FileTime sinceEpoch = time - kEpochDifference;
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(sinceEpoch / kOneSecond);
  // What is left below a whole second, in nanoseconds: a rest of 5 steps becomes 500.
  times[0].tv_nsec = static_cast<long>(sinceEpoch % kOneSecond) * 100;
  times[1] = times[0];
  EXPECT_EQ(utimensat(AT_FDCWD, hostPath(relative).c_str(), times, 0), 0) << hostPath(relative);
}

FileTime Scenario::timeOf(std::string_view relative) const {
  struct stat info;
  if (stat(hostPath(relative).c_str(), &info) != 0) {
    ADD_FAILURE() << "no file " << hostPath(relative);
    return 0;
  }
  // The reverse of setTime(). Whatever is finer than 100 nanoseconds is cut off, which loses
  // nothing of a time that setTime() set.
  return (static_cast<FileTime>(info.st_mtim.tv_sec) + 11644473600ULL) * kOneSecond +
         static_cast<FileTime>(info.st_mtim.tv_nsec) / 100;
}

void Scenario::setProgramTime(FileTime time, std::string_view folder) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  setTime(path + programName(), time);
}

namespace {

struct Prepared {
  Spawn spawn;
  bool ok = false;
};

}  // namespace

// `arguments`: what the program gets after its own name natively, and what
// wine is given to build the command line from.
static Prepared prepare(const Scenario& scenario, const fs::path& base, int run,
                        const std::vector<std::string>& arguments, const RunOptions& options,
                        std::string_view programFolder) {
  Prepared prepared;
  Spawn& what = prepared.spawn;
  what.workingFolder = scenario.hostPath(options.workingFolder);
  // The run's number keeps apart the output of runs that overlap, as those of start() may.
  what.standardOutput = base / ("stdout-" + std::to_string(run));
  what.standardError = base / ("stderr-" + std::to_string(run));
  what.fileSizeLimit = options.fileSizeLimit;
  fs::path program = scenario.hostPath(programFolder) / scenario.programName();
  if (onWindows()) {
    ensureWine();
    addWineEnvironment(what, options.japanese);
    what.ignoreFileSizeSignal = true;
    what.argv = {"wine", program.string()};
  } else {
    // These four options have an effect natively; under wine they are left out.
    what.unprivileged = options.unprivileged;
    what.memoryLimit = options.memoryLimit;
    what.processLimit = options.processLimit;
    what.closedDescriptors = options.closedDescriptors;
    if (options.japanese) {
      what.environment["LC_ALL"] = "ja_JP.UTF-8";
      what.environment["LANG"] = "ja_JP.UTF-8";
    }
    what.argv = {program.string()};
  }
  what.argv.insert(what.argv.end(), arguments.begin(), arguments.end());
  prepared.ok = true;
  return prepared;
}

static std::optional<std::vector<std::string>> argumentsFor(std::string_view commandLine) {
  if (!onWindows()) return nativeArguments(commandLine);
  std::optional<std::vector<std::string>> args = wineArguments(commandLine);
  if (!args) ADD_FAILURE() << "wine cannot pass the command line [" << commandLine << "]";
  return args;
}

static std::string shown(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += "[" + argument + "]";
  return text;
}

RunResult Scenario::run(std::string_view commandLine, const RunOptions& options,
                        std::string_view programFolder) {
  std::optional<std::vector<std::string>> arguments = argumentsFor(commandLine);
  if (!arguments) return RunResult();
  return runArguments(*arguments, options, programFolder);
}

RunResult Scenario::runArguments(const std::vector<std::string>& arguments,
                                 const RunOptions& options, std::string_view programFolder) {
  RunResult result;
  if (onWindows() && !wineCanPass(arguments)) {
    // The failure is recorded here and the run skipped, so the caller gets an empty result and its
    // own checks go on.
    ADD_FAILURE() << "wine cannot pass the arguments " << shown(arguments);
    return result;
  }
  Prepared prepared = prepare(*this, base_, ++runs_, arguments, options, programFolder);
  if (!prepared.ok) return result;
  pid_t pid = spawn(prepared.spawn);
  int status = 0;
  struct rusage usage {};
  if (!waitUntil(pid, std::chrono::steady_clock::now() + options.timeout, status, &usage)) {
    killAndReap(pid);
    result.timedOut = true;
    ADD_FAILURE() << "the program did not end within " << options.timeout.count()
                  << " s (arguments " << shown(arguments) << ")";
  } else {
    finish(status, result);
    // Linux gives the peak in units of 1024 bytes: 2048 means 2097152 bytes. After a timeout the
    // field is left as it was.
    result.peakMemory = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  }
  result.standardOutput = slurp(prepared.spawn.standardOutput);
  result.standardError = slurp(prepared.spawn.standardError);
  return result;
}

// Takes over the process: wait() or the destructor reaps it. A number of -1 stands for a run that
// could not be started, on which every method does nothing.
StartedRun::StartedRun(pid_t pid, fs::path standardError)
    : pid_(pid), standardError_(std::move(standardError)) {}

StartedRun::~StartedRun() {
  if (pid_ > 0 && !reaped_) killAndReap(pid_);
}

RunResult StartedRun::wait(std::chrono::seconds timeout) {
  RunResult result;
  if (pid_ <= 0) return result;
  if (!reaped_ && !waitUntil(pid_, std::chrono::steady_clock::now() + timeout, status_)) {
    killAndReap(pid_);
    result.timedOut = true;
    ADD_FAILURE() << "the program did not end within " << timeout.count() << " s";
  } else {
    finish(status_, result);
  }
  // From here on the number may belong to another process, so kill(), stop() and the destructor
  // leave it alone. A second wait() after a normal end reads the kept status again.
  reaped_ = true;
  result.standardError = slurp(standardError_);
  return result;
}

void StartedRun::kill() {
  // Sends the signal and does not wait; the end is still to be collected by wait() or the
  // destructor. The colons are needed because the method's own name hides the system call.
  if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
}

void StartedRun::stop() {
  // A stopped process still counts as running for wait(), and a SIGKILL ends it even so.
  if (pid_ > 0 && !reaped_) ::kill(pid_, SIGSTOP);
}

std::unique_ptr<StartedRun> Scenario::start(std::string_view commandLine,
                                            const RunOptions& options,
                                            std::string_view programFolder) {
  std::optional<std::vector<std::string>> arguments = argumentsFor(commandLine);
  // Callers need not check for null: a run that could not start is an object whose wait() returns
  // an empty result at once.
  if (!arguments) return std::make_unique<StartedRun>(-1, fs::path());
  Prepared prepared = prepare(*this, base_, ++runs_, *arguments, options, programFolder);
  if (!prepared.ok) return std::make_unique<StartedRun>(-1, fs::path());
  return std::make_unique<StartedRun>(spawn(prepared.spawn), prepared.spawn.standardError);
}

// ---- Held runs ---------------------------------------------------------------------

// The thread that spawns a held run is its tracer: ptrace takes requests
// from that thread only, so the test talks to it through `State`.
struct HeldRun::Tracer {
  enum class Order { none, goOn, kill };

  HoldPoint point;
  Spawn what;
  // Guards `pid`, `held`, `ended`, `status` and `order`, with `changed` telling of each. `point`
  // and `what` are set before the thread starts and not changed afterwards.
  std::mutex mutex;
  std::condition_variable changed;
  pid_t pid = -1;
  // Stays true after the run has gone on; it says that the point was reached, not that the program
  // stands still now.
  bool held = false;
  bool ended = false;
  int status = 0;
  // The first order given counts: each place that sets it does so only while it is `none`.
  Order order = Order::none;
  std::thread thread;

  void run();
  bool atPoint(pid_t tid, std::map<pid_t, __ptrace_syscall_info>& entries, int& seen);
  void waitForOrder();
};

namespace {

std::string childString(pid_t pid, std::uint64_t address) {
  char buffer[4096];
  iovec local = {buffer, sizeof buffer};
  iovec remote = {reinterpret_cast<void*>(address), sizeof buffer};
  ssize_t got = process_vm_readv(pid, &local, 1, &remote, 1, 0);
  // Unreadable memory gives an empty string, which matches no name.
  if (got <= 0) return std::string();
  // The block read goes beyond the string into whatever follows it in the child, so the text is
  // cut at the first zero byte.
  return std::string(buffer, strnlen(buffer, static_cast<std::size_t>(got)));
}

std::string descriptorPath(pid_t pid, std::uint64_t fd) {
  std::error_code ignored;
  // The threads of a process share its descriptors, so the number of the process serves for a call
  // made by any of them.
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ignored)
      .string();
}

bool isTemporary(const std::string& path) {
  return path.find(".tarvenlok-") != std::string::npos && path.ends_with(".tmp");
}

// A new page is written to a file without a name (O_TMPFILE), which /proc
// shows as "#<number> (deleted)" in its folder.
bool isUnnamed(const std::string& path) {
  return path.find("/#") != std::string::npos && path.ends_with(" (deleted)");
}

}  // namespace

// Whether the stop of `tid` at a system call is the point: the entry of each
// call is kept, since its exit tells only what it returned.
bool HeldRun::Tracer::atPoint(pid_t tid, std::map<pid_t, __ptrace_syscall_info>& entries,
                              int& seen) {
  __ptrace_syscall_info info{};
  if (ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info) <= 0) return false;
  bool entry = info.op == PTRACE_SYSCALL_INFO_ENTRY;
  // Kept for each thread, because the calls of several threads overlap and an exit must find the
  // entry of its own call.
  if (entry) entries[tid] = info;
  if (info.op != PTRACE_SYSCALL_INFO_ENTRY && info.op != PTRACE_SYSCALL_INFO_EXIT) return false;
  // Each call stops twice. With afterIt the exit counts and the entry is passed over, and without
  // it the other way round.
  if (entry == point.afterIt) return false;
  const auto& call = entries[tid].entry;
  bool matches = false;
  switch (point.call) {
    case HoldPoint::Call::openLog:
      // For openat the second argument is the path and the third the flags. Opening a file in
      // order to create it does not count.
      matches = call.nr == SYS_openat && (call.args[2] & O_CREAT) == 0 &&
                childString(tid, call.args[1]).ends_with(".txt");
      break;
    case HoldPoint::Call::readLog:
      matches = call.nr == SYS_read && descriptorPath(pid, call.args[0]).ends_with(".txt");
      break;
    case HoldPoint::Call::createTemporary:
      // O_TMPFILE holds the bit of O_DIRECTORY too, so all its bits are compared; a test for any
      // of them would take the plain opening of a folder for this.
      if (call.nr == SYS_openat && (call.args[2] & O_TMPFILE) == O_TMPFILE) {
        matches = true;
      } else if (call.nr == SYS_openat && (call.args[2] & O_CREAT) != 0) {
        matches = isTemporary(childString(tid, call.args[1]));
      }
      break;
    case HoldPoint::Call::writeTemporary:
      if (call.nr == SYS_write) {
        std::string written = descriptorPath(pid, call.args[0]);
        matches = isTemporary(written) || isUnnamed(written);
      }
      break;
    case HoldPoint::Call::movePage:
      // An unnamed file is given the page's name.
      if (call.nr == SYS_linkat) matches = true;
#ifdef SYS_rename
      // The old name is the first argument here, but the second of renameat, whose first is a
      // folder's descriptor. Some architectures have no plain rename call.
      if (call.nr == SYS_rename) matches = isTemporary(childString(tid, call.args[0]));
#endif
      if (call.nr == SYS_renameat || call.nr == SYS_renameat2) {
        matches = isTemporary(childString(tid, call.args[1]));
      }
      break;
  }
  // Counts matching calls of all threads together, and calls that failed as well, since the result
  // is not looked at. An occurrence of 1 is the first match.
  return matches && ++seen == point.occurrence;
}

void HeldRun::Tracer::waitForOrder() {
  std::unique_lock<std::mutex> lock(mutex);
  held = true;
  changed.notify_all();
  // The stopped thread stays stopped while this waits, for nobody else can resume it. The
  // program's other threads run on until their own next call. An order given before the point was
  // reached is there already, and this returns at once.
  changed.wait(lock, [&] { return order != Order::none; });
}

void HeldRun::Tracer::run() {
  pid_t child = spawn(what);
  {
    std::lock_guard<std::mutex> lock(mutex);
    pid = child;
  }
  changed.notify_all();
  bool watching = true;
  std::map<pid_t, __ptrace_syscall_info> entries;
  int seen = 0;
  int stops = 0;
  while (true) {
    int st = 0;
    // __WALL takes in threads as well as processes, and __WNOTHREAD keeps to the children of this
    // thread, so that runs started by the test are not reaped here by mistake.
    pid_t tid = waitpid(-1, &st, __WALL | __WNOTHREAD);
    if (tid < 0) {
      if (errno == EINTR) continue;
      // No child is left to wait for, which is also how a failed fork ends the loop.
      break;
    }
    if (WIFEXITED(st) || WIFSIGNALED(st)) {
      // The end of one of its other threads. The program has ended when its first thread is
      // reported, and the kernel holds that back until the others are gone.
      if (tid != child) continue;
      std::lock_guard<std::mutex> lock(mutex);
      status = st;
      break;
    }
    if (!WIFSTOPPED(st)) continue;
    int signal = WSTOPSIG(st);
    int deliver = 0;
    if (++stops == 1) {
      // Stopped at its start: from here on, its threads and calls too.
      ptrace(PTRACE_SETOPTIONS, tid, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL);
    } else if (signal == (SIGTRAP | 0x80)) {
      // TRACESYSGOOD adds 0x80 to the stops at system calls, which tells them from a real SIGTRAP.
      if (watching && atPoint(tid, entries, seen)) {
        waitForOrder();
        if (order == Order::kill) {
          ::kill(child, SIGKILL);
          continue;  // the kill ends every thread; their ends are reported
        }
        // A run is held once: from here each thread is resumed without stops at its calls and runs
        // at full speed.
        watching = false;
      }
    } else if (signal != SIGTRAP && signal != SIGSTOP) {
      deliver = signal;  // its own (a SIGBUS that a guard takes, say)
    }
    ptrace(watching ? PTRACE_SYSCALL : PTRACE_CONT, tid, nullptr, deliver);
  }
  std::lock_guard<std::mutex> lock(mutex);
  // Set however the loop ended, so that nobody goes on waiting for a program that is gone.
  ended = true;
  changed.notify_all();
}

HeldRun::HeldRun(Scenario& scenario, std::string_view commandLine, const HoldPoint& point,
                 const RunOptions& options)
    : tracer_(std::make_unique<Tracer>()) {
  if (onWindows()) {
    // Here and at the returns below no thread is started, and wait() and the destructor recognise
    // such a run by that.
    ADD_FAILURE() << "a run is held natively only";
    return;
  }
  std::optional<std::vector<std::string>> arguments = argumentsFor(commandLine);
  if (!arguments) return;
  Prepared prepared = prepare(scenario, scenario.base_, ++scenario.runs_, *arguments, options, "");
  if (!prepared.ok) return;
  tracer_->point = point;
  tracer_->what = prepared.spawn;
  tracer_->what.traced = true;
  // A leak check at exit would trace the program itself, which a traced one
  // cannot be.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Added at the end because a later option overrides an earlier one: "abort_on_error=1" becomes
  // "abort_on_error=1:detect_leaks=0".
  tracer_->what.environment["ASAN_OPTIONS"] =
      std::string(asan != nullptr ? asan : "") + (asan != nullptr && *asan ? ":" : "") +
      "detect_leaks=0";
  // The thread uses the Tracer by its plain pointer, so it has to be joined, as wait() and the
  // destructor do, before the Tracer is destroyed.
  tracer_->thread = std::thread([tracer = tracer_.get()] { tracer->run(); });
}

HeldRun::~HeldRun() {
  if (!tracer_->thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(tracer_->mutex);
    if (!tracer_->ended && tracer_->pid > 0) ::kill(tracer_->pid, SIGKILL);
    // Besides the signal the order is needed: a tracer that waits in waitForOrder() would
    // otherwise not wake, and the join below would hang.
    if (tracer_->order == Tracer::Order::none) tracer_->order = Tracer::Order::kill;
  }
  tracer_->changed.notify_all();
  tracer_->thread.join();
}

bool HeldRun::waitUntilHeld(std::chrono::seconds timeout) {
  std::unique_lock<std::mutex> lock(tracer_->mutex);
  if (!tracer_->changed.wait_for(lock, timeout, [&] { return tracer_->held || tracer_->ended; })) {
    ADD_FAILURE() << "the program was neither held nor ended within " << timeout.count() << " s";
    return false;
  }
  // False without a failure when the program ended before it came to the point, so the caller has
  // to check the result.
  return tracer_->held;
}

pid_t HeldRun::pid() const {
  std::unique_lock<std::mutex> lock(tracer_->mutex);
  // The tracer's thread spawns the program, so the number may not be known yet. A run that was not
  // started has no thread, and its -1 is returned at once.
  tracer_->changed.wait(lock, [&] { return tracer_->pid != -1 || !tracer_->thread.joinable(); });
  return tracer_->pid;
}

void HeldRun::goOn() {
  {
    std::lock_guard<std::mutex> lock(tracer_->mutex);
    // May come before the program reaches its point, which it then passes without waiting.
    if (tracer_->order == Tracer::Order::none) tracer_->order = Tracer::Order::goOn;
  }
  tracer_->changed.notify_all();
}

void HeldRun::kill() {
  {
    std::lock_guard<std::mutex> lock(tracer_->mutex);
    if (tracer_->order == Tracer::Order::none) tracer_->order = Tracer::Order::kill;
    // While the program is held the tracer itself sends the kill when it sees the order; before
    // that it is waiting for the child and does not look at orders.
    if (!tracer_->held && !tracer_->ended && tracer_->pid > 0) ::kill(tracer_->pid, SIGKILL);
  }
  tracer_->changed.notify_all();
}

RunResult HeldRun::wait(std::chrono::seconds timeout) {
  RunResult result;
  if (!tracer_->thread.joinable()) return result;
  {
    std::unique_lock<std::mutex> lock(tracer_->mutex);
    // A run that is held has to be given goOn() or kill() first, or this lasts until the timeout.
    if (!tracer_->changed.wait_for(lock, timeout, [&] { return tracer_->ended; })) {
      result.timedOut = true;
      ADD_FAILURE() << "the program did not end within " << timeout.count() << " s";
      if (tracer_->pid > 0) ::kill(tracer_->pid, SIGKILL);
      if (tracer_->order == Tracer::Order::none) tracer_->order = Tracer::Order::kill;
      tracer_->changed.notify_all();
    }
  }
  // Joined after the lock is released, since the tracer needs it to report the end. A second
  // wait() finds no thread and returns an empty result.
  tracer_->thread.join();
  if (!result.timedOut) finish(tracer_->status, result);
  result.standardError = slurp(tracer_->what.standardError);
  return result;
}

ReportedRun Scenario::runAnsweringReports(std::string_view commandLine,
                                          const std::function<void(std::size_t)>& whileShown,
                                          const RunOptions& options,
                                          std::string_view programFolder) {
  ReportedRun reported;
  if (!onWindows()) {
    // Natively the reports are lines on standard error, sorted out after the run, and `whileShown`
    // is not called.
    reported.result = run(commandLine, options, programFolder);
    splitReports(reported.result.errorLines(), reported);
    return reported;
  }

  std::optional<std::vector<std::string>> arguments = argumentsFor(commandLine);
  if (!arguments) return reported;
  Prepared prepared = prepare(*this, base_, ++runs_, *arguments, options, programFolder);
  if (!prepared.ok) return reported;
  // Replaces the value that silenced all of wine's traces, so that the text of each box is written
  // to standard error for boxTexts().
  prepared.spawn.environment["WINEDEBUG"] = "-all,+msgbox";
  // Keyboard focus is the display's: one run at a time answers its boxes.
  std::string lockPath = kWinePrefix.string() + ".boxes";
  int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock >= 0) flock(lock, LOCK_EX);

  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  pid_t pid = spawn(prepared.spawn);
  int status = 0;
  bool ended = false;
  std::set<std::string> seen;
  std::size_t boxes = 0;
  auto stillRunning = [&] {
    // Makes one check without waiting. Once the end is seen it is not asked again: the child is
    // reaped by then, and another call would overwrite `status` with 0.
    if (!ended) ended = waitUntil(pid, std::chrono::steady_clock::now(), status);
    return !ended;
  };
  while (stillRunning()) {
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::vector<std::string> windows = reportWindows(pid);
    if (windows.size() > 1) ADD_FAILURE() << windows.size() << " error reports shown at once";
    for (const std::string& window : windows) {
      // Answered boxes are remembered by their window, as one may still be listed while it closes.
      if (!seen.insert(window).second) continue;
      std::size_t index = boxes++;
      // A modal box holds the program until it is answered.
      std::this_thread::sleep_for(300ms);
      EXPECT_TRUE(stillRunning()) << "the program ended while report " << index << " was shown";
      if (whileShown) whileShown(index);
      EXPECT_TRUE(stillRunning()) << "the program ended while report " << index << " was shown";
      // OK is the default button: Return in the box presses it. A key that
      // came before the box could take it is sent again, to this box only
      // (xdotool stops at a focus on a window that is gone).
      auto answered = std::chrono::steady_clock::now() + 20s;
      // The clock's starting point lies more than two seconds back, so the first round sends the
      // key at once and later rounds repeat it every two seconds.
      auto pressed = std::chrono::steady_clock::time_point();
      while (stillRunning() && std::chrono::steady_clock::now() < answered) {
        std::vector<std::string> now = reportWindows(pid);
        // The box has closed, so no further key is sent that might reach the next one.
        if (std::find(now.begin(), now.end(), window) == now.end()) break;
        if (std::chrono::steady_clock::now() - pressed > 2s) {
          xdotool({"windowfocus", "--sync", window, "key", "Return"});
          pressed = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(20ms);
      }
      std::vector<std::string> now = reportWindows(pid);
      EXPECT_TRUE(std::find(now.begin(), now.end(), window) == now.end())
          << "report " << index << " did not close on OK";
    }
    std::this_thread::sleep_for(20ms);
  }
  if (!ended) {
    killAndReap(pid);
    reported.result.timedOut = true;
    ADD_FAILURE() << "the program did not end within " << options.timeout.count()
                  << " s (command line [" << commandLine << "])";
  } else {
    finish(status, reported.result);
  }
  // Closing the descriptor also gives up the lock, and the next test process may answer its boxes.
  if (lock >= 0) close(lock);
  std::string trace = slurp(prepared.spawn.standardError);
  reported.reports = boxTexts(trace);
  // The texts come from the trace and the count from the display, so a box that one of them missed
  // shows up here.
  EXPECT_EQ(reported.reports.size(), boxes)
      << "boxes seen on the display and boxes traced differ:\n" << trace;
  return reported;
}

}  // namespace tarvenlok::e2e
