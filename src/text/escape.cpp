#include "text/escape.h"

#include <array>
#include <cstdint>

#include "text/byte_scan.h"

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

}  // namespace

void appendEscaped(OutputText& out, std::string_view value) {
  const char* p = value.data();
  const char* end = p + value.size();
  while (p < end) {
    const char* run = p;
    p = findAnyOf(p, end, '<', '>', '"');
    out.append(run, p);
    if (p == end) break;
    out.append(kEntities[kEscapeTable[static_cast<unsigned char>(*p)] - 1]);
    ++p;
  }
}

}  // namespace tarvenlok
