// The configuration file, the title and the log all from the fuzzer,
// separated by NUL bytes (which neither a configuration word nor a log can
// hold once read): configuration, then the title, then a chat log.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "page_check.h"
#include "speakers/speaker_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t configEnd = bytes.find('\0');
  std::string_view configuration = bytes.substr(0, configEnd);
  std::string_view rest = configEnd == std::string_view::npos ? std::string_view()
                                                                : bytes.substr(configEnd + 1);
  std::size_t titleEnd = rest.find('\0');
  std::string_view title = rest.substr(0, titleEnd);
  std::string_view log = titleEnd == std::string_view::npos ? std::string_view()
                                                             : rest.substr(titleEnd + 1);

  tarvenlok::SpeakerDirectory speakers;
  int dropped = tarvenlok::loadSpeakerDirectory(configuration, speakers);
  if (dropped < 0 || speakers.count() > tarvenlok::SpeakerDirectory::kCapacity) std::abort();
  if (dropped > 0 && speakers.count() != tarvenlok::SpeakerDirectory::kCapacity) std::abort();

  std::string input = "10:00 *** a has joined #c\r\n10:01 <a> b\r\n10:02";
  input.append(log);
  tarvenlok::fuzz::renderAndCheck(title, std::move(input), speakers, true);
  return 0;
}
