#pragma once
// A renderer's walk taken one range of its text at a time, so that ranges
// can be rendered at once and joined in order.

#include <cstddef>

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
  virtual WalkStop renderFrom(const char* from, const char* stopAt, std::size_t outputLimit) = 0;

  // What one part of the walk hands on to the next beyond its position (a
  // quote left open, say); 0 where nothing is.
  virtual int carriedState() const { return 0; }
  virtual void carryState(int) {}
  // A guess at the state the walk of the whole text brings to `from`, for a
  // range that begins there; a wrong guess costs that range's work only.
  virtual int likelyStateAt(const char*) const { return 0; }
};

}  // namespace tarvenlok
