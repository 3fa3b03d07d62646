#pragma once
// What the driver needs of the operating system. Windows gets the ANSI Win32
// API; POSIX systems get the same behaviour from their own calls.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tarvenlok::platform {

struct DirectoryEntry {
  bool isDirectory = false;
  std::uint64_t lastWriteTime = 0;  // 100-nanosecond units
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

// Writes a temporary file beside `path` and moves it over `path` once it is
// whole. On failure no temporary file remains and `path` is as it was.
bool replaceFile(const std::string& path, std::string_view bytes);

std::string executablePath();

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

namespace tarvenlok {
struct BatchOptions;
// The batch run over the paths of the command line. The exit status: 0,
// 1 when anything failed, 2 when no path was given.
int runBatch(const BatchOptions& options);
}  // namespace tarvenlok
