#pragma once
// Paths in report lines. A report is one line on a terminal: a path that
// holds a line feed must not start a line that looks like a report of its
// own, one that holds an escape byte or a C1 control must not drive the
// terminal, and no two paths may be shown alike.

#include <string>
#include <string_view>

namespace tarvenlok {

// Appends `text` with every control byte (below 0x20, and 0x7F), every byte
// of a C1 control in UTF-8 (U+0080 to U+009F) and every byte that is no part
// of whole, valid UTF-8 written as a visible escape: "\n", "\r", "\t", else
// "\x" and two hex digits; a backslash is written "\\". Everything else is
// copied as it is, so a UTF-8 path shows as the file system stores it.
void appendVisible(std::string& out, std::string_view text);

inline std::string visible(std::string_view text) {
  std::string out;
  appendVisible(out, text);
  return out;
}

}  // namespace tarvenlok
