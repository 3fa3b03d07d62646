// Chat logs: three time lines in front, so that every input is taken for a
// chat log, and the fuzzer's bytes go on from the third line's time.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_target.h"
#include "page_check.h"

namespace {

const tarvenlok::SpeakerDirectory& speakers() {
  // Display names and classes that would break the page if they went out
  // unescaped, beside an ordinary row.
  static const tarvenlok::SpeakerDirectory directory = [] {
    tarvenlok::SpeakerDirectory d;
    d.addSpeaker("taro", "\x91\xbe\x98Y", "1");
    d.addSpeaker("ev", "\"><script>x</script>", "\"onmouseover=\"x");
    d.addSpeaker("h", "h<", "2>");
    return d;
  }();
  return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input = "10:00 *** taro has joined #ch\r\n10:01 <taro> hi\r\n10:02";
  input.append(reinterpret_cast<const char*>(data), size);
  tarvenlok::fuzz::renderAndCheck("logs/0302.txt", std::move(input), speakers(), true);
  return 0;
}
