#pragma once
// Text taken from a log that is not free text (nicknames, topics, reasons,
// mail headers, the title's path, link targets) goes into a page's text or a
// double-quoted attribute. Escaping "<", ">" and "\"" there means no byte of
// it can open a tag or leave the attribute. "&" stays, as the logs expect.

#include <string_view>

#include "text/output_text.h"

namespace tarvenlok {

void appendEscaped(OutputText& out, std::string_view value);

}  // namespace tarvenlok
