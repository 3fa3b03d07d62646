#pragma once
// One line of free text (talk words, a mail body line) as HTML: "<" and ">"
// escaped, the allowed formatting tags passed, links made.

#include <string_view>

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

}  // namespace tarvenlok
