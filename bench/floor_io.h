// What the floors share: a whole write, and a path's folder.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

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
