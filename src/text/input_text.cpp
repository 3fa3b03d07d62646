#include "text/input_text.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

bool isFormattingCode(char c) {
  return c == '\x02' || c == '\x03' || c == '\x0F' || c == '\x16' || c == '\x1D' || c == '\x1E' ||
         c == '\x1F';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first formatting code at or after `p`, or `end`: the codes are all
// below 0x20, which text otherwise holds only as line ends and tabs.
const char* nextFormattingCode(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed: bytes of 0x80 and more count as negative, so mask them off.
    __m128i control = _mm_andnot_si128(_mm_cmplt_epi8(bytes, _mm_setzero_si128()),
                                       _mm_cmplt_epi8(bytes, below));
    int mask = _mm_movemask_epi8(control);
    while (mask != 0) {
      const char* at = p + __builtin_ctz(static_cast<unsigned>(mask));
      if (isFormattingCode(*at)) return at;
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  while (p < end && !isFormattingCode(*p)) ++p;
  return p;
}

// Past the digits of a colour code that begins at `p`.
const char* pastColour(const char* p, const char* end) {
  auto digits = [end](const char* q) {
    for (int i = 0; i < 2 && q < end && isDigit(*q); ++i) ++q;
    return q;
  };
  const char* q = digits(p);
  if (q != p && end - q >= 2 && *q == ',' && isDigit(q[1])) q = digits(q + 1);
  return q;
}

}  // namespace

std::string_view withoutFormattingCodes(std::string_view input, std::string& storage) {
  const char* p = input.data();
  const char* end = p + input.size();
  const char* code = nextFormattingCode(p, end);
  if (code == end) return input;
  storage.clear();
  storage.reserve(input.size());
  while (code != end) {
    storage.append(p, static_cast<std::size_t>(code - p));
    p = *code == '\x03' ? pastColour(code + 1, end) : code + 1;
    code = nextFormattingCode(p, end);
  }
  storage.append(p, static_cast<std::size_t>(end - p));
  return storage;
}

}  // namespace tarvenlok
