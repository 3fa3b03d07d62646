// Mail folders: "From " in front, so that every input is taken for one.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_target.h"
#include "page_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tarvenlok::SpeakerDirectory noSpeakers;
  std::string input = "From ";
  input.append(reinterpret_cast<const char*>(data), size);
  tarvenlok::fuzz::renderAndCheck("mail/inbox.txt", std::move(input), noSpeakers, true);
  return 0;
}
