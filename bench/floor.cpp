// The floor of a one-pass converter: map the input, read every byte of it
// once, and write a page of a given size, in pieces of 1 MB taken from the
// mapped input, the way the program writes its pages (its blocks taken
// first; a new page as a file with no name linked in once whole; an existing
// one replaced by exchanging it with a temporary file and removing the old).
// Nothing is rendered, so the whole program can be no faster than this on
// the same input and page size.
//
//   tarvenlok-floor INPUT PAGE PAGE_SIZE

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "floor_io.h"

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

int fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "tarvenlok-floor: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: tarvenlok-floor INPUT PAGE PAGE_SIZE\n", stderr);
    return 2;
  }
  const std::string input = argv[1];
  const std::string page = argv[2];
  const std::size_t pageSize = std::strtoull(argv[3], nullptr, 10);

  int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (in < 0 || fstat(in, &info) != 0) return fail("cannot open", input);
  const std::size_t size = static_cast<std::size_t>(info.st_size);
  const char* text = nullptr;
  if (size > 0) {
    void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, in, 0);
    if (mapping == MAP_FAILED) return fail("cannot map", input);
    madvise(mapping, size, MADV_SEQUENTIAL);
    text = static_cast<const char*>(mapping);
  }

  // Every byte read once: what any converter must do at least.
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    sum ^= word;
  }

  struct stat old;
  const bool replacing = lstat(page.c_str(), &old) == 0;
  std::string temporary = page + ".floor-tmp";
  int out = replacing ? ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                      : ::open(folderOf(page).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (out < 0) return fail("cannot create", replacing ? temporary : page);
  takeBlocks(out, pageSize);

  // The page's bytes come from the input, over and over when the page is
  // larger: the copy from mapped memory is part of any converter's work.
  std::size_t left = pageSize;
  std::size_t from = 0;
  static char zeros[kPiece];
  while (left > 0) {
    std::size_t piece = left < kPiece ? left : kPiece;
    if (size == 0) {
      if (!writeAll(out, zeros, piece)) return fail("cannot write", page);
    } else {
      if (from >= size) from = 0;
      if (piece > size - from) piece = size - from;
      if (!writeAll(out, text + from, piece)) return fail("cannot write", page);
      from += piece;
    }
    left -= piece;
  }

  if (!replacing) {
    if (linkat(out, "", AT_FDCWD, page.c_str(), AT_EMPTY_PATH) != 0) {
      char self[48];
      std::snprintf(self, sizeof self, "/proc/self/fd/%d", out);
      if (linkat(AT_FDCWD, self, AT_FDCWD, page.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        return fail("cannot name", page);
      }
    }
    if (close(out) != 0) return fail("cannot close", page);
  } else {
    if (close(out) != 0) return fail("cannot close", temporary);
    constexpr unsigned kExchange = 2;  // RENAME_EXCHANGE
    if (syscall(SYS_renameat2, AT_FDCWD, temporary.c_str(), AT_FDCWD, page.c_str(), kExchange) == 0) {
      if (unlink(temporary.c_str()) != 0) return fail("cannot remove", temporary);
    } else if (rename(temporary.c_str(), page.c_str()) != 0) {
      return fail("cannot replace", page);
    }
  }
  // Kept, so that the reading pass is not optimised away.
  return sum == 0x5eed5eed5eed5eedull ? 3 : 0;
}
