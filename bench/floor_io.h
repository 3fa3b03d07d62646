// What the floors share: a page's blocks taken, a whole write, and a path's
// folder.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

// The blocks of a page of `size` bytes taken in one call before it is
// written, as the program takes those of each large piece it writes: where
// the file system allocates late (ext4), the writes then take none page by
// page, and no converter writes faster.
inline void takeBlocks(int fd, std::size_t size) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  if (size >= (std::size_t{256} << 10)) (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
#else
  (void)fd;
  (void)size;
#endif
}

inline bool writeAll(int fd, const char* p, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, p, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

inline std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}
