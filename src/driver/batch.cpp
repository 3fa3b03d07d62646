// The program's whole control flow: the configuration beside the executable,
// then each path of the command line in turn: a file converted at once, or a
// folder's out-of-date "*.txt" logs, several at once.

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "archive/index_page.h"
#include "archive/search_data.h"
#include "driver/batch.h"
#include "driver/batch_rules.h"
#include "driver/batch_internal.h"
#include "driver/command_line.h"
#include "driver/pool.h"
#include "platform/platform.h"
#include "render/page.h"
#include "render/ranges.h"
#include "speakers/speaker_directory.h"
#include "text/encoding.h"
#include "text/report_text.h"

namespace tarvenlok {
namespace batch {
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

}  // namespace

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

namespace {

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

std::optional<std::uint64_t> lastWriteTime(const std::string& path) {
  platform::DirectoryEntry entry;
  if (!platform::findEntry(path, entry)) return std::nullopt;
  return entry.lastWriteTime;
}

// The threads that render large logs, started for the first and kept for
// the rest, one log at a time. They are never joined: the process ends
// them as it ends, so that a run waits neither for each to wind down nor
// for their buffers to be freed.
Crew& largeLogCrew() {
  static Crew* crew = new Crew(0);
  return *crew;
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

}  // namespace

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
  // An archive's walks hold no more of their logs together than its
  // budget: the bytes are taken before anything else is, so that a walk
  // that waits for them holds nothing another run or walk waits for.
  struct Held {
    HeldBytes* budget = nullptr;
    std::uint64_t bytes = 0;
    ~Held() {
      if (budget != nullptr) budget->give(bytes);
    }
  } held;
  if (task.archive) {
    held.bytes = platform::InputFile::heldOf(task.logSize, kArchiveGiveBackStep);
    archiveHeld.take(held.bytes);
    held.budget = &archiveHeld;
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
  std::unique_ptr<WalkRoom> room = task.archive ? takeWalkRoom() : nullptr;
  platform::InputFile input(room ? std::move(room->input) : std::string());
  struct Kept {
    Batch& batch;
    std::unique_ptr<WalkRoom>& room;
    platform::InputFile& input;
    ~Kept() {
      if (!room) return;
      room->input = input.takeRoom();
      batch.giveWalkRoom(std::move(room));
    }
  } kept{*this, room, input};
  // A large log's threads may still be giving its input back as its page
  // is committed; they are done before the input goes.
  struct Finished {
    bool large;
    ~Finished() {
      if (large) largeLogCrew().finish();
    }
  } finished{task.renderThreads > 1};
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
  // The old page of a large log lets go of its memory beside the render,
  // so that its removal, once the new page has replaced it, is short.
  std::optional<std::thread> releasing;
  if (task.renderThreads > 1 && standing.kind == platform::PageState::regular) {
    try {
      releasing.emplace([&task] { platform::releaseCachedPage(*task.folder, task.page.name()); });
    } catch (const std::system_error&) {
    }
  }
  struct Joined {
    std::optional<std::thread>& thread;
    ~Joined() {
      if (thread) thread->join();
    }
  } joined{releasing};
  try {
    platform::PageFile page(*task.folder, task.page, input.mode());
    RenderOptions options;
    options.threads = task.renderThreads;
    if (task.renderThreads > 1) options.crew = &largeLogCrew();
    // An archive's log is walked on one thread, beside as many others: what
    // its walk has passed goes back a megabyte at a time.
    std::size_t giveBackStep =
        task.archive ? kArchiveGiveBackStep : platform::InputFile::kGiveBackStep;
    options.inputDoneBefore = [&input, giveBackStep](const char* position) {
      input.doneBefore(position, giveBackStep);
    };
    options.inputDoneStep = giveBackStep;
    // A log's search data is written as its page is, in pieces as it is
    // made; where a file of another's stands, it is made and dropped.
    std::optional<platform::PageFile> dataFile;
    if (task.archive && task.archive->dataIsOurs) {
      dataFile.emplace(*task.folder, splitPath(task.archive->dataPath), input.mode());
    }
    // Only an archive's log has search data: its tables are not made for a
    // plain page, where they would cost a quarter of a megabyte each.
    std::optional<SearchData> searchData;
    if (task.archive) {
      searchData.emplace(dataFile ? &*dataFile : nullptr, room ? &room->data : nullptr);
    }
    // A part is put in place once the next begins, so that a log of a
    // thousand parts holds one open at a time, not a thousand; the first
    // page still goes last, so a page that is up to date has them all.
    std::unique_ptr<platform::PageFile> part;
    int parts = 0;
    platform::Status partsWritten;
    auto commitPart = [&] {
      if (!part) return;
      if (platform::Status committed = part->commit(); !committed && partsWritten) {
        partsWritten = committed;
      }
      part.reset();
    };
    if (task.archive) {
      options.pieceSize = kArchivePieceSize;
      options.pieceRoom = &room->piece;
      options.archive = &*searchData;
      options.navigation =
          pageNavigation(task.archive->previous, task.archive->next,
                         folders[task.archive->folder].toTop);
      options.pageName.assign(task.page.name());
      options.partSink = [&](int number) -> PageSink* {
        commitPart();
        part = std::make_unique<platform::PageFile>(
            *task.folder,
            splitPath(std::string(task.page.folder()) + partPageName(task.page.name(), number)),
            input.mode());
        ++parts;
        return part.get();
      };
      options.maySplit = [&](int count) { return maySplit(task, count); };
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
    if (task.archive && !writeSearchData(task, kind, *searchData, dataFile, input)) {
      return Conversion::failed;
    }
    // The first part last, so that a page that is up to date has them all.
    commitPart();
    if (!partsWritten) {
      reports.failed(task.page.path, "cannot be written", partsWritten.reason);
      return Conversion::failed;
    }
    datePage(input, page, programTime);
    if (platform::Status committed = page.commit(); !committed) {
      reports.failed(task.page.path, "cannot be written", committed.reason);
      return Conversion::failed;
    }
    if (task.archive) removeLostParts(task, parts + 1);
    return Conversion::written;
  } catch (const std::bad_alloc&) {
    reports.failed(path, "too large to convert", "");
    return Conversion::failed;
  } catch (const std::length_error&) {
    reports.failed(path, "too large to convert", "");
    return Conversion::failed;
  }
}

std::unique_ptr<WalkRoom> Batch::takeWalkRoom() {
  std::lock_guard<std::mutex> held(walkRoomsMutex);
  if (walkRooms.empty()) return std::make_unique<WalkRoom>();
  std::unique_ptr<WalkRoom> room = std::move(walkRooms.back());
  walkRooms.pop_back();
  return room;
}

// A buffer that grew past what a room keeps goes now.
void Batch::giveWalkRoom(std::unique_ptr<WalkRoom> room) {
  for (std::string* buffer : {&room->input, &room->piece, &room->data.records, &room->data.message}) {
    if (buffer->capacity() > WalkRoom::kKept) std::string().swap(*buffer);
  }
  std::lock_guard<std::mutex> held(walkRoomsMutex);
  walkRooms.push_back(std::move(room));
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
  task.logSize = entry.size;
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
// those of all before it have. False when any failed. A large log renders
// on every thread: it is converted once the small ones are done, one large
// log at a time, so that its threads meet no other conversion. An
// archive's logs are taken in archiveOrder, and what is written as they
// are done (tables, each folder's files) is written by one thread at a
// time outside the lock of the reports, so that the others go on.
bool Batch::runAll(std::vector<Task>& tasks) {
  auto isLarge = [](const Task& task) { return task.kind == Task::convert && task.renderThreads > 1; };
  int workers = workersFor(tasks);
  std::vector<std::size_t> order;
  if (archive) {
    std::vector<std::uint64_t> work(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      work[i] = tasks[i].kind == Task::convert ? tasks[i].logSize : 0;
    }
    order = archiveOrder(work, workers);
  } else {
    order.reserve(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      if (!isLarge(tasks[i])) order.push_back(i);
    }
  }
  std::size_t smallLeft = order.size();
  for (std::size_t i = 0; i < tasks.size() && !archive; ++i) {
    if (isLarge(tasks[i])) order.push_back(i);
  }
  std::mutex largeOne;
  std::mutex reporting;
  std::condition_variable smallDone;
  std::vector<bool> done(tasks.size(), false);
  std::size_t reported = 0;
  bool allWell = true;
  // Archive tasks done since the writer last looked, and whether a thread
  // is writing: one that finds none writing becomes the writer, and writes
  // until no task is left to write for.
  std::vector<std::size_t> toWrite;
  bool writing = false;
  auto writeAsDone = [&] {
    std::vector<std::size_t> taken;
    for (;;) {
      std::size_t upTo;
      {
        std::lock_guard<std::mutex> held(reporting);
        if (toWrite.empty()) {
          writing = false;
          return;
        }
        taken.swap(toWrite);
        upTo = reported;
      }
      for (std::size_t i : taken) archiveTaskDone(tasks, i);
      taken.clear();
      writeDoneFolders(tasks, upTo);
    }
  };
  runAtOnce(tasks.size(), workers, [&](std::size_t job) {
    std::size_t i = order[job];
    Task& task = tasks[i];
    if (isLarge(task)) {
      {
        std::unique_lock<std::mutex> held(reporting);
        smallDone.wait(held, [&] { return smallLeft == 0; });
      }
      std::lock_guard<std::mutex> held(largeOne);
      runTask(task);
    } else {
      runTask(task);
    }
    bool write = false;
    {
      std::lock_guard<std::mutex> held(reporting);
      if (!isLarge(task) && --smallLeft == 0) smallDone.notify_all();
      done[i] = true;
      if (archive) {
        toWrite.push_back(i);
        write = !writing;
        writing = true;
      }
      for (; reported < tasks.size() && done[reported]; ++reported) {
        tasks[reported].reports.emit();
        if (!tasks[reported].ok) allWell = false;
      }
    }
    if (write) writeAsDone();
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
    bool listed = listArchiveTree(path, tasks);
    walkRooms.reserve(static_cast<std::size_t>(threads));  // one for each walk at once
    bool allWell = runAll(tasks);
    walkRooms.clear();
    bool written = writeArchivePages(tasks);
    folders.clear();
    return written && listed && allWell ? PathRun::done : PathRun::failed;
  } else if (!listFolder(path, tasks, room)) {
    return PathRun::failed;
  }
  return runAll(tasks) ? PathRun::done : PathRun::failed;
}

}  // namespace batch

void reportUsageError(std::string_view problem) {
  std::string text = "tarvenlok: ";
  text += problem;
  text += '\n';
  text += usageText();
  platform::writeError(text);
}

int runBatch(const BatchOptions& options) {
  using batch::PathRun;
  batch::Batch batch;
  batch.executable = platform::executablePath();
  batch.verbose = options.verbose;
  batch.archive = options.archive;
  batch.threads =
      threadsToUse(options.jobs, std::getenv("TARVENLOK_JOBS"), platform::processorCount());
  if (!batch.loadConfiguration()) return 1;
  // The program's time is read once; a log's comes with its folder entry.
  batch.programTime = batch::lastWriteTime(batch.executable).value_or(UINT64_MAX);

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
      batch::Reports nothing;
      nothing.failed(path, "cannot be found", notFound);
      nothing.emit();
    }
    if (run != PathRun::done) allWell = false;
  }
  return allWell ? 0 : 1;
}

}  // namespace tarvenlok
