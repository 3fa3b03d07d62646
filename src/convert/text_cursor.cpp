#include "convert/text_cursor.h"

#include <cassert>
#include <cstring>

namespace tarvenlok {
// memchr for the first byte, then the rest compared in place: delimiters are
// a few bytes long and most candidates fail on their second byte, so this
// saves a call per candidate over string_view::find.
const char* search(const char* from, const char* end, std::string_view needle) {
  assert(!needle.empty());
  const std::size_t size = needle.size();
  while (static_cast<std::size_t>(end - from) >= size) {
    const void* hit = std::memchr(from, needle[0], static_cast<std::size_t>(end - from) - (size - 1));
    if (hit == nullptr) return nullptr;
    const char* at = static_cast<const char*>(hit);
    std::size_t i = 1;
    while (i < size && at[i] == needle[i]) ++i;
    if (i == size) return at;
    from = at + 1;
  }
  return nullptr;
}

std::size_t findIn(std::string_view text, std::string_view needle) {
  const char* at = search(text.data(), text.data() + text.size(), needle);
  return at == nullptr ? std::string_view::npos : static_cast<std::size_t>(at - text.data());
}

void TextCursor::copyUntil(std::string& destination, Delimiter& delimiter,
                           std::size_t runOnCap) const {
  std::string_view value = until(delimiter);
  // The search for the line end stops at the first one, so this costs no
  // more than the cursor's own line.
  if (value.size() > runOnCap && value.find("\r\n") != std::string_view::npos) {
    value = value.substr(0, runOnCap);
  }
  destination.append(value);
}

}  // namespace tarvenlok
