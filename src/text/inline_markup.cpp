#include "text/inline_markup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "text/byte_scan.h"
#include "text/escape.h"

namespace tarvenlok {
namespace {

// Searched in this order; every tag ends with ">", so at most one matches.
constexpr std::string_view kAllowedTags[] = {
    "<b>",  "<strong>",  "<em>",  "<big>",  "<small>",  "<i>",  "<s>",  "<sub>",
    "<sup>", "<strike>", "<u>",   "</b>",   "</strong>", "</em>", "</big>", "</small>",
    "</i>", "</s>",      "</sub>", "</sup>", "</strike>", "</u>"};
constexpr std::size_t kLongestTag = 9;

// A link ends before any of these bytes where they begin a character. 0x82
// and 0xC5 are the two bytes of "で" and stop it each on its own, so a link
// ends before most hiragana and before "ﾅ"; as the second byte of a kanji
// ("高" is 0x8D 0x82) they stop nothing.
constexpr std::array<bool, 256> kLinkStop = [] {
  std::array<bool, 256> table{};
  table[' '] = table['\r'] = table[','] = table['\t'] = true;
  table[0x82] = table[0xC5] = true;
  return table;
}();

// At a ":" in the plain run from `run`: where the link whose prefix holds
// this ":" begins, or null. No earlier byte of the run can begin a link, for
// its prefix would hold an earlier ":".
const char* linkStart(const char* colon, const char* run, const char* end, LinkSchemes schemes) {
  if (end - colon < 3 || colon[1] != '/' || colon[2] != '/') return nullptr;
  if (schemes == LinkSchemes::withHttps && colon - run >= 5 &&
      std::memcmp(colon - 5, "https", 5) == 0) {
    return colon - 5;
  }
  if (colon - run >= 4 && std::memcmp(colon - 4, "http", 4) == 0) return colon - 4;
  if (colon - run >= 3 && std::memcmp(colon - 3, "ftp", 3) == 0) return colon - 3;
  return nullptr;
}

bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool isTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// Characters are counted from the link's first byte, an ASCII one. An
// ASCII byte is a character of its own, so runs of those that stop nothing
// are passed whole; only the other bytes are taken a character at a time.
const char* appendLink(const char* p, const char* end, OutputText& out) {
  const char* stop = p;
  while ((stop = findAnyOfOrHigh(stop, end, ' ', '\r', ',', '\t')) < end) {
    auto c = static_cast<unsigned char>(*stop);
    if (kLinkStop[c]) break;
    bool pair = isLeadByte(c) && end - stop >= 2 && isTrailByte(static_cast<unsigned char>(stop[1]));
    stop += pair ? 2 : 1;
  }
  std::string_view link(p, static_cast<std::size_t>(stop - p));
  out.append("<a href=\"");
  appendEscaped(out, link);
  out.append("\">");
  appendEscaped(out, link);
  out.append("</a>");
  return stop;
}

// The allowed tags by their size; none is longer than kLongestTag, and no
// size has more than kMostOfASize of them.
constexpr std::size_t kMostOfASize = 6;
struct TagsOfSize {
  std::array<std::string_view, kMostOfASize> tags{};
  std::size_t count = 0;
};
constexpr std::array<TagsOfSize, kLongestTag + 1> kTagsBySize = [] {
  std::array<TagsOfSize, kLongestTag + 1> table{};
  for (std::string_view tag : kAllowedTags) {
    TagsOfSize& ofSize = table[tag.size()];
    ofSize.tags[ofSize.count++] = tag;
  }
  return table;
}();

// At a "<": an allowed tag in any letter case passes as it stands. Each
// ends at its first ">", which tells the only size a tag here can have.
const char* appendTagOrEscape(const char* p, const char* end, OutputText& out) {
  char lowered[kLongestTag];
  const std::size_t n = std::min<std::size_t>(kLongestTag, static_cast<std::size_t>(end - p));
  std::size_t size = 0;
  lowered[0] = '<';
  for (std::size_t i = 1; i < n; ++i) {
    char c = p[i];
    lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (c == '>') {
      size = i + 1;
      break;
    }
  }
  const TagsOfSize& candidates = kTagsBySize[size];
  for (std::size_t i = 0; i < candidates.count; ++i) {
    if (std::memcmp(lowered, candidates.tags[i].data(), size) == 0) {
      out.append(p, p + size);
      return p + size;
    }
  }
  out.append("&lt;");
  return p + 1;
}

}  // namespace

// A long plain run goes out a piece at a time, so that one long line is
// never held whole.
void appendLongPlain(const char* run, const char* end, OutputText& out) {
  while (static_cast<std::size_t>(end - run) > OutputText::kPieceSize) {
    out.append(run, run + OutputText::kPieceSize);
    out.settle();
    run += OutputText::kPieceSize;
  }
  out.append(run, end);
}

// The plain run stops at "<", ">", and the ":" that every link prefix
// holds. The prefixes' first bytes, "h" and "f", are also trail bytes of many
// kanji; ":" is neither a lead nor a trail byte, and rare in text.
MarkupScan appendAtMark(const char* run, const char* mark, const char* end, OutputText& out,
                        LinkSchemes schemes) {
  const unsigned char c = static_cast<unsigned char>(*mark);
  if (c == '8' || c == '\r') return {run, mark + 1};  // found with the others, and plain
  out.settle();
  if (c == ':') {
    const char* link = linkStart(mark, run, end, schemes);
    if (link == nullptr) return {run, mark + 1};
    appendPlain(run, link, out);
    const char* after = appendLink(link, end, out);
    return {after, after};
  }
  appendPlain(run, mark, out);
  if (c == '>') {
    out.append("&gt;");
    return {mark + 1, mark + 1};
  }
  const char* after = appendTagOrEscape(mark, end, out);
  return {after, after};
}

namespace {

// A line end can only be found by the scan that looks for it: a link stops
// before any "\r" and no allowed tag holds one, so every "\r" of the line
// is a stop of the plain run.
template <bool kToLineEnd>
const char* appendMarkup(const char* run, const char* p, const char* end, OutputText& out,
                         LinkSchemes schemes) {
  while ((p = findMarkupByte<kToLineEnd>(p, end)) < end) {
    if (kToLineEnd && *p == '\r' && end - p >= 2 && p[1] == '\n') {
      out.settle();
      appendPlain(run, p, out);
      return p;
    }
    MarkupScan scan = appendAtMark(run, p, end, out, schemes);
    run = scan.run;
    p = scan.at;
  }
  appendPlain(run, end, out);
  return nullptr;
}

}  // namespace

void appendInlineMarkup(std::string_view line, OutputText& out, LinkSchemes schemes) {
  appendMarkup<false>(line.data(), line.data(), line.data() + line.size(), out, schemes);
}

const char* appendMarkupFromMark(const char* line, const char* mark, const char* end, OutputText& out,
                                 LinkSchemes schemes) {
  return appendMarkup<true>(line, mark, end, out, schemes);
}

}  // namespace tarvenlok
