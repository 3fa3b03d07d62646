#include "render/ranges.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/text_cursor.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarvenlok {
namespace {

struct Range {
  const char* begin;
  const char* end;
  std::string output;
  WalkStop stop{nullptr, false};
  int stateBefore = 0;  // the state the range's walk began with
  int stateAfter = 0;
  bool ready = false;
};

std::vector<Range> planRanges(std::string_view text, const RangePlan& plan) {
  const char* end = text.data() + text.size();
  std::vector<Range> ranges;
  const char* begin = text.data();
  while (true) {
    const char* found = static_cast<std::size_t>(end - begin) > plan.rangeSize
                            ? search(begin + plan.rangeSize, end, plan.boundary)
                            : nullptr;
    const char* next = found != nullptr ? found + 2 : end;
    ranges.push_back(Range{begin, next, {}, {nullptr, false}, 0, 0, false});
    if (next == end) return ranges;
    begin = next;
  }
}

}  // namespace

void renderInRanges(std::string_view text, OutputText& out, const RangePlan& plan,
                    const WalkMaker& makeWalk) {
  const char* end = text.data() + text.size();
  std::unique_ptr<RangeWalk> whole = makeWalk(out, end);
  std::vector<Range> ranges = planRanges(text, plan);
  if (plan.threads <= 1 || ranges.size() < 2) {
    whole->renderFrom(text.data(), end, SIZE_MAX);
    return;
  }

  // A range's output is held until the join takes it: a few ranges ahead
  // of the join, each cut off at a bound, keep memory small whatever the
  // page's size. A range cut off is rendered on by the whole walk.
  const std::size_t ahead = static_cast<std::size_t>(plan.threads) + 2;
  const std::size_t outputLimit = 3 * plan.rangeSize + 4096;
  std::mutex lock;
  std::condition_variable changed;
  std::size_t nextRange = 0;
  std::size_t joined = 0;
  bool stopping = false;

  auto work = [&] {
    while (true) {
      std::size_t k;
      {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] {
          return stopping || nextRange >= ranges.size() || nextRange < joined + ahead;
        });
        if (stopping || nextRange >= ranges.size()) return;
        k = nextRange++;
      }
      Range& range = ranges[k];
      OutputText piece;
      WalkStop stop{range.begin, false};
      try {
        piece.reserveFor(static_cast<std::size_t>(range.end - range.begin) * 2 / 3 + 4096);
        // A line near the range's end still finds what it seeks a range on.
        const char* searchEnd = static_cast<std::size_t>(end - range.end) > plan.rangeSize
                                    ? range.end + plan.rangeSize
                                    : end;
        std::unique_ptr<RangeWalk> walk = makeWalk(piece, searchEnd);
        range.stateBefore = walk->likelyStateAt(range.begin);
        walk->carryState(range.stateBefore);
        stop = walk->renderFrom(range.begin, range.end, outputLimit);
        range.stateAfter = walk->carriedState();
      } catch (...) {
        piece.cutBack(0);  // out of memory: the whole walk renders it instead
        stop = WalkStop{range.begin, false};
      }
      std::lock_guard<std::mutex> held(lock);
      range.output = piece.take();
      range.stop = stop;
      range.ready = true;
      changed.notify_all();
    }
  };

  std::vector<std::thread> workers;
  for (int i = 0; i < plan.threads; ++i) workers.emplace_back(work);

  const char* at = text.data();  // where the walk of the whole text stands
  int state = 0;                 // and what it carries there
  for (std::size_t k = 0; k < ranges.size() && !out.failed(); ++k) {
    Range& range = ranges[k];
    std::string output;
    {
      std::unique_lock<std::mutex> held(lock);
      changed.wait(held, [&] { return range.ready; });
      output.swap(range.output);
      joined = k + 1;
    }
    changed.notify_all();
    // Every walk still at work, the whole one included, reads only from
    // this range's beginning on.
    if (plan.doneBefore) plan.doneBefore(range.begin);
    if (at == range.begin && state == range.stateBefore) {
      out.appendSettled(output);
      at = range.stop.position;
      state = range.stateAfter;
    }
    std::string().swap(output);
    if (at < range.end) {
      whole->carryState(state);
      at = whole->renderFrom(at, range.end, SIZE_MAX).position;
      state = whole->carriedState();
    }
  }
  {
    std::lock_guard<std::mutex> held(lock);
    stopping = true;
  }
  changed.notify_all();
  for (std::thread& worker : workers) worker.join();
}

}  // namespace tarvenlok
