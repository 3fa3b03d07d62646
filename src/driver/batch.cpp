// The program's whole control flow: the configuration beside the executable,
// then each path of the command line in turn: a file converted at once, or a
// folder's out-of-date "*.txt" logs, several at once.

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/batch.h"
#include "driver/command_line.h"
#include "driver/page_path.h"
#include "driver/pool.h"
#include "driver/report_text.h"
#include "platform/platform.h"
#include "render/page.h"
#include "speakers/speaker_directory.h"

namespace tarvenlok {
namespace {

// "%s が開けませんでした": the named file could not be opened.
constexpr std::string_view kCannotOpen =
    " \x82\xaa\x8aJ\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";
// "tarvenlok.datの指定数が大きすぎます．\nサイズを小さくするか，開発者に連絡して下さい"
constexpr std::string_view kTooManySpeakers =
    "tarvenlok.dat\x82\xcc\x8ew\x92\xe8\x90\x94\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac"
    "\x82\xdc\x82\xb7\x81" "D\n\x83T\x83" "C\x83Y\x82\xf0\x8f\xac\x82\xb3\x82\xad\x82\xb7"
    "\x82\xe9\x82\xa9\x81" "C\x8aJ\x94\xad\x8e\xd2\x82\xc9\x98" "A\x97\x8d\x82\xb5\x82\xc4"
    "\x89\xba\x82\xb3\x82\xa2";

constexpr std::string_view kNeitherKind = "neither a chat log nor a mail folder";

// A log this large is rendered in ranges on every thread, one such log at
// a time; smaller ones are converted several at once, one thread each.
constexpr std::uint64_t kLargeLog = std::uint64_t{4} << 20;

// The coarsest clock that a file system keeps times by: FAT's two seconds.
constexpr std::uint64_t kCoarsestTick = 2 * 10000000ULL;

SpeakerDirectory speakerDirectory;

// Everything up to and including the last separator; empty when there is none.
std::string folderPart(std::string_view path) {
  std::size_t last = platform::lastSeparator(path);
  return std::string(last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1));
}

bool endsWithSeparator(std::string_view path) {
  return !path.empty() && platform::lastSeparator(path) == path.size() - 1;
}

std::string pagePathOf(std::string_view input) {
  std::size_t last = platform::lastSeparator(input);
  return pagePathFor(input, last == std::string_view::npos ? 0 : last + 1);
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The Windows search also matches "*.txt" against short 8.3 names, so
// that "data.txt1" comes as "DATA~1.TXT" would; only the stored name counts.
bool isLogName(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view end = name.substr(name.size() - 4);
  return end[0] == '.' && lowerAscii(end[1]) == 't' && lowerAscii(end[2]) == 'x' &&
         lowerAscii(end[3]) == 't';
}

// "path: what", the path with its control bytes made visible.
std::string reportLine(std::string_view path, std::string_view what) {
  std::string line = visible(path);
  line += ": ";
  line += what;
  return line;
}

// Lines for standard error, held by a conversion that runs beside others so
// that they come out in the order a run on one thread gives them.
class Reports {
 public:
  // A failure of the call just made, with the system's reason when it gives one.
  void failed(std::string_view path, std::string_view what,
              const std::string& reason = platform::lastFailureReason()) {
    std::string line = reportLine(path, what);
    if (!reason.empty()) line += ": " + reason;
    lines_.push_back({std::move(line), false});
  }
  void progress(std::string line) { lines_.push_back({std::move(line), true}); }

  void emit() {
    for (const Line& line : lines_) {
      if (line.progress) {
        platform::reportProgress(line.text);
      } else {
        platform::reportFailure(line.text);
      }
    }
    lines_.clear();
  }

 private:
  struct Line {
    std::string text;
    bool progress;
  };
  std::vector<Line> lines_;
};

bool loadConfiguration(const std::string& executable) {
  std::string path = folderPart(executable) + "tarvenlok.dat";
  std::string bytes;
  if (!platform::readWholeFile(path, bytes)) {
    platform::showErrorReport(path, kCannotOpen);
    return false;
  }
  int dropped = loadSpeakerDirectory(bytes, speakerDirectory);
  for (int i = 0; i < dropped; ++i) platform::showErrorReport("", kTooManySpeakers);
  return true;
}

bool lastWriteTime(const std::string& path, std::uint64_t& time) {
  platform::DirectoryEntry entry;
  if (!platform::findEntry(path, entry)) return false;
  time = entry.lastWriteTime;
  return true;
}

std::string_view nameIn(std::string_view path) {
  std::size_t last = platform::lastSeparator(path);
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

// The page's last-write time: its input's as it was opened, or the
// program's when that is later, so that the next run takes the page as up
// to date. That is sound only when whatever writes the input from now on
// gives it a later time: the input has not changed since it was opened, and
// the file system's clock, as it dated the page's last piece, has moved past
// that time. Otherwise the page is dated before its input, so that the next
// run converts it again.
void datePage(const platform::InputFile& input, platform::PageFile& page,
              std::uint64_t programTime) {
  std::uint64_t inputTime = input.lastWriteTime();
  std::uint64_t written = page.lastWriteTime();
  if (inputTime == 0 || written == 0) return;  // nothing to go by: it keeps the time of its writing
  bool unchanged = !input.changedSinceOpened();  // asked only now that `written` is known
  if (unchanged) {
    // The program's time may be finer than the page's file system keeps,
    // which may round it down, below the program's.
    std::uint64_t upToDate = programTime == UINT64_MAX ? inputTime : std::max(inputTime, programTime);
    for (std::uint64_t time : {upToDate, upToDate + kCoarsestTick}) {
      if (time >= written) break;
      std::uint64_t kept = page.setLastWriteTime(time);
      if (kept >= upToDate && kept < written) return;
    }
  }
  page.setLastWriteTime(inputTime > kCoarsestTick ? inputTime - kCoarsestTick : 1);
}

// True when a page must be made again: it is missing, or older than its log
// or than the program. Equal times count as up to date.
bool isStale(std::uint64_t logTime, std::uint64_t programTime, const std::string& page) {
  std::uint64_t pageTime = 0;
  if (!lastWriteTime(page, pageTime)) return true;
  return logTime > pageTime || programTime > pageTime;
}

// -j, else TARVENLOK_JOBS, else every processor that the platform offers.
int threadsToUse(unsigned jobs) {
  if (jobs >= 1) return static_cast<int>(std::min(jobs, kMostJobs));
  const char* variable = std::getenv("TARVENLOK_JOBS");
  if (variable != nullptr && *variable != '\0') {
    char* end = nullptr;
    long count = std::strtol(variable, &end, 10);
    if (*end == '\0' && count >= 1) return static_cast<int>(std::min<long>(count, kMostJobs));
  }
  return platform::processorCount();
}

enum class Conversion { written, neither, gone, failed };

// One input to its page. Failures are reported where their reasons are
// known; an input of neither kind is no failure and gets no page.
Conversion convertFile(const std::string& path, const std::string& pagePath, int threads,
                       std::uint64_t programTime, Reports& reports) {
  try {
    if (platform::sameFileName(pagePath, path)) {
      reports.failed(path, "its page would replace it; not converted", "");
      return Conversion::failed;
    }
    platform::InputFile input;
    if (!input.open(path)) {
      if (input.missing()) return Conversion::gone;
      reports.failed(path, "cannot be read");
      return Conversion::failed;
    }
    platform::PageFile page(pagePath);
    RenderOptions options;
    options.threads = threads;
    options.inputDoneBefore = [&input](const char* position) { input.doneBefore(position); };
    InputKind kind = renderPage(path, input.bytes(), speakerDirectory, page, options);
    if (kind == InputKind::neither) return Conversion::neither;
    if (input.wasCut()) {
      reports.failed(path, "cut short while it was read; not converted", "");
      return Conversion::failed;
    }
    datePage(input, page, programTime);
    if (!page.commit()) {
      reports.failed(pagePath, "cannot be written");
      return Conversion::failed;
    }
    return Conversion::written;
  } catch (const std::bad_alloc&) {
    reports.failed(path, "too large to convert", "");
    return Conversion::failed;
  } catch (const std::length_error&) {
    reports.failed(path, "too large to convert", "");
    return Conversion::failed;
  }
}

// What a run does with one entry of a folder, or one file named directly.
struct Task {
  enum Kind { convert, upToDate, unreachable, notOurs };
  Kind kind = convert;
  std::string input;
  std::string page;
  std::uint64_t size = 0;
  bool namedDirectly = false;
  std::string reason;  // why an unreachable entry cannot be followed
  bool ok = true;
  Reports reports;
};

enum class PathRun { done, failed, namedNothing };

struct Batch {
  std::string executable;
  std::uint64_t programTime = UINT64_MAX;  // not found: every page is stale
  bool verbose = false;
  int threads = 1;
  // The input that has each page of this run: no page is written twice.
  std::unordered_map<std::string, std::string> pageOwners;

  PathRun convertPath(const std::string& path);
  bool takePage(Task& task, const platform::Leftovers& leftovers);
  bool listFolder(const std::string& path, std::vector<Task>& tasks);
  void runTask(Task& task);
  bool runAll(std::vector<Task>& tasks);
};

// The task's page is this run's to write: no input before this one had it
// (else that is reported), and what killed runs left of it is gone.
// `leftovers` are those of its folder. Asked on the run's own thread only.
bool Batch::takePage(Task& task, const platform::Leftovers& leftovers) {
  auto [owner, claimed] = pageOwners.try_emplace(task.page, task.input);
  if (!claimed) {
    task.reports.failed(task.input,
                        "shares its page with " + visible(owner->second) + "; not converted", "");
    return false;
  }
  leftovers.removeOf(nameIn(task.page));
  return true;
}

// A log of neither kind is said to be so when it was named directly, and
// for every log looked at when asked to be verbose.
void Batch::runTask(Task& task) {
  switch (task.kind) {
    case Task::upToDate:
      if (verbose) task.reports.progress(reportLine(task.input, "up to date"));
      return;
    case Task::unreachable:
      task.reports.failed(task.input, "cannot be followed", task.reason);
      task.ok = false;
      return;
    case Task::notOurs:  // its page is another input's; reported when listed
      task.ok = false;
      return;
    case Task::convert:
      break;
  }
  int renderThreads = task.size >= kLargeLog ? threads : 1;
  switch (convertFile(task.input, task.page, renderThreads, programTime, task.reports)) {
    case Conversion::written:
      if (verbose) {
        task.reports.progress(
            reportLine(task.input, "converted to " + visible(task.page)));
      }
      return;
    case Conversion::neither:
      if (task.namedDirectly || verbose) task.reports.progress(reportLine(task.input, kNeitherKind));
      return;
    case Conversion::gone:
      // A log of the folder's listing that has gone since is no failure.
      if (!task.namedDirectly) return;
      task.reports.failed(task.input, "cannot be read");
      break;
    case Conversion::failed:
      break;
  }
  task.ok = false;
}

// Runs them all, several at once. Each one's reports come out as soon as
// those of all before it have. False when any failed.
bool Batch::runAll(std::vector<Task>& tasks) {
  std::mutex largeOne;
  std::mutex reporting;
  std::vector<bool> done(tasks.size(), false);
  std::size_t reported = 0;
  bool allWell = true;
  runAtOnce(tasks.size(), threads, [&](std::size_t i) {
    Task& task = tasks[i];
    if (task.kind == Task::convert && task.size >= kLargeLog) {
      std::lock_guard<std::mutex> held(largeOne);
      runTask(task);
    } else {
      runTask(task);
    }
    std::lock_guard<std::mutex> held(reporting);
    done[i] = true;
    for (; reported < tasks.size() && done[reported]; ++reported) {
      tasks[reported].reports.emit();
      if (!tasks[reported].ok) allWell = false;
    }
  });
  return allWell;
}

bool Batch::listFolder(const std::string& path, std::vector<Task>& tasks) {
  std::string folder = path;
  if (!endsWithSeparator(folder)) folder.push_back(platform::pathSeparator());
  platform::Leftovers leftovers(folder);
  auto visit = [&](const platform::DirectoryEntry& entry) {
    if (!isLogName(entry.name)) return;
    if (entry.isDirectory && entry.unreachable.empty()) return;
    Task& task = tasks.emplace_back();
    task.input = folder + entry.name;
    task.size = entry.size;
    task.page = pagePathOf(task.input);
    if (!entry.unreachable.empty()) {
      task.kind = Task::unreachable;
      task.reason = entry.unreachable;
    } else if (!takePage(task, leftovers)) {
      task.kind = Task::notOurs;
    } else if (!isStale(entry.lastWriteTime, programTime, task.page)) {
      task.kind = Task::upToDate;
    }
  };
  return platform::forEachEntry(folder + "*.txt", visit);
}

PathRun Batch::convertPath(const std::string& path) {
  platform::DirectoryEntry first;
  if (!platform::findFirstEntry(path, first)) return PathRun::namedNothing;
  std::vector<Task> tasks;
  if (!first.isDirectory) {
    Task& task = tasks.emplace_back();
    task.input = folderPart(path) + first.name;
    task.size = first.size;
    task.namedDirectly = true;
    task.page = pagePathOf(task.input);
    if (!takePage(task, platform::Leftovers(folderPart(task.page)))) task.kind = Task::notOurs;
  } else if (!listFolder(path, tasks)) {
    Reports unlisted;
    unlisted.failed(path, "cannot be listed");
    unlisted.emit();
    return PathRun::failed;
  }
  return runAll(tasks) ? PathRun::done : PathRun::failed;
}

}  // namespace

int runBatch(const BatchOptions& options) {
  Batch batch;
  batch.executable = platform::executablePath();
  batch.verbose = options.verbose;
  batch.threads = threadsToUse(options.jobs);
  if (!loadConfiguration(batch.executable)) return 1;
  // The program's time is read once; a log's comes with its folder entry.
  lastWriteTime(batch.executable, batch.programTime);

  if (options.wholeLine) {
    PathRun whole = batch.convertPath(*options.wholeLine);
    if (whole != PathRun::namedNothing) return whole == PathRun::done ? 0 : 1;
    if (options.paths.empty()) return 1;
  } else if (options.paths.empty()) {
    platform::reportUsageError("no path given");
    return 2;
  }

  bool allWell = true;
  for (const std::string& path : options.paths) {
    PathRun run = batch.convertPath(path);
    if (run == PathRun::namedNothing) {
      Reports nothing;
      nothing.failed(path, "cannot be found");
      nothing.emit();
    }
    if (run != PathRun::done) allWell = false;
  }
  return allWell ? 0 : 1;
}

}  // namespace tarvenlok
