#include "text/report_text.h"

#include <array>

namespace tarvenlok {
namespace {

// For each byte, the letter of its short escape, 'x' for the hex form, or 0
// for a byte copied as it is.
constexpr std::array<char, 256> kEscapes = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'x';
  table[0x7F] = 'x';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  return table;
}();

char escapeOf(char c) { return kEscapes[static_cast<unsigned char>(c)]; }

}  // namespace

void appendVisible(std::string& out, std::string_view text) {
  constexpr std::string_view kHex = "0123456789abcdef";
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char escape = escapeOf(text[i]);
    if (escape == 0) continue;
    out.append(text.substr(run, i - run));
    out.push_back('\\');
    out.push_back(escape);
    if (escape == 'x') {
      auto byte = static_cast<unsigned char>(text[i]);
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
    run = i + 1;
  }
  out.append(text.substr(run));
}

}  // namespace tarvenlok
