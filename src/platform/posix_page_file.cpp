// A page on POSIX: written to a temporary file of its own beside it, moved
// over the old page once whole, and what killed runs left cleared.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/posix_internal.h"

namespace tarvenlok::platform {

using namespace posix;

namespace {

// Over the old page in one step, both names in the open folder `at`;
// `page` is what stands there now, or null. Exchanging the two and removing
// the old one keeps ext4 from writing the new page out at once, as it does
// for a rename that replaces a file; where the exchange is not to be had, a
// rename.
bool movePage(int at, const std::string& from, const std::string& to, const struct stat* page) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kExchange = 2;  // RENAME_EXCHANGE
  auto exchange = [&] {
    return syscall(SYS_renameat2, at, from.c_str(), at, to.c_str(), kExchange) == 0;
  };
  if (page != nullptr && S_ISREG(page->st_mode) && exchange()) {
    // The old page, now under the temporary name. Something that cannot be
    // removed so (a folder put in the page's place meanwhile) goes back.
    if (unlinkat(at, from.c_str(), 0) == 0 || errno == ENOENT) return true;
    exchange();
    return false;
  }
#else
  (void)page;
#endif
  return renameat(at, from.c_str(), at, to.c_str()) == 0;
}

// A large piece's blocks taken in one call before it is written: ext4, and
// other file systems that allocate late, otherwise reserve them page by
// page within the write, which then takes about half as long again. Only
// what the piece covers, so that nothing is held past the page's end.
// Refused (a file system without it, a full disk), the write goes on as
// before and meets whatever it meets.
constexpr std::size_t kPieceTakenWhole = std::size_t{256} << 10;

void takeBlocksFor(int fd, std::size_t length) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  if (length < kPieceTakenWhole) return;
  off_t at = lseek(fd, 0, SEEK_CUR);
  if (at >= 0) (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(length));
#else
  (void)fd;
  (void)length;
#endif
}

// The read bits that a log's mode lacks, which its page must lack too.
mode_t unreadableBy(unsigned logMode) { return static_cast<mode_t>(~logMode & 0444); }

// What stands at the page's name, a link not followed; false when nothing.
bool pageNow(int at, const std::string& name, struct stat& page) {
  return fstatat(at, name.c_str(), &page, AT_SYMLINK_NOFOLLOW) == 0;
}

// Only a regular file is a page to replace: a folder, a link or anything
// else at the page's name is left as it is.
Status notAPage(const struct stat& page) {
  if (S_ISDIR(page.st_mode)) return systemFailure(EISDIR);
  if (S_ISLNK(page.st_mode)) return ownFailure("Is a symbolic link, not a page");
  return ownFailure("Not a regular file");
}

// The owner and mode of the page being replaced, given to its new file so
// that the umask and the writer's own identity do not loosen them. Only
// what this process may set is kept.
void keepOwnerAndMode(int fd, const struct stat& page, unsigned logMode) {
  struct stat mine;
  if (!S_ISREG(page.st_mode) || fstat(fd, &mine) != 0) return;
  if ((page.st_uid != mine.st_uid || page.st_gid != mine.st_gid) &&
      fchown(fd, page.st_uid, page.st_gid) != 0 && page.st_gid != mine.st_gid) {
    (void)!fchown(fd, static_cast<uid_t>(-1), page.st_gid);
  }
  fchmod(fd, page.st_mode & 0777 & ~unreadableBy(logMode));
}

bool processHasEnded(unsigned long process) {
  if (process == 0 || process > static_cast<unsigned long>(INT_MAX)) return false;  // none has it
  if (process == static_cast<unsigned long>(getpid())) return true;
  return kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
}

// A new page is written to a file with no name (O_TMPFILE), which a killed
// run cannot leave behind, and given the page's name once whole. Naming it
// goes through /proc where the process may not name it directly.
bool canNameUnnamedFiles() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

bool nameUnnamedFile(int fd, int at, const std::string& name) {
  if (linkat(fd, "", at, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  char self[48];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, self, at, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

unsigned long processNumber() {
  static const unsigned long number = static_cast<unsigned long>(getpid());
  return number;
}

// A temporary file with a name of its own beside the page, in the open
// folder `at`: made with `mode`, or, when `fd` is open already, that file
// named so. Its name goes to `temporaryName`. Fails with errno set.
bool createNamedTemporary(int at, const SplitPath& page, std::string& temporaryName, mode_t mode,
                          int& fd) {
  static std::atomic<unsigned long> sequence{0};
  // A run that ended without clearing up, and had this process's number,
  // may have left a file under the name this one would take: take the next.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryName = temporaryPathFor("", page.name(), processNumber(), ++sequence, NAME_MAX,
                                     std::string::npos);
    bool made = fd >= 0 ? nameUnnamedFile(fd, at, temporaryName)
                        : (fd = openat(at, temporaryName.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode)) >= 0;
    if (made) {
      // Held as long as the file is open, which it is until it has been
      // moved over the page: a later run, in any process-number space,
      // removes only a file that nothing holds.
      flock(fd, LOCK_EX | LOCK_NB);
      return true;
    }
    if (errno != EEXIST) break;
  }
  int error = errno;
  temporaryName.clear();
  errno = error;
  return false;
}

}  // namespace

PageFile::~PageFile() { abandon(); }

bool PageFile::create() {
  // Made as private as the page it will replace and its log, so that the
  // umask can only tighten it while it is written; `commit` gives it that
  // page's mode, less what the log lacks.
  int at = static_cast<int>(folder_.handle());
  std::string name(page_.name());
  struct stat page;
  bool pageExists = pageNow(at, name, page);
  if (pageExists && !S_ISREG(page.st_mode)) {
    failure_ = notAPage(page).reason;
    return false;
  }
  mode_t mode = (pageExists ? page.st_mode & 0777 : 0666) & ~unreadableBy(logMode_);
  if (!pageExists && canNameUnnamedFiles()) {
    int fd = openat(at, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
      handle_ = fd;
      unnamed_ = true;
      return true;
    }
  }
  int fd = -1;
  if (!createNamedTemporary(at, page_, temporaryPath_, mode, fd)) {
    failure_ = systemFailure(errno).reason;
    return false;
  }
  handle_ = fd;
  return true;
}

bool PageFile::write(std::string_view bytes) {
  if (failed_ || (handle_ < 0 && !create())) {
    failed_ = true;
    return false;
  }
  takeBlocksFor(static_cast<int>(handle_), bytes.size());
  if (Status written = writeAll(static_cast<int>(handle_), bytes); !written) {
    failed_ = true;
    failure_ = written.reason;
  }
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

Status PageFile::commit() {
  if (handle_ < 0 && !failed_ && !create()) failed_ = true;  // an empty page
  if (failed_) {
    abandon();
    return Status{false, failure_};
  }
  int fd = static_cast<int>(handle_);
  int at = static_cast<int>(folder_.handle());
  std::string name(page_.name());
  if (unnamed_) {
    unnamed_ = false;
    if (nameUnnamedFile(fd, at, name)) {
      handle_ = -1;
      return close(fd) == 0 ? Status() : systemFailure(errno);
    }
    // Another run made the page meanwhile: named like any temporary file,
    // this one replaces it.
    if (errno != EEXIST || !createNamedTemporary(at, page_, temporaryPath_, 0, fd)) {
      Status failed = systemFailure(errno);
      abandon();
      return failed;
    }
  }
  struct stat page;
  bool replacing = pageNow(at, name, page);
  if (replacing && !S_ISREG(page.st_mode)) {
    Status refused = notAPage(page);
    abandon();
    return refused;
  }
  if (replacing) keepOwnerAndMode(fd, page, logMode_);
  // Closed only once moved, so that its lock holds until then.
  Status moved;
  if (!movePage(at, temporaryPath_, name, replacing ? &page : nullptr)) moved = systemFailure(errno);
  handle_ = -1;
  if (close(fd) != 0 && moved) moved = systemFailure(errno);
  if (!moved) unlinkat(at, temporaryPath_.c_str(), 0);
  temporaryPath_.clear();
  return moved;
}

void PageFile::abandon() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
  if (!temporaryPath_.empty()) unlinkat(static_cast<int>(folder_.handle()), temporaryPath_.c_str(), 0);
  temporaryPath_.clear();
}

void forEachTemporaryName(const Folder& folder,
                          const std::function<void(const std::string&)>& visit) {
  int at = static_cast<int>(folder.handle());
  std::vector<std::string> names;
  if (!matchingNamesIn(at, kTemporaryNamePattern, names)) return;
  for (const std::string& name : names) {
    struct stat info;
    if (fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode)) {
      visit(name);
    }
  }
}

bool removeFile(const Folder& folder, const std::string& name) {
  int at = static_cast<int>(folder.handle());
  struct stat named;
  return fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(named.st_mode) &&
         unlinkat(at, name.c_str(), 0) == 0;
}

bool removeLeftover(const Folder& folder, const std::string& name, unsigned long process) {
  if (!processHasEnded(process)) return false;
  // Its writer held a lock on it as long as it had it open; so does a
  // process of another namespace, whose number means nothing here. A file
  // as private as a page that nobody may read is taken on its number alone.
  int at = static_cast<int>(folder.handle());
  const char* path = name.c_str();
  int fd = openat(at, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat named;
  if (fd < 0) {
    return errno == EACCES && fstatat(at, path, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(named.st_mode) && unlinkat(at, path, 0) == 0;
  }
  struct stat held;
  bool removed = fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                 flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                 fstatat(at, path, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                 named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
                 unlinkat(at, path, 0) == 0;
  close(fd);
  return removed;
}

}  // namespace tarvenlok::platform
