#include "text/report_text.h"

#include <array>
#include <cstddef>

namespace tarvenlok {
namespace {

// For each byte, what it takes to be shown: 0 for a byte copied as it is,
// the letter of its short escape, 'x' for the hex form, or 'u' for the lead
// byte of a UTF-8 sequence, shown as it is when whole and no C1 control.
constexpr std::array<char, 256> kEscapes = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'x';
  table[0x7F] = 'x';
  for (int c = 0x80; c < 0x100; ++c) table[c] = 'x';
  for (int c = 0xC2; c <= 0xF4; ++c) table[c] = 'u';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  table['\\'] = '\\';
  return table;
}();

bool isTrail(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the whole UTF-8 sequence at `i`, whose lead byte is 0xC2 to
// 0xF4, or 0 when it is cut short, overlong, a surrogate, beyond U+10FFFF or
// a C1 control (U+0080 to U+009F), which a terminal would obey.
std::size_t sequenceAt(std::string_view text, std::size_t i) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  unsigned char lead = at(0);
  std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (text.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (!isTrail(at(k))) return 0;
  }
  unsigned char second = at(1);
  switch (lead) {
    case 0xC2: return second >= 0xA0 ? length : 0;
    case 0xE0: return second >= 0xA0 ? length : 0;
    case 0xED: return second < 0xA0 ? length : 0;
    case 0xF0: return second >= 0x90 ? length : 0;
    case 0xF4: return second < 0x90 ? length : 0;
    default: return length;
  }
}

}  // namespace

void appendVisible(std::string& out, std::string_view text) {
  constexpr std::string_view kHex = "0123456789abcdef";
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char escape = kEscapes[static_cast<unsigned char>(text[i])];
    if (escape == 0) {
      ++i;
      continue;
    }
    if (escape == 'u') {
      std::size_t length = sequenceAt(text, i);
      if (length != 0) {
        i += length;
        continue;
      }
      escape = 'x';
    }
    out.append(text.substr(run, i - run));
    out.push_back('\\');
    out.push_back(escape);
    if (escape == 'x') {
      auto byte = static_cast<unsigned char>(text[i]);
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
    run = ++i;
  }
  out.append(text.substr(run));
}

}  // namespace tarvenlok
