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
#include <vector>

#include "platform/platform.h"

namespace tarvenlok::platform {
namespace {

constexpr std::string_view kReportTitle = "Tarvenlok's error report";

// Seconds and nanoseconds as a FILETIME would count them: 100 ns units
// since 1601.
std::uint64_t fileTime(const struct timespec& t) {
  constexpr std::uint64_t kEpochDifference = 11644473600ULL;
  return (static_cast<std::uint64_t>(t.tv_sec) + kEpochDifference) * 10000000ULL +
         static_cast<std::uint64_t>(t.tv_nsec) / 100;
}

bool statEntry(const std::string& path, std::string_view name, DirectoryEntry& entry) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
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
// that runs are repeatable.
std::vector<std::string> matchingNames(const std::string& pattern, std::string& folder) {
  std::size_t name = nameStart(pattern);
  folder = pattern.substr(0, name);
  std::string_view namePattern = std::string_view(pattern).substr(name);
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  while (const struct dirent* item = readdir(dir)) {
    std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    if (matches(name, namePattern)) names.emplace_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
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
  std::string folder;
  for (const std::string& match : matchingNames(path, folder)) {
    if (statEntry(folder + match, match, entry)) return true;
  }
  return false;
}

bool findEntry(const std::string& path, DirectoryEntry& entry) {
  return !path.empty() && statEntry(path, std::string_view(path).substr(nameStart(path)), entry);
}

bool forEachEntry(const std::string& pattern,
                  const std::function<void(const DirectoryEntry&)>& visit) {
  std::string folder;
  bool any = false;
  for (const std::string& name : matchingNames(pattern, folder)) {
    DirectoryEntry entry;
    if (!statEntry(folder + name, name, entry)) continue;  // gone since the search
    any = true;
    visit(entry);
  }
  return any;
}

bool readWholeFile(const std::string& path, std::string& bytes) {
  // Without O_NONBLOCK a FIFO named like a log would hold the run until
  // something writes to it; it is refused below, as every non-file is.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<std::uint64_t>(info.st_size) < bytes.max_size();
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
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    ok = done == bytes.size();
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
  if (fd < 0) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ok = false;
    } else {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  if (close(fd) != 0) ok = false;
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false;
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

void showErrorReport(const std::string& text) {
  std::string line(kReportTitle);
  line += ": ";
  line += fromShiftJis(text);
  line += '\n';
  writeAll(STDERR_FILENO, line);
}

void reportFailure(const std::string& text) {
  writeAll(STDERR_FILENO, "tarvenlok: " + text + "\n");
}

}  // namespace tarvenlok::platform

int main(int argc, char** argv) {
  // A page that outgrows the file size limit must fail its write, not end the run.
  signal(SIGXFSZ, SIG_IGN);
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return tarvenlok::runBatch(commandLine);
}
