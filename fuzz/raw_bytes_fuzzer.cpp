// Any bytes at all, taken as the driver takes a file: either kind or none.
// The page path rule is checked on the same bytes taken as a path.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_target.h"
#include "page_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tarvenlok::SpeakerDirectory noSpeakers;
  std::string input(reinterpret_cast<const char*>(data), size);
  // The last four bytes give way to ".htm"; a shorter path keeps all of its own.
  std::string pagePath = tarvenlok::pagePathFor(input);
  std::size_t kept = size >= 4 ? size - 4 : size;
  if (pagePath.size() != kept + 4 || pagePath.compare(0, kept, input, 0, kept) != 0 ||
      !pagePath.ends_with(".htm")) {
    std::abort();
  }
  tarvenlok::fuzz::renderAndCheck("x.txt", std::move(input), noSpeakers, false);
  return 0;
}
