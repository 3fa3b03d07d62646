#include "text/line_ends.h"

#include <cstring>

#include "text/input_text.h"

namespace tarvenlok {

std::string_view normalizeLineEnds(std::string_view input, std::string& storage,
                                   const std::function<void(const char*)>& doneBefore) {
  const char* const begin = input.data();
  const char* const end = begin + input.size();
  const char* from = begin;
  const char* told = begin;
  // Built as the LFs are found, and given up at the first CR LF: a text
  // with CR LF line ends shows one in its first line.
  while (from < end) {
    const void* hit = std::memchr(from, '\n', static_cast<std::size_t>(end - from));
    if (hit == nullptr) break;
    const char* lf = static_cast<const char*>(hit);
    if (lf > begin && lf[-1] == '\r') {
      storage.clear();
      return input;
    }
    if (from == begin) {
      storage.clear();
      storage.reserve(input.size() + input.size() / 16 + 16);
    }
    storage.append(from, static_cast<std::size_t>(lf - from));
    storage.append("\r\n");
    from = lf + 1;
    if (doneBefore && static_cast<std::size_t>(from - told) >= kDoneStep) doneBefore(told = from);
  }
  if (from == begin) return input;  // no LF at all
  storage.append(from, static_cast<std::size_t>(end - from));
  return storage;
}

}  // namespace tarvenlok
