// The platform layer on POSIX systems: the same behaviour the driver gets
// from the Win32 calls, from stat, readdir and write. The input and the page
// file have files of their own.

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/posix_internal.h"
#include "text/report_text.h"

namespace tarvenlok::platform {
namespace posix {

// strerror_r comes in two kinds; either gives its text here.
[[maybe_unused]] static const char* errorText(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] static const char* errorText(const char* result, const char*) { return result; }

Status systemFailure(int error) {
  char buffer[256];
  return Status{false, errorText(strerror_r(error, buffer, sizeof buffer), buffer)};
}

Status ownFailure(const char* reason) { return Status{false, reason}; }

namespace {

constexpr std::uint64_t kTicksPerSecond = 10000000ULL;
// From 1601 to 1970, in those 100 ns units.
constexpr std::uint64_t kEpochDifference = 11644473600ULL * kTicksPerSecond;

}  // namespace

std::uint64_t fileTime(const struct timespec& t) {
  return static_cast<std::uint64_t>(t.tv_sec) * kTicksPerSecond + kEpochDifference +
         static_cast<std::uint64_t>(t.tv_nsec) / 100;
}

struct timespec timeSpec(std::uint64_t fileTime) {
  std::uint64_t sinceEpoch = fileTime > kEpochDifference ? fileTime - kEpochDifference : 0;
  struct timespec t;
  t.tv_sec = static_cast<time_t>(sinceEpoch / kTicksPerSecond);
  t.tv_nsec = static_cast<long>(sinceEpoch % kTicksPerSecond) * 100;
  return t;
}

FileStamp stampOf(const struct stat& info) {
  FileStamp stamp;
  stamp.lastWriteTime = fileTime(info.st_mtim);
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.changeTime = fileTime(info.st_ctim);
  stamp.device = static_cast<std::uint64_t>(info.st_dev);
  stamp.number = static_cast<std::uint64_t>(info.st_ino);
  return stamp;
}

namespace {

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

}  // namespace

Status matchingNames(const std::string& pattern, std::string& folder,
                     std::vector<std::string>& names) {
  std::size_t start = nameStart(pattern);
  folder = pattern.substr(0, start);
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return systemFailure(errno);
  Status listed = matchingNamesIn(fd, std::string_view(pattern).substr(start), names);
  close(fd);
  return listed;
}

namespace {

// Every entry of an open folder but "." and "..", then the folder closed.
Status readFolder(DIR* dir, const std::function<void(const struct dirent&)>& visit) {
  while (true) {
    errno = 0;
    const struct dirent* item = readdir(dir);
    if (item == nullptr) break;
    std::string_view name = item->d_name;
    if (name != "." && name != "..") visit(*item);
  }
  int error = errno;
  closedir(dir);
  return error != 0 ? systemFailure(error) : Status();
}

// The same of the folder open as `at`, through a handle of its own, so that
// `at` stays open where it stands.
Status readFolderAt(int at, const std::function<void(const struct dirent&)>& visit) {
  int fd = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return systemFailure(errno);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    Status failed = systemFailure(errno);
    close(fd);
    return failed;
  }
  return readFolder(dir, visit);
}

}  // namespace

Status matchingNamesIn(int folder, std::string_view namePattern, std::vector<std::string>& names) {
  names.clear();
  Status listed = readFolderAt(folder, [&](const struct dirent& item) {
    if (matches(item.d_name, namePattern)) names.emplace_back(item.d_name);
  });
  if (listed) std::sort(names.begin(), names.end());
  return listed;
}

Status writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return systemFailure(written < 0 ? errno : ENOSPC);
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return Status();
}

Status readAll(int fd, char* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = read(fd, into + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return systemFailure(errno);
    if (got == 0) return ownFailure("Shorter than its size: changed while being read");
    done += static_cast<std::size_t>(got);
  }
  return Status();
}

}  // namespace posix

using namespace posix;

namespace {

constexpr std::string_view kReportTitle = "Tarvenlok's error report";

Status statEntryAt(int folder, const char* path, std::string_view name, DirectoryEntry& entry) {
  struct stat info;
  if (fstatat(folder, path, &info, 0) != 0) return systemFailure(errno);
  entry.isDirectory = S_ISDIR(info.st_mode);
  entry.device = static_cast<std::uint64_t>(info.st_dev);
  entry.number = static_cast<std::uint64_t>(info.st_ino);
  entry.lastWriteTime = fileTime(info.st_mtim);
  entry.size = static_cast<std::uint64_t>(info.st_size);
  entry.name.assign(name);
  return Status();
}

Status statEntry(const std::string& path, std::string_view name, DirectoryEntry& entry) {
  return statEntryAt(AT_FDCWD, path.c_str(), name, entry);
}

bool hasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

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

Status findFirstEntry(const std::string& path, DirectoryEntry& entry) {
  Status exact = findEntry(path, entry);
  if (exact || !hasWildcard(std::string_view(path).substr(nameStart(path)))) return exact;
  std::string folder;
  std::vector<std::string> names;
  if (Status listed = matchingNames(path, folder, names); !listed) return listed;
  for (const std::string& match : names) {
    if (statEntry(folder + match, match, entry)) return Status();
  }
  return exact;  // the reason to give when nothing matches
}

Status findEntry(const std::string& path, DirectoryEntry& entry) {
  if (path.empty()) return systemFailure(ENOENT);
  return statEntry(path, std::string_view(path).substr(nameStart(path)), entry);
}

Folder::~Folder() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

Status Folder::open(std::string path) {
  path_ = std::move(path);
  // O_PATH: a folder that may be searched but not listed still gives its
  // named files.
  int fd = ::open(path_.empty() ? "." : path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return systemFailure(errno);
  handle_ = fd;
  return Status();
}

Status forEachEntry(const Folder& folder, std::string_view namePattern,
                    const std::function<void(const DirectoryEntry&)>& visit) {
  int at = static_cast<int>(folder.handle());
  std::vector<std::string> names;
  if (Status listed = matchingNamesIn(at, namePattern, names); !listed) return listed;
  for (const std::string& name : names) {
    DirectoryEntry entry;
    if (Status found = statEntryAt(at, name.c_str(), name, entry); !found) {
      struct stat link;
      if (fstatat(at, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) continue;  // gone since the search
      entry = DirectoryEntry();
      entry.name = name;
      entry.unreachable = found.reason;  // a link to nothing, or round a loop
    }
    visit(entry);
  }
  return Status();
}

PageState pageState(const Folder& folder, std::string_view name) {
  PageState state;
  struct stat info;
  if (fstatat(static_cast<int>(folder.handle()), std::string(name).c_str(), &info,
              AT_SYMLINK_NOFOLLOW) != 0) {
    return state;
  }
  state.kind = S_ISREG(info.st_mode)   ? PageState::regular
               : S_ISDIR(info.st_mode) ? PageState::folder
               : S_ISLNK(info.st_mode) ? PageState::link
                                       : PageState::other;
  state.lastWriteTime = fileTime(info.st_mtim);
  state.device = static_cast<std::uint64_t>(info.st_dev);
  state.number = static_cast<std::uint64_t>(info.st_ino);
  return state;
}

void releaseCachedPage(const Folder& folder, std::string_view name) {
  // A page written in the last minute may still be waiting to be written
  // out: asked to let it go, the system would write it first.
  constexpr time_t kOnDiskAfter = 60;
  int fd = openat(static_cast<int>(folder.handle()), std::string(name).c_str(),
                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info;
  struct timespec now;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && clock_gettime(CLOCK_REALTIME, &now) == 0 &&
      now.tv_sec - info.st_mtim.tv_sec > kOnDiskAfter && now.tv_sec - info.st_ctim.tv_sec > kOnDiskAfter) {
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  }
  close(fd);
}

Status forEachEntryAndSubfolder(
    const Folder& folder, std::string_view namePattern,
    const std::function<void(const DirectoryEntry&)>& visitEntry,
    const std::function<void(const std::string& name, bool isLink)>& visitSubfolder) {
  int at = static_cast<int>(folder.handle());
  std::vector<std::string> names;
  std::vector<std::pair<std::string, unsigned char>> candidates;
  Status listed = readFolderAt(at, [&](const struct dirent& item) {
    if (matches(item.d_name, namePattern)) names.emplace_back(item.d_name);
    unsigned char type = item.d_type;
    if (type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN) {
      candidates.emplace_back(item.d_name, type);
    }
  });
  if (!listed) return listed;
  std::sort(names.begin(), names.end());
  std::vector<std::pair<std::string, bool>> subfolders;
  for (auto& [name, type] : candidates) {
    struct stat info;
    if (type == DT_UNKNOWN) {
      if (fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
    }
    if (type == DT_DIR) {
      subfolders.emplace_back(std::move(name), false);
    } else if (type == DT_LNK) {
      // A link to a folder, or round a loop, is told all the same.
      bool followed = fstatat(at, name.c_str(), &info, 0) == 0;
      if ((!followed && errno == ELOOP) || (followed && S_ISDIR(info.st_mode))) {
        subfolders.emplace_back(std::move(name), true);
      }
    }
  }
  for (const std::string& name : names) {
    DirectoryEntry entry;
    if (Status found = statEntryAt(at, name.c_str(), name, entry); !found) {
      struct stat link;
      if (fstatat(at, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) continue;
      entry = DirectoryEntry();
      entry.name = name;
      entry.unreachable = found.reason;
    }
    visitEntry(entry);
  }
  for (const auto& [name, isLink] : subfolders) visitSubfolder(name, isLink);
  return Status();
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

int processorCount() {
  cpu_set_t allowed;
  long count = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed)
                                                                    : sysconf(_SC_NPROCESSORS_ONLN);
  // Each conversion holds a few descriptors at once; under a tight limit
  // fewer run side by side rather than fail.
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    long room = (static_cast<long>(std::min<rlim_t>(files.rlim_cur, 4096)) - 8) / 3;
    count = std::min(count, room);
  }
  return count >= 1 ? static_cast<int>(std::min(count, 256L)) : 1;
}

char pathSeparator() { return '/'; }

std::size_t lastSeparator(std::string_view path) { return path.rfind('/'); }

bool sameFileName(std::string_view a, std::string_view b) { return a == b; }

// A POSIX thread's stack is resident only where it was used.
void giveBackUnusedStack() {}

void startProcess() {
  signal(SIGXFSZ, SIG_IGN);
  // Opened in order, each takes the lowest free number: the closed one.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDWR) < 0) _exit(127);
  }
}

// A path's bytes go out as they are stored (UTF-8 here, most likely); only
// the program's own Shift_JIS text is converted for the terminal.
void showErrorReport(std::string_view path, std::string_view text) {
  std::string line(kReportTitle);
  line += ": ";
  appendVisible(line, path);
  line += fromShiftJis(std::string(text));
  line += '\n';
  (void)writeAll(STDERR_FILENO, line);
}

void writeError(std::string_view text) { (void)writeAll(STDERR_FILENO, text); }

void writeOutput(std::string_view text) { (void)writeAll(STDOUT_FILENO, text); }

}  // namespace tarvenlok::platform
