#pragma once
// What the driver needs of the operating system. Windows gets the ANSI Win32
// API; POSIX systems get the same behaviour from their own calls.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "text/output_text.h"
#include "platform/temporary_names.h"

namespace tarvenlok::platform {

// Whether a call did what was asked of it and, when not, why: the system's
// words ("Permission denied"), empty where the system gives none, as on
// Windows, whose windowed program shows no such line.
struct Status {
  bool ok = true;
  std::string reason;
  explicit operator bool() const { return ok; }
};

// A path split once into its folder (everything up to and including its
// last separator; empty when it has none) and its name.
struct SplitPath {
  std::string path;
  std::size_t nameStart = 0;
  std::string_view folder() const { return std::string_view(path).substr(0, nameStart); }
  std::string_view name() const { return std::string_view(path).substr(nameStart); }
};

// A folder that logs and pages are reached in. On POSIX it is opened once,
// and every log and page in it is reached relative to the open folder, so
// that swapping it, or a folder above it, for a link meanwhile can never
// send a page elsewhere. On Windows it is its path.
class Folder {
 public:
  Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();
  // `path` ends in a separator, or is empty for the current folder. Fails
  // when it cannot be reached.
  Status open(std::string path);
  const std::string& path() const { return path_; }
  std::intptr_t handle() const { return handle_; }

 private:
  std::string path_;
  std::intptr_t handle_ = -1;
};

struct DirectoryEntry {
  bool isDirectory = false;
  std::uint64_t lastWriteTime = 0;  // 100-nanosecond units
  std::uint64_t size = 0;           // bytes
  // Which file it is, where the system tells (POSIX): two names of one file
  // have the same; 0 when unknown.
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  std::string name;                 // without its folder, as the file system stores it
  // Why an entry that a folder search delivered could not be looked up (a
  // link to nothing, or round a loop of links); empty when it could. Its
  // kind and time are unknown then.
  std::string unreachable;
};

// The first entry that `path` names; wildcards in its last part act as
// wildcards, and a path that ends in a separator names only a folder.
// Fails when it names nothing.
Status findFirstEntry(const std::string& path, DirectoryEntry& entry);

// The entry that `path` names exactly: its wildcards, which a POSIX name may
// hold, match only themselves. Fails when it names nothing.
Status findEntry(const std::string& path, DirectoryEntry& entry);

// Every entry of `folder` whose name `namePattern` matches (folders
// included), in the order the search delivers them; a link is followed.
// Fails when the folder cannot be searched; a folder with no match is
// searched all the same.
Status forEachEntry(const Folder& folder, std::string_view namePattern,
                    const std::function<void(const DirectoryEntry&)>& visit);

// What stands at a page's name in a folder, a link not followed.
struct PageState {
  enum Kind { none, regular, folder, link, other };
  Kind kind = none;
  std::uint64_t lastWriteTime = 0;
  std::uint64_t device = 0;  // as in DirectoryEntry
  std::uint64_t number = 0;
};
PageState pageState(const Folder& folder, std::string_view name);

// Lets the system give back the memory it holds of the page `name` in
// `folder` (a regular file), when that was last written long enough ago to
// be on disk already; the page itself stays as it is. Replaced afterwards,
// it is removed without its memory to drop then. May take a while: for
// another thread than the one that writes the new page.
void releaseCachedPage(const Folder& folder, std::string_view name);

// In one listing where the system allows: the entries that `namePattern`
// matches (as forEachEntry gives them), then the folders in `folder`, in no
// set order, without "." and "..", each with whether it is a link (a
// symbolic link on POSIX, a junction or other reparse point on Windows),
// which may lead anywhere or round a loop. Fails, visiting nothing, when
// the folder cannot be listed.
Status forEachEntryAndSubfolder(
    const Folder& folder, std::string_view namePattern,
    const std::function<void(const DirectoryEntry&)>& visitEntry,
    const std::function<void(const std::string& name, bool isLink)>& visitSubfolder);

// The whole file. Fails when it cannot be opened, is too large to hold, or
// cannot be read whole.
Status readWholeFile(const std::string& path, std::string& bytes);
// At most `most` bytes from the start of a file; false when it cannot be
// read. For what a file's head says (whose it is, what it holds).
bool readFileStart(const std::string& path, std::size_t most, std::string& bytes);

// What tells one state of a file from a later one.
struct FileStamp {
  std::uint64_t lastWriteTime = 0;
  std::uint64_t size = 0;
  std::uint64_t changeTime = 0;  // of its status; of its creation on Windows
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool operator==(const FileStamp&) const = default;
};

// The bytes of one input, held for one conversion: read into memory or, for
// a large file on POSIX, mapped.
class InputFile {
 public:
  InputFile() = default;
  // Reads a file that is read into memory into `room`, a buffer that an
  // earlier one gave up (`takeRoom`), so that log after log is read into
  // one buffer.
  explicit InputFile(std::string&& room) : buffer_(std::move(room)) {}
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  enum class Opened {
    yes,
    missing,     // nothing, or a folder, stands at the path (any more)
    unreadable,  // it cannot be opened, is no regular file or cannot be read whole
    tooLarge,    // to hold in memory
  };
  struct OpenResult {
    Opened opened = Opened::yes;
    std::string reason;  // why not, where the system says
  };
  OpenResult open(const std::string& path);
  // The log `name` in `folder`, which outlives this. Opened without
  // blocking and without becoming the controlling terminal, and taken only
  // when it is a regular file, before anything is read.
  OpenResult open(const Folder& folder, std::string_view name);
  std::string_view bytes() const { return bytes_; }
  // The buffer it read into, for the next file; its bytes go with it.
  std::string takeRoom() {
    bytes_ = {};
    return std::move(buffer_);
  }
  // True when the file was cut short while it was held, so that what was
  // read of it is not one version of it.
  bool wasCut() const;
  // The bytes before `position` will not be read again: where they are
  // mapped, their memory is given back, once at least `step` bytes more
  // than last time are done. A position before the last one told starts
  // again from the first byte: they are read once more, and given back so.
  static constexpr std::size_t kGiveBackStep = std::size_t{8} << 20;
  void doneBefore(const char* position, std::size_t step = kGiveBackStep);
  // How much of a file of `size` bytes is held at once while it is read
  // through, its kind known, and told done in `step`s: the whole of a
  // file read into memory, about two steps of a mapped one.
  static std::uint64_t heldOf(std::uint64_t size, std::size_t step);
  // The file's last-write time as it was opened, before anything was read.
  std::uint64_t lastWriteTime() const { return opened_.lastWriteTime; }
  // Whether the path names something else now than the file as it was
  // opened: written since, cut, replaced or gone.
  bool changedSinceOpened() const;
  // Whether the bytes held may be of two versions: the file kept its size
  // but was written since it was opened (rewritten in place, not added to).
  bool rewrittenWhileRead() const;
  // Its device and number, and its permission bits, as it was opened.
  std::uint64_t device() const { return opened_.device; }
  std::uint64_t number() const { return opened_.number; }
  unsigned mode() const { return mode_; }

 private:
  OpenResult openIn(std::intptr_t folder, const std::string& name);

  std::string path_;
  std::intptr_t folder_ = -1;
  std::intptr_t handle_ = -1;
  unsigned mode_ = 0777;
  bool cut_ = false;  // found shorter than its size while read (Windows)
  bool rewritten_ = false;  // found rewritten as it was read, and closed (POSIX)
  FileStamp opened_;
  std::string_view bytes_;
  std::string buffer_;
  void* mapping_ = nullptr;
  std::size_t mappedSize_ = 0;
  std::size_t givenBack_ = 0;
  int guard_ = -1;
};

// A claim on a log, across processes, while its page is made: two runs
// that meet on one log do not both convert it. Given up when this ends, or
// when the process does, however it ends.
class LogClaim {
 public:
  LogClaim() = default;
  LogClaim(const LogClaim&) = delete;
  LogClaim& operator=(const LogClaim&) = delete;
  ~LogClaim();
  // Claims the log `name` in `folder`, which outlives this; with `wait`,
  // waits for another's claim to end. False only when another run holds
  // it: a log that cannot be opened is left to its conversion to report.
  bool take(const Folder& folder, std::string_view name, bool wait);

 private:
  // A file's claims are one to a process, as a lock is held by an open
  // file, not a process: two names of one log in a run (a link beside what
  // it leads to) are converted one after the other, not the second left.
  static void enter(std::uint64_t device, std::uint64_t number);
  static void leave(std::uint64_t device, std::uint64_t number);
  void release();

  std::intptr_t handle_ = -1;
  std::uint64_t device_ = 0;
  std::uint64_t number_ = 0;
};

// A page written in pieces to a temporary file of its own beside it, created
// exclusively on the first piece, and moved over the page by `commit` once
// whole. Until then the page is as it was; a page file that is not committed
// leaves no temporary file behind. A remade page keeps the permissions of
// the page it replaces.
class PageFile final : public PageSink {
 public:
  // The page `page.name()` in `folder`, which outlives this; `logMode` is
  // its log's: the page loses every read bit that the log lacks, so that it
  // lets nobody read what the log does not.
  PageFile(const Folder& folder, SplitPath page, unsigned logMode = 0777)
      : folder_(folder), page_(std::move(page)), logMode_(logMode) {}
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;
  ~PageFile();

  bool write(std::string_view bytes) override;
  // The time its file system gave the last piece written; 0 when none was.
  std::uint64_t lastWriteTime() const;
  // Gives the page this last-write time. The time the file system kept (it
  // may round), or 0 when none could be set.
  std::uint64_t setLastWriteTime(std::uint64_t time);
  // Fails when a piece could not be written or the page not replaced.
  Status commit();

 private:
  bool create();
  void abandon();

  const Folder& folder_;
  SplitPath page_;
  unsigned logMode_;
  std::string temporaryPath_;  // its name in the folder
  std::intptr_t handle_ = -1;
  bool failed_ = false;
  std::string failure_;  // why the first piece that failed did
  bool unnamed_ = false;  // written with no name yet (POSIX)
};

// The temporary files in one folder that runs of this program may have
// left, found by one listing of the folder, which outlives this. Workers may
// ask at once.
class Leftovers {
 public:
  explicit Leftovers(const Folder& folder);
  // Removes those of the page named `pageName` whose runs have ended.
  void removeOf(std::string_view pageName) const;

 private:
  const Folder& folder_;
  // Name and process of each, by its page's name or, for a name that holds
  // the hash of it, by "/" and the hash (no name holds a "/").
  std::unordered_multimap<std::string, std::pair<std::string, unsigned long>> byPage_;
};

// The names of the files in `folder` that match kTemporaryNamePattern,
// however long the folder's path.
void forEachTemporaryName(const Folder& folder,
                          const std::function<void(const std::string&)>& visit);

// Removes the temporary file `name` of `folder` that a run of this program
// left, when the process of that number has ended (or is this one, which
// knows its own files) and nothing holds the file. False when it stays.
bool removeLeftover(const Folder& folder, const std::string& name, unsigned long process);

// Removes the regular file `name` of `folder` (never a link or a folder).
// False when it stays.
bool removeFile(const Folder& folder, const std::string& name);

std::string executablePath();

// How many threads are worth running at once: the processors this process
// may use (on POSIX fewer under a tight limit of open files).
int processorCount();

// The separator appended to a folder path.
char pathSeparator();
// Position of the last separator, or npos. On Windows both "\" and "/"
// count, and the trail byte of a double-byte character never does.
std::size_t lastSeparator(std::string_view path);

// Whether two paths name the same file name, as the file system compares names.
bool sameFileName(std::string_view a, std::string_view b);

// Made ready before anything else runs (on POSIX a page that outgrows the
// file size limit fails its write instead of ending the run, and a standard
// descriptor that was closed is opened on the null device, so that no page
// takes its number and gets report lines written into it).
void startProcess();

// Called first on each thread the run starts (and by startProcess on the
// process's own): what the system made resident of the thread's stack
// below where it stands is given back. Wine makes the top MiB of every
// thread's stack resident as the thread starts, of which the program's
// threads use a few KiB.
void giveBackUnusedStack();

// The two reported failures: a modal message box on Windows. `path` and
// `text` are shown one after the other; `text` is the program's own
// Shift_JIS, `path` as the file system stores it.
void showErrorReport(std::string_view path, std::string_view text);

// Finished text for standard error and standard output on POSIX. A windowed
// Windows program has neither; its exit status tells.
void writeError(std::string_view text);
void writeOutput(std::string_view text);

}  // namespace tarvenlok::platform

