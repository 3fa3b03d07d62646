#include "convert/inline_markup.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "convert/escape.h"

namespace tarvenlok {
namespace {

// Searched in this order; every tag ends with ">", so at most one matches.
constexpr std::string_view kAllowedTags[] = {
    "<b>",  "<strong>",  "<em>",  "<big>",  "<small>",  "<i>",  "<s>",  "<sub>",
    "<sup>", "<strike>", "<u>",   "</b>",   "</strong>", "</em>", "</big>", "</small>",
    "</i>", "</s>",      "</sub>", "</sup>", "</strike>", "</u>"};
constexpr std::size_t kLongestTag = 9;

constexpr std::string_view kLinkPrefixes[] = {"http://", "ftp://"};

// Bytes at which the plain run stops: "<", ">" and the first bytes of the
// link prefixes.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> table{};
  table['<'] = table['>'] = table['h'] = table['f'] = true;
  return table;
}();

// A link ends before any of these bytes. 0x82 and 0xC5 are the two bytes of
// "で" and stop it each on its own, so a link ends before most hiragana.
constexpr std::array<bool, 256> kLinkStop = [] {
  std::array<bool, 256> table{};
  table[' '] = table['\r'] = table[','] = table['\t'] = true;
  table[0x82] = table[0xC5] = true;
  return table;
}();

bool beginsWithLink(const char* p, const char* end) {
  std::string_view rest(p, static_cast<std::size_t>(end - p));
  return std::any_of(std::begin(kLinkPrefixes), std::end(kLinkPrefixes),
                     [&](std::string_view prefix) { return rest.starts_with(prefix); });
}

const char* appendLink(const char* p, const char* end, OutputText& out) {
  const char* stop = p;
  while (stop < end && !kLinkStop[static_cast<unsigned char>(*stop)]) ++stop;
  std::string_view link(p, static_cast<std::size_t>(stop - p));
  out.append("<a href=\"");
  appendEscaped(out, link);
  out.append("\">");
  appendEscaped(out, link);
  out.append("</a>");
  return stop;
}

// At a "<": an allowed tag in any letter case passes as it stands.
const char* appendTagOrEscape(const char* p, const char* end, OutputText& out) {
  char lowered[kLongestTag];
  std::size_t n = std::min<std::size_t>(kLongestTag, static_cast<std::size_t>(end - p));
  for (std::size_t i = 0; i < n; ++i) {
    char c = p[i];
    lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::string_view candidate(lowered, n);
  for (std::string_view tag : kAllowedTags) {
    if (candidate.starts_with(tag)) {
      out.append(p, p + tag.size());
      return p + tag.size();
    }
  }
  out.append("&lt;");
  return p + 1;
}

}  // namespace

void appendInlineMarkup(std::string_view line, OutputText& out) {
  const char* p = line.data();
  const char* end = p + line.size();
  const char* run = p;
  while (p < end) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (!kSpecial[c]) {
      ++p;
      continue;
    }
    if (c == 'h' || c == 'f') {
      if (!beginsWithLink(p, end)) {
        ++p;
        continue;
      }
      out.append(run, p);
      p = appendLink(p, end, out);
    } else {
      out.append(run, p);
      if (c == '>') {
        out.append("&gt;");
        ++p;
      } else {
        p = appendTagOrEscape(p, end, out);
      }
    }
    run = p;
  }
  out.append(run, end);
}

}  // namespace tarvenlok
