#pragma once
// One line of free text (talk words, a mail body line) as HTML: "<" and ">"
// escaped, the allowed formatting tags passed, links made.

#include <cstddef>
#include <string_view>

#include "text/byte_scan.h"
#include "text/output_text.h"

namespace tarvenlok {

// Which prefixes make links: "http://" and "ftp://", and in an archive's
// pages "https://" too.
enum class LinkSchemes { plain, withHttps };

// `line` holds no line end. Appends nothing for an empty line. What it
// appends, and everything before, is settled as it goes (see
// OutputText::settle): a caller never cuts back into free text, and a long
// line is passed on in pieces.
void appendInlineMarkup(std::string_view line, OutputText& out,
                        LinkSchemes schemes = LinkSchemes::plain);

// The rest of appendInlineMarkupToLineEnd from `mark`, the first byte of
// the line that may be markup, a line end or neither (an '8'), or `end`.
const char* appendMarkupFromMark(const char* line, const char* mark, const char* end, OutputText& out,
                                 LinkSchemes schemes);

// The same as appendInlineMarkup for the line that begins at `line` and
// ends at its first "\r\n", found in the same scan, no further than
// `searchEnd`: returns where that line end begins, or null when none lies
// before `searchEnd`, all of whose text is then appended as the line's.
// Most lines hold no markup: their text goes in here, with no call.
inline const char* appendInlineMarkupToLineEnd(const char* line, const char* searchEnd,
                                               OutputText& out,
                                               LinkSchemes schemes = LinkSchemes::plain) {
  const char* end = line < searchEnd ? searchEnd : line;
  const char* mark = findMarkupByte<true>(line, end);
  if (end - mark >= 2 && mark[0] == '\r' && mark[1] == '\n' &&
      static_cast<std::size_t>(mark - line) <= OutputText::kPieceSize) {
    out.append(line, mark);
    return mark;
  }
  return appendMarkupFromMark(line, mark, end, out, schemes);
}

// The parts of the scan that lines rendered in one go share with it.
// Where the scan of a line stands: its plain run not yet appended begins at
// `run`, and the next byte to look at is `at`.
struct MarkupScan {
  const char* run;
  const char* at;
};
// At `mark`, a byte the scan stopped at that ends no line: what it makes
// appended (and the run before it, where it makes something).
MarkupScan appendAtMark(const char* run, const char* mark, const char* end, OutputText& out,
                        LinkSchemes schemes);
void appendLongPlain(const char* run, const char* end, OutputText& out);
// Most runs are a few words: appended here, with no call.
inline void appendPlain(const char* run, const char* end, OutputText& out) {
  if (static_cast<std::size_t>(end - run) > OutputText::kPieceSize) {
    appendLongPlain(run, end, out);
  } else {
    out.append(run, end);
  }
}

// Line after line from `line`, each as appendInlineMarkupToLineEnd renders
// it and then `lineEndText`, in one scan: at each line end
// `atLineEnd(lineEnd)` gives where the next line to render begins (at or
// after that line end's end, no further than `searchEnd`), or null to stop
// there. Returns the line end where it stopped, or null when a line runs to
// `searchEnd` without one (and has no `lineEndText`).
template <typename AtLineEnd>
inline const char* appendInlineMarkupLines(const char* line, const char* searchEnd, OutputText& out,
                                           std::string_view lineEndText, AtLineEnd&& atLineEnd) {
  const char* end = line < searchEnd ? searchEnd : line;
  const char* run = line;
  const char* p = line;
  while ((p = findMarkupByte<true>(p, end)) < end) {
    if (*p == '\r' && end - p >= 2 && p[1] == '\n') {
      if (static_cast<std::size_t>(p - run) > OutputText::kPieceSize) {
        appendLongPlain(run, p, out);
        out.append(lineEndText);
      } else {
        out.append(run, p, lineEndText);
      }
      const char* next = atLineEnd(p);
      if (next == nullptr) return p;
      p = run = next;
      continue;
    }
    MarkupScan scan = appendAtMark(run, p, end, out, LinkSchemes::plain);
    run = scan.run;
    p = scan.at;
  }
  appendPlain(run, end, out);
  return nullptr;
}

}  // namespace tarvenlok
