// The floor of a run over a tree of logs, on every core: each log mapped and
// every byte of it read once, and the files a run writes for it (its page,
// and in an archive run its search data) written at the sizes the run wrote
// them, as new files linked in once whole, in pieces of 1 MB taken from the
// mapped log. Nothing is rendered and nothing is hashed, so a run that
// writes those files can be no faster than this.
//
//   tarvenlok-floor-tree LIST
//
// LIST holds a line a log: the log's path, then for each file to write its
// path and size, all separated by tabs. The caller removes the files.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "floor_io.h"

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

struct Output {
  std::string path;
  std::size_t size;
};
struct Log {
  std::string path;
  std::vector<Output> outputs;
};

bool writeNew(const Output& output, const char* text, std::size_t size) {
  int out = ::open(folderOf(output.path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (out < 0) return false;
  takeBlocks(out, output.size);
  static const char zeros[kPiece] = {};
  std::size_t left = output.size;
  std::size_t from = 0;
  while (left > 0) {
    std::size_t piece = left < kPiece ? left : kPiece;
    const char* bytes = zeros;
    if (size > 0) {
      if (from >= size) from = 0;
      if (piece > size - from) piece = size - from;
      bytes = text + from;
      from += piece;
    }
    if (!writeAll(out, bytes, piece)) {
      close(out);
      return false;
    }
    left -= piece;
  }
  char self[48];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", out);
  bool named = linkat(out, "", AT_FDCWD, output.path.c_str(), AT_EMPTY_PATH) == 0 ||
               linkat(AT_FDCWD, self, AT_FDCWD, output.path.c_str(), AT_SYMLINK_FOLLOW) == 0;
  return close(out) == 0 && named;
}

// Every byte read once; the sum keeps the reading from being left out.
bool convert(const Log& log, std::uint64_t& sum) {
  int in = ::open(log.path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (in < 0 || fstat(in, &info) != 0) return false;
  const auto size = static_cast<std::size_t>(info.st_size);
  const char* text = nullptr;
  void* mapping = MAP_FAILED;
  if (size > 0) {
    mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, in, 0);
    if (mapping == MAP_FAILED) return false;
    madvise(mapping, size, MADV_SEQUENTIAL);
    text = static_cast<const char*>(mapping);
  }
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    sum ^= word;
  }
  bool allWell = true;
  for (const Output& output : log.outputs) allWell = writeNew(output, text, size) && allWell;
  if (mapping != MAP_FAILED) munmap(mapping, size);
  close(in);
  return allWell;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tarvenlok-floor-tree LIST\n", stderr);
    return 2;
  }
  std::vector<Log> logs;
  std::ifstream list(argv[1]);
  for (std::string line; std::getline(list, line);) {
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
      std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    Log& log = logs.emplace_back();
    log.path = fields[0];
    for (std::size_t i = 1; i + 1 < fields.size(); i += 2) {
      log.outputs.push_back({fields[i], std::strtoull(fields[i + 1].c_str(), nullptr, 10)});
    }
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<std::uint64_t> sums{0};
  unsigned threads = std::thread::hardware_concurrency();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < (threads == 0 ? 1 : threads); ++t) {
    workers.emplace_back([&] {
      std::uint64_t sum = 0;
      for (std::size_t i; (i = next++) < logs.size();) {
        if (!convert(logs[i], sum)) failed = true;
      }
      sums ^= sum;
    });
  }
  for (std::thread& worker : workers) worker.join();
  if (failed) {
    std::fputs("tarvenlok-floor-tree: a file could not be read or written\n", stderr);
    return 1;
  }
  return sums == 0x5eed5eed5eed5eedull ? 3 : 0;
}
