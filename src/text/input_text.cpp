#include "text/input_text.h"

#include <cstring>

namespace tarvenlok {

std::string_view withoutNulBytes(std::string_view input, std::string& storage,
                                 const std::function<void(const char*)>& doneBefore) {
  const char* p = input.data();
  const char* end = p + input.size();
  // Most inputs hold none: look before copying anything.
  const void* nul = std::memchr(p, '\0', input.size());
  if (nul == nullptr) return input;
  storage.clear();
  storage.reserve(input.size());
  const char* told = p;
  while (nul != nullptr) {
    const char* at = static_cast<const char*>(nul);
    storage.append(p, static_cast<std::size_t>(at - p));
    p = at + 1;
    if (doneBefore && static_cast<std::size_t>(p - told) >= kDoneStep) doneBefore(told = p);
    nul = std::memchr(p, '\0', static_cast<std::size_t>(end - p));
  }
  storage.append(p, static_cast<std::size_t>(end - p));
  return storage;
}

}  // namespace tarvenlok
