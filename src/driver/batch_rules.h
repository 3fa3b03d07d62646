#pragma once
// The batch run's decisions that need no file system: which names are logs,
// when a page is stale, how a page is dated, how many threads run, what
// conversions hold at once, and where a log's page goes. The batch asks;
// the platform layer does the I/O.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarvenlok {

// The coarsest clock that a file system keeps times by: FAT's two seconds.
inline constexpr std::uint64_t kCoarsestTick = 2 * 10000000ULL;

// A log at least this large is rendered in ranges on every thread, one such
// log at a time; smaller ones are converted several at once, one thread each.
inline constexpr std::uint64_t kLargeLog = std::uint64_t{4} << 20;

// A name that ends in ".txt", in any letter case. The Windows search also
// matches "*.txt" against short 8.3 names, so that "data.txt1" comes as
// "DATA~1.TXT" would; only the stored name counts.
bool isLogName(std::string_view name);

// True when a page must be made again: it is missing (no time), or older
// than its log or than the program. Equal times count as up to date.
bool isStale(std::uint64_t logTime, std::uint64_t programTime,
             std::optional<std::uint64_t> pageTime);

// -j when given, else the TARVENLOK_JOBS variable when it holds a count,
// else every processor; never more than the most jobs allowed.
int threadsToUse(unsigned jobs, const char* jobsVariable, int processors);

// The threads that render one log of this size: all of them for a large log.
int renderThreadsFor(std::uint64_t logSize, int threads);

// The order in which `threads` threads take the logs of an archive run
// whose sizes to convert are `work` (0 for a log with nothing to do), in
// the order they are listed: that order, but each log taken early enough
// that, walked on one thread while the others take those before it, it is
// done by the time they reach its place. A run then ends on small logs,
// not on one large one that was taken last, and folders still finish about
// in order, so that little of what they wait for is held.
std::vector<std::size_t> archiveOrder(const std::vector<std::uint64_t>& work, int threads);

// The bytes that conversions running at once hold of their logs, kept
// within a budget: a conversion waits until there is room for its bytes,
// but never while no other holds any, so that a log larger than the
// budget is converted alone.
class HeldBytes {
 public:
  explicit HeldBytes(std::uint64_t budget) : budget_(budget) {}
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  // Takes them when there is room now; false, taking nothing, when not.
  bool tryTake(std::uint64_t bytes);
  void take(std::uint64_t bytes);
  void give(std::uint64_t bytes);

 private:
  bool fits(std::uint64_t bytes) const {
    return held_ == 0 || (held_ <= budget_ && bytes <= budget_ - held_);
  }
  std::mutex mutex_;
  std::condition_variable room_;
  std::uint64_t held_ = 0;
  std::uint64_t budget_;
};

// The page of a log: beside it, under the name pagePathFor gives.
platform::SplitPath pageOf(const platform::SplitPath& log);

// How a page is dated. It takes its log's time as the log was opened, or the
// program's when that is later (`upToDate`), so that the next run takes it as
// up to date. That is sound only when the log has not changed since it was
// opened and the file system's clock, as it dated the page's last piece
// (`written`), has moved past that time; the times to try are then
// `upToDate` and, where a coarse file system rounds it down below the
// program's, one tick later. Otherwise the page is dated before its log
// (`staleTime`), so that the next run converts it again.
struct PageDating {
  std::uint64_t upToDate = 0;
  std::uint64_t tries[2] = {0, 0};
  int tryCount = 0;
  std::uint64_t staleTime = 0;
  // Whether the time the file system kept makes the page up to date.
  bool keeps(std::uint64_t kept, std::uint64_t written) const {
    return kept >= upToDate && kept < written;
  }
};
// `programTime` is UINT64_MAX when the program's time is unknown.
PageDating pageDatingFor(std::uint64_t logTime, std::uint64_t programTime, std::uint64_t written,
                         bool logUnchanged);

}  // namespace tarvenlok
