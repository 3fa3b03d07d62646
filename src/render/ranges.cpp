#include "render/ranges.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "text/text_cursor.h"

namespace tarvenlok {

Crew::Crew(int threads) { growTo(threads); }

void Crew::growTo(int threads) {
  finish();
  try {
    threads_.reserve(static_cast<std::size_t>(std::max(threads, 0)));
    while (threads_.size() < static_cast<std::size_t>(std::max(threads, 0))) {
      threads_.emplace_back([this] { serve(); });
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

void Crew::discard(std::vector<std::string>&& buffers) {
  if (threads_.empty()) {
    std::vector<std::string>().swap(buffers);
    return;
  }
  {
    std::lock_guard<std::mutex> held(lock_);
    try {
      if (discarded_.empty()) {
        discarded_.swap(buffers);
      } else {
        discarded_.reserve(discarded_.size() + buffers.size());
        for (std::string& buffer : buffers) discarded_.push_back(std::move(buffer));
      }
    } catch (const std::bad_alloc&) {
    }
  }
  work_.notify_one();
  std::vector<std::string>().swap(buffers);  // what did not fit in the list
}

void Crew::keep(std::vector<std::string>&& buffers) {
  std::lock_guard<std::mutex> held(lock_);
  try {
    if (kept_.empty()) {
      kept_.swap(buffers);
    } else {
      for (std::string& buffer : buffers) kept_.push_back(std::move(buffer));
    }
  } catch (const std::bad_alloc&) {
  }
  std::vector<std::string>().swap(buffers);  // what did not fit in the list
}

std::vector<std::string> Crew::takeKept() {
  std::vector<std::string> kept;
  std::lock_guard<std::mutex> held(lock_);
  kept.swap(kept_);
  return kept;
}

void Crew::keepPageRoom(std::string&& room) {
  std::lock_guard<std::mutex> held(lock_);
  pageRoom_ = std::move(room);
}

std::string Crew::takePageRoom() {
  std::string room;
  std::lock_guard<std::mutex> held(lock_);
  room.swap(pageRoom_);
  return room;
}

Crew::~Crew() {
  {
    std::lock_guard<std::mutex> held(lock_);
    closing_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void Crew::start(std::size_t count, std::function<void(std::size_t)> job) {
  finish();
  {
    std::lock_guard<std::mutex> held(lock_);
    job_ = std::move(job);
    count_ = count;
    next_ = 0;
    ended_ = 0;
  }
  if (count == 1) {
    work_.notify_one();
  } else if (count > 1) {
    work_.notify_all();
  }
}

void Crew::finish() {
  std::unique_lock<std::mutex> held(lock_);
  done_.wait(held, [this] { return ended_ == count_; });
}

void Crew::runAtOnce(std::size_t count, const std::function<void(std::size_t)>& job) {
  start(count, job);
  for (std::size_t i; take(i);) {
    job(i);
    ended();
  }
  finish();
}

bool Crew::take(std::size_t& job) {
  std::lock_guard<std::mutex> held(lock_);
  if (next_ >= count_) return false;
  job = next_++;
  return true;
}

void Crew::ended() {
  std::lock_guard<std::mutex> held(lock_);
  if (++ended_ == count_) done_.notify_one();
}

void Crew::serve() {
  std::unique_lock<std::mutex> held(lock_);
  while (true) {
    work_.wait(held, [this] { return closing_ || next_ < count_ || !discarded_.empty(); });
    if (closing_) return;
    if (next_ >= count_) {
      std::vector<std::string> freed;
      freed.swap(discarded_);
      held.unlock();
      freed.clear();
      held.lock();
      continue;
    }
    std::size_t i = next_++;
    held.unlock();
    job_(i);
    held.lock();
    if (++ended_ == count_) done_.notify_one();
  }
}

namespace {

struct Range {
  const char* begin;
  const char* end;
  // The page of the range, in pieces: each but the last was handed over
  // when it reached a piece's bound.
  std::vector<std::string> output;
  WalkStop stop{nullptr, false};
  int stateBefore = 0;  // the state the range's walk began with
  int stateAfter = 0;
  bool ready = false;
  std::size_t unwritten = 0;  // pieces handed on that the join has not written
};

// What the ranges ahead of the join may hold at once: an eighth of the
// text, within these bounds. A short text is done before buffers that the
// join has written could be rendered into again, unless few are held at
// once, and new memory costs a fault a page, more than the rendering into
// it; a long one keeps more ahead, so that the join never waits.
constexpr std::size_t kLeastBudget = std::size_t{8} << 20;
constexpr std::size_t kBudget = std::size_t{32} << 20;

std::size_t budgetFor(std::size_t textSize) {
  return std::clamp(textSize / 8, kLeastBudget, kBudget);
}

std::size_t pieceLimitOf(const RangePlan& plan) {
  return plan.piece != 0 ? plan.piece : 2 * plan.rangeSize + 4096;
}

std::size_t rangesAhead(const RangePlan& plan) {
  auto byBytes = std::max<std::size_t>(2, kBudget / pieceLimitOf(plan));
  return std::min(static_cast<std::size_t>(plan.threads) + 2, byBytes);
}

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
    ranges.back().output.reserve(2);  // a worker's last piece needs no memory
    if (next == end) return ranges;
    begin = next;
  }
}

// Workers render ranges ahead; the caller's thread joins them in order.
// Each thread sleeps on a condition of its own and is woken only when what
// it waits for has come: the join's thread is not held up waking threads
// that would only go back to sleep.
class RangeJoin : public std::enable_shared_from_this<RangeJoin> {
 public:
  RangeJoin(std::string_view text, const RangePlan& plan, const WalkMaker& makeWalk)
      : end_(text.data() + text.size()), plan_(plan), makeWalk_(makeWalk),
        ranges_(planRanges(text, plan)), budget_(budgetFor(text.size())),
        doneBefore_(plan.doneBefore), doneStep_(plan.doneStep), toldBefore_(text.data()) {}

  // Refused a thread, it renders on fewer, or on none: then the whole walk
  // renders it all. Out of memory, it ends its workers before it throws.
  void run(OutputText& out, RangeWalk& whole) {
    std::optional<Crew> own;
    Crew* crew = plan_.crew;
    // No more than may render at once: each would hold memory of its own.
    std::size_t textSize = static_cast<std::size_t>(end_ - ranges_.front().begin);
    std::size_t count = static_cast<std::size_t>(rangeWorkers(plan_, textSize));
    count = std::min(count, ranges_.size() - 1);
    if (crew == nullptr) crew = &own.emplace(static_cast<int>(count));
    count = std::min(count, crew->size());
    try {
      std::vector<Sleeper> sleepers(count);
      sleepers_.swap(sleepers);
    } catch (const std::bad_alloc&) {
      count = 0;
    }
    if (count == 0) {
      whole.renderFrom(ranges_.front().begin, end_, kNoOutputLimit);
      return;
    }
    // The first range is the join's own: the walk of the whole text renders
    // it into the page at once, in memory that its pieces use over and
    // over, while the workers start on the rest, instead of waiting for a
    // worker to render it into new memory.
    spare_ = crew->takeKept();
    Range& first = ranges_.front();
    first.stop = WalkStop{first.begin, false};
    first.ready = true;
    nextRange_ = 1;
    rendered_ = 1;
    // Each worker holds the join as long as it runs: once the page is
    // joined, the join's thread goes on to finish it while they wind down.
    crew->start(count, [self = shared_from_this()](std::size_t i) { self->work(self->sleepers_[i]); });
    try {
      join(out, whole);
    } catch (...) {
      stop(*crew);
      crew->finish();
      throw;
    }
    stop(*crew);
  }

 private:
  // A worker waiting: for a range to render (or other work), or for room
  // for another piece of range `k`.
  struct Sleeper {
    std::condition_variable wake;
    bool asleep = false;
    bool wantsRoom = false;
    std::size_t k = 0;
  };

  // The workers are told to end, but not waited for: each wakes the next
  // as it leaves, and one may still be giving input back (the crew's
  // `finish` waits for that). The buffers are kept by the crew for the
  // next text; one grown past a piece's room by a long unit is freed by the
  // crew once it has nothing else to do, not on the join's thread, which
  // goes on to finish the page.
  void stop(Crew& crew) {
    std::lock_guard<std::mutex> held(lock_);
    stopping_ = true;
    giveBack_ = nullptr;
    wakeWorkers();
    try {
      for (Range& range : ranges_) {
        for (std::string& piece : range.output) spare_.push_back(std::move(piece));
      }
    } catch (const std::bad_alloc&) {
    }
    // One that a long unit grew past a piece's room goes, and so do the few
    // small ones.
    auto spent = std::partition(spare_.begin(), spare_.end(), [this](const std::string& buffer) {
      return buffer.capacity() >= pieceLimit() / 2 && buffer.capacity() <= pieceRoom();
    });
    std::vector<std::string> freed;
    try {
      freed.assign(std::make_move_iterator(spent), std::make_move_iterator(spare_.end()));
    } catch (const std::bad_alloc&) {
    }
    spare_.erase(spent, spare_.end());
    crew.keep(std::move(spare_));
    crew.discard(std::move(freed));
  }
  void work(Sleeper& self);
  void render(std::size_t k, std::string buffer, Sleeper& self);
  void join(OutputText& out, RangeWalk& whole);

  // A range's output is held until the join takes it, and what all ranges
  // ahead of the join hold at once is bounded in bytes, whatever their
  // pages' sizes. A range's page goes in pieces of a bounded size; a range
  // whose page needs more pieces than there is room for waits for room,
  // except the one the join waits for, which may go some pieces beyond and
  // past those still has room while the join holds fewer than two of its
  // pieces to write. It is never cut off: the join only writes, even the
  // page of a log many times its size, and holds at most three pieces more.
  std::size_t ahead() const { return rangesAhead(plan_); }
  std::size_t pieceLimit() const { return pieceLimitOf(plan_); }
  // What a piece is rendered in: its bound and the last unit past it.
  std::size_t pieceRoom() const { return pieceLimit() + (std::size_t{64} << 10); }
  std::size_t budget() const {
    return std::min(ahead() * pieceLimit(), std::max(budget_, 2 * pieceLimit()));
  }
  std::size_t overrun() const { return 2 * pieceLimit(); }
  // Room for another piece of range `k`; false when it must stop there.
  bool roomFor(std::size_t k, std::unique_lock<std::mutex>& held, Sleeper& self);

  // What a worker waiting for work may do now (under the lock).
  bool mayStartRange() const {
    return nextRange_ < ranges_.size() && nextRange_ < joined_ + ahead() &&
           (held_ < budget() || nextRange_ == joined_);
  }
  bool hasWork() const {
    return stopping_ || giveBack_ != nullptr || mayStartRange();
  }
  // The join writes one piece of the range it waits for while the next is
  // rendered.
  bool hasRoom(std::size_t k, std::size_t heldThen) const {
    if (stopping_) return true;
    if (k == joined_) {
      return ranges_[k].unwritten < 2 || heldThen + pieceLimit() <= budget() + overrun();
    }
    return heldThen + pieceLimit() <= budget();
  }
  // Wakes the workers whose wait is over, after any change of what they
  // wait for (under the lock): those waiting for room while there is room
  // for them, the one the join waits for first, and one that waits for work.
  void wakeWorkers();
  void sleep(Sleeper& self, std::unique_lock<std::mutex>& held) {
    self.asleep = true;
    while (self.asleep) self.wake.wait(held);
  }
  // The join is told of range `k`'s pieces only when it waits for them.
  void tellJoin(std::size_t k) {
    if (joinWaitsFor_ == k) joinWake_.notify_one();
  }

  static constexpr std::size_t kNotWaiting = SIZE_MAX;

  const char* end_;
  const RangePlan& plan_;
  const WalkMaker& makeWalk_;
  std::vector<Range> ranges_;
  const std::size_t budget_;
  std::mutex lock_;
  std::vector<Sleeper> sleepers_;
  std::condition_variable joinWake_;
  std::size_t joinWaitsFor_ = kNotWaiting;
  std::size_t nextRange_ = 0;
  std::size_t rendered_ = 0;
  std::size_t joined_ = 0;
  bool stopping_ = false;
  // Output buffers the join is done with, for the workers to render into
  // again: no buffer is freed or made anew on the join's thread.
  std::vector<std::string> spare_;
  std::size_t held_ = 0;  // bytes held by ranges ahead, or taken as room for them
  // The text before this will not be read again: given back by a worker,
  // so that the join's thread only joins and writes.
  const char* giveBack_ = nullptr;
  std::mutex givingBack_;
  // Its own copy: a worker may still give input back once the join is done.
  const std::function<void(const char*)> doneBefore_;
  const std::size_t doneStep_;
  const char* toldBefore_;  // the last position handed on to give back before
};

void RangeJoin::wakeWorkers() {
  auto wake = [](Sleeper& sleeper) {
    sleeper.asleep = false;
    sleeper.wake.notify_one();
  };
  // Ending, one at a time: each that leaves wakes the next, so that the
  // join's thread wakes only the first.
  if (stopping_) {
    for (Sleeper& sleeper : sleepers_) {
      if (sleeper.asleep) {
        wake(sleeper);
        return;
      }
    }
    return;
  }
  std::size_t heldThen = held_;
  for (Sleeper& sleeper : sleepers_) {
    if (sleeper.asleep && sleeper.wantsRoom && sleeper.k == joined_) wake(sleeper);
  }
  for (Sleeper& sleeper : sleepers_) {
    if (sleeper.asleep && sleeper.wantsRoom && hasRoom(sleeper.k, heldThen)) {
      heldThen += pieceLimit();
      wake(sleeper);
    }
  }
  if (!hasWork()) return;
  for (Sleeper& sleeper : sleepers_) {
    if (sleeper.asleep && !sleeper.wantsRoom) {
      wake(sleeper);
      return;
    }
  }
}

void RangeJoin::work(Sleeper& self) {
  while (true) {
    std::size_t k;
    std::string buffer;
    {
      std::unique_lock<std::mutex> held(lock_);
      self.wantsRoom = false;
      while (!hasWork()) sleep(self, held);
      if (stopping_) {
        wakeWorkers();
        return;
      }
      if (giveBack_ != nullptr) {
        const char* upTo = giveBack_;
        giveBack_ = nullptr;
        wakeWorkers();
        held.unlock();
        std::lock_guard<std::mutex> giving(givingBack_);
        doneBefore_(upTo);
        continue;
      }
      k = nextRange_++;
      held_ += pieceLimit();
      if (!spare_.empty()) {
        buffer.swap(spare_.back());
        spare_.pop_back();
      }
      wakeWorkers();
    }
    render(k, std::move(buffer), self);
    std::lock_guard<std::mutex> held(lock_);
    ranges_[k].ready = true;
    ++rendered_;
    tellJoin(k);
    wakeWorkers();
  }
}

bool RangeJoin::roomFor(std::size_t k, std::unique_lock<std::mutex>& held, Sleeper& self) {
  self.wantsRoom = true;
  self.k = k;
  while (!hasRoom(k, held_)) sleep(self, held);
  self.wantsRoom = false;
  if (stopping_) return false;
  held_ += pieceLimit();
  return true;
}

void RangeJoin::render(std::size_t k, std::string buffer, Sleeper& self) {
  Range& range = ranges_[k];
  OutputText out(std::move(buffer));
  range.stop = WalkStop{range.begin, false};
  // Where the pieces handed over end, and what the walk carried there.
  WalkStop handedUpTo{range.begin, false};
  int stateThere = 0;
  // A piece goes to the range's output under the lock, where the join may
  // take it at once; its room becomes its size.
  auto handOn = [&](std::string piece) {
    std::lock_guard<std::mutex> held(lock_);
    held_ = held_ - pieceLimit() + piece.size();
    range.output.push_back(std::move(piece));
    ++range.unwritten;
    tellJoin(k);
    wakeWorkers();
  };
  // A range made long by one long line (a unit is rendered whole, past the
  // piece's bound) would be held whole: the walk of the whole text, which
  // passes its page on in pieces, renders it instead.
  if (static_cast<std::size_t>(range.end - range.begin) > 4 * plan_.rangeSize) {
    handOn(std::string());
    return;
  }
  try {
    // Room in the range's output for the next piece and the last, made
    // before each hand-over, so that the last goes in whatever happens.
    auto roomForTwoMore = [&] {
      std::lock_guard<std::mutex> held(lock_);
      range.output.reserve(range.output.size() + 2);
    };
    roomForTwoMore();
    out.reserveFor((pieceLimit() + (std::size_t{64} << 10)) / 3);
    // A line near the range's end still finds what it seeks a range on.
    const char* searchEnd = static_cast<std::size_t>(end_ - range.end) > plan_.rangeSize
                                ? range.end + plan_.rangeSize
                                : end_;
    std::unique_ptr<RangeWalk> walk = makeWalk_(out, searchEnd);
    range.stateBefore = walk->likelyStateAt(range.begin);
    stateThere = range.stateBefore;
    walk->carryState(range.stateBefore);
    range.stop = walk->renderFrom(range.begin, range.end, out.end() + pieceLimit());
    // Stopped at the piece's bound, not for a search beyond the text's
    // bound: the piece is handed on and the walk goes on from the same line
    // once there is room.
    while (!range.stop.complete && out.held() >= pieceLimit()) {
      std::string next;
      {
        std::unique_lock<std::mutex> held(lock_);
        if (!roomFor(k, held, self)) break;
        if (!spare_.empty()) {
          next.swap(spare_.back());
          spare_.pop_back();
        }
      }
      next.reserve(pieceRoom());
      roomForTwoMore();
      handedUpTo = range.stop;
      stateThere = walk->carriedState();
      handOn(out.handOver(std::move(next)));
      range.stop = walk->renderFrom(range.stop.position, range.end, out.end() + pieceLimit());
    }
    range.stateAfter = walk->carriedState();
  } catch (...) {
    // Out of memory: the whole walk renders on from the last piece handed on.
    out.cutBack(out.end() - out.held());
    range.stop = handedUpTo;
    range.stateAfter = stateThere;
  }
  handOn(out.take());
}

// A range's output counts only where the walk of the whole text stands
// exactly at its beginning, carrying what the range began with; from
// anywhere else the whole walk renders on by itself. The pieces of the
// range the join waits for are written as they come.
void RangeJoin::join(OutputText& out, RangeWalk& whole) {
  const char* at = ranges_.front().begin;  // where the walk of the whole text stands
  int state = 0;                           // and what it carries there
  for (std::size_t k = 0; k < ranges_.size() && !out.failed(); ++k) {
    Range& range = ranges_[k];
    std::size_t taken = 0;
    bool decided = false;
    bool usable = false;
    bool ready = false;
    while (!ready) {
      std::vector<std::string> pieces;
      {
        std::unique_lock<std::mutex> held(lock_);
        joinWaitsFor_ = k;
        joinWake_.wait(held, [&] { return range.ready || range.output.size() > taken; });
        joinWaitsFor_ = kNotWaiting;
        for (; taken < range.output.size(); ++taken) pieces.push_back(std::move(range.output[taken]));
        ready = range.ready;
        if (!decided) usable = at == range.begin && state == range.stateBefore;
        decided = true;
        if (ready) {
          joined_ = k + 1;
          // Every walk still at work, the whole one included, reads only
          // from this range's beginning on. A worker is woken for it only
          // when there is that much to give back (and a memory page more,
          // as what is given back ends on one): each wake costs the join.
          std::size_t passed = static_cast<std::size_t>(range.begin - toldBefore_);
          if (doneBefore_ && passed > 0 && (doneStep_ == 0 || passed >= doneStep_ + 4096)) {
            giveBack_ = range.begin;
            toldBefore_ = range.begin;
          }
          wakeWorkers();
        }
      }
      if (usable) {
        for (const std::string& piece : pieces) out.appendSettled(piece);
      }
      {
        std::lock_guard<std::mutex> held(lock_);
        for (std::string& piece : pieces) {
          held_ -= piece.size();
          spare_.push_back(std::move(piece));
        }
        range.unwritten -= pieces.size();
        if (!pieces.empty()) wakeWorkers();
      }
    }
    range.output.clear();
    if (usable) {
      at = range.stop.position;
      state = range.stateAfter;
    }
    if (at < range.end) {
      whole.carryState(state);
      at = whole.renderFrom(at, range.end, kNoOutputLimit).position;
      state = whole.carriedState();
    }
  }
}

}  // namespace

int rangeWorkers(const RangePlan& plan, std::size_t textSize) {
  std::size_t ranges = textSize > plan.rangeSize ? (textSize - 1) / plan.rangeSize + 1 : 1;
  // Ranges start while what is held ahead is within the budget, and the one
  // the join waits for starts whatever is held: no more render at once.
  std::size_t atOnce = (budgetFor(textSize) + pieceLimitOf(plan) - 1) / pieceLimitOf(plan) + 1;
  return static_cast<int>(std::min({static_cast<std::size_t>(std::max(plan.threads, 1)),
                                    rangesAhead(plan), ranges - 1, atOnce}));
}

void renderInRanges(std::string_view text, OutputText& out, const RangePlan& plan,
                    const WalkMaker& makeWalk) {
  const char* end = text.data() + text.size();
  std::unique_ptr<RangeWalk> whole = makeWalk(out, end);
  if (plan.threads > 1 && text.size() > plan.rangeSize) {
    std::make_shared<RangeJoin>(text, plan, makeWalk)->run(out, *whole);
  } else {
    whole->renderFrom(text.data(), end, kNoOutputLimit);
  }
}

}  // namespace tarvenlok
