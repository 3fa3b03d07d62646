#include "convert/output_text.h"

#include <cassert>
#include <cstdint>
#include <new>
#include <stdexcept>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarvenlok {

namespace {

// A page of a large input is hundreds of megabytes, written once from front
// to back: in 2 MB pages the kernel takes one fault where it would take 512.
// Only the pages written are ever made resident.
void preferLargePages(std::string& text) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kLargePage = std::uintptr_t{1} << 21;
  std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(text.data());
  std::uintptr_t end = begin + text.capacity();
  begin = (begin + kLargePage - 1) & ~(kLargePage - 1);
  end &= ~(kLargePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)text;
#endif
}

}  // namespace

void OutputText::reserveFor(std::size_t inputSize) {
  std::size_t want = inputSize > text_.max_size() / 3 ? text_.max_size() : inputSize * 3;
  while (want > 4096) {
    try {
      text_.reserve(want);
      preferLargePages(text_);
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
