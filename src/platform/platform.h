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
  std::string_view bytes() const { return bytes_; }
  // True when the file was cut short while it was held, so that what was
  // read of it is not one version of it.
  bool wasCut() const;

 private:
  std::string_view bytes_;
  std::string buffer_;
  void* mapping_ = nullptr;
  std::size_t mappedSize_ = 0;
  int guard_ = -1;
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

// The separator appended to a folder path.
char pathSeparator();
// Position of the last separator, or npos. On Windows both "\" and "/"
// count, and the trail byte of a double-byte character never does.
std::size_t lastSeparator(std::string_view path);

// Whether two paths name the same file name, as the file system compares names.
bool sameFileName(std::string_view a, std::string_view b);

// The two reported failures: a modal message box on Windows, a line on
// standard error under the box's title on POSIX.
void showErrorReport(const std::string& text);

// A failure that Windows passes silently; one line on standard error on POSIX.
void reportFailure(const std::string& text);

}  // namespace tarvenlok::platform
