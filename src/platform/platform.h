#pragma once
// What the driver needs of the operating system. Windows gets the ANSI Win32
// API; POSIX systems get the same behaviour from their own calls.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "convert/output_text.h"

namespace tarvenlok::platform {

struct DirectoryEntry {
  bool isDirectory = false;
  std::uint64_t lastWriteTime = 0;  // 100-nanosecond units
  std::uint64_t size = 0;           // bytes
  std::string name;                 // without its folder, as the file system stores it
  // Why an entry that a folder search delivered could not be looked up (a
  // link to nothing, or round a loop of links); empty when it could. Its
  // kind and time are unknown then.
  std::string unreachable;
};

// The first entry that `path` names; wildcards in its last part act as
// wildcards, and a path that ends in a separator names only a folder.
// False when it names nothing.
bool findFirstEntry(const std::string& path, DirectoryEntry& entry);

// The entry that `path` names exactly: its wildcards, which a POSIX name may
// hold, match only themselves. False when it names nothing.
bool findEntry(const std::string& path, DirectoryEntry& entry);

// Every entry that `pattern` matches (folders included), in the order the
// search delivers them. False when the folder cannot be searched; a folder
// with no match is searched all the same.
bool forEachEntry(const std::string& pattern,
                  const std::function<void(const DirectoryEntry&)>& visit);

// The whole file. False when it cannot be opened, is too large to hold, or
// cannot be read whole.
bool readWholeFile(const std::string& path, std::string& bytes);

// The bytes of one input, held for one conversion: read into memory or, for
// a large file on POSIX, mapped.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // False when the file cannot be opened, is no regular file or cannot be
  // read whole; std::bad_alloc or std::length_error when it is too large to
  // hold.
  bool open(const std::string& path);
  // After a failed open: nothing, or a folder, stands at the path (any more).
  bool missing() const { return missing_; }
  std::string_view bytes() const { return bytes_; }
  // True when the file was cut short while it was held, so that what was
  // read of it is not one version of it.
  bool wasCut() const;
  // The bytes before `position` will not be read again: where they are
  // mapped, their memory is given back.
  void doneBefore(const char* position);

 private:
  std::string_view bytes_;
  std::string buffer_;
  void* mapping_ = nullptr;
  std::size_t mappedSize_ = 0;
  std::size_t givenBack_ = 0;
  int guard_ = -1;
  bool missing_ = false;
};

// A page written in pieces to a temporary file of its own beside it, created
// exclusively on the first piece, and moved over the page by `commit` once
// whole. Until then the page is as it was; a page file that is not committed
// leaves no temporary file behind.
class PageFile final : public PageSink {
 public:
  explicit PageFile(std::string pagePath) : pagePath_(std::move(pagePath)) {}
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;
  ~PageFile();

  bool write(std::string_view bytes) override;
  // False when a piece could not be written or the page not replaced.
  bool commit();

 private:
  bool create();
  void abandon();

  std::string pagePath_;
  std::string temporaryPath_;
  std::intptr_t handle_ = -1;
  bool failed_ = false;
};

// The temporary file of a page: the page's name with the program's name and
// a process and sequence number of this run after it, hidden where a leading
// "." hides a file. When that name would not fit `nameLimit` (or the whole
// path `pathLimit`), a hash of the page's name stands for it.
std::string temporaryPathFor(std::string_view folder, std::string_view pageName,
                             unsigned long process, unsigned long sequence,
                             std::size_t nameLimit, std::size_t pathLimit);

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

// Why the last call above that failed on this thread did: the system's
// words ("Permission denied"). Empty where the system gives none, as on
// Windows, whose windowed program shows no such line.
std::string lastFailureReason();

// The two reported failures: a modal message box on Windows. `path` and
// `text` are shown one after the other; `text` is the program's own
// Shift_JIS, `path` as the file system stores it.
void showErrorReport(std::string_view path, std::string_view text);

// A failure that Windows passes silently; one line on standard error on POSIX.
void reportFailure(const std::string& text);

// What became of a log, asked for with --verbose: one line on standard
// error on POSIX; Windows has no such option.
void reportProgress(const std::string& text);

// A command line that asks for nothing to be done: `problem` and the usage
// on standard error on POSIX. The Windows program takes any line as paths.
void reportUsageError(const std::string& problem);

}  // namespace tarvenlok::platform

