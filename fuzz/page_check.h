#pragma once
// What every page must be, whatever bytes it was made from: the head for its
// title, the tail, and no tag but those the converter itself writes, each
// well formed, with every attribute value quoted whole and every link target
// a web, file-transfer or mail address. A violation aborts, so that the
// fuzzer keeps the input.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/line_ends.h"
#include "text/output_text.h"
#include "driver/page_path.h"
#include "render/page.h"

namespace tarvenlok::fuzz {

[[noreturn]] inline void fail(const char* what, std::string_view page, std::size_t at) {
  std::size_t from = at > 60 ? at - 60 : 0;
  std::string around(page.substr(from, 120));
  std::fprintf(stderr, "page check failed: %s at byte %zu near \"%s\"\n", what, at, around.c_str());
  std::abort();
}

inline char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool isOneOf(std::string_view word, std::initializer_list<std::string_view> set) {
  for (std::string_view item : set) {
    if (word == item) return true;
  }
  return false;
}

// Elements of the frame and the renderers, and the 22 formatting tags that
// pass from free text in any letter case.
inline bool isOwnElement(std::string_view name) {
  return isOneOf(name, {"html", "head", "title", "meta", "link", "body", "basefont", "br", "span",
                        "a", "table", "tr", "td", "font", "blockquote", "b", "strong", "em",
                        "big", "small", "i", "s", "sub", "sup", "strike", "u"});
}

inline bool isOwnAttribute(std::string_view name) {
  return isOneOf(name, {"http-equiv", "content", "rel", "href", "bgcolor", "text", "alink",
                        "link", "face", "class", "width", "border", "align", "color"});
}

inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Checks the tag that opens at `at`; returns the position after its ">".
inline std::size_t checkTag(std::string_view page, std::size_t at) {
  std::size_t p = at + 1;
  if (p < page.size() && page[p] == '/') ++p;
  std::string name;
  while (p < page.size() && (isLetter(page[p]) || (page[p] >= '0' && page[p] <= '9'))) {
    name.push_back(lowered(page[p++]));
  }
  if (!isOwnElement(name)) fail("a tag the converter does not write", page, at);
  bool closing = page[at + 1] == '/';
  bool formatting = isOneOf(name, {"b", "strong", "em", "big", "small", "i", "s", "sub", "sup",
                                   "strike", "u"});
  while (true) {
    if (p >= page.size()) fail("a tag left open", page, at);
    if (page[p] == '>') return p + 1;
    if ((closing || formatting) || page[p] != ' ') fail("a tag with stray bytes", page, p);
    ++p;
    std::size_t nameStart = p;
    while (p < page.size() && (isLetter(page[p]) || page[p] == '-')) ++p;
    std::string_view attribute = page.substr(nameStart, p - nameStart);
    if (!isOwnAttribute(attribute)) fail("an attribute the converter does not write", page, nameStart);
    if (page.substr(p, 2) != "=\"") fail("an attribute without a quoted value", page, p);
    p += 2;
    std::size_t valueEnd = page.find('"', p);
    if (valueEnd == std::string_view::npos) fail("an attribute value left open", page, p);
    std::string_view value = page.substr(p, valueEnd - p);
    if (value.find_first_of("<>") != std::string_view::npos) {
      fail("an angle bracket inside an attribute value", page, p);
    }
    if (attribute == "href" && !value.starts_with("http://") && !value.starts_with("ftp://") &&
        !value.starts_with("mailto:") && !(name == "link" && value == "tarvenlok.css")) {
      fail("a link target of another scheme", page, p);
    }
    p = valueEnd + 1;
  }
}

inline void checkPage(std::string_view title, std::string_view page) {
  OutputText head;
  appendPageHead(head, title);
  if (!page.starts_with(head.text())) fail("the page does not begin with its head", page, 0);
  constexpr std::string_view kTail = "</body>\r\n</html>";
  if (!page.ends_with(kTail)) fail("the page does not end with its tail", page, page.size());
  constexpr std::string_view kDoctype = "<!doctype ";
  // The doctype is the frame's own and stands first; after it only elements.
  // Between tags every ">" is written "&gt;": a bare one means a value went
  // out unescaped.
  std::size_t p = page.find('>') + 1;
  while (true) {
    std::size_t at = page.find('<', p);
    std::size_t stray = page.substr(0, at).find('>', p);
    if (stray != std::string_view::npos) fail("a \">\" outside any tag", page, stray);
    if (at == std::string_view::npos) break;
    if (page.substr(at).starts_with(kDoctype)) fail("a second doctype", page, at);
    p = checkTag(page, at);
  }
}

// The run as the driver makes it, through a sink that takes the page in
// pieces, checked against the same page handed on a line at a time and
// made in ranges.
inline void renderAndCheck(std::string_view title, std::string input,
                           const SpeakerDirectory& speakers, bool mustBePage) {
  struct Collect final : PageSink {
    std::string page;
    bool write(std::string_view bytes) override {
      page.append(bytes);
      return true;
    }
  } whole, streamed;
  RenderOptions options;
  InputKind kind = renderPage(title, input, speakers, whole, options);
  const std::string& page = whole.page;
  // One line a piece: every settled point hands the text on.
  options.pieceSize = 1;
  renderPage(title, input, speakers, streamed, options);
  if (streamed.page != page) fail("the page a line at a time differs from the whole one", page, 0);
  // In ranges of a few lines on three threads: the same page.
  Collect inRanges;
  options.threads = 3;
  options.rangeSize = 48;
  renderPage(title, input, speakers, inRanges, options);
  if (inRanges.page != page) fail("the page made in ranges differs from the whole one", page, 0);
  if (kind == InputKind::neither) {
    if (mustBePage) fail("a log taken for neither kind", input, 0);
    if (!page.empty()) fail("a page for an input of neither kind", page, 0);
    return;
  }
  checkPage(title, page);
}

}  // namespace tarvenlok::fuzz
