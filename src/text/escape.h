#pragma once
// Text taken from a log that is not free text (nicknames, topics, reasons,
// mail headers, the title's path, link targets) goes into a page's text or a
// double-quoted attribute. Escaping "<", ">" and "\"" there means no byte of
// it can open a tag or leave the attribute. "&" stays, as the logs expect.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "text/byte_scan.h"
#include "text/output_text.h"

namespace tarvenlok {

// The bytes escaped, and their entities: the one list that both the scan
// and the table below are made from. None of these bytes is a Shift_JIS
// trail byte, so escaping byte-wise is safe.
struct Escape {
  char byte;
  std::string_view entity;
};
inline constexpr Escape kEscapes[] = {{'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}};
static_assert(std::size(kEscapes) == 3, "the run search looks for three bytes");

// Index into kEscapes, plus one; 0 for bytes copied as they are.
inline constexpr std::array<std::uint8_t, 256> kEscapeTable = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t i = 0; i < std::size(kEscapes); ++i) {
    table[static_cast<unsigned char>(kEscapes[i].byte)] = static_cast<std::uint8_t>(i + 1);
  }
  return table;
}();

// Values of any length, a run at a time.
void appendEscapedRuns(OutputText& out, std::string_view value);

#if defined(TARVENLOK_SSE2_PATH)
namespace sse2 {
// Whether any of the 16 to 64 bytes of `value` is escaped: sixteen at a
// time, the last sixteen overlapping those before.
TARVENLOK_SSE2_TARGET inline bool holdsEscaped(std::string_view value) {
  const char* p = value.data();
  const char* last = p + value.size() - 16;
  unsigned any = maskOfAnyOf(last, kEscapes[0].byte, kEscapes[1].byte, kEscapes[2].byte);
  for (; p < last; p += 16) any |= maskOfAnyOf(p, kEscapes[0].byte, kEscapes[1].byte, kEscapes[2].byte);
  return any != 0;
}
}  // namespace sse2
#endif

// Most values are a few bytes (a time, a nickname, a class) or a few dozen
// (a subject, an address, a date) with nothing to escape: looked at here,
// byte by byte or sixteen bytes at a time, they go in as one run without
// the call and the setup of the run search.
inline void appendEscaped(OutputText& out, std::string_view value) {
  if (value.size() < 16) {
    for (char c : value) {
      if (kEscapeTable[static_cast<unsigned char>(c)] != 0) return appendEscapedRuns(out, value);
    }
    out.append(value);
    return;
  }
#if defined(TARVENLOK_SSE2_PATH)
  if (value.size() <= 64 && useSse2()) {
    if (sse2::holdsEscaped(value)) return appendEscapedRuns(out, value);
    out.append(value);
    return;
  }
#endif
  appendEscapedRuns(out, value);
}

// A value whose size is known here (a line's time): tested and copied with
// no loop and no call.
template <std::size_t kSize>
inline void appendEscapedOfSize(OutputText& out, const char* value) {
  unsigned special = 0;
  for (std::size_t i = 0; i < kSize; ++i) special |= kEscapeTable[static_cast<unsigned char>(value[i])];
  if (special != 0) return appendEscapedRuns(out, std::string_view(value, kSize));
  out.append(value, value + kSize);
}

}  // namespace tarvenlok
