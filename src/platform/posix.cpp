// The platform layer on POSIX systems: the same behaviour the driver gets
// from the Win32 calls, from stat, readdir, open and rename.

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/command_line.h"
#include "driver/report_text.h"
#include "driver/batch.h"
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
constexpr std::uint64_t kTicksPerSecond = 10000000ULL;
// From 1601 to 1970, in those 100 ns units.
constexpr std::uint64_t kEpochDifference = 11644473600ULL * kTicksPerSecond;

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

bool statEntry(const std::string& path, std::string_view name, DirectoryEntry& entry) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return failWith(errno);
  entry.isDirectory = S_ISDIR(info.st_mode);
  entry.lastWriteTime = fileTime(info.st_mtim);
  entry.size = static_cast<std::uint64_t>(info.st_size);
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
  std::size_t start = nameStart(pattern);
  folder = pattern.substr(0, start);
  std::string_view namePattern = std::string_view(pattern).substr(start);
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

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return failWith(written < 0 ? errno : ENOSPC);
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool readAll(int fd, char* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = read(fd, into + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failWith(errno);
    if (got == 0) return failWith("Shorter than its size: changed while being read");
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Small files are read: a mapping costs more than it saves below this.
constexpr std::size_t kMapFrom = std::size_t{1} << 20;

// The mappings in use, for the SIGBUS handler. A file that another program
// cuts short while it is mapped faults on its missing pages; the handler
// puts a page of zeros there, notes it, and the walk runs on to be thrown
// away. A fault anywhere else is no business of ours and kills as before.
struct MappingGuard {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> tripped{false};
  std::atomic<bool> taken{false};
};
constexpr int kGuards = 64;
MappingGuard guards[kGuards];

void onBusError(int signal, siginfo_t* info, void*) {
  auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (MappingGuard& guard : guards) {
    if (address >= guard.begin.load() && address < guard.end.load()) {
      std::uintptr_t pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
      void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
      if (mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
          MAP_FAILED) {
        guard.tripped.store(true);
        return;
      }
    }
  }
  ::signal(signal, SIG_DFL);  // the fault repeats and ends the process
}

int takeGuard() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  if (!installed) return -1;
  for (int i = 0; i < kGuards; ++i) {
    bool expected = false;
    if (guards[i].taken.compare_exchange_strong(expected, true)) return i;
  }
  return -1;  // no guard free: the file is read instead
}

void setGuard(int i, void* mapping, std::size_t size) {
  guards[i].tripped.store(false);
  guards[i].begin.store(reinterpret_cast<std::uintptr_t>(mapping));
  guards[i].end.store(reinterpret_cast<std::uintptr_t>(mapping) + size);
}

bool guardTripped(int i) { return guards[i].tripped.load(); }

void releaseGuard(int i) {
  if (i < 0) return;
  guards[i].begin.store(0);
  guards[i].end.store(0);
  guards[i].taken.store(false);
}

// Over the old page in one step; `page` is what stands there now, or null.
// Exchanging the two and removing the old one keeps ext4 from writing the
// new page out at once, as it does for a rename that replaces a file; where
// the exchange is not to be had, a rename.
bool movePage(const std::string& from, const std::string& to, const struct stat* page) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kExchange = 2;  // RENAME_EXCHANGE
  auto exchange = [&] {
    return syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kExchange) == 0;
  };
  if (page != nullptr && S_ISREG(page->st_mode) && exchange()) {
    // The old page, now under the temporary name. Something that cannot be
    // removed so (a folder put in the page's place meanwhile) goes back.
    if (unlink(from.c_str()) == 0 || errno == ENOENT) return true;
    exchange();
    return false;
  }
#else
  (void)page;
#endif
  return rename(from.c_str(), to.c_str()) == 0;
}

// The owner and mode of the page being replaced, given to its new file so
// that the umask and the writer's own identity do not loosen them. Only
// what this process may set is kept.
void keepOwnerAndMode(int fd, const struct stat& page) {
  struct stat mine;
  if (!S_ISREG(page.st_mode) || fstat(fd, &mine) != 0) return;
  if ((page.st_uid != mine.st_uid || page.st_gid != mine.st_gid) &&
      fchown(fd, page.st_uid, page.st_gid) != 0 && page.st_gid != mine.st_gid) {
    (void)!fchown(fd, static_cast<uid_t>(-1), page.st_gid);
  }
  fchmod(fd, page.st_mode & 0777);
}

bool processHasEnded(unsigned long process) {
  if (process == 0 || process > static_cast<unsigned long>(INT_MAX)) return false;  // none has it
  if (process == static_cast<unsigned long>(getpid())) return true;
  return kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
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

InputFile::~InputFile() {
  if (mapping_ != nullptr) {
    releaseGuard(guard_);
    munmap(mapping_, mappedSize_);
  }
}

bool InputFile::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    missing_ = errno == ENOENT || errno == ENOTDIR;
    return failWith(errno);
  }
  struct stat info;
  bool ok = true;
  if (fstat(fd, &info) != 0) {
    ok = failWith(errno);
  } else if (S_ISDIR(info.st_mode)) {
    missing_ = true;
    ok = failWith(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    ok = failWith("Not a regular file");
  } else if (static_cast<std::uint64_t>(info.st_size) >= buffer_.max_size()) {
    ok = failWith(EFBIG);
  }
  path_ = path;
  if (ok) opened_ = stampOf(info);
  std::size_t size = ok ? static_cast<std::size_t>(info.st_size) : 0;
  if (ok && size >= kMapFrom) {
    // Mapped, a page of the file costs no copy; a guard turns the fault of
    // a file cut short meanwhile into zero bytes and a note of it.
    int guard = takeGuard();
    void* mapping = guard < 0 ? MAP_FAILED : mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapping != MAP_FAILED) {
      madvise(mapping, size, MADV_SEQUENTIAL);
      setGuard(guard, mapping, size);
      mapping_ = mapping;
      mappedSize_ = size;
      guard_ = guard;
      bytes_ = std::string_view(static_cast<const char*>(mapping), size);
      close(fd);
      return true;
    }
    releaseGuard(guard);
  }
  if (ok) {
    try {
      buffer_.resize(size);
    } catch (...) {
      close(fd);  // too large to hold: the caller says so
      throw;
    }
    ok = readAll(fd, buffer_.data(), size);
  }
  close(fd);
  if (!ok) return false;
  bytes_ = buffer_;
  return true;
}

void InputFile::doneBefore(const char* position) {
  if (mapping_ == nullptr) return;
  const char* begin = static_cast<const char*>(mapping_);
  std::size_t pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::size_t upTo = static_cast<std::size_t>(position - begin) / pageSize * pageSize;
  // In steps of some megabytes, so that the advice costs nothing to speak of.
  if (upTo < givenBack_ + (std::size_t{8} << 20)) return;
  madvise(static_cast<char*>(mapping_) + givenBack_, upTo - givenBack_, MADV_DONTNEED);
  givenBack_ = upTo;
}

bool InputFile::wasCut() const { return mapping_ != nullptr && guardTripped(guard_); }

bool InputFile::changedSinceOpened() const {
  struct stat info;
  return stat(path_.c_str(), &info) != 0 || !(stampOf(info) == opened_);
}

PageFile::~PageFile() { abandon(); }

namespace {

// A new page is written to a file with no name (O_TMPFILE), which a killed
// run cannot leave behind, and given the page's name once whole. Naming it
// goes through /proc where the process may not name it directly.
bool canNameUnnamedFiles() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

bool nameUnnamedFile(int fd, const std::string& path) {
  if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  char self[48];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

unsigned long processNumber() {
  static const unsigned long number = static_cast<unsigned long>(getpid());
  return number;
}

// A temporary file with a name of its own beside the page: made with `mode`,
// or, when `fd` is open already, that file named so.
bool createNamedTemporary(const std::string& pagePath, std::string& temporaryPath, mode_t mode,
                          int& fd) {
  static std::atomic<unsigned long> sequence{0};
  std::size_t name = nameStart(pagePath);
  // A run that ended without clearing up, and had this process's number,
  // may have left a file under the name this one would take: take the next.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = temporaryPathFor(std::string_view(pagePath).substr(0, name),
                                     std::string_view(pagePath).substr(name), processNumber(),
                                     ++sequence, NAME_MAX, std::string::npos);
    bool made = fd >= 0 ? nameUnnamedFile(fd, temporaryPath)
                        : (fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                       mode)) >= 0;
    if (made) {
      // Held as long as the file is open: a later run removes a file that
      // nothing holds, and only then.
      flock(fd, LOCK_EX | LOCK_NB);
      return true;
    }
    if (errno != EEXIST) break;
  }
  int error = errno;
  temporaryPath.clear();
  return failWith(error);
}

}  // namespace

bool PageFile::create() {
  // Made as private as the page it will replace, so that the umask can only
  // tighten it while it is written; `commit` gives it that page's mode.
  struct stat page;
  bool pageExists = lstat(pagePath_.c_str(), &page) == 0;
  mode_t mode = pageExists && S_ISREG(page.st_mode) ? page.st_mode & 0777 : 0666;
  if (!pageExists && canNameUnnamedFiles()) {
    std::string folder = pagePath_.substr(0, nameStart(pagePath_));
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
      handle_ = fd;
      unnamed_ = true;
      return true;
    }
  }
  int fd = -1;
  if (!createNamedTemporary(pagePath_, temporaryPath_, mode, fd)) return false;
  handle_ = fd;
  return true;
}

bool PageFile::write(std::string_view bytes) {
  if (failed_ || (handle_ < 0 && !create())) {
    failed_ = true;
    return false;
  }
  if (!writeAll(static_cast<int>(handle_), bytes)) failed_ = true;
  return !failed_;
}

std::uint64_t PageFile::lastWriteTime() const {
  struct stat info;
  if (handle_ < 0 || fstat(static_cast<int>(handle_), &info) != 0) return 0;
  return fileTime(info.st_mtim);
}

std::uint64_t PageFile::setLastWriteTime(std::uint64_t time) {
  if (handle_ < 0) return 0;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = timeSpec(time);
  if (futimens(static_cast<int>(handle_), times) != 0) return 0;
  return lastWriteTime();
}

bool PageFile::commit() {
  if (handle_ < 0 && !failed_ && !create()) failed_ = true;  // an empty page
  if (failed_) {
    abandon();
    return false;
  }
  int fd = static_cast<int>(handle_);
  if (unnamed_) {
    unnamed_ = false;
    if (nameUnnamedFile(fd, pagePath_)) {
      handle_ = -1;
      return close(fd) == 0 || failWith(errno);
    }
    // Another run made the page meanwhile: named like any temporary file,
    // this one replaces it.
    if (errno != EEXIST || !createNamedTemporary(pagePath_, temporaryPath_, 0, fd)) {
      int error = errno;
      abandon();
      return failWith(error);
    }
  }
  handle_ = -1;
  struct stat page;
  bool replacing = lstat(pagePath_.c_str(), &page) == 0;
  if (replacing) keepOwnerAndMode(fd, page);
  bool ok = true;
  if (close(fd) != 0 || !movePage(temporaryPath_, pagePath_, replacing ? &page : nullptr)) {
    ok = failWith(errno);
  }
  if (!ok) unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
  return ok;
}

void PageFile::abandon() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
  if (!temporaryPath_.empty()) unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
}

void forEachTemporaryName(const std::string& folder,
                          const std::function<void(const std::string&)>& visit) {
  std::string searched;
  std::vector<std::string> names;
  if (!matchingNames(folder + kTemporaryNamePattern, searched, names)) return;
  for (const std::string& name : names) {
    struct stat info;
    if (lstat((folder + name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) visit(name);
  }
}

bool removeLeftover(const std::string& path, unsigned long process) {
  if (!processHasEnded(process)) return false;
  // Its writer held a lock on it as long as it had it open; so does a
  // process of another namespace, whose number means nothing here. A file
  // as private as a page that nobody may read is taken on its number alone.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat named;
  if (fd < 0) {
    return errno == EACCES && lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
           unlink(path.c_str()) == 0;
  }
  struct stat held;
  bool removed = fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                 flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 &&
                 named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
                 unlink(path.c_str()) == 0;
  close(fd);
  return removed;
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
  (void)writeAll(STDERR_FILENO, line);
}

void reportFailure(const std::string& text) {
  (void)writeAll(STDERR_FILENO, "tarvenlok: " + text + "\n");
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
