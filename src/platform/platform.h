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
};

// The first entry that `path` names; wildcards in its last part act as
// wildcards. False when it names nothing.
bool findFirstEntry(const std::string& path, DirectoryEntry& entry);

// The entry that `path` names exactly: its wildcards, which a POSIX name may
// hold, match only themselves. False when it names nothing.
bool findEntry(const std::string& path, DirectoryEntry& entry);

// Every entry that `pattern` matches (folders included), in the order the
// search delivers them. False when nothing matched.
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

// The two reported failures: a modal message box on Windows.
void showErrorReport(const std::string& text);

// A failure that Windows passes silently; one line on standard error on POSIX.
void reportFailure(const std::string& text);

}  // namespace tarvenlok::platform

namespace tarvenlok {
// The batch run over the command line: the text after the program's name.
int runBatch(std::string_view commandLine);
}  // namespace tarvenlok
