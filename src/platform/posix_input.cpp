// A log's bytes on POSIX: read, or for a large file mapped, with a guard
// against the file being cut short while it is mapped.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <stdexcept>

#include "platform/posix_internal.h"

namespace tarvenlok::platform {

using namespace posix;

namespace {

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

InputFile::OpenResult unreadable(const Status& why) {
  return {InputFile::Opened::unreadable, why.reason};
}

}  // namespace

InputFile::~InputFile() {
  if (mapping_ != nullptr) {
    releaseGuard(guard_);
    munmap(mapping_, mappedSize_);
  }
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

InputFile::OpenResult InputFile::open(const std::string& path) { return openIn(AT_FDCWD, path); }

InputFile::OpenResult InputFile::open(const Folder& folder, std::string_view name) {
  return openIn(folder.handle(), std::string(name));
}

// A mapped file is held open until the end, so that what it is now can be
// asked of the file itself; one read into memory is asked once it is read,
// and closed, so that many conversions at once hold few descriptors.
// O_NONBLOCK keeps a pipe or a device at its name from stopping the run
// before its kind is known.
InputFile::OpenResult InputFile::openIn(std::intptr_t folder, const std::string& name) {
  int fd = openat(static_cast<int>(folder), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT || error == ENOTDIR) return {Opened::missing, systemFailure(error).reason};
    return unreadable(systemFailure(error));
  }
  struct stat info;
  OpenResult result;
  if (fstat(fd, &info) != 0) {
    result = unreadable(systemFailure(errno));
  } else if (S_ISDIR(info.st_mode)) {
    result = {Opened::missing, systemFailure(EISDIR).reason};
  } else if (!S_ISREG(info.st_mode)) {
    result = unreadable(ownFailure("Not a regular file"));
  } else if (static_cast<std::uint64_t>(info.st_size) >= buffer_.max_size()) {
    result = unreadable(systemFailure(EFBIG));
  }
  path_ = name;
  folder_ = folder;
  if (result.opened != Opened::yes) {
    close(fd);
    return result;
  }
  handle_ = fd;
  opened_ = stampOf(info);
  mode_ = static_cast<unsigned>(info.st_mode & 07777);
  std::size_t size = static_cast<std::size_t>(info.st_size);
  if (size >= kMapFrom) {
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
      return result;
    }
    releaseGuard(guard);
  }
  try {
    // A buffer kept from an earlier file (it holds that file's bytes) that
    // is too small is made anew, an eighth larger than this one so that the
    // next, a little larger, fits: not doubled, its old bytes not copied.
    if (buffer_.capacity() < size) {
      std::size_t room = size;
      if (!buffer_.empty()) room += room / 8;
      std::string().swap(buffer_);
      buffer_.reserve(room);
    }
    buffer_.resize(size);
  } catch (const std::bad_alloc&) {
    return {Opened::tooLarge, ""};
  } catch (const std::length_error&) {
    return {Opened::tooLarge, ""};
  }
  Status read = readAll(fd, buffer_.data(), size);
  if (!read) return unreadable(read);
  rewritten_ = rewrittenWhileRead();
  close(fd);
  handle_ = -1;
  bytes_ = buffer_;
  return result;
}

void InputFile::doneBefore(const char* position, std::size_t step) {
  if (mapping_ == nullptr) return;
  const char* begin = static_cast<const char*>(mapping_);
  std::size_t pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::size_t upTo = static_cast<std::size_t>(position - begin) / pageSize * pageSize;
  // Told a position before the last: the bytes are read again from the
  // start, and given back again as that reading goes.
  if (upTo < givenBack_) givenBack_ = 0;
  // In steps of a megabyte or more, so that the advice costs nothing to
  // speak of.
  if (upTo < givenBack_ + step) return;
  madvise(static_cast<char*>(mapping_) + givenBack_, upTo - givenBack_, MADV_DONTNEED);
  givenBack_ = upTo;
}

std::uint64_t InputFile::heldOf(std::uint64_t size, std::size_t step) {
  return size < kMapFrom ? size : std::min(size, 2 * std::uint64_t{step});
}

bool InputFile::wasCut() const { return mapping_ != nullptr && guardTripped(guard_); }

bool InputFile::changedSinceOpened() const {
  struct stat info;
  return fstatat(static_cast<int>(folder_), path_.c_str(), &info, 0) != 0 ||
         !(stampOf(info) == opened_);
}

bool InputFile::rewrittenWhileRead() const {
  struct stat info;
  if (handle_ < 0) return rewritten_;
  if (fstat(static_cast<int>(handle_), &info) != 0) return false;
  FileStamp now = stampOf(info);
  return now.size == opened_.size && now.lastWriteTime != opened_.lastWriteTime;
}

// The lock goes first, so that the next claim of this process finds it gone.
void LogClaim::release() {
  if (handle_ == -1) return;
  close(static_cast<int>(handle_));
  handle_ = -1;
  leave(device_, number_);
}

// A lock of the whole open file, which nothing but another claim heeds: a
// chat client goes on writing the log meanwhile.
bool LogClaim::take(const Folder& folder, std::string_view name, bool wait) {
  int fd = openat(static_cast<int>(folder.handle()), std::string(name).c_str(),
                  O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    close(fd);
    return true;
  }
  device_ = static_cast<std::uint64_t>(info.st_dev);
  number_ = static_cast<std::uint64_t>(info.st_ino);
  enter(device_, number_);
  handle_ = fd;
  int locked;
  do {
    locked = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (locked != 0 && errno == EINTR);
  if (locked != 0 && errno == EWOULDBLOCK) {
    release();
    return false;
  }
  return true;
}

}  // namespace tarvenlok::platform
