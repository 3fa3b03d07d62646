// Any bytes at all, taken as the driver takes a file: either kind or none.
// The page path rule is checked on the same bytes taken as a path.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/page_path.h"
#include "fuzz_target.h"
#include "page_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tarvenlok::SpeakerDirectory noSpeakers;
  std::string input(reinterpret_cast<const char*>(data), size);
  // The page keeps the input's folder and the beginning of its name, loses
  // at most the four bytes of a name's last "." and three bytes, and ends
  // in ".htm"; a "*.txt" input has its ".txt" replaced.
  std::size_t nameStart = input.rfind('/') + 1;
  std::string pagePath = tarvenlok::pagePathFor(input, nameStart);
  std::size_t kept = pagePath.size() - 4;
  bool replaced = kept + 4 == size;
  if ((kept != size && !replaced) || kept < nameStart || !pagePath.ends_with(".htm") ||
      pagePath.compare(0, kept, input, 0, kept) != 0 ||
      (replaced && input[kept] != '.') || (input.ends_with(".txt") && !replaced)) {
    std::abort();
  }
  tarvenlok::fuzz::renderAndCheck("x.txt", std::move(input), noSpeakers, false);
  return 0;
}
