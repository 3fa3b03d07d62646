#pragma once
// What the run's two sides share: a plain run's tasks and the archive run
// that lists a whole tree and writes its indexes and search files. Only
// batch.cpp and archive_run.cpp include it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/search_data.h"
#include "driver/batch_rules.h"
#include "platform/platform.h"
#include "render/page.h"
#include "speakers/speaker_directory.h"

namespace tarvenlok::batch {

// "path: what", the path with its control bytes made visible.
std::string reportLine(std::string_view path, std::string_view what);
// A line for standard error, finished.
void writeReport(std::string_view text);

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

platform::SplitPath splitPath(std::string path);
std::string folderPart(std::string_view path);
bool endsWithSeparator(std::string_view path);

// Two names of one file, where the system tells which file a name is.
inline bool sameFile(std::uint64_t device, std::uint64_t number, std::uint64_t otherDevice,
                     std::uint64_t otherNumber) {
  return number != 0 && device == otherDevice && number == otherNumber;
}

enum class Conversion { written, neither, gone, failed, upToDate, claimed };

// A folder of the command line, opened once for all its logs and pages,
// with what killed runs left in it.
struct Room {
  platform::Folder folder;
  std::unique_ptr<platform::Leftovers> leftovers;
};

// A file of the archive's own made in pieces as they come, compared with
// what the file held as they go: written only where its text differs, and
// never over a file of that name that this program did not write.
class OwnFileStream {
 public:
  OwnFileStream(const platform::Folder& folder, std::string name, std::string old,
                std::string_view marker);
  void write(std::string_view piece);
  // What the file held when the run read it, kept while the stream is.
  std::string_view old() const { return old_; }
  // False when it could not be written, which is said.
  bool finish(Reports& reports);

 private:
  void open();

  const platform::Folder& folder_;
  std::string name_;
  std::string old_;
  std::size_t same_ = 0;  // bytes so far, all as the old text has them
  bool foreign_ = false;
  bool failed_ = false;
  std::optional<platform::PageFile> file_;
};

// An archive run's part of one log: where it stands in the tree and its
// folder, and what its search data holds.
struct ArchiveLog {
  std::size_t folder = 0;  // in Batch::folders
  std::string dataPath;
  std::string previous;  // page names of the logs before and after it
  std::string next;
  std::string date;
  // Made anew when it is converted. None when the log has no page, or when
  // it is up to date: then its line of the folder's summaries (`stored`),
  // where they tell of it.
  std::unique_ptr<LogSummary> summary;
  std::size_t stored = SIZE_MAX;
  bool dataIsOurs = true;  // no file of another's stands at dataPath
  bool done = false;  // its task has run
};

// An archive's page goes out in smaller pieces than a plain one's: each of
// its threads also holds its log's search data, and the C library keeps
// what a thread freed for that thread (about 8 MiB less at the peak of 15
// threads, at no cost in time).
inline constexpr std::size_t kArchivePieceSize = std::size_t{128} << 10;
// And the log it reads, where mapped, is given back as its walk goes.
inline constexpr std::size_t kArchiveGiveBackStep = std::size_t{1} << 20;
// Its walks, one a log and as many at once as there are threads, hold no
// more than this of their logs together (a log larger is walked alone).
inline constexpr std::uint64_t kArchiveHeldLogs = std::uint64_t{32} << 20;

// What an archive's walk made for its log that the next walk uses again: a
// heap that gives back little of what it was given (the Windows
// program's) would otherwise keep what all walks ever held at once, and
// the gaps between. A run holds one for each walk at once. A buffer is
// kept up to the size below which logs are read rather than mapped; one
// that grew larger (a large log read whole, a mail message of megabytes)
// goes when its log is done.
struct WalkRoom {
  static constexpr std::size_t kKept = std::size_t{1} << 20;
  std::string input;
  std::string piece;
  SearchData::Room data;
};

// A folder of an archive run.
struct ArchiveFolder {
  std::string path;  // ends in a separator
  std::string relative;  // from the top, "/" after each folder; "" at the top
  std::string toTop;
  std::vector<std::string> names;  // of the folders above, nearest first
  std::vector<std::string> subfolders;
  std::vector<std::size_t> logs;  // tasks
  std::vector<std::string> pageNames;  // of its logs, which no part page may take
  std::size_t tasksEnd = 0;  // its logs are done when every task before this is
  // Its summary file as the listing found it, its lines as views into it,
  // and how many summaries it held (SIZE_MAX: none could be read).
  std::unique_ptr<std::string> storedSummaries = std::make_unique<std::string>();
  std::vector<StoredSummary> stored;
  std::size_t storedCount = SIZE_MAX;
  std::shared_ptr<Room> room;  // held until the archive is written
  // What its converted logs hold, for its folder table.
  std::shared_ptr<FolderTable> table = std::make_shared<FolderTable>();
  // Where one of its logs is converted, its tables file is written a log
  // at a time, as the logs are done in order, and each converted log's
  // table is let go once written there; the file is committed with the
  // folder's other files. The tables of the logs that are up to date come
  // from the file as it stood (views into its text, which its stream
  // keeps), by href.
  bool tablesChange = false;
  std::size_t tablesDone = 0;  // of `logs`
  std::unique_ptr<OwnFileStream> tables;
  std::unordered_map<std::string_view, std::string_view> standingTables;
};

struct FolderScan;  // what listing a folder found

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
  std::uint64_t logSize = 0;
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
  HeldBytes archiveHeld{kArchiveHeldLogs};
  std::mutex walkRoomsMutex;
  std::vector<std::unique_ptr<WalkRoom>> walkRooms;  // none in use
  std::unique_ptr<WalkRoom> takeWalkRoom();
  void giveWalkRoom(std::unique_ptr<WalkRoom> room);
  bool listArchiveTree(const std::string& path, std::vector<Task>& tasks);
  bool listArchiveFolder(FolderScan& scanned, std::size_t parent, std::string_view name,
                         std::vector<Task>& tasks);
  // Asked on any thread, of a log of a folder under `names` (nearest
  // first) whose summaries are `lines`, its own the one at `stored`.
  void prepareArchiveLog(Task& task, const std::vector<std::string>& names,
                         const std::vector<StoredSummary>& lines, std::size_t stored) const;
  bool writeSearchData(Task& task, InputKind kind, SearchData& data,
                       std::optional<platform::PageFile>& file, const platform::InputFile& input);
  // Whether a log may be split into `parts` pages: false, and said, when a
  // name of them is another log's page or a file that is not its own part.
  bool maySplit(Task& task, int parts);
  bool isOwnPart(const Task& task, const std::string& name, int part) const;
  // The part pages past `parts` that an earlier run wrote for a log that
  // has since shrunk.
  void removeLostParts(Task& task, int parts);
  void writeDoneFolders(std::vector<Task>& tasks, std::size_t done);
  bool writeFolderFiles(ArchiveFolder& folder, std::vector<Task>& tasks, Reports& reports);
  bool writeArchivePages(std::vector<Task>& tasks);
  // Told when a task has run, by one thread at a time: the one writing.
  void archiveTaskDone(std::vector<Task>& tasks, std::size_t task);
  void writeTableLines(ArchiveFolder& folder, std::vector<Task>& tasks);
  bool writeTables(ArchiveFolder& folder, bool whole, bool& makeAnew, Reports& reports);
  bool writeOwnFile(const platform::Folder& folder, const std::string& name, std::string_view text,
                    std::string_view marker, Reports& reports, const std::string* known = nullptr);
  Conversion convertFile(Task& task);
  void runTask(Task& task);
  int workersFor(const std::vector<Task>& tasks) const;
  bool runAll(std::vector<Task>& tasks);
};

}  // namespace tarvenlok::batch
