// The platform layer on POSIX systems: the same behaviour the driver gets
// from the Win32 calls, from stat, readdir, open and rename.

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/command_line.h"
#include "driver/report_text.h"
#include "platform/platform.h"

namespace tarvenlok::platform {
namespace {

constexpr std::string_view kReportTitle = "Tarvenlok's error report";

// Why the last failing call failed: an errno, or a reason of our own for
// what the system does not count as an error. Per thread, so that logs
// converted side by side keep their reasons apart.
thread_local int lastError = 0;
thread_local const char* lastOwnReason = nullptr;

bool failWith(int error) {
  lastError = error;
  lastOwnReason = nullptr;
  return false;
}

bool failWith(const char* reason) {
  lastError = 0;
  lastOwnReason = reason;
  return false;
}

// strerror_r comes in two kinds; either gives its text here.
[[maybe_unused]] const char* errorText(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* errorText(const char* result, const char*) { return result; }

// Seconds and nanoseconds as a FILETIME would count them: 100 ns units
// since 1601.
std::uint64_t fileTime(const struct timespec& t) {
  constexpr std::uint64_t kEpochDifference = 11644473600ULL;
  return (static_cast<std::uint64_t>(t.tv_sec) + kEpochDifference) * 10000000ULL +
         static_cast<std::uint64_t>(t.tv_nsec) / 100;
}

bool statEntry(const std::string& path, std::string_view name, DirectoryEntry& entry) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return failWith(errno);
  entry.isDirectory = S_ISDIR(info.st_mode);
  entry.lastWriteTime = fileTime(info.st_mtim);
  entry.name.assign(name);
  return true;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "*" and "?" as the Windows search takes them, ASCII letters in any case.
bool matches(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Where the last part of a path begins: just after its last "/", or 0.
std::size_t nameStart(std::string_view path) { return path.rfind('/') + 1; }

bool hasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

// Names in the folder of `pattern` that its last part matches, sorted so
// that runs are repeatable. False when the folder cannot be read.
bool matchingNames(const std::string& pattern, std::string& folder,
                   std::vector<std::string>& names) {
  std::size_t name = nameStart(pattern);
  folder = pattern.substr(0, name);
  std::string_view namePattern = std::string_view(pattern).substr(name);
  names.clear();
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return failWith(errno);
  while (true) {
    errno = 0;
    const struct dirent* item = readdir(dir);
    if (item == nullptr) break;
    std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    if (matches(name, namePattern)) names.emplace_back(name);
  }
  int error = errno;
  closedir(dir);
  if (error != 0) return failWith(error);
  std::sort(names.begin(), names.end());
  return true;
}

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Reports are Shift_JIS; a terminal here reads UTF-8.
std::string fromShiftJis(const std::string& text) {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return text;
  std::string out(text.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(converter, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    *outPtr++ = '?';  // a byte that is no Shift_JIS: show that something was there
    --outLeft;
    ++in;
    --inLeft;
  }
  iconv_close(converter);
  out.resize(static_cast<std::size_t>(outPtr - out.data()));
  return out;
}

}  // namespace

bool findFirstEntry(const std::string& path, DirectoryEntry& entry) {
  if (findEntry(path, entry)) return true;
  if (!hasWildcard(std::string_view(path).substr(nameStart(path)))) return false;
  int notFound = lastError;  // the reason to give when nothing matches
  std::string folder;
  std::vector<std::string> names;
  if (!matchingNames(path, folder, names)) return false;
  for (const std::string& match : names) {
    if (statEntry(folder + match, match, entry)) return true;
  }
  return failWith(notFound);
}

bool findEntry(const std::string& path, DirectoryEntry& entry) {
  if (path.empty()) return failWith(ENOENT);
  return statEntry(path, std::string_view(path).substr(nameStart(path)), entry);
}

bool forEachEntry(const std::string& pattern,
                  const std::function<void(const DirectoryEntry&)>& visit) {
  std::string folder;
  std::vector<std::string> names;
  if (!matchingNames(pattern, folder, names)) return false;
  for (const std::string& name : names) {
    DirectoryEntry entry;
    std::string path = folder + name;
    if (!statEntry(path, name, entry)) {
      struct stat link;
      if (lstat(path.c_str(), &link) != 0 && errno == ENOENT) continue;  // gone since the search
      entry = DirectoryEntry();
      entry.name = name;
      entry.unreachable = lastFailureReason();  // a link to nothing, or round a loop
    }
    visit(entry);
  }
  return true;
}

bool readWholeFile(const std::string& path, std::string& bytes) {
  // Without O_NONBLOCK a FIFO named like a log would hold the run until
  // something writes to it; it is refused below, as every non-file is.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return failWith(errno);
  struct stat info;
  bool ok = true;
  if (fstat(fd, &info) != 0) {
    ok = failWith(errno);
  } else if (S_ISDIR(info.st_mode)) {
    ok = failWith(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    ok = failWith("Not a regular file");
  } else if (static_cast<std::uint64_t>(info.st_size) >= bytes.max_size()) {
    ok = failWith(EFBIG);
  }
  if (ok) {
    try {
      bytes.resize(static_cast<std::size_t>(info.st_size));
    } catch (...) {
      close(fd);  // the caller reports an input too large to hold; keep nothing open
      throw;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ok = failWith(errno);
      if (got == 0) ok = failWith("Shorter than its size: changed while being read");
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
  }
  close(fd);
  if (!ok) bytes.clear();
  return ok;
}

bool replaceFile(const std::string& path, std::string_view bytes) {
  // "<page>.tmp", ours to replace; when that name would be too long for the
  // folder, the page's own name with ".tmp" for its last four bytes, which
  // may be someone else's file and is never replaced.
  std::size_t name = nameStart(path);
  bool ours = path.size() - name + 4 <= NAME_MAX || path.size() < 4;
  std::string temporary = ours ? path + ".tmp" : path.substr(0, path.size() - 4) + ".tmp";
  if (ours) unlink(temporary.c_str());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return failWith(errno);
  bool ok = true;
  while (ok && !bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ok = failWith(written < 0 ? errno : ENOSPC);
    } else {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  if (close(fd) != 0 && ok) ok = failWith(errno);
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = failWith(errno);
  if (!ok) unlink(temporary.c_str());
  return ok;
}

std::string executablePath() {
  std::string path(256, '\0');
  while (true) {
    ssize_t got = readlink("/proc/self/exe", path.data(), path.size());
    if (got < 0) return std::string();
    if (static_cast<std::size_t>(got) < path.size()) {
      path.resize(static_cast<std::size_t>(got));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

char pathSeparator() { return '/'; }

std::size_t lastSeparator(std::string_view path) { return path.rfind('/'); }

bool sameFileName(std::string_view a, std::string_view b) { return a == b; }

std::string lastFailureReason() {
  if (lastOwnReason != nullptr) return lastOwnReason;
  if (lastError == 0) return std::string();
  char buffer[256];
  return errorText(strerror_r(lastError, buffer, sizeof buffer), buffer);
}

// A path's bytes go out as they are stored (UTF-8 here, most likely); only
// the program's own Shift_JIS text is converted for the terminal.
void showErrorReport(std::string_view path, std::string_view text) {
  std::string line(kReportTitle);
  line += ": ";
  appendVisible(line, path);
  line += fromShiftJis(std::string(text));
  line += '\n';
  writeAll(STDERR_FILENO, line);
}

void reportFailure(const std::string& text) {
  writeAll(STDERR_FILENO, "tarvenlok: " + text + "\n");
}

void reportProgress(const std::string& text) { reportFailure(text); }

void reportUsageError(const std::string& problem) {
  writeAll(STDERR_FILENO, "tarvenlok: " + problem + "\n" + std::string(usageText()));
}

}  // namespace tarvenlok::platform

int main(int argc, char** argv) {
  using namespace tarvenlok;
  // A page that outgrows the file size limit must fail its write, not end the run.
  signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
  ParsedArguments parsed = parseArguments(arguments);
  if (!parsed.error.empty()) {
    platform::reportUsageError(parsed.error);
    return 2;
  }
  if (parsed.help) {
    platform::writeAll(STDOUT_FILENO, usageText());
    return 0;
  }
  if (parsed.version) {
    platform::writeAll(STDOUT_FILENO, "tarvenlok " TARVENLOK_VERSION "\n");
    return 0;
  }
  return runBatch(parsed.batch);
}
