#pragma once
// A renderer's walk taken one range of its text at a time, so that ranges
// can be rendered at once and joined in order.

#include <cstddef>

#include "text/output_text.h"
#include "text/text_cursor.h"

namespace tarvenlok {

// Where a walk stopped: at the first position it reached at or after the
// range's end (complete), or short of it, at a position from which the walk
// of the whole text must go on by itself (incomplete).
struct WalkStop {
  const char* position;
  bool complete;
};

class RangeWalk {
 public:
  virtual ~RangeWalk() = default;
  // Renders from `from`, a position the walk of the whole text reaches,
  // until it reaches `stopAt` or beyond, or its output reaches
  // `outputLimit`.
  virtual WalkStop renderFrom(const char* from, const char* stopAt, OutputPosition outputLimit) = 0;

  // What one part of the walk hands on to the next beyond its position (a
  // quote left open, say); 0 where nothing is.
  virtual int carriedState() const { return 0; }
  virtual void carryState(int) {}
  // A guess at the state the walk of the whole text brings to `from`, for a
  // range that begins there; a wrong guess costs that range's work only.
  virtual int likelyStateAt(const char*) const { return 0; }

  // Where a page ends and the walk goes on in the next (a split log's
  // parts): what it holds open is closed at the end of the one and opened
  // again at the start of the next, so that each page is whole.
  virtual void endPage() {}
  virtual void beginPage() {}
};

// The loop that the walks share, unit by unit (a line, a message) from
// `from`, a unit's start that the walk of the whole text reaches, until a
// unit begins at or after `stopAt` or the output reaches `outputLimit`.
// `renderUnit` renders one and leaves the cursor at the next, or null. A
// unit that needed a search beyond the cursor's bound (`unsure`) is cut
// back, `takeBack` undoes what it carried on, and the walk stops before it,
// incomplete.
template <typename RenderUnit, typename TakeBack>
WalkStop walkUnits(TextCursor& cursor, OutputText& out, const bool& unsure, const char* from,
                   const char* stopAt, OutputPosition outputLimit, RenderUnit renderUnit,
                   TakeBack takeBack) {
  cursor.moveTo(from);
  while (!cursor.isNull() && !cursor.atEnd() && !out.failed()) {
    const char* start = cursor.position();
    if (start >= stopAt) return {start, true};
    if (out.end() >= outputLimit) return {start, false};
    OutputPosition unitOutput = out.end();
    renderUnit();
    if (unsure) {
      out.cutBack(unitOutput);
      takeBack();
      return {start, false};
    }
    out.settle();
  }
  return {cursor.textEnd(), true};
}

}  // namespace tarvenlok
