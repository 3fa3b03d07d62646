#pragma once
// One text rendered in ranges on several threads and joined in order, with
// the same bytes as the walk of the whole text.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "text/output_text.h"
#include "render/walk.h"

namespace tarvenlok {

// Threads started once for large texts and given their work in turn: the
// scan of a text's parts, then its ranges. Refused a thread, it has fewer.
class Crew {
 public:
  explicit Crew(int threads);
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  ~Crew();

  std::size_t size() const { return threads_.size(); }
  // Starts threads until it has `threads`, once the last job has ended.
  void growTo(int threads);
  // Buffers that nothing needs any more, freed by a thread of the crew
  // once it has no job, so that whoever hands them on does not wait for
  // their memory to be given back; at once when the crew has no thread.
  void discard(std::vector<std::string>&& buffers);
  // Buffers kept for the next text: memory that a text's ranges or page
  // were made in is used again instead of new memory, which costs a fault
  // a page, and none of it is given back while the process runs, where
  // each unmapping stops every processor its threads ran on. What is kept
  // is what one text held at once.
  void keep(std::vector<std::string>&& buffers);
  std::vector<std::string> takeKept();
  void keepPageRoom(std::string&& room);
  std::string takePageRoom();
  // Once the last job has ended, starts job(0) ... job(count - 1), taken
  // in order by the crew's threads, and returns at once.
  void start(std::size_t count, std::function<void(std::size_t)> job);
  // Returns when every job started has ended.
  void finish();
  // Starts them, takes some on the caller's thread too, and finishes.
  void runAtOnce(std::size_t count, const std::function<void(std::size_t)>& job);

 private:
  void serve();
  // The next job to take, or false when none is left.
  bool take(std::size_t& job);
  void ended();

  std::vector<std::thread> threads_;
  std::vector<std::string> discarded_;
  std::vector<std::string> kept_;
  std::string pageRoom_;
  std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::function<void(std::size_t)> job_;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  std::size_t ended_ = 0;
  bool closing_ = false;
};

struct RangePlan {
  int threads = 1;
  std::size_t rangeSize = std::size_t{1} << 20;  // bytes of text a range begins with
  // A range begins just after the "\r\n" of the first occurrence of this
  // (which begins with "\r\n") a range's size on: a line start for a chat
  // log, a "From " line for a mail folder.
  std::string_view boundary = "\r\n";
  // Told, as the join goes on, that the text before a position will not be
  // read again (so that its memory may be given back); may be empty.
  std::function<void(const char*)> doneBefore;
  // The largest piece of a range's page held at once; 0: twice the range's
  // size (and a little).
  std::size_t piece = 0;
  // Threads to render on, when started already; else started for the text.
  Crew* crew = nullptr;
  // `doneBefore` is told only once the join has passed this much more
  // text; 0: at each range.
  std::size_t doneStep = 0;
};

// How many threads beside the join's own render ranges of a text of
// `textSize` bytes by this plan: no more than may hold their output at
// once, nor than there are ranges beside the first, which the join renders.
int rangeWorkers(const RangePlan& plan, std::size_t textSize);

// A walk over the text whose output goes to `out` and whose searches look no
// further than `searchEnd`.
using WalkMaker = std::function<std::unique_ptr<RangeWalk>(OutputText& out, const char* searchEnd)>;

// Ranges begin at line starts. The first is rendered by the walk of the
// whole text, straight into `out`, while the others are rendered each by a
// walk of its own; the join takes a range's output only when the walk of
// the whole text reaches exactly its beginning, and otherwise, or where a
// range's walk stopped short, renders on from where the whole walk really
// is. On one thread, or for a text of one range, the walk of the whole text
// does it all.
void renderInRanges(std::string_view text, OutputText& out, const RangePlan& plan,
                    const WalkMaker& makeWalk);

}  // namespace tarvenlok
