#include "text/output_text.h"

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

void OutputText::passOn() {
  // After a failure the bytes are dropped, so that memory stays bounded
  // while the walk runs out.
  if (!failed_ && !sink_->write(text_)) failed_ = true;
  passedOn_ += text_.size();
  text_.clear();
}

void OutputText::appendSettled(std::string_view bytes) {
  if (sink_ == nullptr || bytes.size() < pieceSize_ / 4) {
    text_.append(bytes);
    settle();
    return;
  }
  if (!text_.empty()) passOn();
  if (!failed_ && !sink_->write(bytes)) failed_ = true;
  passedOn_ += bytes.size();
}

bool OutputText::finish() {
  if (sink_ != nullptr && !text_.empty()) passOn();
  return !failed_;
}

}  // namespace tarvenlok
