// An archive run: the tree listed folder by folder, each log's search data
// beside its page, and each folder's index, summaries and tables written as
// soon as its logs are done; the list of pages and the search page last.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "archive/index_page.h"
#include "archive/log_date.h"
#include "archive/search_data.h"
#include "driver/batch_internal.h"
#include "driver/batch_rules.h"
#include "driver/page_path.h"
#include "driver/pool.h"
#include "platform/platform.h"
#include "render/archive_marks.h"
#include "text/report_text.h"

namespace tarvenlok::batch {

namespace {

// A folder's summary lines by page name. They stand in the order of its
// logs, which are asked for in that order: each is looked for where the
// last was found, and only where it is not there are they mapped.
class StoredLines {
 public:
  explicit StoredLines(const std::vector<StoredSummary>& lines) : lines_(lines) {}
  // The first line of the name, or SIZE_MAX.
  std::size_t find(std::string_view pageName) {
    if (next_ < lines_.size() && lines_[next_].pageName == pageName && !mapped_) return next_++;
    if (!mapped_) {
      for (std::size_t i = 0; i < lines_.size(); ++i) byName_.emplace(lines_[i].pageName, i);
      mapped_ = true;
    }
    auto found = byName_.find(pageName);
    return found == byName_.end() ? SIZE_MAX : found->second;
  }

 private:
  const std::vector<StoredSummary>& lines_;
  std::size_t next_ = 0;
  bool mapped_ = false;
  std::unordered_map<std::string_view, std::size_t> byName_;
};

}  // namespace

// What listing a folder finds, asked on any thread: its logs and
// subfolders in the order of their names, the notes to give of it, and the
// summaries the last run wrote of its logs.
struct FolderScan {
  std::string path;  // as given
  std::string folder;  // with a separator at its end
  std::shared_ptr<Room> room;  // none when it cannot be opened
  platform::Status listed;
  std::vector<platform::DirectoryEntry> logs;
  std::vector<std::string> subfolders;
  Reports notes;
  std::unique_ptr<std::string> storedSummaries = std::make_unique<std::string>();
  std::vector<StoredSummary> stored;
  std::size_t storedCount = SIZE_MAX;
  std::vector<std::string> names;  // of the folders above, nearest first
  // Its logs' tasks, each looked at as a log of this folder (prepared).
  std::vector<Task> tasks;
  std::vector<std::string> pageNames;
  std::vector<std::unique_ptr<FolderScan>> below;  // one for each subfolder

  void scan(Batch& batch) {
    auto opened = std::make_shared<Room>();
    listed = opened->folder.open(folder);
    if (!listed) return;
    opened->leftovers = std::make_unique<platform::Leftovers>(opened->folder);
    room = opened;
    listed = platform::forEachEntryAndSubfolder(
        room->folder, "*.txt",
        [&](const platform::DirectoryEntry& entry) {
          if (isLogName(entry.name) && (!entry.isDirectory || !entry.unreachable.empty())) {
            logs.push_back(entry);
          }
        },
        [&](const std::string& subfolder, bool isLink) {
          if (isLink) {
            notes.progress(reportLine(folder + subfolder, "a link to a folder; not entered"));
          } else {
            subfolders.push_back(subfolder);
          }
        });
    if (!listed) return;
    std::sort(logs.begin(), logs.end(),
              [](const platform::DirectoryEntry& a, const platform::DirectoryEntry& b) {
                return a.name < b.name;
              });
    std::sort(subfolders.begin(), subfolders.end());
    if (platform::readWholeFile(folder + std::string(kSummaryFileName), *storedSummaries)) {
      if (readStoredSummaries(*storedSummaries, stored)) storedCount = stored.size();
    } else {
      storedSummaries->clear();
    }
    StoredLines known(stored);
    for (const platform::DirectoryEntry& entry : logs) {
      pageNames.emplace_back(pageOf(splitPath(folder + entry.name)).name());
    }
    tasks.reserve(logs.size());
    for (std::size_t i = 0; i < logs.size(); ++i) {
      const platform::DirectoryEntry& entry = logs[i];
      Task& task = batch.addTask(tasks, *room, folder + entry.name, entry);
      ArchiveLog& log = task.archive.emplace();
      if (i > 0) log.previous = pageNames[i - 1];
      if (i + 1 < logs.size()) log.next = pageNames[i + 1];
      if (!entry.unreachable.empty()) {
        task.kind = Task::unreachable;
        task.reason = entry.unreachable;
      } else {
        batch.prepareArchiveLog(task, names, stored, known.find(task.page.name()));
      }
    }
  }
};

// The tree under `path`, folder by folder, the folders of each depth
// listed beside each other on every thread; then, in the order of a run on
// one thread, each folder's logs and what is said of it.
bool Batch::listArchiveTree(const std::string& path, std::vector<Task>& tasks) {
  FolderScan top;
  top.path = path;
  top.folder = path;
  if (!endsWithSeparator(top.folder)) top.folder.push_back(platform::pathSeparator());
  std::vector<FolderScan*> depth = {&top};
  while (!depth.empty()) {
    runAtOnce(depth.size(), threads, [&](std::size_t i) { depth[i]->scan(*this); });
    std::vector<FolderScan*> next;
    for (FolderScan* scanned : depth) {
      if (!scanned->listed) continue;
      for (const std::string& subfolder : scanned->subfolders) {
        auto& added = scanned->below.emplace_back(std::make_unique<FolderScan>());
        added->path = scanned->folder + subfolder;
        added->folder = added->path + platform::pathSeparator();
        added->names.push_back(subfolder);
        added->names.insert(added->names.end(), scanned->names.begin(), scanned->names.end());
        next.push_back(added.get());
      }
    }
    depth = std::move(next);
  }
  return listArchiveFolder(top, SIZE_MAX, "", tasks);
}

// The folder's logs, in the order of their names, each with the logs before
// and after it; then its subfolders. Links to folders are not entered, so
// that the archive keeps to its own tree and no loop of links can hold it.
bool Batch::listArchiveFolder(FolderScan& scanned, std::size_t parent, std::string_view name,
                              std::vector<Task>& tasks) {
  std::size_t index = folders.size();
  ArchiveFolder& added = folders.emplace_back();
  added.tasksEnd = tasks.size();  // where it cannot be listed
  added.path = scanned.folder;
  if (parent != SIZE_MAX) {
    added.relative = folders[parent].relative + std::string(name) + "/";
    added.toTop = folders[parent].toTop + "../";
  }
  added.names = scanned.names;
  Reports& notes = scanned.notes;
  if (scanned.room) added.room = scanned.room;
  if (!scanned.listed) {
    notes.failed(scanned.path, "cannot be listed", scanned.listed.reason);
    notes.emit();
    return false;
  }
  notes.emit();
  std::shared_ptr<Room> room = scanned.room;
  // What the last run wrote of the folder's logs, in one file.
  ArchiveFolder& listing = folders[index];
  listing.storedSummaries = std::move(scanned.storedSummaries);
  listing.stored = std::move(scanned.stored);
  listing.storedCount = scanned.storedCount;
  // A log whose page is not this run's to write keeps nothing of what
  // looking at it found but its place.
  for (Task& task : scanned.tasks) {
    folders[index].logs.push_back(tasks.size());
    Task& log = tasks.emplace_back(std::move(task));
    log.archive->folder = index;
    if (log.kind != Task::unreachable && !takePage(log, *room->leftovers)) {
      ArchiveLog& archived = *log.archive;
      ArchiveLog bare;
      bare.folder = archived.folder;
      bare.previous = std::move(archived.previous);
      bare.next = std::move(archived.next);
      archived = std::move(bare);
    }
  }
  scanned.tasks.clear();
  folders[index].tablesChange =
      std::any_of(folders[index].logs.begin(), folders[index].logs.end(),
                  [&](std::size_t i) { return tasks[i].kind == Task::convert; });
  folders[index].subfolders = scanned.subfolders;
  folders[index].pageNames = std::move(scanned.pageNames);
  folders[index].tasksEnd = tasks.size();
  bool allWell = true;
  for (std::size_t i = 0; i < scanned.subfolders.size(); ++i) {
    if (!listArchiveFolder(*scanned.below[i], index, scanned.subfolders[i], tasks)) {
      allWell = false;
    }
    scanned.below[i].reset();
  }
  return allWell;
}

// Up to date when its page is, and the folder's summaries tell of this
// version of the log and of the same neighbours.
void Batch::prepareArchiveLog(Task& task, const std::vector<std::string>& names,
                              const std::vector<StoredSummary>& lines, std::size_t stored) const {
  ArchiveLog& log = *task.archive;
  std::uint64_t logTime = task.logTime;
  std::uint64_t logSize = task.logSize;
  log.dataPath.assign(std::string(task.page.folder()) + searchDataName(task.page.name()));
  std::string stem(task.input.name());
  if (std::optional<LogDate> date = dateFromName(stem, names)) {
    log.date = isoDate(*date);
  } else {
    log.date = isoDate(dateOfFileTime(logTime));
  }
  // Only a page that is a regular file can be up to date, as in a plain run.
  platform::PageState page = platform::pageState(*task.folder, task.page.name());
  bool pageUpToDate = page.kind == platform::PageState::regular &&
                      !sameFile(task.device, task.number, page.device, page.number) &&
                      !isStale(logTime, programTime, page.lastWriteTime);
  const StoredSummary* summary = pageUpToDate && stored != SIZE_MAX ? &lines[stored] : nullptr;
  bool same = summary != nullptr && summary->logTime == logTime && summary->logSize == logSize &&
              summary->previous == log.previous && summary->next == log.next &&
              summary->date == log.date;
  // A log to convert is converted, unless a file of another's stands where
  // its data would go.
  std::string start;
  if (!(pageUpToDate && same) && platform::readFileStart(log.dataPath, kMarkerWithin, start) &&
      !start.empty() && !writtenByUs(start, kSearchDataMarker)) {
    log.dataIsOurs = false;
  }
  if (pageUpToDate && (same || !log.dataIsOurs)) {
    task.kind = Task::upToDate;
    if (summary != nullptr) log.stored = stored;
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
  folders[log.folder].table->add(data.table());
  log.summary = std::make_unique<LogSummary>(std::move(summary));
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

namespace {

// A log's page, named as the system compares names (on Windows whatever
// the case).
bool isLogPage(const ArchiveFolder& folder, std::string_view name) {
  return std::any_of(folder.pageNames.begin(), folder.pageNames.end(),
                     [&](const std::string& page) { return platform::sameFileName(page, name); });
}

}  // namespace

// A part page begins, after its head and the links of its log, with the
// link back to the part before it, which no text of a log can give (the
// page escapes every "<" of it).
bool Batch::isOwnPart(const Task& task, const std::string& name, int part) const {
  constexpr std::size_t kHeadWithin = std::size_t{64} << 10;
  std::string start;
  return platform::pageState(*task.folder, name).kind == platform::PageState::regular &&
         platform::readFileStart(std::string(task.page.folder()) + name, kHeadWithin, start) &&
         start.find(partLinkBack(task.page.name(), part)) != std::string::npos;
}

// Two logs never write one page, whatever order the run takes them in, and
// a part never goes over a file the program did not write as that part: a
// log whose parts would is one page.
bool Batch::maySplit(Task& task, int parts) {
  const ArchiveFolder& folder = folders[task.archive->folder];
  for (int part = 2; part <= parts; ++part) {
    std::string name = partPageName(task.page.name(), part);
    std::string path = std::string(task.page.folder()) + name;
    if (isLogPage(folder, name)) {
      task.reports.progress(reportLine(
          task.input.path, "one page, not split: " + visible(path) + " is another log's page"));
      return false;
    }
    if (platform::pageState(*task.folder, name).kind != platform::PageState::none &&
        !isOwnPart(task, name, part)) {
      task.reports.progress(reportLine(task.input.path, "one page, not split: " + visible(path) +
                                                            " is not a part of it; left as it is"));
      return false;
    }
  }
  return true;
}

// Only a part page of ours is removed, never another log's page, and the
// names past a file that is neither are looked at all the same.
void Batch::removeLostParts(Task& task, int parts) {
  const ArchiveFolder& folder = folders[task.archive->folder];
  for (int part = parts + 1;; ++part) {
    std::string name = partPageName(task.page.name(), part);
    if (platform::pageState(*task.folder, name).kind == platform::PageState::none) return;
    if (isLogPage(folder, name) || !isOwnPart(task, name, part)) continue;
    if (!platform::removeFile(*task.folder, name)) {
      task.reports.failed(std::string(task.page.folder()) + name, "cannot be removed", "");
      return;
    }
  }
}

// A file of the archive's own, written only when its text changed, and
// never over a file of that name that this program did not write. `known`,
// when given, is what the file held when the run read it.
bool Batch::writeOwnFile(const platform::Folder& folder, const std::string& name,
                         std::string_view text, std::string_view marker, Reports& reports,
                         const std::string* known) {
  std::string path = folder.path() + name;
  std::string read;
  const std::string* old = known;
  if (old == nullptr && platform::readWholeFile(path, read)) old = &read;
  if (old != nullptr && !old->empty()) {
    if (*old == text) return true;
    if (!writtenByUs(*old, marker)) {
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

OwnFileStream::OwnFileStream(const platform::Folder& folder, std::string name, std::string old,
                             std::string_view marker)
    : folder_(folder), name_(std::move(name)), old_(std::move(old)) {
  foreign_ = !old_.empty() && !writtenByUs(old_, marker);
}

void OwnFileStream::open() {
  file_.emplace(folder_, splitPath(folder_.path() + name_));
  if (!file_->write(std::string_view(old_).substr(0, same_))) failed_ = true;
}

void OwnFileStream::write(std::string_view piece) {
  if (foreign_) return;
  if (!file_) {
    if (std::string_view(old_).substr(same_).starts_with(piece)) {
      same_ += piece.size();
      return;
    }
    open();
  }
  if (!file_->write(piece)) failed_ = true;
}

bool OwnFileStream::finish(Reports& reports) {
  std::string path = folder_.path() + name_;
  if (foreign_) {
    reports.progress(reportLine(path, "not written by tarvenlok; left as it is"));
    return true;
  }
  if (!file_) {
    if (same_ == old_.size()) return true;  // the file as it stands
    open();
  }
  if (failed_) {
    reports.failed(path, "cannot be written", "");
    return false;
  }
  if (platform::Status committed = file_->commit(); !committed) {
    reports.failed(path, "cannot be written", committed.reason);
    return false;
  }
  return true;
}

void Batch::archiveTaskDone(std::vector<Task>& tasks, std::size_t task) {
  if (!tasks[task].archive) return;
  tasks[task].archive->done = true;
  writeTableLines(folders[tasks[task].archive->folder], tasks);
}

// The tables of the folder's logs that are done, up to the first that is
// not. A log with no page has none; one that was not converted has what
// the file held for it, or none, which the search takes as a page that may
// hold anything.
void Batch::writeTableLines(ArchiveFolder& folder, std::vector<Task>& tasks) {
  if (!folder.tablesChange || !folder.room) return;
  if (!folder.tables) {
    std::string old;
    if (!platform::readWholeFile(folder.path + std::string(kTablesName), old)) old.clear();
    folder.tables = std::make_unique<OwnFileStream>(folder.room->folder, std::string(kTablesName),
                                                    std::move(old), kTablesOwnMarker);
    for (auto [href, table] : readTableViews(folder.tables->old())) {
      folder.standingTables[href] = table;
    }
    folder.tables->write(tablesHead());
  }
  std::string line;
  for (; folder.tablesDone < folder.logs.size(); ++folder.tablesDone) {
    ArchiveLog& log = *tasks[folder.logs[folder.tablesDone]].archive;
    if (!log.done) return;
    if (!log.summary && log.stored == SIZE_MAX) continue;
    std::string_view pageName =
        log.summary ? std::string_view(log.summary->pageName) : folder.stored[log.stored].pageName;
    std::string_view table;
    if (log.summary) table = log.summary->pairs;
    if (table.empty()) {
      std::string href;
      appendHref(href, pageName);
      if (auto found = folder.standingTables.find(href); found != folder.standingTables.end()) {
        table = found->second;
      }
    }
    line.clear();
    appendTablesLine(line, pageName, table);
    folder.tables->write(line);
    if (log.summary) std::string().swap(log.summary->pairs);
  }
}

// The folder's tables, where one of its logs was converted. Its own table
// first, made anew when every log was converted (`whole`), else with what
// the converted ones hold added; then its pages' tables, all of them
// written by now but their file's end.
bool Batch::writeTables(ArchiveFolder& folder, bool whole, bool& makeAnew, Reports& reports) {
  std::string standingFolder;
  if (!whole) platform::readWholeFile(folder.path + std::string(kFolderTablesName), standingFolder);
  bool allWell = writeOwnFile(folder.room->folder, std::string(kFolderTablesName),
                              folder.table->text(standingFolder, whole, makeAnew),
                              kFolderTablesOwnMarker, reports);
  if (!allWell || !folder.tables) return false;
  folder.tables->write(kTablesTail);
  return folder.tables->finish(reports);
}

// The files of every folder whose logs are the first `done` tasks' that
// are not written yet. Folders are listed before their subfolders, and each
// one's logs after those of the folders before it. Asked by one thread at
// a time.
void Batch::writeDoneFolders(std::vector<Task>& tasks, std::size_t done) {
  for (; foldersWritten < folders.size() && folders[foldersWritten].tasksEnd <= done;
       ++foldersWritten) {
    if (!writeFolderFiles(folders[foldersWritten], tasks, archiveReports)) archiveWell = false;
  }
}

// A folder's tables, index and summaries (and style sheet where it has
// none); then its logs' summaries are let go. The summaries go last: a
// folder whose summaries are as the listing found them, with nothing of it
// converted, has the index they were written after, and is left as it is
// when that index begins as this run's would.
bool Batch::writeFolderFiles(ArchiveFolder& folder, std::vector<Task>& tasks, Reports& reports) {
  if (!folder.room) return true;  // it could not be listed, which was said
  // Every log of it has run: the rest of its tables go to their file.
  for (std::size_t i : folder.logs) tasks[i].archive->done = true;
  writeTableLines(folder, tasks);
  bool allWell = true;
  const platform::Folder& opened = folder.room->folder;
  FolderIndex index;
  bool tablesChanged = false;
  bool summariesKept = folder.storedCount != SIZE_MAX;
  bool allConverted = true;
  index.title = folder.path;
  index.toTop = folder.toTop;
  index.isTop = folder.relative.empty();
  index.subfolders = folder.subfolders;
  std::size_t summaries = 0;
  for (std::size_t i : folder.logs) {
    const ArchiveLog& log = *tasks[i].archive;
    if (!log.summary && log.stored == SIZE_MAX) continue;
    ++summaries;
    if (tasks[i].kind == Task::convert) {
      tablesChanged = true;
      summariesKept = false;
    } else {
      allConverted = false;
    }
  }
  if (summaries != folder.storedCount) summariesKept = false;
  bool unchanged = false;
  if (summariesKept) {
    std::string start = indexPageStart(index);
    std::string standing;
    unchanged = platform::readFileStart(folder.path + std::string(kIndexName), start.size() + 64,
                                        standing) &&
                indexStartsWith(standing, start);
  }
  // Only a folder whose index is made again needs its logs' summaries
  // whole; the lines of the others stay views.
  if (!unchanged) index.logs.reserve(summaries);
  for (std::size_t i : folder.logs) {
    ArchiveLog& log = *tasks[i].archive;
    if (log.summary) {
      listedPages.push_back({folder.relative + log.summary->pageName, log.summary->date,
                             log.summary->kind});
      if (!unchanged) index.logs.push_back(std::move(*log.summary));
      log.summary.reset();
    } else if (log.stored != SIZE_MAX) {
      const StoredSummary& stored = folder.stored[log.stored];
      std::string path = folder.relative;
      path += stored.pageName;
      listedPages.push_back({std::move(path), std::string(stored.date), std::string(stored.kind)});
      // It parsed when the listing read it.
      if (!unchanged) parseSummaryLine(stored.line, index.logs.emplace_back());
    }
  }
  if (!unchanged) {
    bool makeAnew = false;
    bool tablesWritten =
        !tablesChanged || writeTables(folder, allConverted, makeAnew, reports);
    if (!tablesWritten) allWell = false;
    if (!writeOwnFile(opened, std::string(kIndexName), indexPageText(index), kArchivePageMarker,
                      reports)) {
      allWell = false;
    }
    // Not over tables that could not be written, so that the next run
    // converts the logs they lack again; none where the folder's table is
    // to be made anew, so that the next run converts them all.
    if (tablesWritten &&
        !writeOwnFile(opened, std::string(kSummaryFileName),
                      summaryFileText(makeAnew ? std::vector<LogSummary>() : index.logs),
                      kSummaryMarker, reports, folder.storedSummaries.get())) {
      allWell = false;
    }
  }
  folder.table.reset();
  decltype(folder.standingTables)().swap(folder.standingTables);
  folder.tables.reset();  // not committed where not written: dropped
  folder.stored = {};
  folder.storedSummaries.reset();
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
  // Listed folder by folder, they are in order already unless a folder
  // holds both logs and subfolders.
  if (!std::is_sorted(listedPages.begin(), listedPages.end())) {
    std::sort(listedPages.begin(), listedPages.end());
  }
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

}  // namespace tarvenlok::batch
