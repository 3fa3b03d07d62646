#include "text/text_cursor.h"

#include <cassert>
#include <cstring>

#include "text/byte_scan.h"

namespace tarvenlok {
namespace {

bool middleMatches(const char* at, std::string_view needle) {
  for (std::size_t i = 1; i + 1 < needle.size(); ++i) {
    if (at[i] != needle[i]) return false;
  }
  return true;
}

#if defined(TARVENLOK_SSE2_PATH)
// Sixteen starts from `from` on at a time, whose last bytes all lie within
// the text: the first occurrence, or null with `from` where fewer than
// sixteen starts remain.
TARVENLOK_SSE2_TARGET const char* searchSixteen(const char*& from, const char* last,
                                                std::string_view needle) {
  const std::size_t size = needle.size();
  const __m128i first = _mm_set1_epi8(needle.front());
  const __m128i final = _mm_set1_epi8(needle.back());
  while (last - from >= 15) {
    __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + size - 1));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, final))));
    while (mask != 0) {
      const char* at = from + __builtin_ctz(mask);
      if (middleMatches(at, needle)) return at;
      mask &= mask - 1;
    }
    from += 16;
  }
  return nullptr;
}
#endif

}  // namespace

// Every byte position is a candidate only where both the first and the last
// byte of the delimiter match, tested sixteen positions at a time: a line
// end is then no candidate for "\r\nFrom " unless "From " could follow it.
// Without SSE2, memchr for the first byte and the rest compared in place.
const char* search(const char* from, const char* end, std::string_view needle) {
  assert(!needle.empty());
  const std::size_t size = needle.size();
  if (static_cast<std::size_t>(end - from) < size) return nullptr;
  const char* last = end - size;  // the last position where it could begin
#if defined(TARVENLOK_SSE2_PATH)
  if (useSse2()) {
    if (const char* found = searchSixteen(from, last, needle)) return found;
    for (; from <= last; ++from) {
      if (*from == needle.front() && from[size - 1] == needle.back() &&
          middleMatches(from, needle)) {
        return from;
      }
    }
    return nullptr;
  }
#endif
  while (from <= last) {
    const void* hit = std::memchr(from, needle.front(), static_cast<std::size_t>(last - from) + 1);
    if (hit == nullptr) return nullptr;
    const char* at = static_cast<const char*>(hit);
    if (at[size - 1] == needle.back() && middleMatches(at, needle)) return at;
    from = at + 1;
  }
  return nullptr;
}

std::size_t findIn(std::string_view text, std::string_view needle) {
  const char* at = search(text.data(), text.data() + text.size(), needle);
  return at == nullptr ? std::string_view::npos : static_cast<std::size_t>(at - text.data());
}

std::string_view TextCursor::capRunOn(std::string_view value, std::size_t runOnCap) {
  // The search for the line end stops at the first one, so this costs no
  // more than the cursor's own line.
  if (value.find("\r\n") != std::string_view::npos) value = value.substr(0, runOnCap);
  return value;
}

}  // namespace tarvenlok
