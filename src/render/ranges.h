#pragma once
// One text rendered in ranges on several threads and joined in order, with
// the same bytes as the walk of the whole text.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "text/output_text.h"
#include "render/walk.h"

namespace tarvenlok {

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
};

// A walk over the text whose output goes to `out` and whose searches look no
// further than `searchEnd`.
using WalkMaker = std::function<std::unique_ptr<RangeWalk>(OutputText& out, const char* searchEnd)>;

// Ranges begin at line starts. Each is rendered by a walk of its own; the
// join takes a range's output only when the walk of the whole text reaches
// exactly its beginning, and otherwise, or where a range's walk stopped
// short, renders on from where the whole walk really is. On one thread, or
// for a text of one range, the walk of the whole text does it all.
void renderInRanges(std::string_view text, OutputText& out, const RangePlan& plan,
                    const WalkMaker& makeWalk);

}  // namespace tarvenlok
