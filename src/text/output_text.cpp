#include "text/output_text.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace tarvenlok {

void OutputText::reserveFor(std::size_t inputSize) {
  std::size_t want = inputSize > text_.max_size() / 3 ? text_.max_size() : inputSize * 3;
  while (want > 4096) {
    try {
      text_.reserve(want);
      return;
    } catch (const std::bad_alloc&) {
      want /= 2;  // settle for less and let the string grow
    } catch (const std::length_error&) {
      want /= 2;
    }
  }
  text_.reserve(4096);
}

void OutputText::grow(std::size_t size) {
  // Within what is reserved the room grows by steps that stay in the cache
  // while they are cleared and then written; beyond it, by doubling. A
  // short text (a name, a link, a line's head) doubles from its own size,
  // so that it holds no step of room it never writes.
  std::size_t room;
  if (text_.capacity() < kGrowStep) {
    room = std::max(used_ + size, 2 * text_.size());
  } else {
    room = std::max(used_ + size, text_.size() + kGrowStep);
    if (room > text_.capacity()) room = std::max(used_ + size, 2 * text_.capacity());
  }
  text_.resize(room);
}

void OutputText::passOn() {
  // After a failure the bytes are dropped, so that memory stays bounded
  // while the walk runs out.
  if (!failed_ && !sink_->write(text())) failed_ = true;
  passedOn_ += used_;
  used_ = 0;
}

void OutputText::appendSettled(std::string_view bytes) {
  if (sink_ == nullptr || bytes.size() < pieceSize_ / 4) {
    append(bytes);
    settle();
    return;
  }
  if (used_ != 0) passOn();
  if (!failed_ && !sink_->write(bytes)) failed_ = true;
  passedOn_ += bytes.size();
}

bool OutputText::finish() {
  if (sink_ != nullptr && used_ != 0) passOn();
  return !failed_;
}

}  // namespace tarvenlok
