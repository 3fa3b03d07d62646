#include "render/ranges.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "text/text_cursor.h"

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

// Workers render ranges ahead; the caller's thread joins them in order.
class RangeJoin {
 public:
  RangeJoin(std::string_view text, const RangePlan& plan, const WalkMaker& makeWalk)
      : end_(text.data() + text.size()), plan_(plan), makeWalk_(makeWalk),
        ranges_(planRanges(text, plan)) {}

  // Refused a thread, it renders on fewer, or on none: then the whole walk
  // renders it all. Out of memory, it ends its workers before it throws.
  void run(OutputText& out, RangeWalk& whole) {
    std::vector<std::thread> workers;
    try {
      // No more than may render at once: each would hold memory of its own.
      std::size_t count = std::min(static_cast<std::size_t>(plan_.threads), ahead());
      workers.reserve(count);
      for (std::size_t i = 0; i < count; ++i) workers.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
    }
    try {
      if (workers.empty()) {
        whole.renderFrom(ranges_.front().begin, end_, kNoOutputLimit);
      } else {
        join(out, whole);
      }
    } catch (...) {
      stop(workers);
      throw;
    }
    stop(workers);
  }

 private:
  void stop(std::vector<std::thread>& workers) {
    {
      std::lock_guard<std::mutex> held(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers) worker.join();
  }
  void work();
  void render(std::size_t k, std::string buffer);
  void join(OutputText& out, RangeWalk& whole);

  // A range's output is held until the join takes it: a few ranges ahead
  // of the join, each cut off at a bound, keep memory small whatever the
  // page's size. A range cut off is rendered on by the whole walk.
  // Bounded in bytes too, so that many threads hold no more than a few.
  std::size_t ahead() const {
    constexpr std::size_t kHeldOutput = std::size_t{32} << 20;
    auto byBytes = std::max<std::size_t>(2, static_cast<std::size_t>(kHeldOutput / outputLimit()));
    return std::min(static_cast<std::size_t>(plan_.threads) + 2, byBytes);
  }
  OutputPosition outputLimit() const { return 3 * plan_.rangeSize + 4096; }

  const char* end_;
  const RangePlan& plan_;
  const WalkMaker& makeWalk_;
  std::vector<Range> ranges_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::size_t nextRange_ = 0;
  std::size_t joined_ = 0;
  bool stopping_ = false;
  // Output buffers the join is done with, for the workers to render into
  // again: no buffer is freed or made anew on the join's thread.
  std::vector<std::string> spare_;
  // The text before this will not be read again: given back by a worker,
  // so that the join's thread only joins and writes.
  const char* giveBack_ = nullptr;
  std::mutex givingBack_;
};

void RangeJoin::work() {
  while (true) {
    std::size_t k;
    std::string buffer;
    std::vector<std::string> done;
    {
      std::unique_lock<std::mutex> held(lock_);
      changed_.wait(held, [&] {
        return stopping_ || giveBack_ != nullptr ||
               (nextRange_ < ranges_.size() ? nextRange_ < joined_ + ahead() : !spare_.empty());
      });
      if (stopping_) return;
      if (giveBack_ != nullptr) {
        const char* upTo = giveBack_;
        giveBack_ = nullptr;
        held.unlock();
        std::lock_guard<std::mutex> giving(givingBack_);
        plan_.doneBefore(upTo);
        continue;
      }
      if (nextRange_ >= ranges_.size()) {
        done.swap(spare_);  // freed here, not on the join's thread
        continue;
      }
      k = nextRange_++;
      if (!spare_.empty()) {
        buffer.swap(spare_.back());
        spare_.pop_back();
      }
    }
    render(k, std::move(buffer));
    std::lock_guard<std::mutex> held(lock_);
    ranges_[k].ready = true;
    changed_.notify_all();
  }
}

void RangeJoin::render(std::size_t k, std::string buffer) {
  Range& range = ranges_[k];
  OutputText out(std::move(buffer));
  range.stop = WalkStop{range.begin, false};
  // A range made long by one long line (a unit is rendered whole, past the
  // output limit) would be held whole: the walk of the whole text, which
  // passes its page on in pieces, renders it instead.
  if (static_cast<std::size_t>(range.end - range.begin) > 4 * plan_.rangeSize) return;
  try {
    out.reserveFor(static_cast<std::size_t>(range.end - range.begin) * 2 / 3 + 4096);
    // A line near the range's end still finds what it seeks a range on.
    const char* searchEnd = static_cast<std::size_t>(end_ - range.end) > plan_.rangeSize
                                ? range.end + plan_.rangeSize
                                : end_;
    std::unique_ptr<RangeWalk> walk = makeWalk_(out, searchEnd);
    range.stateBefore = walk->likelyStateAt(range.begin);
    walk->carryState(range.stateBefore);
    range.stop = walk->renderFrom(range.begin, range.end, outputLimit());
    range.stateAfter = walk->carriedState();
  } catch (...) {
    out.cutBack(0);  // out of memory: the whole walk renders it instead
    range.stop = WalkStop{range.begin, false};
  }
  range.output = out.take();
}

// A range's output counts only where the walk of the whole text stands
// exactly at its beginning, carrying what the range began with; from
// anywhere else the whole walk renders on by itself.
void RangeJoin::join(OutputText& out, RangeWalk& whole) {
  const char* at = ranges_.front().begin;  // where the walk of the whole text stands
  int state = 0;                           // and what it carries there
  for (std::size_t k = 0; k < ranges_.size() && !out.failed(); ++k) {
    Range& range = ranges_[k];
    std::string output;
    {
      std::unique_lock<std::mutex> held(lock_);
      changed_.wait(held, [&] { return range.ready; });
      output.swap(range.output);
      joined_ = k + 1;
      // Every walk still at work, the whole one included, reads only from
      // this range's beginning on.
      if (plan_.doneBefore) giveBack_ = range.begin;
    }
    changed_.notify_all();
    if (at == range.begin && state == range.stateBefore) {
      out.appendSettled(output);
      at = range.stop.position;
      state = range.stateAfter;
    }
    {
      std::lock_guard<std::mutex> held(lock_);
      spare_.push_back(std::move(output));
    }
    changed_.notify_all();
    if (at < range.end) {
      whole.carryState(state);
      at = whole.renderFrom(at, range.end, kNoOutputLimit).position;
      state = whole.carriedState();
    }
  }
}

}  // namespace

void renderInRanges(std::string_view text, OutputText& out, const RangePlan& plan,
                    const WalkMaker& makeWalk) {
  const char* end = text.data() + text.size();
  std::unique_ptr<RangeWalk> whole = makeWalk(out, end);
  if (plan.threads > 1 && text.size() > plan.rangeSize) {
    RangeJoin(text, plan, makeWalk).run(out, *whole);
  } else {
    whole->renderFrom(text.data(), end, kNoOutputLimit);
  }
}

}  // namespace tarvenlok
