#include "text/escape.h"

#include <array>
#include <cstdint>

#include "text/byte_scan.h"

namespace tarvenlok {
namespace {

// The bytes escaped, and their entities: the one list that both the scan
// and the table below are made from. None of these bytes is a Shift_JIS
// trail byte, so escaping byte-wise is safe.
struct Escape {
  char byte;
  std::string_view entity;
};
constexpr Escape kEscapes[] = {{'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}};
static_assert(std::size(kEscapes) == 3, "the scan below looks for three bytes");

// Index into kEscapes, plus one; 0 for bytes copied as they are.
constexpr std::array<std::uint8_t, 256> kEscapeTable = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t i = 0; i < std::size(kEscapes); ++i) {
    table[static_cast<unsigned char>(kEscapes[i].byte)] = static_cast<std::uint8_t>(i + 1);
  }
  return table;
}();

}  // namespace

void appendEscaped(OutputText& out, std::string_view value) {
  const char* p = value.data();
  const char* end = p + value.size();
  while (p < end) {
    const char* run = p;
    p = findAnyOf(p, end, kEscapes[0].byte, kEscapes[1].byte, kEscapes[2].byte);
    out.append(run, p);
    if (p == end) break;
    out.append(kEscapes[kEscapeTable[static_cast<unsigned char>(*p)] - 1].entity);
    ++p;
  }
}

}  // namespace tarvenlok
