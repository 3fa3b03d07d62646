// The program's whole control flow: the configuration beside the executable,
// then each path of the command line in turn: a file converted at once, or a
// folder's out-of-date "*.txt" logs, several at once.

#include <algorithm>
#include <memory>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/index_page.h"
#include "archive/log_date.h"
#include "archive/search_data.h"
#include "driver/batch.h"
#include "driver/batch_rules.h"
#include "driver/command_line.h"
#include "driver/pool.h"
#include "platform/platform.h"
#include "render/page.h"
#include "speakers/speaker_directory.h"
#include "text/encoding.h"
#include "text/report_text.h"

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

// "path: what", the path with its control bytes made visible.
std::string reportLine(std::string_view path, std::string_view what) {
  std::string line = visible(path);
  line += ": ";
  line += what;
  return line;
}

// A line for standard error, finished.
void writeReport(std::string_view text) {
  std::string line = "tarvenlok: ";
  line += text;
  line += '\n';
  platform::writeError(line);
}

// Lines for standard error, held by a conversion that runs beside others so
// that they come out in the order a run on one thread gives them.
class Reports {
 public:
  // A failure, with the system's reason when it gave one.
  void failed(std::string_view path, std::string_view what, std::string_view reason) {
    std::string line = reportLine(path, what);
    if (!reason.empty()) {
      line += ": ";
      line += reason;
    }
    lines_.push_back(std::move(line));
  }
  void progress(std::string line) { lines_.push_back(std::move(line)); }

  void emit() {
    for (const std::string& line : lines_) writeReport(line);
    lines_.clear();
  }

 private:
  std::vector<std::string> lines_;
};

platform::SplitPath splitPath(std::string path) {
  std::size_t last = platform::lastSeparator(path);
  std::size_t nameStart = last == std::string::npos ? 0 : last + 1;
  return {std::move(path), nameStart};
}

std::string folderPart(std::string_view path) {
  std::size_t last = platform::lastSeparator(path);
  return std::string(last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1));
}

bool endsWithSeparator(std::string_view path) {
  return !path.empty() && platform::lastSeparator(path) == path.size() - 1;
}

// Why what stands at a page's name is no page to replace.
std::string_view notAPage(platform::PageState::Kind kind) {
  switch (kind) {
    case platform::PageState::folder: return "Is a directory";
    case platform::PageState::link: return "Is a symbolic link, not a page";
    case platform::PageState::other: return "Not a regular file";
    case platform::PageState::none:
    case platform::PageState::regular: break;
  }
  return {};
}

// Two names of one file, where the system tells which file a name is.
bool sameFile(std::uint64_t device, std::uint64_t number, std::uint64_t otherDevice,
              std::uint64_t otherNumber) {
  return number != 0 && device == otherDevice && number == otherNumber;
}

std::optional<std::uint64_t> lastWriteTime(const std::string& path) {
  platform::DirectoryEntry entry;
  if (!platform::findEntry(path, entry)) return std::nullopt;
  return entry.lastWriteTime;
}

// Dates the page as its log was read; see PageDating.
void datePage(const platform::InputFile& input, platform::PageFile& page,
              std::uint64_t programTime) {
  std::uint64_t written = page.lastWriteTime();
  if (input.lastWriteTime() == 0 || written == 0) return;  // nothing to go by: it keeps the time of its writing
  // Asked only now that `written` is known.
  PageDating dating =
      pageDatingFor(input.lastWriteTime(), programTime, written, !input.changedSinceOpened());
  for (int i = 0; i < dating.tryCount; ++i) {
    if (dating.keeps(page.setLastWriteTime(dating.tries[i]), written)) return;
  }
  page.setLastWriteTime(dating.staleTime);
}

enum class Conversion { written, neither, gone, failed, upToDate, claimed };

// A folder of the command line, opened once for all its logs and pages,
// with what killed runs left in it.
struct Room {
  platform::Folder folder;
  std::unique_ptr<platform::Leftovers> leftovers;
};

// An archive run's part of one log: where it stands in the tree and its
// folder, and what its search data holds.
struct ArchiveLog {
  std::size_t folder = 0;  // in Batch::folders
  std::string dataPath;
  std::string previous;  // page names of the logs before and after it
  std::string next;
  std::string date;
  // Read from its search data when the log is up to date; made anew when it
  // is converted. Empty when the log has no page.
  std::optional<LogSummary> summary;
  bool dataIsOurs = true;  // no file of another's stands at dataPath
};

// A folder of an archive run.
struct ArchiveFolder {
  std::string path;  // ends in a separator
  std::string relative;  // from the top, "/" after each folder; "" at the top
  std::string toTop;
  std::vector<std::string> names;  // of the folders above, nearest first
  std::vector<std::string> subfolders;
  std::vector<std::size_t> logs;  // tasks
  std::size_t tasksEnd = 0;  // its logs are done when every task before this is
  std::shared_ptr<Room> room;  // held until the archive is written
};

// What a run does with one entry of a folder, or one file named directly.
struct Task {
  enum Kind { convert, upToDate, unreachable, notOurs, again };
  Kind kind = convert;
  const platform::Folder* folder = nullptr;
  platform::SplitPath input;
  platform::SplitPath page;
  std::uint64_t device = 0;  // which file the input is, where known
  std::uint64_t number = 0;
  std::uint64_t logTime = 0;  // as listed
  int renderThreads = 1;
  bool namedDirectly = false;
  std::string reason;  // why an unreachable entry cannot be followed
  std::optional<ArchiveLog> archive;
  bool ok = true;
  Reports reports;
};

enum class PathRun { done, failed, namedNothing };

struct Batch {
  std::string executable;
  std::uint64_t programTime = UINT64_MAX;  // not found: every page is stale
  bool verbose = false;
  int threads = 1;
  SpeakerDirectory speakers;
  // The input that has each page of this run, and which file it is: no
  // page is written twice.
  struct Owner {
    std::string input;
    std::uint64_t device = 0;
    std::uint64_t number = 0;
  };
  std::unordered_map<std::string, Owner> pageOwners;
  // The folder of the last path run, kept for the next path in the same
  // folder, as a shell's "logs/*.txt" gives them: one listing for them all.
  std::shared_ptr<Room> lastRoom;

  bool loadConfiguration();
  // Why a path that names nothing does not, in `notFound`.
  PathRun convertPath(const std::string& path, std::string& notFound);
  std::shared_ptr<Room> roomOf(const std::string& folder, platform::Status& opened);
  Task& addTask(std::vector<Task>& tasks, const Room& room, std::string input,
                const platform::DirectoryEntry& entry);
  bool takePage(Task& task, const platform::Leftovers& leftovers);
  // The tasks of a folder's logs, which reach it through `room`.
  bool listFolder(const std::string& path, std::vector<Task>& tasks, std::shared_ptr<Room>& room);
  // An archive run's: the folder and every folder below it, and then what
  // the archive makes of them.
  bool archive = false;
  std::vector<ArchiveFolder> folders;
  // Each folder's files are written as soon as its logs are done, and what
  // its logs held is let go; only the list of pages is kept for the top.
  std::size_t foldersWritten = 0;
  std::vector<ListedPage> listedPages;
  Reports archiveReports;  // emitted after every log's, as one thread gives them
  bool archiveWell = true;
  bool listArchiveFolder(const std::string& path, std::size_t parent, std::string_view name,
                         std::vector<Task>& tasks);
  void prepareArchiveLog(Task& task, std::uint64_t logTime, std::uint64_t logSize,
                         const std::unordered_map<std::string, LogSummary*>& known);
  bool writeSearchData(Task& task, InputKind kind, SearchData& data,
                       std::optional<platform::PageFile>& file, const platform::InputFile& input);
  void writeDoneFolders(std::vector<Task>& tasks, std::size_t done);
  bool writeFolderFiles(ArchiveFolder& folder, std::vector<Task>& tasks, Reports& reports);
  bool writeArchivePages(std::vector<Task>& tasks);
  bool writeTables(const ArchiveFolder& folder, const std::vector<LogSummary>& logs,
                   Reports& reports);
  bool writeOwnFile(const platform::Folder& folder, const std::string& name, std::string_view text,
                    std::string_view marker, Reports& reports);
  Conversion convertFile(Task& task);
  void runTask(Task& task);
  int workersFor(const std::vector<Task>& tasks) const;
  bool runAll(std::vector<Task>& tasks);
};

bool Batch::loadConfiguration() {
  std::string path = folderPart(executable) + "tarvenlok.dat";
  std::string bytes;
  if (!platform::readWholeFile(path, bytes)) {
    platform::showErrorReport(path, kCannotOpen);
    return false;
  }
  // Read by the rule the logs are read by: a file saved as UTF-8 gives the
  // same names as one saved as Shift_JIS.
  std::string converted;
  int dropped = loadSpeakerDirectory(asShiftJis(bytes, converted), speakers);
  for (int i = 0; i < dropped; ++i) platform::showErrorReport("", kTooManySpeakers);
  return true;
}

// One input to its page. Failures are reported where their reasons are
// known; an input of neither kind is no failure and gets no page.
Conversion Batch::convertFile(Task& task) {
  const std::string& path = task.input.path;
  Reports& reports = task.reports;
  if (platform::sameFileName(task.page.path, path)) {
    reports.failed(path, "its page would replace it; not converted", "");
    return Conversion::failed;
  }
  // A log that another run is converting is left to it: its page is dated
  // by the version it read. An archive's log is waited for instead, as the
  // archive needs what its conversion finds.
  platform::LogClaim claim;
  if (!claim.take(*task.folder, task.input.name(), task.archive.has_value())) {
    return Conversion::claimed;
  }
  // A run that just let the claim go may have made the page up to date.
  if (!task.namedDirectly && !task.archive) {
    platform::PageState page = platform::pageState(*task.folder, task.page.name());
    if (page.kind == platform::PageState::regular &&
        !sameFile(task.device, task.number, page.device, page.number) &&
        !isStale(task.logTime, programTime, page.lastWriteTime)) {
      return Conversion::upToDate;
    }
  }
  platform::InputFile input;
  platform::InputFile::OpenResult opened = input.open(*task.folder, task.input.name());
  switch (opened.opened) {
    case platform::InputFile::Opened::yes:
      break;
    case platform::InputFile::Opened::missing:
      if (task.namedDirectly) reports.failed(path, "cannot be read", opened.reason);
      return Conversion::gone;
    case platform::InputFile::Opened::unreadable:
      reports.failed(path, "cannot be read", opened.reason);
      return Conversion::failed;
    case platform::InputFile::Opened::tooLarge:
      reports.failed(path, "too large to convert", "");
      return Conversion::failed;
  }
  // Only a regular file is replaced, and never the log itself, whatever
  // links make its name meet the page's.
  platform::PageState standing = platform::pageState(*task.folder, task.page.name());
  if (std::string_view why = notAPage(standing.kind); !why.empty()) {
    reports.failed(task.page.path, "cannot be written", why);
    return Conversion::failed;
  }
  if (sameFile(input.device(), input.number(), standing.device, standing.number)) {
    reports.failed(path, "its page would replace it; not converted", "");
    return Conversion::failed;
  }
  try {
    platform::PageFile page(*task.folder, task.page, input.mode());
    RenderOptions options;
    options.threads = task.renderThreads;
    options.inputDoneBefore = [&input](const char* position) { input.doneBefore(position); };
    // A log's search data is written as its page is, in pieces as it is
    // made; where a file of another's stands, it is made and dropped.
    std::optional<platform::PageFile> dataFile;
    if (task.archive && task.archive->dataIsOurs) {
      dataFile.emplace(*task.folder, splitPath(task.archive->dataPath), input.mode());
    }
    SearchData searchData(dataFile ? &*dataFile : nullptr);
    std::vector<std::unique_ptr<platform::PageFile>> parts;
    if (task.archive) {
      options.archive = &searchData;
      options.navigation =
          pageNavigation(task.archive->previous, task.archive->next,
                         folders[task.archive->folder].toTop);
      options.pageName.assign(task.page.name());
      options.partSink = [&](int part) -> PageSink* {
        parts.push_back(std::make_unique<platform::PageFile>(
            *task.folder,
            splitPath(std::string(task.page.folder()) + partPageName(task.page.name(), part)),
            input.mode()));
        return parts.back().get();
      };
    }
    InputKind kind = renderPage(path, input.bytes(), speakers, page, options);
    // Even its kind may be of another version than the rest.
    if (input.wasCut()) {
      reports.failed(path, "cut short while it was read; not converted", "");
      return Conversion::failed;
    }
    if (input.rewrittenWhileRead()) {
      reports.failed(path, "changed while it was read; not converted", "");
      return Conversion::failed;
    }
    if (kind == InputKind::neither) return Conversion::neither;
    // The data goes first: a page that is up to date has its data.
    if (task.archive && !writeSearchData(task, kind, searchData, dataFile, input)) {
      return Conversion::failed;
    }
    // The first part last, so that a page that is up to date has them all.
    for (std::unique_ptr<platform::PageFile>& part : parts) {
      if (platform::Status committed = part->commit(); !committed) {
        reports.failed(task.page.path, "cannot be written", committed.reason);
        return Conversion::failed;
      }
    }
    datePage(input, page, programTime);
    if (platform::Status committed = page.commit(); !committed) {
      reports.failed(task.page.path, "cannot be written", committed.reason);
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

Task& Batch::addTask(std::vector<Task>& tasks, const Room& room, std::string input,
                     const platform::DirectoryEntry& entry) {
  Task& task = tasks.emplace_back();
  task.folder = &room.folder;
  task.input = splitPath(std::move(input));
  task.page = pageOf(task.input);
  task.device = entry.device;
  task.number = entry.number;
  task.logTime = entry.lastWriteTime;
  // An archive's page is rendered in one walk, as its anchors count what
  // came before them; a large log then takes one thread like any other.
  task.renderThreads = archive ? 1 : renderThreadsFor(entry.size, threads);
  return task;
}

// The folder `folder` opened, or the last one when it is the same.
std::shared_ptr<Room> Batch::roomOf(const std::string& folder, platform::Status& opened) {
  if (lastRoom && lastRoom->folder.path() == folder) return lastRoom;
  auto room = std::make_shared<Room>();
  opened = room->folder.open(folder);
  if (!opened) return nullptr;
  room->leftovers = std::make_unique<platform::Leftovers>(room->folder);
  lastRoom = room;
  return room;
}

// The task's page is this run's to write: no input before this one had it
// (else that is reported), and what killed runs left of it is gone.
// `leftovers` are those of its folder. Asked on the run's own thread only.
// The same log named twice (a folder and a file in it) is converted once,
// and is no failure.
bool Batch::takePage(Task& task, const platform::Leftovers& leftovers) {
  auto [owner, claimed] =
      pageOwners.try_emplace(task.page.path, Owner{task.input.path, task.device, task.number});
  if (!claimed) {
    const Owner& first = owner->second;
    if (sameFile(task.device, task.number, first.device, first.number)) {
      task.kind = Task::again;
      return false;
    }
    task.kind = Task::notOurs;
    task.reports.failed(task.input.path,
                        "shares its page with " + visible(first.input) + "; not converted", "");
    return false;
  }
  leftovers.removeOf(task.page.name());
  return true;
}

// A log of neither kind is said to be so when it was named directly, and
// for every log looked at when asked to be verbose.
void Batch::runTask(Task& task) {
  const std::string& input = task.input.path;
  switch (task.kind) {
    case Task::upToDate:
      if (verbose) task.reports.progress(reportLine(input, "up to date"));
      return;
    case Task::unreachable:
      task.reports.failed(input, "cannot be followed", task.reason);
      task.ok = false;
      return;
    case Task::notOurs:  // its page is another input's; reported when listed
      task.ok = false;
      return;
    case Task::again:  // converted already in this run
      return;
    case Task::convert:
      break;
  }
  switch (convertFile(task)) {
    case Conversion::written:
      if (verbose) task.reports.progress(reportLine(input, "converted to " + visible(task.page.path)));
      return;
    case Conversion::neither:
      if (task.namedDirectly || verbose) task.reports.progress(reportLine(input, kNeitherKind));
      return;
    case Conversion::upToDate:
      if (verbose) task.reports.progress(reportLine(input, "up to date"));
      return;
    case Conversion::claimed:
      if (verbose) task.reports.progress(reportLine(input, "being converted by another run"));
      return;
    case Conversion::gone:
      // A log of the folder's listing that has gone since is no failure.
      if (!task.namedDirectly) return;
      break;
    case Conversion::failed:
      break;
  }
  task.ok = false;
}

// Threads only where there is work: none beside the run's own for a folder
// with nothing to convert, and no more than it has logs to convert.
int Batch::workersFor(const std::vector<Task>& tasks) const {
  auto converting = std::count_if(tasks.begin(), tasks.end(),
                                  [](const Task& task) { return task.kind == Task::convert; });
  return static_cast<int>(std::clamp<std::ptrdiff_t>(converting, 1, threads));
}

// Runs them all, several at once. Each one's reports come out as soon as
// those of all before it have. False when any failed.
bool Batch::runAll(std::vector<Task>& tasks) {
  std::mutex largeOne;
  std::mutex reporting;
  std::vector<bool> done(tasks.size(), false);
  std::size_t reported = 0;
  bool allWell = true;
  runAtOnce(tasks.size(), workersFor(tasks), [&](std::size_t i) {
    Task& task = tasks[i];
    if (task.kind == Task::convert && task.renderThreads > 1) {
      std::lock_guard<std::mutex> held(largeOne);
      runTask(task);
    } else {
      runTask(task);
    }
    std::lock_guard<std::mutex> held(reporting);
    done[i] = true;
    std::size_t before = reported;
    for (; reported < tasks.size() && done[reported]; ++reported) {
      tasks[reported].reports.emit();
      if (!tasks[reported].ok) allWell = false;
    }
    if (archive && reported != before) writeDoneFolders(tasks, reported);
  });
  return allWell;
}

bool Batch::listFolder(const std::string& path, std::vector<Task>& tasks,
                       std::shared_ptr<Room>& room) {
  std::string folder = path;
  if (!endsWithSeparator(folder)) folder.push_back(platform::pathSeparator());
  platform::Status listed;
  room = roomOf(folder, listed);
  auto visit = [&](const platform::DirectoryEntry& entry) {
    if (!isLogName(entry.name)) return;
    if (entry.isDirectory && entry.unreachable.empty()) return;
    Task& task = addTask(tasks, *room, folder + entry.name, entry);
    if (!entry.unreachable.empty()) {
      task.kind = Task::unreachable;
      task.reason = entry.unreachable;
      return;
    }
    if (!takePage(task, *room->leftovers)) return;
    // Only a page that is a regular file can be up to date; anything else
    // at its name is reported when its log is converted.
    platform::PageState page = platform::pageState(room->folder, task.page.name());
    if (page.kind == platform::PageState::regular &&
        !sameFile(task.device, task.number, page.device, page.number) &&
        !isStale(entry.lastWriteTime, programTime, page.lastWriteTime)) {
      task.kind = Task::upToDate;
    }
  };
  if (room) listed = platform::forEachEntry(room->folder, "*.txt", visit);
  if (!listed) {
    Reports unlisted;
    unlisted.failed(path, "cannot be listed", listed.reason);
    unlisted.emit();
  }
  return listed.ok;
}

// The folder's logs, in the order of their names, each with the logs before
// and after it; then its subfolders. Links to folders are not entered, so
// that the archive keeps to its own tree and no loop of links can hold it.
bool Batch::listArchiveFolder(const std::string& path, std::size_t parent, std::string_view name,
                              std::vector<Task>& tasks) {
  std::size_t index = folders.size();
  ArchiveFolder& added = folders.emplace_back();
  added.tasksEnd = tasks.size();  // where it cannot be listed
  added.path = path;
  if (!endsWithSeparator(added.path)) added.path.push_back(platform::pathSeparator());
  if (parent != SIZE_MAX) {
    added.relative = folders[parent].relative + std::string(name) + "/";
    added.toTop = folders[parent].toTop + "../";
    added.names.emplace_back(name);
    added.names.insert(added.names.end(), folders[parent].names.begin(),
                       folders[parent].names.end());
  }
  std::string folder = added.path;
  std::vector<platform::DirectoryEntry> logs;
  std::vector<std::string> subfolders;
  Reports notes;
  auto room = std::make_shared<Room>();
  platform::Status listed = room->folder.open(folder);
  if (listed) {
    room->leftovers = std::make_unique<platform::Leftovers>(room->folder);
    folders[index].room = room;
    listed = platform::forEachSubfolder(folder, [&](const std::string& subfolder,
                                                                   bool isLink) {
    if (isLink) {
      notes.progress(reportLine(folder + subfolder, "a link to a folder; not entered"));
    } else {
      subfolders.push_back(subfolder);
    }
  });
  }
  if (listed) {
    listed = platform::forEachEntry(room->folder, "*.txt", [&](const platform::DirectoryEntry& entry) {
      if (isLogName(entry.name) && (!entry.isDirectory || !entry.unreachable.empty())) {
        logs.push_back(entry);
      }
    });
  }
  if (!listed) {
    notes.failed(path, "cannot be listed", listed.reason);
    notes.emit();
    return false;
  }
  notes.emit();
  std::sort(logs.begin(), logs.end(),
            [](const platform::DirectoryEntry& a, const platform::DirectoryEntry& b) {
              return a.name < b.name;
            });
  std::sort(subfolders.begin(), subfolders.end());
  // What the last run wrote of the folder's logs, in one file.
  std::vector<LogSummary> summaries;
  std::unordered_map<std::string, LogSummary*> known;
  std::string summaryText;
  if (platform::readWholeFile(folder + std::string(kSummaryFileName), summaryText) &&
      readSummaryFile(summaryText, summaries)) {
    for (LogSummary& summary : summaries) known.emplace(summary.pageName, &summary);
  }
  std::vector<std::string> pageNames;
  for (const platform::DirectoryEntry& entry : logs) {
    pageNames.emplace_back(pageOf(splitPath(folder + entry.name)).name());
  }
  for (std::size_t i = 0; i < logs.size(); ++i) {
    const platform::DirectoryEntry& entry = logs[i];
    folders[index].logs.push_back(tasks.size());
    Task& task = addTask(tasks, *room, folder + entry.name, entry);
    ArchiveLog& log = task.archive.emplace();
    log.folder = index;
    if (i > 0) log.previous = pageNames[i - 1];
    if (i + 1 < logs.size()) log.next = pageNames[i + 1];
    if (!entry.unreachable.empty()) {
      task.kind = Task::unreachable;
      task.reason = entry.unreachable;
    } else if (takePage(task, *room->leftovers)) {
      prepareArchiveLog(task, entry.lastWriteTime, entry.size, known);
    }
  }
  folders[index].subfolders = subfolders;
  folders[index].tasksEnd = tasks.size();
  bool allWell = true;
  for (const std::string& subfolder : subfolders) {
    if (!listArchiveFolder(folder + subfolder, index, subfolder, tasks)) allWell = false;
  }
  return allWell;
}

// Up to date when its page is, and the folder's summaries tell of this
// version of the log and of the same neighbours.
void Batch::prepareArchiveLog(Task& task, std::uint64_t logTime, std::uint64_t logSize,
                              const std::unordered_map<std::string, LogSummary*>& summaries) {
  ArchiveLog& log = *task.archive;
  const ArchiveFolder& folder = folders[log.folder];
  log.dataPath.assign(std::string(task.page.folder()) + searchDataName(task.page.name()));
  std::string stem(task.input.name());
  if (std::optional<LogDate> date = dateFromName(stem, folder.names)) {
    log.date = isoDate(*date);
  } else {
    log.date = isoDate(dateOfFileTime(logTime));
  }
  // Only a page that is a regular file can be up to date, as in a plain run.
  platform::PageState page = platform::pageState(*task.folder, task.page.name());
  bool pageUpToDate = page.kind == platform::PageState::regular &&
                      !sameFile(task.device, task.number, page.device, page.number) &&
                      !isStale(logTime, programTime, page.lastWriteTime);
  LogSummary summary;
  bool known = false;
  if (auto found = summaries.find(std::string(task.page.name()));
      pageUpToDate && found != summaries.end()) {
    summary = std::move(*found->second);
    known = true;
  }
  bool same = known && summary.logTime == logTime && summary.logSize == logSize &&
              summary.previous == log.previous && summary.next == log.next && summary.date == log.date;
  // A log to convert is converted, unless a file of another's stands where
  // its data would go.
  std::string start;
  if (!(pageUpToDate && same) && platform::readFileStart(log.dataPath, kMarkerWithin, start) &&
      !start.empty() && !writtenByUs(start, kSearchDataMarker)) {
    log.dataIsOurs = false;
  }
  if (pageUpToDate && (same || !log.dataIsOurs)) {
    task.kind = Task::upToDate;
    if (known) log.summary = std::move(summary);
  }
}

bool Batch::writeSearchData(Task& task, InputKind kind, SearchData& data,
                            std::optional<platform::PageFile>& file,
                            const platform::InputFile& input) {
  ArchiveLog& log = *task.archive;
  LogSummary summary;
  summary.pageName.assign(task.page.name());
  summary.kind = kind == InputKind::chatLog ? "chat" : "mail";
  // As the log was read, which is what a later run compares with its listing.
  summary.logTime = input.lastWriteTime();
  summary.logSize = input.bytes().size();
  summary.date = log.date;
  summary.previous = log.previous;
  summary.next = log.next;
  data.completeSummary(summary);
  log.summary = summary;
  if (!file) {
    task.reports.progress(reportLine(log.dataPath, "not written by tarvenlok; left as it is"));
    return true;
  }
  if (!data.finish()) {
    task.reports.failed(log.dataPath, "cannot be written", "");
    return false;
  }
  if (platform::Status committed = file->commit(); !committed) {
    task.reports.failed(log.dataPath, "cannot be written", committed.reason);
    return false;
  }
  return true;
}

// A file of the archive's own, written only when its text changed, and
// never over a file of that name that this program did not write.
bool Batch::writeOwnFile(const platform::Folder& folder, const std::string& name,
                         std::string_view text, std::string_view marker, Reports& reports) {
  std::string path = folder.path() + name;
  std::string old;
  if (platform::readWholeFile(path, old)) {
    if (old == text) return true;
    if (!writtenByUs(old, marker)) {
      reports.progress(reportLine(path, "not written by tarvenlok; left as it is"));
      return true;
    }
  }
  platform::PageFile file(folder, splitPath(path));
  if (!file.write(text)) {
    reports.failed(path, "cannot be written", "");
    return false;
  }
  if (platform::Status committed = file.commit(); !committed) {
    reports.failed(path, "cannot be written", committed.reason);
    return false;
  }
  return true;
}

// The folder's tables, where one of its logs was converted: the tables of
// the others are taken from the file as it stands. A page it lacks gets
// none, which the search takes as one that may hold anything.
bool Batch::writeTables(const ArchiveFolder& folder, const std::vector<LogSummary>& logs,
                        Reports& reports) {
  std::unordered_map<std::string, std::string> standing;
  std::string old;
  if (platform::readWholeFile(folder.path + std::string(kTablesName), old)) {
    for (auto& [href, table] : readTables(old)) standing[href] = std::move(table);
  }
  std::vector<PageTable> tables;
  for (const LogSummary& log : logs) {
    PageTable& page = tables.emplace_back();
    page.pageName = log.pageName;
    if (!log.pairs.empty()) {
      page.table = log.pairs;
    } else {
      std::string href;
      appendHref(href, log.pageName);
      if (auto found = standing.find(href); found != standing.end()) page.table = found->second;
    }
  }
  return writeOwnFile(folder.room->folder, std::string(kTablesName), tablesText(tables),
                      kTablesMarker, reports);
}

// The files of every folder whose logs are the first `done` tasks' that
// are not written yet. Folders are listed before their subfolders, and each
// one's logs after those of the folders before it. Asked under the lock of
// the reports, so on one thread at a time.
void Batch::writeDoneFolders(std::vector<Task>& tasks, std::size_t done) {
  for (; foldersWritten < folders.size() && folders[foldersWritten].tasksEnd <= done;
       ++foldersWritten) {
    if (!writeFolderFiles(folders[foldersWritten], tasks, archiveReports)) archiveWell = false;
  }
}

// A folder's index (and style sheet where it has none), its summaries and
// its tables; then its logs' summaries are let go.
bool Batch::writeFolderFiles(ArchiveFolder& folder, std::vector<Task>& tasks, Reports& reports) {
  if (!folder.room) return true;  // it could not be listed, which was said
  bool allWell = true;
  const platform::Folder& opened = folder.room->folder;
  FolderIndex index;
  bool tablesChanged = false;
  index.title = folder.path;
  index.toTop = folder.toTop;
  index.isTop = folder.relative.empty();
  index.subfolders = folder.subfolders;
  for (std::size_t i : folder.logs) {
    std::optional<LogSummary>& summary = tasks[i].archive->summary;
    if (!summary) continue;
    listedPages.push_back({folder.relative + summary->pageName, summary->date, summary->kind});
    index.logs.push_back(std::move(*summary));
    summary.reset();
    if (tasks[i].kind == Task::convert) tablesChanged = true;
  }
  if (tablesChanged && !writeTables(folder, index.logs, reports)) allWell = false;
  // The summaries before the index, which is written from them.
  if (!writeOwnFile(opened, std::string(kSummaryFileName), summaryFileText(index.logs),
                    kSummaryMarker, reports)) {
    allWell = false;
  }
  if (!writeOwnFile(opened, std::string(kIndexName), indexPageText(index), kArchivePageMarker,
                    reports)) {
    allWell = false;
  }
  // The user's own style sheet stays.
  std::string css = folder.path + std::string(kStyleSheetName);
  platform::DirectoryEntry existing;
  if (!platform::findEntry(css, existing)) {
    platform::PageFile file(opened, splitPath(css));
    if (!file.write(kStyleSheet) || !file.commit()) {
      reports.failed(css, "cannot be written", "");
      allWell = false;
    }
  }
  return allWell;
}

// The folders not written yet (all of them when the tree has no log), then
// the list of pages and the search page at the top.
bool Batch::writeArchivePages(std::vector<Task>& tasks) {
  writeDoneFolders(tasks, tasks.size());
  bool allWell = archiveWell;
  Reports& reports = archiveReports;
  std::sort(listedPages.begin(), listedPages.end());
  if (folders.empty() || !folders.front().room) {
    reports.emit();
    return false;
  }
  const platform::Folder& top = folders.front().room->folder;
  if (!writeOwnFile(top, std::string(kSearchListName), searchListText(listedPages),
                    kSearchListMarker, reports) ||
      !writeOwnFile(top, std::string(kSearchPageName), kSearchPage, kArchivePageMarker, reports)) {
    allWell = false;
  }
  reports.emit();
  return allWell;
}

PathRun Batch::convertPath(const std::string& path, std::string& notFound) {
  platform::DirectoryEntry first;
  if (platform::Status found = platform::findFirstEntry(path, first); !found) {
    notFound = found.reason;
    return PathRun::namedNothing;
  }
  std::vector<Task> tasks;
  std::shared_ptr<Room> room;  // held until its tasks are done
  if (!first.isDirectory) {
    platform::Status opened;
    room = roomOf(folderPart(path), opened);
    if (!room) {
      Reports unreached;
      unreached.failed(path, "cannot be read", opened.reason);
      unreached.emit();
      return PathRun::failed;
    }
    Task& task = addTask(tasks, *room, folderPart(path) + first.name, first);
    task.namedDirectly = true;
    takePage(task, *room->leftovers);
  } else if (archive) {
    folders.clear();
    foldersWritten = 0;
    listedPages.clear();
    archiveWell = true;
    bool listed = listArchiveFolder(path, SIZE_MAX, "", tasks);
    bool allWell = runAll(tasks);
    bool written = writeArchivePages(tasks);
    folders.clear();
    return written && listed && allWell ? PathRun::done : PathRun::failed;
  } else if (!listFolder(path, tasks, room)) {
    return PathRun::failed;
  }
  return runAll(tasks) ? PathRun::done : PathRun::failed;
}

}  // namespace

void reportUsageError(std::string_view problem) {
  std::string text = "tarvenlok: ";
  text += problem;
  text += '\n';
  text += usageText();
  platform::writeError(text);
}

int runBatch(const BatchOptions& options) {
  Batch batch;
  batch.executable = platform::executablePath();
  batch.verbose = options.verbose;
  batch.archive = options.archive;
  batch.threads =
      threadsToUse(options.jobs, std::getenv("TARVENLOK_JOBS"), platform::processorCount());
  if (!batch.loadConfiguration()) return 1;
  // The program's time is read once; a log's comes with its folder entry.
  batch.programTime = lastWriteTime(batch.executable).value_or(UINT64_MAX);

  std::string notFound;
  if (options.wholeLine) {
    PathRun whole = batch.convertPath(*options.wholeLine, notFound);
    if (whole != PathRun::namedNothing) return whole == PathRun::done ? 0 : 1;
    if (options.paths.empty()) return 1;
  } else if (options.paths.empty()) {
    reportUsageError("no path given");
    return 2;
  }

  bool allWell = true;
  for (const std::string& path : options.paths) {
    PathRun run = batch.convertPath(path, notFound);
    if (run == PathRun::namedNothing) {
      Reports nothing;
      nothing.failed(path, "cannot be found", notFound);
      nothing.emit();
    }
    if (run != PathRun::done) allWell = false;
  }
  return allWell ? 0 : 1;
}

}  // namespace tarvenlok
