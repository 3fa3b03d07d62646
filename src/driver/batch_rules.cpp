#include "driver/batch_rules.h"

#include <algorithm>
#include <cstdlib>

#include "driver/command_line.h"
#include "driver/page_path.h"

namespace tarvenlok {
namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool isLogName(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view end = name.substr(name.size() - 4);
  return end[0] == '.' && lowerAscii(end[1]) == 't' && lowerAscii(end[2]) == 'x' &&
         lowerAscii(end[3]) == 't';
}

bool isStale(std::uint64_t logTime, std::uint64_t programTime,
             std::optional<std::uint64_t> pageTime) {
  if (!pageTime) return true;
  return logTime > *pageTime || programTime > *pageTime;
}

int threadsToUse(unsigned jobs, const char* jobsVariable, int processors) {
  if (jobs >= 1) return static_cast<int>(std::min(jobs, kMostJobs));
  if (jobsVariable != nullptr && *jobsVariable != '\0') {
    char* end = nullptr;
    long count = std::strtol(jobsVariable, &end, 10);
    if (*end == '\0' && count >= 1) return static_cast<int>(std::min<long>(count, kMostJobs));
  }
  return std::max(processors, 1);
}

bool HeldBytes::tryTake(std::uint64_t bytes) {
  std::lock_guard<std::mutex> held(mutex_);
  if (!fits(bytes)) return false;
  held_ += bytes;
  return true;
}

void HeldBytes::take(std::uint64_t bytes) {
  std::unique_lock<std::mutex> held(mutex_);
  room_.wait(held, [&] { return fits(bytes); });
  held_ += bytes;
}

void HeldBytes::give(std::uint64_t bytes) {
  {
    std::lock_guard<std::mutex> held(mutex_);
    held_ -= bytes;
  }
  room_.notify_all();
}

std::vector<std::size_t> archiveOrder(const std::vector<std::uint64_t>& work, int threads) {
  // Where each log starts, in bytes of work before it in the listing.
  // On one thread nothing is beside it; else it leads by what the others
  // take meanwhile, and by one thread's share more, as logs of other kinds
  // are walked at other speeds.
  std::vector<std::uint64_t> start(work.size());
  std::uint64_t before = 0;
  std::uint64_t crew = threads > 1 ? static_cast<std::uint64_t>(threads) : 0;
  for (std::size_t i = 0; i < work.size(); ++i) {
    std::uint64_t lead = work[i] * crew;
    start[i] = before > lead ? before - lead : 0;
    before += work[i];
  }
  std::vector<std::size_t> order(work.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return start[a] < start[b]; });
  return order;
}

int renderThreadsFor(std::uint64_t logSize, int threads) { return logSize >= kLargeLog ? threads : 1; }

platform::SplitPath pageOf(const platform::SplitPath& log) {
  return {pagePathFor(log.path, log.nameStart), log.nameStart};
}

PageDating pageDatingFor(std::uint64_t logTime, std::uint64_t programTime, std::uint64_t written,
                         bool logUnchanged) {
  PageDating dating;
  dating.upToDate = programTime == UINT64_MAX ? logTime : std::max(logTime, programTime);
  dating.staleTime = logTime > kCoarsestTick ? logTime - kCoarsestTick : 1;
  if (!logUnchanged) return dating;
  // The program's time may be finer than the page's file system keeps,
  // which may round it down, below the program's.
  for (std::uint64_t time : {dating.upToDate, dating.upToDate + kCoarsestTick}) {
    if (time >= written) break;
    dating.tries[dating.tryCount++] = time;
  }
  return dating;
}

}  // namespace tarvenlok
