#include "convert/output_text.h"

#include <cassert>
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

void OutputText::cutBack(std::size_t end) {
  assert(end <= text_.size());
  text_.resize(end);
}

}  // namespace tarvenlok
