#include "convert/escape.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvenlok {
namespace {

// Index into kEntities, plus one; 0 for bytes copied as they are. None of
// these bytes is a Shift_JIS trail byte, so escaping byte-wise is safe.
constexpr std::array<std::uint8_t, 256> kEscapeTable = [] {
  std::array<std::uint8_t, 256> table{};
  table['<'] = 1;
  table['>'] = 2;
  table['"'] = 3;
  return table;
}();

constexpr std::string_view kEntities[] = {"&lt;", "&gt;", "&quot;"};

// The first byte at or after `p` that needs an entity, or `end`; sixteen
// bytes at a time where it can, as topics and reasons run long.
const char* nextEscaped(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i less = _mm_set1_epi8('<');
  const __m128i greater = _mm_set1_epi8('>');
  const __m128i quote = _mm_set1_epi8('"');
  while (end - p >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, less), _mm_cmpeq_epi8(bytes, greater)),
                                _mm_cmpeq_epi8(bytes, quote));
    int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && kEscapeTable[static_cast<unsigned char>(*p)] == 0) ++p;
  return p;
}

}  // namespace

void appendEscaped(OutputText& out, std::string_view value) {
  const char* p = value.data();
  const char* end = p + value.size();
  while (p < end) {
    const char* run = p;
    p = nextEscaped(p, end);
    out.append(run, p);
    if (p == end) break;
    out.append(kEntities[kEscapeTable[static_cast<unsigned char>(*p)] - 1]);
    ++p;
  }
}

}  // namespace tarvenlok
