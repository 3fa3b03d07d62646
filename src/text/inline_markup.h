#pragma once
// One line of free text (talk words, a mail body line) as HTML: "<" and ">"
// escaped, the allowed formatting tags passed, links made.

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

// What follows each line end of a run of lines rendered in one scan.
class LineEnds {
 public:
  // At the "\r\n" at `lineEnd`: where the next line to render begins (at
  // or after its end, no further than the search end), or null to stop.
  virtual const char* next(const char* lineEnd) = 0;

 protected:
  ~LineEnds() = default;
};

// Line after line from `line`, each as appendInlineMarkupToLineEnd renders
// it, in one scan that goes on at the line `ends` names after each line end:
// returns the line end at which `ends` stopped it, or null when a line runs
// to `searchEnd` without one.
const char* appendInlineMarkupLines(const char* line, const char* searchEnd, OutputText& out,
                                    LineEnds& ends);

}  // namespace tarvenlok
